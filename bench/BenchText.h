#pragma once

#include <QString>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>

namespace quillery::bench {

// A reproducible text of about `bytes` UTF-16 units: lines of words with some punctuation,
// digits, non-ASCII letters and an emoji now and then.
inline QString generatedText(qsizetype units, std::uint32_t seed = 1)
{
    static const char16_t* const words[] = {u"lorem", u"ipsum", u"Dolor", u"sit", u"amet,", u"café", u"naïve",
                                            u"42", u"3.14", u"x/y", u"\U0001F600", u"end."};
    QString text;
    text.reserve(units + 16);
    std::uint32_t state = seed;
    int wordsInLine = 0;
    while (text.size() < units) {
        state = state * 1664525u + 1013904223u;
        text += QString::fromUtf16(words[(state >> 16) % std::size(words)]);
        if (++wordsInLine == 12) {
            text += u'\n';
            wordsInLine = 0;
        } else {
            text += u' ';
        }
    }
    return text;
}

// Between iterations, freed memory goes back to the system, so that every size pays for the fresh
// memory it uses: otherwise the smaller texts reuse memory kept from the iteration before while the
// larger ones, beyond the allocator's mapping threshold, take new pages each time, and the two
// would not compare.
inline void releaseFreedMemory(benchmark::State& state)
{
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
}

} // namespace quillery::bench
