#include "tests/support/TestActions.h"

#include "actions/words/TextActionReplaceString.h"
#include "base/ParallelWork.h"
#include "engine/TextActionSeq.h"
#include "text/OutputLimit.h"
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
TEST(ReplaceString, OutputPastTheLimitLeavesTheInput)
{
    const qsizetype copies = 30'000;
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
        ASSERT_EQ(fitsOutputLimit(c.input.size(), c.with.size()), false);
        auto action = replaceAction(c.find, c.with, true, c.isRegEx);
        test::CapturedMessages messages;
        const QString result = transformed(*action, c.input);
        const bool refused = result == c.input;
        EXPECT_EQ(refused, c.refused) << c.find.toStdString() << " regex " << c.isRegEx;
        EXPECT_EQ(messages.joined().contains(QStringLiteral("Replace Text")), c.refused)
            << c.find.toStdString() << " regex " << c.isRegEx;
        if (!c.refused) {
            EXPECT_EQ(result, many + QString(copies, c.isRegEx ? u'b' : u'x'));
        }
        EXPECT_FALSE(action->notValidRegEx());
    }
    setParallelPieceThreshold(0);
}

// The log of a pattern's matches is working memory: past a lowered limit the text comes back as it
// was and the log says why, whether it is replaced whole (a pattern that may take a line feed) or
// in pieces of lines on several threads; a text whose log fits is replaced as with the default.
TEST(ReplaceString, MatchLogPastTheWorkingMemoryLeavesTheInput)
{
    constexpr qint64 kLimit = qint64(256) << 10;
    const QString large = QStringLiteral("abcdefg\n").repeated(40'000); // two bytes a match at least
    const QString small = QStringLiteral("abcdefg\n").repeated(1'000);
    setParallelPieceThreshold(1'000);
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("."), QStringLiteral("x")},
        {QStringLiteral("(.)"), QStringLiteral("[$1]")},
        {QStringLiteral("[\\s\\S]"), QStringLiteral("x")},
        {QStringLiteral("([\\s\\S])"), QStringLiteral("[$1]")},
    };
    for (const auto& [find, with] : cases) {
        const TextActionReplaceStringOptions options{find, with, true, true};
        for (const bool refused : {true, false}) {
            const QString& input = refused ? large : small;
            RegexBudget budget;
            bool invalid = false;
            test::CapturedMessages messages;
            const QString result = TextActionReplaceString::replaced(QString(input), options, budget, pool, &invalid, kLimit);
            EXPECT_EQ(result == input, refused) << find.toStdString();
            const QString logged = messages.joined();
            EXPECT_EQ(logged.contains(QStringLiteral("Replace Text")) && logged.contains(QStringLiteral("memory")), refused)
                << find.toStdString();
            if (!refused) {
                EXPECT_EQ(result, TextActionReplaceString::replaced(QString(input), options, budget, pool, &invalid));
            }
            EXPECT_FALSE(invalid);
        }
    }
    setParallelPieceThreshold(0);
}
