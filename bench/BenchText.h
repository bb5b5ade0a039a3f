#pragma once

#include <QString>
#include <QStringView>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>

namespace quillery::bench {

// About `units` UTF-16 units of lines of twelve words drawn from `words`, each line ended by
// lineBreak, reproducible from seed.
inline QString wordLines(const char16_t* const (&words)[12], QStringView lineBreak, qsizetype units,
                         std::uint32_t seed)
{
    QString text;
    text.reserve(units + 64);
    std::uint32_t state = seed;
    int wordsInLine = 0;
    while (text.size() < units) {
        state = state * 1664525u + 1013904223u;
        text += QStringView(words[(state >> 16) % 12]);
        if (++wordsInLine == 12) {
            text += lineBreak;
            wordsInLine = 0;
        } else {
            text += u' ';
        }
    }
    return text;
}

// A reproducible text of about `units` UTF-16 units: lines of words with some punctuation,
// digits, non-ASCII letters and an emoji now and then.
inline QString generatedText(qsizetype units, std::uint32_t seed = 1)
{
    static const char16_t* const words[] = {u"lorem", u"ipsum", u"Dolor", u"sit", u"amet,", u"café", u"naïve",
                                            u"42", u"3.14", u"x/y", u"\U0001F600", u"end."};
    return wordLines(words, u"\n", units, seed);
}

// The kinds of text whose growth is compared: ASCII words in lines; accented letters, precomposed
// and decomposed; German sharp s, ligatures and final sigma (case mapping changes their length);
// emoji with skin tones, joiners, flags and keycaps; one line without breaks; CR LF line ends.
enum class TextShape { plain, accented, sharpS, emoji, oneLine, crlf };

inline constexpr TextShape kAllTextShapes[] = {TextShape::plain, TextShape::accented, TextShape::sharpS,
                                               TextShape::emoji, TextShape::oneLine, TextShape::crlf};

inline const char* shapeName(TextShape shape)
{
    switch (shape) {
    case TextShape::plain: return "plain";
    case TextShape::accented: return "accented";
    case TextShape::sharpS: return "sharp-s";
    case TextShape::emoji: return "emoji";
    case TextShape::oneLine: return "one-line";
    case TextShape::crlf: return "crlf";
    }
    return "?";
}

// A reproducible text of about `units` UTF-16 units of the given shape, twelve words a line.
inline QString shapedText(TextShape shape, qsizetype units, std::uint32_t seed = 1)
{
    static const char16_t* const plain[] = {u"lorem", u"ipsum", u"Dolor", u"sit", u"amet,", u"consectetur",
                                            u"adipiscing", u"elit.", u"42", u"3.14", u"x/y", u"(test)"};
    static const char16_t* const accented[] = {u"café", u"naïve", u"Ångström", u"résumé", u"e\u0301te\u0301",
                                               u"Zoë", u"crème", u"brûlée", u"Ñandú", u"Łódź", u"über", u"pin\u0303ata"};
    static const char16_t* const sharpS[] = {u"Straße", u"groß", u"Fuß", u"weiß", u"STRASSE", u"Maß",
                                             u"\u1E9E", u"süß", u"heißt", u"Grüße", u"\uFB01n", u"σοφός"};
    static const char16_t* const emoji[] = {u"\U0001F600", u"\U0001F44D\U0001F3FD", u"\U0001F468\u200D\U0001F469\u200D\U0001F467",
                                            u"\U0001F1EB\U0001F1F7", u"\u2764\uFE0F", u"\U0001F389\U0001F389", u"hi",
                                            u"\U0001F469\U0001F3FD\u200D\U0001F4BB", u"ok", u"\U0001F642", u"1\uFE0F\u20E3", u"\u2728"};
    const char16_t* const(&words)[12] = shape == TextShape::accented ? accented
                                   : shape == TextShape::sharpS ? sharpS
                                   : shape == TextShape::emoji  ? emoji
                                                                : plain;
    const QStringView lineBreak = shape == TextShape::oneLine ? QStringView(u" ")
                                  : shape == TextShape::crlf  ? QStringView(u"\r\n")
                                                              : QStringView(u"\n");
    return wordLines(words, lineBreak, units, seed);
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
