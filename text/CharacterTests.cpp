#include "text/CharacterTests.h"

#include <QString>

namespace quillery {

namespace {

bool inASCIILetterRange(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

bool isASCIILetter(QStringView character)
{
    if (character.isEmpty())
        return false;
    // Below U+0300 a single unit is its own canonical form, so the plain range test is exact and
    // keeps the common case free of normalisation.
    if (character.size() == 1 && character[0].unicode() < 0x300)
        return inASCIILetterRange(character[0].unicode());
    // The order of compareUnicodeScalars against one-scalar bounds: the composed form lies in
    // [low, high] when its first scalar is at least low and below high, or it is high itself.
    const QString composed = character.toString().normalized(QString::NormalizationForm_C);
    const char16_t first = composed[0].unicode();
    const auto within = [&](char16_t low, char16_t high) {
        return first >= low && (first < high || (first == high && composed.size() == 1));
    };
    return within(u'a', u'z') || within(u'A', u'Z');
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
