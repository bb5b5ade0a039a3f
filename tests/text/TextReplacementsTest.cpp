#include "text/LexicalTokenizer.h"
#include "text/NumberScan.h"
#include "text/TextReplacements.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace quillery;

TEST(TextReplacements, ReplacesTheLongestTextAtEachPositionOnce)
{
    using Pairs = std::vector<std::pair<QString, QString>>;
    struct Case {
        Pairs pairs;
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        // The shorter text inside a longer one stays part of it; elsewhere it is replaced.
        {{{u"1/2/24"_qs, u"A"_qs}, {u"11/2/24"_qs, u"B"_qs}}, u"1/2/24 11/2/24 x1/2/24", u"A B xA"},
        // Replacements are not searched again, and the first of equal texts counts.
        {{{u"ab"_qs, u"abab"_qs}, {u"ab"_qs, u"z"_qs}}, u"abab", u"abababab"},
        {{{u"aa"_qs, u"b"_qs}}, u"aaa", u"ba"},
        {{{QString(), u"x"_qs}}, u"abc", u"abc"},
        {{}, u"abc", u"abc"},
        {{{u"c"_qs, u""_qs}}, u"abc", u"ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replaceTextsLongestFirst(QString::fromUtf16(c.text), c.pairs, OutputLimit::none()).text,
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
}

TEST(NumberScan, HandsOnlyTokensWithDigitsToTheRewrite)
{
    EXPECT_TRUE(containsDecimalDigit(u"x\u0663"));
    EXPECT_TRUE(containsDecimalDigit(u"\U0001D7D8")); // MATHEMATICAL DOUBLE-STRUCK DIGIT ZERO
    EXPECT_FALSE(containsDecimalDigit(u"\u00BD \u2460 x")); // fractions and circled digits are no Nd
    LexicalTokenizer tokenizer;
    QStringList seen;
    const LimitedText<QString> result = rewriteNumberTokens(
        QStringLiteral("a 3rd, -1,234.5\n\nno\r\n12:30"), OutputLimit::none(), tokenizer, [&](QStringView token, QString& output) {
            seen << token.toString();
            output += u'#';
        });
    EXPECT_EQ(result.text, u"a #, -#\n\nno\r\n#:#"_qs);
    EXPECT_EQ(seen, (QStringList{u"3rd"_qs, u"1,234.5"_qs, u"12"_qs, u"30"_qs}));
}
