#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace quillery;

namespace {

UserRegex compiled(const char* pattern, uint32_t flags = UREGEX_MULTILINE)
{
    std::optional<UserRegex> regex = UserRegex::compile(QString::fromUtf8(pattern), flags);
    EXPECT_TRUE(regex) << pattern;
    return std::move(*regex);
}

// A line on which "(a+)+$" backtracks exponentially before it fails.
const QString kRunawayLine = QString(30, u'a') + u'!';

} // namespace

// Patterns that match in linear time must finish on large inputs without reaching a whole-scan
// time limit or ICU's default stack, and so are never reported as patterns that run away.
TEST(UserRegex, LinearPatternsFinishOnLargeInputs)
{
    const struct {
        const char* pattern;
        qsizetype size;
        qsizetype matches;
    } cases[] = {
        // One match as long as the text: ICU keeps backtracking state for every repeated letter.
        {"a+", 4 << 20, 1},
        // A zero-length match at every position, with more work at each than "x*": an alternative
        // for each letter but "a" and each digit.
        {"(?:b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z|A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|R|S|T|U|"
         "V|W|X|Y|Z|0|1|2|3|4|5|6|7|8|9)*",
         2 << 20, (2 << 20) + 1},
    };
    for (const auto& c : cases) {
        const QString text(c.size, u'a');
        const UserRegex regex = compiled(c.pattern);
        RegexBudget budget;
        qsizetype matches = 0;
        EXPECT_EQ(regex.forEachMatch(text, [&](const icu::RegexMatcher&) { return ++matches > 0; }, &budget),
                  UserRegex::Outcome::finished)
            << c.pattern;
        EXPECT_EQ(matches, c.matches) << c.pattern;
        EXPECT_FALSE(budget.isExhausted(regex)) << c.pattern;
    }
}

TEST(UserRegex, ARunawayAttemptStopsAfterItsOwnAllowance)
{
    const UserRegex regex = compiled("(a+)+$");
    RegexBudget budget;
    EXPECT_EQ(regex.forEachMatch(kRunawayLine, [](const icu::RegexMatcher&) { return true; }, &budget),
              UserRegex::Outcome::timedOut);
    EXPECT_TRUE(budget.isExhausted(regex));
    // Counted in ICU's steps of work; one step is the granularity of the check.
    EXPECT_LE(budget.stepsSpent(regex), RegexBudget::kAttemptSteps + 2);
    EXPECT_GT(budget.stepsSpent(regex), RegexBudget::kAttemptSteps);
}

// Forty runaway lines scanned one by one cost what one costs: the pattern is exhausted for the run.
TEST(UserRegex, ARunHasOneBudgetForAllItsScans)
{
    const UserRegex regex = compiled("(a+)+$");
    RegexBudget budget;
    const ReplacementTemplate nothing(QStringView(), regex.groupCount());
    for (int line = 0; line < 40; ++line) {
        UserRegex::Outcome outcome = UserRegex::Outcome::finished;
        EXPECT_FALSE(replaceAllMatches(regex, kRunawayLine, nothing, &budget, &outcome)) << line;
        EXPECT_EQ(outcome, UserRegex::Outcome::timedOut) << line;
    }
    EXPECT_LE(budget.stepsSpent(regex), RegexBudget::kAttemptSteps + 2);

    // Other patterns of the same run, and the same pattern in another run, are not affected.
    EXPECT_EQ(replaceAllMatches(compiled("a+"), kRunawayLine, nothing, &budget), QStringLiteral("!"));
    RegexBudget nextRun;
    UserRegex::Outcome outcome = UserRegex::Outcome::finished;
    EXPECT_FALSE(replaceAllMatches(regex, kRunawayLine, nothing, &nextRun, &outcome));
    EXPECT_EQ(outcome, UserRegex::Outcome::timedOut);
}

// Padding a runaway pattern with 4 KB that matches nothing (a comment, or alternatives that never
// match) buys it no more work than the bare pattern gets on the same text.
TEST(UserRegex, PaddingDoesNotEnlargeTheAllowance)
{
    QStringList alternatives;
    for (int i = 0; alternatives.join(u'|').size() < 4096; ++i)
        alternatives << QStringLiteral("p%1q").arg(i);
    const QString bare = QStringLiteral("(a+)+$");
    const QString padded[] = {bare + QStringLiteral("(?#%1)").arg(QString(4096, u'p')),
                              bare + u'|' + alternatives.join(u'|')};
    const QString text = QStringList(100'000 / 29, QString(28, u'a') + u'!').join(u'\n');

    const auto stepsUntilStopped = [&](const QString& pattern) {
        const std::optional<UserRegex> regex = UserRegex::compile(pattern, UREGEX_MULTILINE);
        EXPECT_TRUE(regex);
        RegexBudget budget;
        EXPECT_EQ(regex->forEachMatch(text, [](const icu::RegexMatcher&) { return true; }, &budget),
                  UserRegex::Outcome::timedOut);
        return budget.stepsSpent(*regex);
    };
    const int64_t bareSteps = stepsUntilStopped(bare);
    for (const QString& pattern : padded)
        EXPECT_LE(stepsUntilStopped(pattern), 2 * bareSteps) << pattern.size();
}

// Each attempt of "a*b" over a text without "b" is linear, but together they are quadratic.
TEST(UserRegex, AScanFarSlowerThanLinearIsStopped)
{
    const UserRegex regex = compiled("a*b");
    const QString text(200'000, u'a');
    RegexBudget budget;
    EXPECT_EQ(regex.forEachMatch(text, [](const icu::RegexMatcher&) { return true; }, &budget),
              UserRegex::Outcome::timedOut);
    const int64_t operations = text.size() * RegexBudget::runOperationsPerUnit(regex);
    const int64_t allowance = RegexBudget::kAttemptSteps + operations / RegexBudget::kOperationsPerStep;
    EXPECT_LE(budget.stepsSpent(regex), allowance + 1);
}

TEST(UserRegex, ACancelledRunStopsMatchingAtOnce)
{
    const UserRegex runaway = compiled("(a+)+$");
    // Cancelled in the middle of a long attempt: the scan ends at the next step.
    int asked = 0;
    RegexBudget budget([&asked] { return ++asked > 3; });
    EXPECT_EQ(runaway.forEachMatch(kRunawayLine, [](const icu::RegexMatcher&) { return true; }, &budget),
              UserRegex::Outcome::cancelled);
    EXPECT_LE(budget.stepsSpent(runaway), 3);
    EXPECT_FALSE(budget.isExhausted(runaway));

    // Cancelled between matches: no further match is visited.
    bool cancelled = false;
    RegexBudget between([&cancelled] { return cancelled; });
    QStringList seen;
    EXPECT_EQ(compiled("\\w").forEachMatch(QStringLiteral("a b c"),
                                           [&](const icu::RegexMatcher& match) {
                                               UErrorCode status = U_ZERO_ERROR;
                                               seen << fromIcu(match.input(), match.start(status), 1);
                                               cancelled = true;
                                               return true;
                                           },
                                           &between),
              UserRegex::Outcome::cancelled);
    EXPECT_EQ(seen, QStringList{QStringLiteral("a")});
}

namespace {

using Spans = std::vector<std::pair<int64_t, int64_t>>;

// The matches of a pattern by ICU alone, with a small stack; nothing when ICU does not finish.
std::optional<Spans> icuMatches(const QString& pattern, const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(icuView(pattern), 0, parseError, status));
    if (U_FAILURE(status))
        return std::nullopt;
    const icu::UnicodeString input = icuView(text);
    const std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    matcher->setStackLimit(64 * 1024, status);
    Spans spans;
    while (matcher->find(status))
        spans.emplace_back(matcher->start(status), matcher->end(status));
    if (U_FAILURE(status))
        return std::nullopt;
    return spans;
}

Spans matchesOf(const UserRegex& regex, const QString& text)
{
    Spans spans;
    EXPECT_EQ(regex.forEachMatch(text,
                                 [&](const icu::RegexMatcher& match) {
                                     UErrorCode status = U_ZERO_ERROR;
                                     spans.emplace_back(match.start(status), match.end(status));
                                     return true;
                                 }),
              UserRegex::Outcome::finished)
        << regex.source().toStdString();
    return spans;
}

} // namespace

TEST(UserRegex, PossessiveLoopsAreGivenToICUAsAtomicGroups)
{
    const struct {
        const char* pattern;
        const char* given;
        uint32_t flags = 0;
    } cases[] = {
        {"()++", "(?>()+)"},
        {"a()()*+b", "a()(?>()*)b"},
        {"((a*)++)++", "(?>((?>(a*)+))+)"},
        {"^*+x|$++", "(?>^*)x|(?>$+)"},
        {"(?<n>\\)|[()])++", "(?>(?<n>\\)|[()])+)"},
        // Loops that check, atoms that always take text, and what the walk does not read.
        {"a++(a)?+(a){2}+\\(++[(]++.*+", "a++(a)?+(a){2}+\\(++[(]++.*+"},
        {"\\Q()++\\E()++", "\\Q()++\\E()++"},
        {"(?i-x:a)(?x)()++", "(?i-x:a)(?x)()++"},
        {"()++ # loop", "()++ # loop", UREGEX_COMMENTS},
        {"()++", "()++", UREGEX_LITERAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withAtomicPossessiveLoops(QString::fromUtf8(c.pattern), c.flags), QString::fromUtf8(c.given))
            << c.pattern;

    // Where ICU filled its whole stack and failed, the loop now stops at an empty iteration.
    const QString loneSurrogates = QString(4000, QChar(0xD800)) + u'\n' + QString(4000, QChar(0xDC00));
    EXPECT_EQ(matchesOf(compiled("()()++"), loneSurrogates).size(), std::size_t(loneSurrogates.size() + 1));
    EXPECT_EQ(matchesOf(compiled("(a*)++"), QStringLiteral("aa=a")), (Spans{{0, 2}, {2, 2}, {3, 4}, {4, 4}}));
}

// Patterns with possessive loops that ICU finishes give the same matches in their atomic form.
TEST(UserRegex, AtomicFormsOfPossessiveLoopsMatchAlike)
{
    const char* const patternPieces[] = {"(", ")", "(?:", "a", "b", "|", "*+", "++", "?", "*", "^", "$", "[ab]", "\\(", "\\b"};
    const char16_t textPieces[] = {u'a', u'b', u'(', u' ', u'\n'};
    std::mt19937 random(11);
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        QString pattern;
        for (int n = std::uniform_int_distribution(1, 8)(random); n > 0; --n)
            pattern += QString::fromUtf8(patternPieces[std::uniform_int_distribution<std::size_t>(0, std::size(patternPieces) - 1)(random)]);
        if (withAtomicPossessiveLoops(pattern, 0) == pattern)
            continue;
        QString text;
        for (int n = std::uniform_int_distribution(0, 10)(random); n > 0; --n)
            text += QChar(textPieces[std::uniform_int_distribution<std::size_t>(0, std::size(textPieces) - 1)(random)]);
        const std::optional<Spans> expected = icuMatches(pattern, text);
        if (!expected)
            continue;
        const std::optional<UserRegex> regex = UserRegex::compile(pattern, 0);
        ASSERT_TRUE(regex) << pattern.toStdString();
        ASSERT_EQ(matchesOf(*regex, text), *expected) << pattern.toStdString() << " on " << text.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 100);
}
