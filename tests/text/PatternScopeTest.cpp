#include "text/PatternScope.h"

#include <gtest/gtest.h>

#include <unicode/uregex.h>

using namespace quillery;

TEST(PatternScope, VouchesOnlyForPatternsThatStayWithinLines)
{
    struct Case {
        const char16_t* pattern;
        uint32_t flags;
        bool withinLines;
        const char16_t* literal;
    };
    const uint32_t multiline = UREGEX_MULTILINE;
    const uint32_t caseless = UREGEX_MULTILINE | UREGEX_CASE_INSENSITIVE;
    const Case cases[] = {
        {u"(\\w+)=(\\d+)", multiline, true, u"="},
        {u"(\\w+)@(\\w+)", multiline, true, u"@"},
        {u"fox", multiline, true, u"fox"},
        {u"^foo\\d+bar", multiline, true, u"foo"},
        {u"a+b?cd", multiline, true, u"cd"},         // quantified characters are not required as they stand
        {u"x{0,3}yz", multiline, true, u"yz"},
        {u"(?:ab|cd)=", multiline, true, u"="},       // an alternation inside a group
        {u"ab|cd", multiline, true, u""},            // ... and at the top
        {u"\\bword\\b\\.", multiline, true, u"word"},
        {u"([a-z0-9_]+)\\1", multiline, true, u""},
        {u"Key=", caseless, true, u""},               // letters match other cases
        {u"k=", caseless, true, u""},
        {u"=\\d", caseless, true, u"="},
        {u".*", multiline, true, u""},
        {u"^(\\w*)", multiline, false, u""}, // an empty line before a cut: matched in the text, not in its piece
        {u"^a|b", multiline, false, u""},
        // What may reach past a line end, or see past it, or is not read for sure.
        {u"a$", multiline, false, u""},
        {u"\\s+=", multiline, false, u""},
        {u"[^a]=", multiline, false, u""},
        {u"[\\t-\\r]", multiline, false, u""},
        {u"[\t-\r]", multiline, false, u""},
        {u"\\n", multiline, false, u""},
        {u"a\nb", multiline, false, u""},
        {u"(?<=a)b", multiline, false, u""},
        {u"(?=a)", multiline, false, u""},
        {u"(?s).", multiline, false, u""},
        {u"\\x0a", multiline, false, u""},
        {u"\\p{Cc}", multiline, false, u""},
        {u"\\W", multiline, false, u""},
        {u"\\Qa\\E", multiline, false, u""},
        {u"[[:space:]]", multiline, false, u""},
        {u"\\R", multiline, false, u""},
        {u"a\\z", multiline, false, u""},
        {u".", UREGEX_DOTALL, false, u""},
        {u"(a", multiline, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        const PatternScope scope = patternScope(QString::fromUtf16(c.pattern), c.flags);
        EXPECT_EQ(scope.withinLines, c.withinLines);
        EXPECT_EQ(scope.requiredLiteral, QString::fromUtf16(c.literal));
    }
}
