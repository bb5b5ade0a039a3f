#include "text/CharacterTests.h"

#include <QString>

namespace quillery {

bool isInCharacterRange(QStringView character, char16_t low, char16_t high)
{
    if (character.isEmpty())
        return false;
    // Below U+0300 a single unit is its own canonical form, so the plain range test is exact and
    // keeps the common case free of normalisation.
    if (character.size() == 1 && character[0].unicode() < 0x300)
        return character[0].unicode() >= low && character[0].unicode() <= high;
    // The order of compareUnicodeScalars against one-scalar bounds: the composed form lies in
    // [low, high] when its first scalar is at least low and below high, or it is high itself.
    const QString composed = character.toString().normalized(QString::NormalizationForm_C);
    const char16_t first = composed[0].unicode();
    return first >= low && (first < high || (first == high && composed.size() == 1));
}

bool isASCIILetter(QStringView character)
{
    return isInCharacterRange(character, u'a', u'z') || isInCharacterRange(character, u'A', u'Z');
}

bool isHorizontalWhitespace(QStringView character)
{
    if (character.size() != 1)
        return false;
    const char16_t c = character[0].unicode();
    return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F
           || c == 0x205F || c == 0x3000;
}

} // namespace quillery
