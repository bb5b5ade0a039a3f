#include "text/CharacterTests.h"

#include <QString>

#include <gtest/gtest.h>

using namespace quillery;

TEST(CharacterTests, HorizontalWhitespace)
{
    for (const char16_t* c : {u" ", u"\t", u"\u00A0", u"\u1680", u"\u2000", u"\u2005", u"\u200B", u"\u202F",
                              u"\u205F", u"\u3000"})
        EXPECT_TRUE(isHorizontalWhitespace(QStringView(c))) << int(c[0]);
    for (const char16_t* c : {u"\n", u"\v", u"\f", u"\r", u"\r\n", u"\u0085", u"\u2028", u"\u2029", u"\u180E",
                              u"\u200C", u"\uFEFF", u" \u0301", u"a", u""})
        EXPECT_FALSE(isHorizontalWhitespace(QStringView(c))) << QString::fromUtf16(c).toStdString();
}

TEST(CharacterTests, ASCIILetter)
{
    // A letter with a combining mark that has no composed form still sorts between "a" and "z";
    // the Kelvin sign's canonical form is "K".
    for (const char16_t* c : {u"a", u"z", u"A", u"Z", u"q", u"q\u0301", u"z", u"\u212A"})
        EXPECT_TRUE(isASCIILetter(QStringView(c))) << QString::fromUtf16(c).toStdString();
    // Composed forms above "z", and a "z" with any following mark, lie outside.
    for (const char16_t* c : {u"\u00E9", u"e\u0301", u"z\u0301", u"z\u0353", u"Z\u0353", u"0", u"_", u" ", u"@",
                              u"[", u"`", u"{", u"\u0430", u"\uFF41", u""})
        EXPECT_FALSE(isASCIILetter(QStringView(c))) << QString::fromUtf16(c).toStdString();
}

TEST(CharacterTests, CharacterRange)
{
    // "0"..."9" as a range of characters: a digit with a mark sorts inside unless it is the upper end.
    for (const char16_t* c : {u"0", u"5", u"9", u"0\u0301", u"8\u0301"})
        EXPECT_TRUE(isInCharacterRange(QStringView(c), u'0', u'9')) << QString::fromUtf16(c).toStdString();
    for (const char16_t* c : {u"9\u0301", u"/", u":", u"\u0665", u"\uFF15", u""})
        EXPECT_FALSE(isInCharacterRange(QStringView(c), u'0', u'9')) << QString::fromUtf16(c).toStdString();
}
