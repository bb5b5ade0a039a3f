#pragma once

#include <QString>
#include <QStringView>

namespace quillery {

// The character sets of the text actions, by Unicode scalar (code point). They are tested scalar
// by scalar; an action that needs whole user-perceived characters combines them with Graphemes.h.

// Blanks: the space separators (Zs) and the tab. Not line breaks, not "\r".
bool isWhitespace(char32_t c);

// Blanks and line breaks: the separators (Zs, Zl, Zp), the tab, U+000A to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);

// Punctuation (P*).
bool isPunctuation(char32_t c);

// Letters, marks and numbers (L*, M*, N*).
bool isAlphanumeric(char32_t c);

// Decimal digits of any script (Nd).
bool isDecimalDigit(char32_t c);

// What "\s" matches in a user's regular expression (ICU): the White_Space property, which adds
// the line breaks and U+0085 to the blanks.
bool isRegexWhitespace(char32_t c);

// Calls visit(char32_t scalar, qsizetype start, qsizetype end) for each scalar of text; a lone
// surrogate is visited as itself.
template <typename Visit>
void forEachScalar(QStringView text, Visit&& visit)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            visit(char32_t(QChar::surrogateToUcs4(unit, text[i + 1].unicode())), i, i + 2);
            i += 2;
        } else {
            visit(char32_t(unit), i, i + 1);
            ++i;
        }
    }
}

// The text with exactly the scalars for which keep(scalar) is true, in order.
template <typename Keep>
QString keepScalars(QStringView text, Keep&& keep)
{
    QString result;
    result.reserve(text.size());
    qsizetype runStart = 0;
    forEachScalar(text, [&](char32_t c, qsizetype start, qsizetype end) {
        if (!keep(c)) {
            result += text.sliced(runStart, start - runStart);
            runStart = end;
        }
    });
    result += text.sliced(runStart);
    return result;
}

// The text without the leading and trailing scalars for which inSet(scalar) is true.
template <typename InSet>
QStringView trimScalars(QStringView text, InSet&& inSet)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const char16_t unit = text[begin].unicode();
        if (QChar::isHighSurrogate(unit) && begin + 1 < end && QChar::isLowSurrogate(text[begin + 1].unicode())) {
            if (!inSet(char32_t(QChar::surrogateToUcs4(unit, text[begin + 1].unicode()))))
                break;
            begin += 2;
        } else {
            if (!inSet(char32_t(unit)))
                break;
            ++begin;
        }
    }
    while (end > begin) {
        const char16_t unit = text[end - 1].unicode();
        if (QChar::isLowSurrogate(unit) && end - 1 > begin && QChar::isHighSurrogate(text[end - 2].unicode())) {
            if (!inSet(char32_t(QChar::surrogateToUcs4(text[end - 2].unicode(), unit))))
                break;
            end -= 2;
        } else {
            if (!inSet(char32_t(unit)))
                break;
            --end;
        }
    }
    return text.sliced(begin, end - begin);
}

// The text trimmed at both ends of blanks and line breaks (isWhitespaceOrNewline).
inline QStringView trimWhitespacesAndNewlines(QStringView text)
{
    return trimScalars(text, isWhitespaceOrNewline);
}

} // namespace quillery
