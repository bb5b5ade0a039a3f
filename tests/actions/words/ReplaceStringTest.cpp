#include "tests/support/TestActions.h"

#include "actions/words/TextActionReplaceString.h"
#include "base/ParallelWork.h"
#include "engine/TextActionSeq.h"
#include "text/UserRegex.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/Utf16.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <thread>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

std::shared_ptr<TextActionReplaceString> replaceAction(const QString& find, const QString& with,
                                                        bool caseSensitive = false, bool isRegEx = false)
{
    auto action = std::make_shared<TextActionReplaceString>();
    action->setOptions({find, with, caseSensitive, isRegEx});
    return action;
}

} // namespace

TEST(ReplaceString, ReplacesByOptions)
{
    struct Case {
        const char16_t* find;
        const char16_t* with;
        bool caseSensitive;
        bool isRegEx;
        const char16_t* input;
        const char16_t* expected;
    };
    const Case cases[] = {
        // Plain: case-insensitive by default, whole characters only.
        {u"cat", u"dog", false, false, u"Cat cat", u"dog dog"},
        {u"cat", u"dog", true, false, u"Cat cat", u"Cat dog"},
        {u"e", u"x", false, false, u"cafe\u0301 e", u"cafe\u0301 x"},
        {u"caf\u00E9", u"!", false, false, u"CAFE\u0301", u"!"},
        // Typed escapes in the find text and the replacement.
        {u"\\n", u", ", false, false, u"a\nb\nc", u"a, b, c"},
        {u"\\n", u" ", false, false, u"a\r\nb", u"a\r b"},
        {u"\\\\n", u"X", false, false, u"a\\nb\nc", u"aXb\nc"},
        {u"\\t", u"-", false, false, u"a\tb", u"a-b"},
        {u"\\\\t", u"-", false, false, u"a\\tb\tc", u"a-b\tc"},
        {u"\\\\n\\t", u"|", false, false, u"\\n\t", u"|"},
        {u",", u"\\n", false, false, u"a,b", u"a\nb"},
        // Regular expressions: the pattern as typed, lines anchored, templates expanded.
        {u"^", u"> ", false, true, u"a\nb", u"> a\n> b"},
        {u"\\n", u",", false, true, u"a\nb", u"a,b"},
        {u"cat", u"x", false, true, u"CAT", u"x"},
        {u"cat", u"x", true, true, u"CAT", u"CAT"},
        {u"(\\w+)@(\\w+)", u"$2 at $1", false, true, u"me@home, you@work", u"home at me, work at you"},
        {u",", u"\\n", false, true, u"a,b", u"a\nb"},
        {u"b$", u"B", false, true, u"ab\r\nab", u"aB\r\naB"},
        {u"x*", u"-", false, true, u"ab", u"-a-b-"},
        {u"a", u"$1", false, true, u"cat", u"ct"},
    };
    for (const Case& c : cases) {
        auto action = replaceAction(u16(c.find), u16(c.with), c.caseSensitive, c.isRegEx);
        EXPECT_EQ(transformed(*action, u16(c.input)), u16(c.expected))
            << QString::fromUtf16(c.find).toStdString() << " -> " << QString::fromUtf16(c.with).toStdString();
        EXPECT_FALSE(action->notValidRegEx());
    }
}

TEST(ReplaceString, EmptyFindTextLeavesTheInput)
{
    for (bool isRegEx : {false, true}) {
        auto action = replaceAction(QString(), QString(), false, isRegEx);
        EXPECT_EQ(transformed(*action, QStringLiteral("a\nb")), QStringLiteral("a\nb"));
        EXPECT_EQ(transformed(*action, QString()), QString());
        EXPECT_FALSE(action->notValidRegEx());
    }
}

TEST(ReplaceString, InvalidPatternIsReportedUntilTheNextRun)
{
    auto action = replaceAction(QStringLiteral("("), QStringLiteral("x"), false, true);
    int announcements = 0;
    QObject::connect(action.get(), &TextActionReplaceString::notValidRegExChanged, [&] { ++announcements; });

    QString output;
    test::TestRun run;
    std::thread worker([&] { output = run.transform(*action, QStringLiteral("a(b")); });
    worker.join();
    EXPECT_EQ(output, QStringLiteral(" -- Not valid RegEx -- "));
    // The panel hears of it on the main thread when the run ends.
    EXPECT_FALSE(action->notValidRegEx());
    run.applyReports();
    EXPECT_TRUE(action->notValidRegEx());
    EXPECT_EQ(announcements, 1);

    // A run over several lines reports how its last transform went.
    action->updateOptions([](TextActionReplaceStringOptions& o) { o.replaceString = QStringLiteral("\\("); });
    test::TestRun lines;
    EXPECT_EQ(lines.transform(*action, QStringLiteral("a(b")), QStringLiteral("axb"));
    action->updateOptions([](TextActionReplaceStringOptions& o) { o.replaceString = QStringLiteral("("); });
    lines.transform(*action, QStringLiteral("c"));
    lines.applyReports();
    EXPECT_TRUE(action->notValidRegEx());
    EXPECT_EQ(announcements, 1);

    action->updateOptions([](TextActionReplaceStringOptions& o) { o.replaceString = QStringLiteral("\\("); });
    EXPECT_EQ(transformed(*action, QStringLiteral("a(b")), QStringLiteral("axb"));
    EXPECT_FALSE(action->notValidRegEx());
    EXPECT_EQ(announcements, 2);
}

TEST(ReplaceString, PatternThatRunsOutOfTimeGivesTheInvalidText)
{
    auto action = replaceAction(QStringLiteral("(a+)+$"), QStringLiteral("x"), true, true);
    EXPECT_EQ(transformed(*action, QString(28, u'a') + u'!'), QStringLiteral(" -- Not valid RegEx -- "));
    EXPECT_TRUE(action->notValidRegEx());
}


// A run has one budget for a runaway pattern: after the first line exhausts it, the other lines
// give the invalid text at once instead of each taking the time again.
TEST(ReplaceString, RunawayPatternCostsOneAttemptPerRun)
{
    const QString pattern = QStringLiteral("(a+)+$");
    TextActionSeq workflow(QStringLiteral("w"));
    workflow.setActionsArray({replaceAction(pattern, QStringLiteral("x"), true, true)});
    workflow.setRunToLinesType(RunToLinesType::startingWithText);
    workflow.setFilterText(QStringLiteral("a"));
    QStringList lines(40, QString(30, u'a') + u'!');
    RunIdentifier runs;
    const RunContext context(runs);
    const RunResult result = workflow.run(lines.join(u'\n'), context);

    lines.fill(QStringLiteral(" -- Not valid RegEx -- "));
    EXPECT_EQ(result.text, lines.join(u'\n'));
    // The pattern is valid: the step ran out of its matching work, and says so.
    ASSERT_TRUE(result.limitReached);
    EXPECT_EQ(result.limitReached->limit, StepLimit::matchingWork);
    EXPECT_EQ(result.limitReached->places,
              (std::vector<LimitReached::Place>{{.workflowName = QStringLiteral("w"), .step = 1, .actionName = QStringLiteral("Replace Text")}}));
    const std::optional<UserRegex> regex = UserRegex::compile(pattern, UREGEX_MULTILINE);
    ASSERT_TRUE(regex);
    EXPECT_TRUE(context.regexBudget().isExhausted(*regex));
    EXPECT_LE(context.regexBudget().stepsSpent(*regex), RegexBudget::kAttemptSteps + 2);
}

TEST(ReplaceString, LinearPatternOnALargeTextIsValid)
{
    // One match over the whole text, which ICU's default backtracking stack could not hold.
    auto action = replaceAction(QStringLiteral("a+"), QStringLiteral("x"), true, true);
    EXPECT_EQ(transformed(*action, QString(4 << 20, u'a') + u'!'), QStringLiteral("x!"));
    EXPECT_FALSE(action->notValidRegEx());
}

// An output past the limit is never built, whether the replacement is plain text, literal in a
// template or the match itself repeated; the occurrences decide, not the longest possible result.
// The step says it reached the limit.
TEST(ReplaceString, OutputPastTheLimitLeavesTheInput)
{
    constexpr qsizetype kLimit = 100'000;
    const qsizetype copies = 30;
    const QString many(10'000, u'a');
    const QString one = many + u'b';
    // Lines replaced in pieces on several threads share one allowance to grow.
    const QString lines = QStringLiteral("a\n").repeated(5'000);
    setParallelPieceThreshold(1'000);
    const struct {
        QString find;
        QString with;
        bool isRegEx;
        const QString& input;
        bool refused;
    } cases[] = {
        {QStringLiteral("a"), QString(copies, u'x'), false, many, true},
        {QStringLiteral("a"), QString(copies, u'x'), true, many, true},
        {QStringLiteral("a"), QStringLiteral("$0").repeated(copies), true, many, true},
        {QStringLiteral("(a)"), QStringLiteral("$1x").repeated(copies / 2), true, many, true},
        {QStringLiteral("a"), QString(2 * copies, u'x'), true, lines, true},
        // One occurrence: far under the limit although every unit could have been one.
        {QStringLiteral("b"), QString(copies, u'x'), false, one, false},
        {QStringLiteral("b"), QStringLiteral("$0").repeated(copies), true, one, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.find.toStdString() + (c.isRegEx ? " regex" : " plain"));
        ASSERT_FALSE(OutputLimit(kLimit).fits(c.input.size(), c.with.size()));
        auto action = replaceAction(c.find, c.with, true, c.isRegEx);
        const test::StepOutcome outcome = test::transformedAtLimit(*action, c.input, kLimit);
        EXPECT_EQ(outcome.text == c.input, c.refused);
        EXPECT_EQ(outcome.limit, c.refused ? std::optional(StepLimit::output) : std::nullopt);
        if (!c.refused) {
            EXPECT_EQ(outcome.text, many + QString(copies, c.isRegEx ? u'b' : u'x'));
        }
    }
    setParallelPieceThreshold(0);
}

// The log of a pattern's matches is working memory: past a lowered limit the text comes back as it
// was and the step says so, whether it is replaced whole (a pattern that may take a line feed) or
// in pieces of lines on several threads; a text whose log fits is replaced as with the default.
TEST(ReplaceString, MatchLogPastTheWorkingMemoryLeavesTheInput)
{
    constexpr qint64 kLimit = qint64(256) << 10;
    const QString large = QStringLiteral("abcdefg\n").repeated(40'000); // two bytes a match at least
    const QString small = QStringLiteral("abcdefg\n").repeated(1'000);
    setParallelPieceThreshold(1'000);
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("."), QStringLiteral("x")},
        {QStringLiteral("(.)"), QStringLiteral("[$1]")},
        {QStringLiteral("[\\s\\S]"), QStringLiteral("x")},
        {QStringLiteral("([\\s\\S])"), QStringLiteral("[$1]")},
    };
    for (const auto& [find, with] : cases) {
        SCOPED_TRACE(find.toStdString());
        const TextActionReplaceStringOptions options{find, with, true, true};
        for (const bool refused : {true, false}) {
            const QString& input = refused ? large : small;
            RunIdentifier runs;
            const RunContext context(runs);
            bool invalid = false;
            const QString result = TextActionReplaceString::replaced(QString(input), options, context, &invalid, kLimit);
            EXPECT_EQ(result == input, refused);
            const std::optional<LimitReached> reached = context.takeLimitReached();
            EXPECT_EQ(reached ? std::optional(reached->limit) : std::nullopt,
                      refused ? std::optional(StepLimit::workingMemory) : std::nullopt);
            if (!refused) {
                EXPECT_EQ(result, TextActionReplaceString::replaced(QString(input), options, context, &invalid));
            }
            EXPECT_FALSE(invalid);
        }
    }
    setParallelPieceThreshold(0);
}
