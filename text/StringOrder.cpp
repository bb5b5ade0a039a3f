/*
 * Orders strings by Unicode code point: compareUnicodeScalars brings both sides to NFC and hands
 * them to compareCodePoints, which walks the two texts together, joining surrogate pairs into one
 * scalar as it goes.
 */
#include "text/StringOrder.h"

namespace quillery {

int compareUnicodeScalars(const QString& a, const QString& b)
{
    return compareCodePoints(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

int compareCodePoints(QStringView na, QStringView nb)
{
    // Walk by code point: UTF-16 unit order would put U+E000..U+FFFF after supplementary scalars.
    auto ia = na.cbegin(), ea = na.cend();
    auto ib = nb.cbegin(), eb = nb.cend();
    while (ia != ea && ib != eb) {
        char32_t ca = ia->unicode(), cb = ib->unicode();
        // Only a high surrogate directly followed by a low one is joined; a lone surrogate keeps
        // its unit value. For example, U+FFFF against U+10000 (units D800 DC00) gives 0xFFFF <
        // 0x10000, so -1, where unit order would give 1.
        if (ia->isHighSurrogate() && ia + 1 != ea && (ia + 1)->isLowSurrogate()) {
            ca = QChar::surrogateToUcs4(*ia, *(ia + 1));
            ++ia;
        }
        if (ib->isHighSurrogate() && ib + 1 != eb && (ib + 1)->isLowSurrogate()) {
            cb = QChar::surrogateToUcs4(*ib, *(ib + 1));
            ++ib;
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++ia;
        ++ib;
    }
    // When one text runs out first it is a prefix of the other and sorts first.
    if (ia == ea && ib == eb)
        return 0;
    return ia == ea ? -1 : 1;
}

} // namespace quillery
