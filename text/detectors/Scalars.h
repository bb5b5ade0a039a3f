#pragma once

#include <QChar>
#include <QStringView>

namespace quillery::detectors {

// Random access to the scalars of a UTF-16 text for the detectors' scanners. A lone surrogate is
// read as itself.

// The scalar that starts at i (i < text.size()).
inline char32_t scalarAt(QStringView text, qsizetype i)
{
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
        return QChar::surrogateToUcs4(unit, text[i + 1].unicode());
    return unit;
}

// The number of units of the scalar that starts at i.
inline qsizetype scalarLength(QStringView text, qsizetype i)
{
    return QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())
               ? 2
               : 1;
}

// The scalar that ends at i, or 0 at the start of the text.
inline char32_t scalarBefore(QStringView text, qsizetype i)
{
    if (i <= 0)
        return 0;
    const char16_t unit = text[i - 1].unicode();
    if (QChar::isLowSurrogate(unit) && i >= 2 && QChar::isHighSurrogate(text[i - 2].unicode()))
        return QChar::surrogateToUcs4(text[i - 2].unicode(), unit);
    return unit;
}

// The UTF-16 unit at i, or 0 past the end: lets scanners look ahead without bounds checks.
inline char16_t unitAt(QStringView text, qsizetype i) { return i < text.size() ? text[i].unicode() : 0; }

inline bool isAsciiDigit(char32_t c) { return c >= u'0' && c <= u'9'; }
inline bool isAsciiLetter(char32_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
inline char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Whether text at i starts with word (ASCII, lower case), ignoring ASCII case.
inline bool startsWithIgnoringCase(QStringView text, qsizetype i, QStringView word)
{
    if (text.size() - i < word.size())
        return false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        if (asciiLower(text[i + k].unicode()) != word[k].unicode())
            return false;
    }
    return true;
}

} // namespace quillery::detectors
