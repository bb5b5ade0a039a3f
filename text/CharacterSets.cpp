/*
 * Classifies code points into blank, line-break, punctuation, alphanumeric, digit and
 * regex-whitespace sets. ASCII is answered by fixed ranges, everything else by ICU's general
 * category or White_Space property.
 */
#include "text/CharacterSets.h"

#include <unicode/uchar.h>

namespace quillery {

namespace {

// The general category becomes one bit, so a union of categories is tested with one AND.
bool hasCategory(char32_t c, uint32_t mask) { return (U_GET_GC_MASK(UChar32(c)) & mask) != 0; }

} // namespace

bool isWhitespace(char32_t c)
{
    if (c < 0x80)
        return c == u' ' || c == u'\t';
    return hasCategory(c, U_GC_ZS_MASK);
}

bool isWhitespaceOrNewline(char32_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    // U+0085 is a control, not a separator, so it needs its own test.
    return c == 0x85 || hasCategory(c, U_GC_Z_MASK);
}

bool isPunctuation(char32_t c) { return hasCategory(c, U_GC_P_MASK); }

bool isAlphanumeric(char32_t c)
{
    if (c < 0x80)
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    return hasCategory(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK);
}

bool isDecimalDigit(char32_t c)
{
    if (c < 0x80)
        return c >= u'0' && c <= u'9';
    return hasCategory(c, U_GC_ND_MASK);
}

bool isRegexWhitespace(char32_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}

} // namespace quillery
