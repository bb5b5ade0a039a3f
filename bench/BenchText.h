#pragma once

#include <QString>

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

} // namespace quillery::bench
