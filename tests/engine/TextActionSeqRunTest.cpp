#include "tests/support/TestActions.h"

#include "engine/ActionFactory.h"
#include "engine/TextActionSeq.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quillery;
using quillery::test::FunctionAction;
using quillery::test::recordInput;
using quillery::test::wrapIn;

namespace {

class WorkflowRun : public testing::Test {
protected:
    RunResult runWorkflow(const ActionList& actions, RunToLinesType mode, const QString& input,
                          const QString& filter = {}, std::optional<qsizetype> outputLimit = {})
    {
        TextActionSeq workflow(QStringLiteral("w"));
        workflow.setActionsArray(actions);
        workflow.setRunToLinesType(mode);
        workflow.setFilterText(filter);
        return workflow.run(input, RunContext(runs, {.outputLimit = outputLimit}));
    }

    // The output of a run that was not cancelled.
    QString run(const ActionList& actions, RunToLinesType mode, const QString& input, const QString& filter = {})
    {
        const RunResult result = runWorkflow(actions, mode, input, filter);
        EXPECT_FALSE(result.cancelled);
        return result.text;
    }

    // An action that behaves as if the app started a newer run while it worked.
    std::shared_ptr<FunctionAction> supersedeOnce()
    {
        return std::make_shared<FunctionAction>([this](const QString& text) {
            if (!superseded) {
                superseded = true;
                runs.startNew();
            }
            return text + QStringLiteral("!");
        });
    }

    RunIdentifier runs;
    bool superseded = false;
};

const QString kThreeLines = QStringLiteral("one\ntwo\nthree");

} // namespace

TEST_F(WorkflowRun, WithoutActionsEveryModeReturnsTheInput)
{
    for (auto mode : {RunToLinesType::allLines, RunToLinesType::firstLine, RunToLinesType::lastLine,
                      RunToLinesType::startingWithText, RunToLinesType::regex}) {
        EXPECT_EQ(run({}, mode, kThreeLines, QStringLiteral("t")), kThreeLines) << int(mode);
    }
}

TEST_F(WorkflowRun, DisabledActionsAreSkippedAndMarkersStay)
{
    auto action = wrapIn(QStringLiteral("<"), QStringLiteral(">"));
    action->setEnabled(false);
    const QString input = QStringLiteral("[<_QR-Code_>]x");
    EXPECT_EQ(run({action}, RunToLinesType::allLines, input), input);
}

TEST_F(WorkflowRun, LineModes)
{
    const auto mark = [] { return wrapIn(QStringLiteral("<"), QStringLiteral(">")); };
    EXPECT_EQ(run({mark()}, RunToLinesType::firstLine, kThreeLines), QStringLiteral("<one>\ntwo\nthree"));
    EXPECT_EQ(run({mark()}, RunToLinesType::lastLine, kThreeLines), QStringLiteral("one\ntwo\n<three>"));
    // The last line of a text that ends in a line break is the empty text after it.
    EXPECT_EQ(run({mark()}, RunToLinesType::lastLine, QStringLiteral("a\nb\n")), QStringLiteral("a\nb\n<>"));
    // "\r" stays part of its line.
    EXPECT_EQ(run({mark()}, RunToLinesType::firstLine, QStringLiteral("a\r\nb")), QStringLiteral("<a\r>\nb"));
    EXPECT_EQ(run({mark()}, RunToLinesType::firstLine, QString()), QStringLiteral("<>"));

    EXPECT_EQ(run({mark()}, RunToLinesType::startingWithText, kThreeLines, QStringLiteral("t")),
              QStringLiteral("one\n<two>\n<three>"));
    EXPECT_EQ(run({mark()}, RunToLinesType::startingWithText, kThreeLines, QStringLiteral("T")), kThreeLines);
    EXPECT_EQ(run({mark()}, RunToLinesType::startingWithText, kThreeLines, QString()), kThreeLines);
    // The prefix test compares characters: a decomposed "é" begins with a precomposed one, and
    // "e" is not the first character of "é".
    const QString decomposed = QString::fromUtf16(u"e\u0301t\u00E9");
    EXPECT_EQ(run({mark()}, RunToLinesType::startingWithText, decomposed, QString::fromUtf16(u"\u00E9")),
              u'<' + decomposed + u'>');
    EXPECT_EQ(run({mark()}, RunToLinesType::startingWithText, decomposed, QStringLiteral("e")), decomposed);
}

TEST_F(WorkflowRun, RegexMode)
{
    const auto mark = [] { return wrapIn(QStringLiteral("<"), QStringLiteral(">")); };
    EXPECT_EQ(run({mark()}, RunToLinesType::regex, kThreeLines, QString()), QStringLiteral("<one\ntwo\nthree>"));
    EXPECT_EQ(run({mark()}, RunToLinesType::regex, kThreeLines, QStringLiteral("xyz")), kThreeLines);
    EXPECT_EQ(run({mark()}, RunToLinesType::regex, kThreeLines, QStringLiteral("t\\w+")),
              QStringLiteral("one\n<two>\n<three>"));
    // Zero-length matches run the actions on the empty text at each line start.
    EXPECT_EQ(run({mark()}, RunToLinesType::regex, QStringLiteral("a\nb"), QStringLiteral("^")),
              QStringLiteral("<>a\n<>b"));
    EXPECT_EQ(run({mark()}, RunToLinesType::regex, QString(), QStringLiteral("x")), QString());
    // Positions are UTF-16 units: the emoji before the match takes two.
    EXPECT_EQ(run({mark()}, RunToLinesType::regex, QString::fromUtf16(u"\U0001F600ab"), QStringLiteral("a")),
              QString::fromUtf16(u"\U0001F600<a>b"));
    EXPECT_EQ(run({mark()}, RunToLinesType::regex, kThreeLines, QStringLiteral("(")),
              QStringLiteral("--Not valid Regex to filter input--"));
}

TEST_F(WorkflowRun, RegexThatRunsAwayGivesTheInvalidPatternText)
{
    const QString input = QString(40, u'a') + u'!';
    EXPECT_EQ(run({wrapIn(QStringLiteral("<"), QStringLiteral(">"))}, RunToLinesType::regex, input,
                  QStringLiteral("^(a+)+$")),
              QStringLiteral("--Not valid Regex to filter input--"));
}

TEST_F(WorkflowRun, SupersededRunIsCancelled)
{
    QStringList seen;
    RunResult result = runWorkflow({supersedeOnce(), recordInput(seen)}, RunToLinesType::allLines, QStringLiteral("x"));
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.text, QString());
    EXPECT_EQ(result.textOrCancelMarker(), QStringLiteral("-9264837-"));
    EXPECT_TRUE(seen.isEmpty());

    // The check comes before disabled actions too, and in the regex mode without a pattern.
    for (RunToLinesType mode : {RunToLinesType::allLines, RunToLinesType::regex}) {
        superseded = false;
        auto disabled = wrapIn(QStringLiteral("<"), QStringLiteral(">"));
        disabled->setEnabled(false);
        EXPECT_TRUE(runWorkflow({supersedeOnce(), disabled}, mode, QStringLiteral("x")).cancelled) << int(mode);
    }

    // No check after the last action.
    superseded = false;
    EXPECT_EQ(run({supersedeOnce()}, RunToLinesType::allLines, QStringLiteral("x")), QStringLiteral("x!"));
}

// In the line modes the run goes on: only the cancelled line shows the marker.
TEST_F(WorkflowRun, SupersededLineGetsTheMarkerAndLaterOnesRun)
{
    const auto actions = [this] { return ActionList{supersedeOnce(), wrapIn(QStringLiteral("<"), QStringLiteral(">"))}; };
    EXPECT_EQ(run(actions(), RunToLinesType::startingWithText, QStringLiteral("ta\nb\ntc"), QStringLiteral("t")),
              QStringLiteral("-9264837-\nb\n<tc!>"));
}

// A superseded run stops matching at once: no later match is looked for, and the run is cancelled.
TEST_F(WorkflowRun, SupersededRegexRunStopsMatching)
{
    QStringList seen;
    const RunResult result = runWorkflow({supersedeOnce(), recordInput(seen)}, RunToLinesType::regex,
                                         QStringLiteral("a b c"), QStringLiteral("\\w"));
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(seen.isEmpty());
}

// Zero-length matches at every position of a large text take linear time, not the invalid text.
TEST_F(WorkflowRun, ZeroLengthMatchesOverALargeTextRunTheActions)
{
    const QString input(2 << 20, u'a');
    qsizetype calls = 0;
    const auto count = std::make_shared<FunctionAction>([&calls](const QString& text) {
        ++calls;
        return text;
    });
    // Some work at every position (an alternative for each letter but "a" and each digit): a
    // whole-scan time limit would run out here.
    QStringList alternatives;
    for (char16_t c : u"bcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
        alternatives << QString(QChar(c));
    alternatives.removeLast(); // the terminating zero
    const QString pattern = QStringLiteral("(?:%1)*").arg(alternatives.join(u'|'));
    EXPECT_EQ(run({count}, RunToLinesType::regex, input, pattern), input);
    EXPECT_EQ(calls, input.size() + 1);
}

// A run over chosen lines or matches puts its output together within the run's output limit, as
// every step writes: an output of exactly the limit is made, one unit more gives the input back.
TEST_F(WorkflowRun, ScopedOutputStaysWithinTheRunsLimit)
{
    const auto tripled = std::make_shared<FunctionAction>([](const QString& text) { return text + text + text; });
    struct Case {
        RunToLinesType mode;
        const char* filter;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {RunToLinesType::firstLine, "", "ab\ncd\nef", "ababab\ncd\nef"},
        {RunToLinesType::lastLine, "", "ab\ncd\nef", "ab\ncd\nefefef"},
        {RunToLinesType::startingWithText, "a", "ab\ncd\nax\n", "ababab\ncd\naxaxax\n"},
        {RunToLinesType::regex, "b+", "abbcab-", "abbbbbbcabbb-"},
    };
    for (const Case& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        const QString output = QString::fromUtf8(c.output);
        const QString filter = QString::fromUtf8(c.filter);
        EXPECT_EQ(runWorkflow({tripled}, c.mode, input, filter, output.size()).text, output) << c.input;
        EXPECT_EQ(runWorkflow({tripled}, c.mode, input, filter, output.size() - 1).text, input) << c.input;
    }
}

TEST_F(WorkflowRun, MarkersAreStrippedBeforeEachActionButQRCode)
{
    QStringList seen;
    run({recordInput(seen)}, RunToLinesType::allLines, QStringLiteral("[<_QR-Code_>]x"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("x")});

    seen.clear();
    run({recordInput(seen, TextActionType::generateQRCode)}, RunToLinesType::allLines, QStringLiteral("[<_QR-Code_>]x"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("[<_QR-Code_>]x")});
}

TEST(StripOutputMarkers, RemovesAMarkerInAnyCaseOnlyWhenItStandsAsWritten)
{
    struct Case {
        const char16_t* input;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"[<_error_>]x", u"[<_error_>]x"},
        {u"[<_Error_>]a[<_ERROR_>]b", u"ab"},
        {u"[<_IMGLink_>]http://x", u"http://x"},
        {u"[<_QR-Code_>][<_IMGLink_>][<_Error_>]z", u"z"},
        {u"-9264837-", u"-9264837-"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextActionSeq::stripOutputMarkers(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected));
}

TEST(TextActionSeq, CopyIsANewNonFavouriteWorkflowWithNewActionIds)
{
    TextActionSeq source(QStringLiteral("Tidy"));
    source.setIsFavorite(true);
    source.setAllowToEdit(true);
    source.setIcon(QStringLiteral("star"));
    source.setDescription(QStringLiteral("d"));
    source.setColor(QStringLiteral("red"));
    source.setIsDescriptionAlwaysVisible(true);
    source.setRunToLinesType(RunToLinesType::regex);
    source.setFilterText(QStringLiteral("a+"));
    source.setActionsArray({makeAction(TextActionType::stats), makeAction(TextActionType::generateQRCode)});

    const auto duplicate = source.copy();
    EXPECT_NE(duplicate->id(), source.id());
    EXPECT_EQ(duplicate->name(), QStringLiteral("Tidy"));
    EXPECT_FALSE(duplicate->isFavorite());
    EXPECT_TRUE(duplicate->isFolder());
    EXPECT_TRUE(duplicate->allowToEdit());
    EXPECT_EQ(duplicate->icon(), QStringLiteral("star"));
    EXPECT_EQ(duplicate->description(), QStringLiteral("d"));
    EXPECT_EQ(duplicate->color(), QStringLiteral("red"));
    EXPECT_TRUE(duplicate->isDescriptionAlwaysVisible());
    EXPECT_EQ(duplicate->runToLinesType(), RunToLinesType::regex);
    EXPECT_EQ(duplicate->filterText(), QStringLiteral("a+"));
    const ActionList copied = duplicate->actionsArray();
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0]->type(), TextActionType::stats);
    EXPECT_EQ(copied[1]->type(), TextActionType::generateQRCode);
    EXPECT_NE(copied[0]->id(), source.actionsArray()[0]->id());
}

namespace {

struct GreetingService {
    virtual ~GreetingService() = default;
    virtual QString greeting() const { return QStringLiteral("hello"); }
};

struct LoudGreetingService final : GreetingService {
    QString greeting() const override { return QStringLiteral("HELLO"); }
};

struct OtherService {};

} // namespace

TEST(RunContext, ServicesAreFoundUnderTheTypeTheyWereGivenAsAndReachCalledWorkflows)
{
    RunIdentifier runs;
    RunServices services = RunServices::of<GreetingService>(std::make_shared<LoudGreetingService>());
    services.add<OtherService>(nullptr);
    const RunContext context(runs, {.services = services});
    const TextActionSeq called(QStringLiteral("called"));
    const RunContext inside = context.insideWorkflow(called);

    for (const RunContext* each : {&context, &inside}) {
        ASSERT_TRUE(each->service<GreetingService>());
        EXPECT_EQ(each->service<GreetingService>()->greeting(), QStringLiteral("HELLO"));
        // Kept under the named type alone, and a null one not at all.
        EXPECT_FALSE(each->service<LoudGreetingService>());
        EXPECT_FALSE(each->service<OtherService>());
    }
    EXPECT_FALSE(RunContext(runs).service<GreetingService>());
}
