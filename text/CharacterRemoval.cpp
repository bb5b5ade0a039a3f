/*
 * Removes characters from text. Invisible code points and non-ASCII scalars are filtered scalar by
 * scalar. Diacritics are removed by decomposing and recomposing only the segments that hold a
 * droppable mark. Runs of spaces and line feeds are also removed. When nothing changes,
 * removeDiacritics and collapseSpaceRuns return the input QString itself.
 */
#include "text/CharacterRemoval.h"

#include "text/CharacterSets.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <iterator>

namespace quillery {

namespace {

// In ascending order.
constexpr char32_t kInvisibleCharacters[] = {
    0x00A0, 0x00AD, 0x034F, 0x061C, 0x115F, 0x1160, 0x17B4, 0x17B5, 0x180E,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
    0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x202F, 0x205F, 0x2060, 0x2061, 0x2062, 0x2063,
    0x2064, 0x206A, 0x206B, 0x206C, 0x206D, 0x206E, 0x206F, 0x2800, 0x3000, 0x3164, 0xFEFF,
    0xFFA0, 0x1D159, 0x1D173, 0x1D174, 0x1D175, 0x1D176, 0x1D177, 0x1D178, 0x1D179, 0x1D17A,
    0xE0020,
};
// binary_search needs the ascending order, and the count check catches an entry added or lost in
// editing.
static_assert(std::size(kInvisibleCharacters) == 53);

bool isInvisible(char32_t c)
{
    // Every entry is at least U+00A0, so lower code points are rejected without searching.
    return c >= 0xA0 && std::binary_search(std::begin(kInvisibleCharacters), std::end(kInvisibleCharacters), c);
}

bool isDroppedMark(UChar32 c)
{
    // Combining class 9 is the virama class, so viramas stay while other nonspacing diacritics
    // such as U+0301 go.
    return u_charType(c) == U_NON_SPACING_MARK && u_hasBinaryProperty(c, UCHAR_DIACRITIC)
           && u_getCombiningClass(c) != 9;
}

bool hasDroppedMark(const icu::UnicodeString& decomposed)
{
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        if (isDroppedMark(decomposed.char32At(i)))
            return true;
    }
    return false;
}

// Reports the code point's length in units through width; a lone surrogate comes back as itself
// with width 1.
UChar32 codePointAt(QStringView text, qsizetype i, qsizetype* width)
{
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *width = 2;
        return UChar32(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
    }
    *width = 1;
    return unit;
}

} // namespace

QString removeInvisibleCharacters(QStringView text)
{
    return keepScalars(text, [](char32_t c) { return !isInvisible(c); });
}

QString keepASCII(QStringView text)
{
    return keepScalars(text, [](char32_t c) { return c < 0x80; });
}

QString removeDiacritics(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;

    // The text is cut where composition starts afresh (before a character that never combines
    // with what precedes it), so each segment can be decomposed and recomposed on its own and the
    // segments without a mark to drop are copied unchanged.
    const auto startsSegment = [&](UChar32 c) { return c < 0x300 || nfc->hasBoundaryBefore(c); };

    QString result;
    qsizetype copied = 0;
    const qsizetype size = text.size();
    icu::UnicodeString decomposed;
    // end grows over the characters that may compose with the first, so that "e" + U+0301 forms
    // one two-unit segment.
    for (qsizetype start = 0; start < size;) {
        qsizetype width = 1;
        const UChar32 first = codePointAt(text, start, &width);
        qsizetype end = start + width;
        while (end < size) {
            const UChar32 c = codePointAt(text, end, &width);
            if (startsSegment(c))
                break;
            end += width;
        }
        if (end - start == 1 && first < 0xC0) {
            start = end; // nothing below U+00C0 decomposes
            continue;
        }
        const icu::UnicodeString segment(false, reinterpret_cast<const UChar*>(text.utf16() + start), int32_t(end - start));
        status = U_ZERO_ERROR;
        nfd->normalize(segment, decomposed, status);
        // An unchanged segment stays uncopied and goes out later, with the next changed segment or
        // the tail.
        if (U_FAILURE(status) || !hasDroppedMark(decomposed)) {
            start = end;
            continue;
        }
        icu::UnicodeString kept;
        for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
            const UChar32 c = decomposed.char32At(i);
            if (!isDroppedMark(c))
                kept.append(c);
        }
        icu::UnicodeString composed;
        nfc->normalize(kept, composed, status);
        if (U_FAILURE(status)) {
            start = end;
            continue;
        }
        // For "café" with a precomposed "é", that segment becomes "e" + U+0301, keeps "e" and
        // composes it. The untouched "caf" is copied first, then "e".
        if (result.isEmpty())
            result.reserve(size);
        result += QStringView(text).sliced(copied, start - copied);
        result.append(reinterpret_cast<const QChar*>(composed.getBuffer()), composed.length());
        copied = end;
        start = end;
    }
    // A changed segment always moves copied to its end, which is at least 1, so 0 means nothing
    // changed.
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

QString collapseSpaceRuns(const QString& text)
{
    // With no two adjacent spaces, there is nothing to shrink.
    const qsizetype firstPair = text.indexOf(QStringLiteral("  "));
    if (firstPair < 0)
        return text;
    QString result;
    result.reserve(text.size());
    result += QStringView(text).first(firstPair);
    bool afterSpace = false;
    // In "a  b" the scan starts at index 1 and keeps that space, since afterSpace starts false. It
    // skips the space at 2 and gives "a b".
    for (qsizetype i = firstPair; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u' ' && afterSpace)
            continue;
        afterSpace = c == u' ';
        result += c;
    }
    return result;
}

QString removeLineBreaks(const QString& text)
{
    // Dropping the empty pieces and joining the rest with nothing is removing the line feeds.
    QString result = text;
    result.remove(u'\n');
    return result;
}

} // namespace quillery
