#pragma once

#include <QStringView>

namespace quillery {

// Tests on one user-perceived character (an extended grapheme cluster, as split by
// graphemeBoundaries()). A cluster of several scalars is compared as a whole, so a blank or a
// bracket followed by a combining mark is neither.

// In "a"..."z" or "A"..."Z" under the app's plain string order (compareUnicodeScalars): the 52 ASCII
// letters, and also a letter followed by a combining mark that has no composed form, such as
// "q\u0301", or a compatibility character whose canonical form is such a letter (KELVIN SIGN).
bool isASCIILetter(QStringView character);

// Whether the character sorts between low and high, both included, under the same order: the
// reading of a character range such as "0"..."9". low and high are characters below U+0300.
bool isInCharacterRange(QStringView character, char16_t low, char16_t high);

// Blank, tab, U+00A0, U+1680, U+2000...U+200B, U+202F, U+205F or U+3000. Line breaks are not.
bool isHorizontalWhitespace(QStringView character);

} // namespace quillery
