/*
 * Rewrites digits, letters and a few punctuation marks into styled Unicode look-alikes, or styled
 * ones back to plain ASCII. Each style is a 68-entry alphabet parallel to the plain one, either
 * listed outright or built by rule from base code points. StyleTable turns one alphabet, or for
 * unstyle every known alphabet, into a single lookup, and styleTable builds all tables once,
 * indexed by raw type. styledText walks the text by grapheme cluster, replaces clusters that are
 * one mapped code point and copies everything else, stopping at the run's output limit.
 */
#include "actions/characters/TextActionSpecialTransformations.h"

#include "engine/RunContext.h"
#include "text/Graphemes.h"

#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillery {

namespace {

// 68 characters: the digits "1" to "9" and "0", "a" to "z", "A" to "Z", then "?!&,_.". A style
// alphabet holds the styled form of each, at the same index.
constexpr std::size_t kAlphabetSize = 68;
using Alphabet = std::array<char32_t, kAlphabetSize>;

// Index k of every alphabet is the styled form of the character at index k here; "a" sits at
// kLowerStart and "A" at kUpperStart, so letter n is found at kLowerStart + n or kUpperStart + n.
constexpr std::u16string_view kPlainText = u"1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ?!&,_.";
constexpr std::size_t kLowerStart = 10;
constexpr std::size_t kUpperStart = 36;

// Joins each surrogate pair into one entry, so a styled character outside the BMP fills one slot.
// Any count other than exactly 68 code points ends the program through qFatal, so every index used
// later is valid.
Alphabet alphabetOf(std::u16string_view text)
{
    Alphabet alphabet{};
    std::size_t k = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (QChar::isHighSurrogate(c) && i + 1 < text.size())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i]);
        if (k == kAlphabetSize)
            qFatal("A style alphabet has more than 68 characters");
        alphabet[k++] = c;
    }
    if (k != kAlphabetSize)
        qFatal("A style alphabet has fewer than 68 characters");
    return alphabet;
}

const Alphabet& plainAlphabet()
{
    // Built once on first use; the initialization of a function-local static is thread-safe.
    static const Alphabet plain = alphabetOf(kPlainText);
    return plain;
}

// One letter whose styled form breaks the run from its base; it lands at the index of plain in
// kPlainText.
struct Exception {
    char16_t plain;
    char32_t styled;
};

// An alphabet built by rule: "1" to "9" from oneToNine on, "0" as zero; each letter as its base
// plus its alphabet position (a base of 0 copies the letters); exceptions replace single letters;
// "?!&,_." stay plain.
Alphabet ruleAlphabet(char32_t oneToNine, char32_t zero, char32_t lowerBase, char32_t upperBase,
                      std::initializer_list<Exception> exceptions = {})
{
    Alphabet alphabet = plainAlphabet();
    // Example for circleLetters: oneToNine 0x2460 makes "1" 0x2460 and "9" 0x2468, zero 0x24EA
    // goes to index 9, and "c" (n = 2) becomes 0x24D0 + 2 = 0x24D2.
    for (std::size_t n = 0; n < 9; ++n)
        alphabet[n] = oneToNine + char32_t(n);
    alphabet[9] = zero;
    for (std::size_t n = 0; n < 26; ++n) {
        if (lowerBase)
            alphabet[kLowerStart + n] = lowerBase + char32_t(n);
        if (upperBase)
            alphabet[kUpperStart + n] = upperBase + char32_t(n);
    }
    // Applied after the ranges, so they overwrite the computed entries.
    for (const Exception& exception : exceptions)
        alphabet[kPlainText.find(exception.plain)] = exception.styled;
    return alphabet;
}

// alphabet with "a" to "z" taken from the 26 characters of lower.
Alphabet withLowerLetters(Alphabet alphabet, std::u16string_view lower)
{
    // The string must hold exactly 26 code points once surrogate pairs are joined; any other count
    // ends the program.
    std::size_t n = 0;
    for (std::size_t i = 0; i < lower.size(); ++i, ++n) {
        char32_t c = lower[i];
        if (QChar::isHighSurrogate(c) && i + 1 < lower.size())
            c = QChar::surrogateToUcs4(char16_t(c), lower[++i]);
        alphabet[kLowerStart + n] = c;
    }
    if (n != 26)
        qFatal("A style alphabet needs 26 lower-case letters");
    return alphabet;
}

Alphabet styleAlphabet(SpecialTransformationsType type)
{
    using T = SpecialTransformationsType;
    // Rule styles pass the base code points of each range; where the lower and upper bases are
    // equal, a lower-case letter and its capital get the same styled code point.
    switch (type) {
    case T::unstyle:
        return plainAlphabet();
    case T::circleLetters:
        return ruleAlphabet(0x2460, 0x24EA, 0x24D0, 0x24B6);
    case T::circleLettersFilled:
        return ruleAlphabet(0x278A, 0x24FF, 0x1F150, 0x1F150);
    case T::squareLetters:
        return ruleAlphabet(u'1', u'0', 0x1F130, 0x1F130);
    case T::squareLettersFilled:
        return ruleAlphabet(u'1', u'0', 0x1F170, 0x1F170);
    case T::bold:
        return ruleAlphabet(0x1D7ED, 0x1D7EC, 0x1D5EE, 0x1D5D4);
    case T::italic:
        return ruleAlphabet(u'1', u'0', 0x1D622, 0x1D608);
    case T::boldItalic:
        return ruleAlphabet(u'1', u'0', 0x1D656, 0x1D63C);
    case T::upsideDown:
        // Listed outright: 68 code points in kPlainText order, read by alphabetOf.
        return alphabetOf(u"ƖᄅƐㄣϛ9ㄥ860ɐqɔpǝɟƃɥᴉɾʞlɯuodbɹsʇnʌʍxʎz∀qƆpƎℲפHIſʞ˥WNOԀQɹS┴∩ΛMX⅄Z¿¡⅋'‾˙");
    case T::monospace:
        return ruleAlphabet(0x1D7F7, u'0', 0x1D68A, 0x1D670);
    case T::cursive:
        return ruleAlphabet(u'1', u'0', 0x1D4B6, 0x1D49C,
                            {{u'e', 0x212F}, {u'g', 0x210A}, {u'o', 0x2134}, {u'B', 0x212C}, {u'E', 0x2130},
                             {u'F', 0x2131}, {u'H', 0x210B}, {u'I', 0x2110}, {u'L', 0x2112}, {u'M', 0x2133},
                             {u'R', 0x211B}});
    case T::gothic:
        return ruleAlphabet(u'1', u'0', 0x1D51E, 0x1D504,
                            {{u'C', 0x212D}, {u'H', 0x210C}, {u'I', 0x2111}, {u'R', 0x211C}, {u'Z', 0x2128}});
    // Every character but "_" moves by 0xFEE0: "A" (0x41) becomes 0xFF21 and "!" (0x21) becomes
    // 0xFF01.
    case T::fullwidth: {
        Alphabet alphabet = plainAlphabet();
        for (char32_t& c : alphabet) {
            if (c != u'_')
                c += 0xFEE0;
        }
        return alphabet;
    }
    }
    // Reached only for a value outside the enum, which then gets the plain alphabet.
    return plainAlphabet();
}

// The alphabets unstyle maps back, in the order they are tried: the first that holds a character
// decides its plain letter.
std::vector<Alphabet> unstyleAlphabets()
{
    using T = SpecialTransformationsType;
    // Only "a" to "z" differ from plain here; digits, capitals and punctuation stay plain and so
    // map to themselves.
    const Alphabet smallCapitals = withLowerLetters(plainAlphabet(), u"ᴀʙᴄᴅᴇꜰɢʜɪᴊᴋʟᴍɴᴏᴘǫʀsᴛᴜᴠᴡxʏᴢ");
    // upsideDown is not listed, so unstyle undoes its characters only where a listed alphabet
    // holds them too.
    return {
        styleAlphabet(T::circleLetters),
        styleAlphabet(T::circleLettersFilled),
        styleAlphabet(T::squareLetters),
        styleAlphabet(T::squareLettersFilled),
        styleAlphabet(T::bold),
        styleAlphabet(T::italic),
        styleAlphabet(T::boldItalic),
        ruleAlphabet(0x1D7CF, 0x1D7CE, 0x1D41A, 0x1D400),          // serif bold
        ruleAlphabet(u'1', u'0', 0x1D44E, 0x1D434, {{u'h', 0x210E}}), // serif italic
        ruleAlphabet(u'1', u'0', 0x1D482, 0x1D468),                 // serif bold italic
        styleAlphabet(T::monospace),
        smallCapitals,
        styleAlphabet(T::monospace),
        styleAlphabet(T::cursive),
        styleAlphabet(T::gothic),
        styleAlphabet(T::fullwidth),
    };
}

// What a code point finally becomes when every (from[k] → to[k]) replacement runs over the text in
// turn, each on the output of the one before: a result that is itself a later `from` character is
// replaced again (upside-down "6" becomes "9" and then "6" again).
char32_t afterReplacements(char32_t c, const Alphabet& from, const Alphabet& to)
{
    // k only rises, so a replaced value can still match a later from entry, but never an earlier
    // one.
    for (std::size_t k = 0; k < kAlphabetSize; ++k) {
        if (c == from[k])
            c = to[k];
    }
    return c;
}

// One style as a single lookup: plain ASCII to styled code point, or any code point to plain for
// unstyle. 0 means unchanged.
class StyleTable {
public:
    explicit StyleTable(SpecialTransformationsType type)
    {
        if (type == SpecialTransformationsType::unstyle) {
            const std::vector<Alphabet> alphabets = unstyleAlphabets();
            for (const Alphabet& alphabet : alphabets) {
                for (const char32_t styled : alphabet) {
                    char32_t c = styled;
                    for (const Alphabet& each : alphabets)
                        c = afterReplacements(c, each, plainAlphabet());
                    if (c != styled)
                        set(styled, c);
                }
            }
            return;
        }
        // Keys are the 68 plain characters, all ASCII, so a style table fills only ascii_.
        const Alphabet alphabet = styleAlphabet(type);
        for (const char32_t plain : plainAlphabet()) {
            const char32_t styled = afterReplacements(plain, plainAlphabet(), alphabet);
            if (styled != plain)
                set(plain, styled);
        }
    }

    char32_t operator()(char32_t c) const
    {
        // ASCII code points index the array with no hashing; others go to the map, where a miss
        // gives 0.
        if (c < 0x80)
            return ascii_[c];
        const auto found = others_.find(c);
        return found == others_.end() ? 0 : found->second;
    }

private:
    // emplace keeps the first mapping set for a code point, so a later alphabet cannot replace it
    // in the map, while the ASCII array keeps the last.
    void set(char32_t from, char32_t to)
    {
        if (from < 0x80)
            ascii_[from] = to;
        else
            others_.emplace(from, to);
    }

    // Zero-initialized, so an ASCII code point with no mapping reads as 0.
    std::array<char32_t, 128> ascii_{};
    std::unordered_map<char32_t, char32_t> others_;
};

const StyleTable& styleTable(SpecialTransformationsType type)
{
    // Every table is built together on the first call, whatever type is asked for; entry n belongs
    // to the type with raw value n.
    static const auto tables = [] {
        std::vector<StyleTable> all;
        all.reserve(kSpecialTransformationsTypeCount);
        for (int raw = 0; raw < kSpecialTransformationsTypeCount; ++raw)
            all.emplace_back(SpecialTransformationsType(raw));
        return all;
    }();
    return tables[std::size_t(type)];
}

void appendCodePoint(QString& out, char32_t c)
{
    // Code points above 0xFFFF take two UTF-16 units, the 2 that styledText reserves in its limit
    // check.
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

} // namespace

QString displayName(SpecialTransformationsType type)
{
    using T = SpecialTransformationsType;
    switch (type) {
    // Every label but Unstyled and Upside Down is written in its own style.
    case T::unstyle: return QStringLiteral("Unstyled");
    case T::circleLetters: return QStringLiteral("ⓒⓘⓡⓒⓛⓔ");
    case T::circleLettersFilled: return QStringLiteral("🅒🅘🅡🅒🅛🅔");
    case T::squareLetters: return QStringLiteral("🅂🅀🅄🄰🅁🄴");
    case T::squareLettersFilled: return QStringLiteral("🆂🆀🆄🅰🆁🅴");
    case T::bold: return QStringLiteral("𝗕𝗼𝗹𝗱");
    case T::italic: return QStringLiteral("𝘐𝘵𝘢𝘭𝘪𝘤");
    case T::boldItalic: return QStringLiteral("𝘽𝙤𝙡𝙙/𝙄𝙩𝙖𝙡𝙞𝙘");
    case T::upsideDown: return QStringLiteral("Upside Down");
    case T::monospace: return QStringLiteral("𝙼𝚘𝚗𝚘𝚜𝚙𝚊𝚌𝚎");
    case T::cursive: return QStringLiteral("𝒞𝓊𝓇𝓈𝒾𝓋ℯ");
    case T::gothic: return QStringLiteral("𝔊𝔬𝔱𝔥𝔦𝔠 (𝔉𝔯𝔞𝔨𝔱𝔲𝔯)");
    case T::fullwidth: return QStringLiteral("Ｆｕｌｌｗｉｄｔｈ");
    }
    return {};
}

QString styledText(const QString& text, SpecialTransformationsType type, const RunContext& context)
{
    const StyleTable& table = styleTable(type);
    QString result;
    qsizetype copied = 0; // text before this is in result
    GraphemeWalker walker(text);
    while (!walker.atEnd()) {
        const qsizetype start = walker.position();
        const qsizetype end = walker.next();
        char32_t c = 0;
        // Only a cluster of exactly one code point is restyled: a letter followed by a combining
        // mark forms one cluster of two code points and is copied unchanged, and a lone surrogate
        // leaves c at 0.
        if (end - start == 1 && !QChar::isSurrogate(text[start].unicode()))
            c = text[start].unicode();
        else if (end - start == 2 && text[start].isHighSurrogate() && text[start + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(text[start], text[start + 1]);
        const char32_t styled = c ? table(c) : 0;
        if (!styled)
            continue;
        // Reserved once, at the first change: at most twice the input length, since each code
        // point grows to at most two units, and never beyond the output limit.
        if (result.isEmpty())
            result.reserve(std::min(text.size() * 2, context.outputLimit().units()));
        // Checks the size the result would reach if the rest stayed as it is: what is built, the
        // gap before this cluster, 2 units for it and the tail. Example: 10 units built, a gap of
        // 3 and a tail of 5 need 20 units to fit. If they do not, the original text goes back
        // through reachedLimit.
        if (!context.outputLimit().fits(result.size() + (start - copied) + 2 + (text.size() - end)))
            return context.reachedLimit(StepLimit::output, text);
        result += QStringView(text).sliced(copied, start - copied);
        appendCodePoint(result, styled);
        copied = end;
    }
    // copied stays 0 only when no cluster changed, so an untouched text is returned as it came,
    // without a copy.
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

TextActionSpecialTransformations::TextActionSpecialTransformations() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionSpecialTransformations::transform(const QString& text, const RunContext& context)
{
    return styledText(text, options().transformationType, context);
}

} // namespace quillery
