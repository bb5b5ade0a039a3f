#include "tests/support/TestActions.h"

#include "actions/characters/TextActionQuotesConverter.h"
#include "engine/ActionFactory.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

QString converted(QuotesConverterType conversion, const QString& text)
{
    TextActionQuotesConverter action;
    action.setOptions({conversion});
    return transformed(action, text);
}

// The eleven rewrites as regular expressions, one after another, as the linear steps must match.
QString smartQuotesByPatterns(const QString& text)
{
    static const std::pair<const char16_t*, const char16_t*> steps[] = {
        {u"'n'", u"’n’"},
        {uR"re((\W|^)"(\S))re", u"$1“$2"},
        {uR"re((“[^"]*)"([^"]*$|[^“"]*“))re", u"$1”$2"},
        {uR"re(([^\d])")re", u"$1”"},
        {uR"re('(\d\ds?))re", u"’$1"},
        {uR"re((\W|^)'(\S))re", u"$1‘$2"},
        {uR"re(([a-z])'([a-z]))re", u"$1’$2"},
        {uR"re(((‘[^']*)|[a-z])'([^\d]|$))re", u"$1’$3"},
        {uR"re((\B|^)‘(?=([^‘’]*’\b)*([^‘’]*\B\W[‘’]\b|[^‘’]*$)))re", u"$1’"},
        {uR"re(")re", u"“"},
        {uR"re(')re", u"′"},
    };
    struct Step {
        UserRegex regex;
        ReplacementTemplate replacement;
    };
    static const std::vector<Step> compiled = [] {
        std::vector<Step> all;
        for (const auto& [pattern, replacement] : steps) {
            const std::optional<UserRegex> regex = UserRegex::compile(u16(pattern), UREGEX_CASE_INSENSITIVE);
            if (!regex)
                qFatal("A quote pattern does not compile");
            all.push_back({*regex, ReplacementTemplate(u16(replacement), regex->groupCount())});
        }
        return all;
    }();
    QString current = text;
    for (const Step& step : compiled)
        current = replaceAllMatches(step.regex, current, step.replacement).value();
    return current;
}

} // namespace

TEST(QuotesConverter, Examples)
{
    const std::pair<const char16_t*, const char16_t*> toCurly[] = {
        {u"She said \"hello\" to me", u"She said “hello” to me"},
        {u"don't", u"don’t"},
        {u"back in '99 and the '80s", u"back in ’99 and the ’80s"},
        {u"a 12\" screen", u"a 12“ screen"},  // an inch mark opens
        {u"6' tall", u"6′ tall"},              // a foot mark is a prime
        {u"say 'word' now", u"say ‘word’ now"},
        {u"rock 'n' roll", u"rock ’n’ roll"},
        {u"\"a\" \"b\"", u"“a” “b”"},
        {u"'tis", u"’tis"},                     // an elision
        {u"no quotes here ‘", u"no quotes here ’"},
        {u"plain text, “curly” ’", u"plain text, “curly” ’"},
        {u"", u""},
    };
    for (const auto& [input, expected] : toCurly)
        EXPECT_EQ(converted(QuotesConverterType::toCurly, u16(input)), u16(expected)) << QString::fromUtf16(input).toStdString();

    EXPECT_EQ(converted(QuotesConverterType::toStraight, u16(u"“a” ‘b’ 6′")), u16(u"\"a\" 'b' 6′"));
    EXPECT_EQ(converted(QuotesConverterType::toStraight, QString()), QString());
    // A round trip gives the straight quotes back, except apostrophes that became primes.
    const QString straight = u16(u"He said \"it's 'fine'\" at 5'");
    EXPECT_EQ(converted(QuotesConverterType::toStraight, converted(QuotesConverterType::toCurly, straight)),
              u16(u"He said \"it's 'fine'\" at 5′"));
}

// The one-pass forms of the backtracking rewrites give what the patterns give, on many short texts
// of quotes, letters (also those that "[a-z]" takes when case is ignored), digits (also beyond
// ASCII), blanks, punctuation, a combining mark, format characters and an emoji.
TEST(QuotesConverter, OnePassRewritesMatchThePatterns)
{
    const char16_t* const pieces[] = {u"\"", u"'", u"“", u"”", u"‘", u"’", u"\"", u"'", u"‘", u"’", u"a", u"n", u"Z",
                                      u"s", u"\u017F", u"\u212A", u"1", u"9", u"\U0001D7CF", u" ", u"\n", u".", u",",
                                      u"-", u"_", u"\u0301", u"\u00AD", u"\u200D", u"\U0001F600", u"é"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    test::TestRun run;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text += u16(pieces[piece(random)]);
        ASSERT_EQ(smartQuotes(text, run.context()), smartQuotesByPatterns(text)) << text.toStdString();
    }
    EXPECT_FALSE(run.context().takeLimitReached());
}

TEST(QuotesConverter, UnbalancedQuotesTakeLinearTime)
{
    // Each of these made the patterns look through the rest of the text once per quote.
    for (const QString& unit : {u16(u"“a\"1 "), u16(u"‘a'1 "), u16(u" ‘a’b")}) {
        const QString text = unit.repeated(200000);
        test::TestRun run;
        EXPECT_EQ(smartQuotes(text, run.context()).size(), text.size());
        EXPECT_FALSE(run.context().takeLimitReached());
    }
}

TEST(QuotesConverter, PanelClearsTheNewFlag)
{
    test::ScopedFlagStore flags;
    const TextActionPtr action = makeAction(TextActionType::quotesConverter);
    EXPECT_FALSE(action->isNew()); // the flag is not shown on new actions
    EXPECT_TRUE(TextActionQuotesConverter::isQuotesConverterActionNew());
    transformed(*action, QStringLiteral("'a'"));
    EXPECT_TRUE(TextActionQuotesConverter::isQuotesConverterActionNew()); // runs leave it
    action->setIsNew(true);
    TextActionQuotesConverter::clearNewFlag(*action);
    EXPECT_FALSE(action->isNew());
    EXPECT_FALSE(TextActionQuotesConverter::isQuotesConverterActionNew());
    EXPECT_FALSE(FlagStore::current()->flag(QStringLiteral("isQuotesConverterActionNew"), true));
}
