#include "tests/support/TestActions.h"

#include "actions/workflows/TextActionCallWorkflow.h"
#include "engine/TextActionSeq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

using namespace quillery;
using quillery::test::FunctionAction;
using quillery::test::wrapIn;

namespace {

std::shared_ptr<TextActionCallWorkflow> callOf(const QString& id)
{
    auto call = std::make_shared<TextActionCallWorkflow>();
    call->updateOptions([&](TextActionCallWorkflowOptions& options) { options.workflowID = id; });
    return call;
}

std::shared_ptr<TextActionSeq> workflow(const QString& id, ActionList actions,
                                        RunToLinesType mode = RunToLinesType::allLines, const QString& filter = {})
{
    auto result = std::make_shared<TextActionSeq>(id);
    result->setId(id);
    result->setActionsArray(std::move(actions));
    result->setRunToLinesType(mode);
    result->setFilterText(filter);
    return result;
}

class CallWorkflow : public testing::Test {
protected:
    RunContext context() const { return RunContext(runs, {.workflows = std::make_shared<const WorkflowList>(list)}); }

    QString call(const QString& id, const QString& input) { return callOf(id)->transform(input, context()); }

    RunResult run(const QString& id, const QString& input)
    {
        for (const auto& candidate : list) {
            if (candidate->id() == id)
                return candidate->run(input, context());
        }
        ADD_FAILURE() << "no workflow " << id.toStdString();
        return {};
    }

    // Appends the tag and counts its runs.
    std::shared_ptr<FunctionAction> tagged(const QString& tag)
    {
        auto& count = counts[tag];
        return std::make_shared<FunctionAction>([tag, &count](const QString& text) {
            ++count;
            return text + tag;
        });
    }

    RunIdentifier runs;
    WorkflowList list;
    std::map<QString, int> counts;
};

} // namespace

TEST_F(CallWorkflow, RunsTheFirstWorkflowWithTheIdOrPassesTheInput)
{
    list = {workflow(QStringLiteral("upper"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}),
            workflow(QStringLiteral("first-line"), {wrapIn(QStringLiteral("["), QStringLiteral("]"))},
                     RunToLinesType::firstLine),
            workflow(QStringLiteral("upper"), {wrapIn(QStringLiteral("("), QStringLiteral(")"))})};
    struct Case {
        const char* what;
        QString id;
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {"empty id", QString(), QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {"unknown id", QStringLiteral("gone"), QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {"duplicate ids: the first wins", QStringLiteral("upper"), QStringLiteral("a\nb"), QStringLiteral("<a\nb>")},
        {"the called workflow's own mode", QStringLiteral("first-line"), QStringLiteral("a\nb"),
         QStringLiteral("[a]\nb")},
        {"ids compare exactly", QStringLiteral("UPPER"), QStringLiteral("x"), QStringLiteral("x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call(c.id, c.input), c.expected) << c.what;

    // Without a list there is nothing to call.
    EXPECT_EQ(callOf(QStringLiteral("upper"))->transform(QStringLiteral("x"), RunContext(runs)), QStringLiteral("x"));
}

TEST_F(CallWorkflow, ACopyCallsTheSameWorkflow)
{
    list = {workflow(QStringLiteral("w"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))})};
    const auto original = callOf(QStringLiteral("w"));
    const auto copy = std::dynamic_pointer_cast<TextActionCallWorkflow>(original->copy());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id(), original->id());
    EXPECT_EQ(copy->options().workflowID, QStringLiteral("w"));
    EXPECT_EQ(copy->transform(QStringLiteral("x"), context()), QStringLiteral("<x>"));
}

TEST_F(CallWorkflow, LoopsRunEachWorkflowOnce)
{
    list = {workflow(QStringLiteral("self"), {tagged(QStringLiteral("s")), callOf(QStringLiteral("self"))}),
            workflow(QStringLiteral("A"), {tagged(QStringLiteral("a")), callOf(QStringLiteral("B"))}),
            workflow(QStringLiteral("B"), {tagged(QStringLiteral("b")), callOf(QStringLiteral("A")),
                                           tagged(QStringLiteral("B-after"))})};

    const RunResult self = run(QStringLiteral("self"), QStringLiteral("x"));
    EXPECT_EQ(self.text, QStringLiteral("xs"));
    EXPECT_EQ(counts[QStringLiteral("s")], 1);
    // The call that was not made is named.
    ASSERT_TRUE(self.limitReached);
    EXPECT_EQ(self.limitReached->limit, StepLimit::workflowNesting);
    EXPECT_EQ(self.limitReached->places, (std::vector<LimitReached::Place>{{QStringLiteral("self"), 2, QStringLiteral("Call Workflow")}}));

    // A → B → A: the inner call of A passes its input on, and B goes on after it.
    EXPECT_EQ(run(QStringLiteral("A"), QStringLiteral("x")).text, QStringLiteral("xabB-after"));
    EXPECT_EQ(counts[QStringLiteral("a")], 1);
    EXPECT_EQ(counts[QStringLiteral("b")], 1);

    // A call action used on its own, outside any workflow, may still enter A once.
    EXPECT_EQ(call(QStringLiteral("A"), QStringLiteral("y")), QStringLiteral("yabB-after"));
}

TEST_F(CallWorkflow, NestingStopsAtThirtyTwoWorkflows)
{
    constexpr int kChain = 40;
    QString expected = QStringLiteral("x");
    for (int i = 0; i < kChain; ++i) {
        const QString tag = QStringLiteral("|%1").arg(i);
        list.push_back(workflow(QString::number(i), {tagged(tag), callOf(QString::number(i + 1))}));
        if (i < int(RunContext::kMaxNestedWorkflows))
            expected += tag;
    }
    const RunResult result = run(QStringLiteral("0"), QStringLiteral("x"));
    EXPECT_EQ(result.text, expected);
    EXPECT_EQ(counts[QStringLiteral("|31")], 1);
    EXPECT_EQ(counts[QStringLiteral("|32")], 0);
    ASSERT_TRUE(result.limitReached);
    EXPECT_EQ(result.limitReached->limit, StepLimit::workflowNesting);
    ASSERT_EQ(result.limitReached->places.size(), RunContext::kMaxNestedWorkflows);
    EXPECT_EQ(result.limitReached->places.back(), (LimitReached::Place{QStringLiteral("31"), 2, QStringLiteral("Call Workflow")}));
}

TEST_F(CallWorkflow, ASupersededInnerRunGivesTheCancelMarker)
{
    auto supersede = std::make_shared<FunctionAction>([this](const QString& text) {
        runs.startNew();
        return text;
    });
    list = {workflow(QStringLiteral("inner"), {supersede, wrapIn(QStringLiteral("<"), QStringLiteral(">"))}),
            workflow(QStringLiteral("outer"), {callOf(QStringLiteral("inner")), tagged(QStringLiteral("!"))})};

    EXPECT_EQ(call(QStringLiteral("inner"), QStringLiteral("x")), kCancelMarker.toString());
    // The calling run stops at its next check.
    EXPECT_TRUE(run(QStringLiteral("outer"), QStringLiteral("x")).cancelled);
    EXPECT_EQ(counts[QStringLiteral("!")], 0);
}

// Workflows that call others, which call others in turn, multiply their runs. A run that would
// certainly start more called runs than it may is told so before its first call, and starts none
// of them; one within its most starts every one. Over lines starting with a text the lines are
// counted first; over matches each call counts what it starts as it comes.
TEST_F(CallWorkflow, FanOutIsToldBeforeTheFirstCall)
{
    uint64_t actionRuns = 0;
    const auto counted = std::make_shared<FunctionAction>([&actionRuns](const QString& text) {
        ++actionRuns;
        return text;
    });
    // prefix0 … prefix(depth - 1), each running the counted action, then calling the next twice.
    const auto addFanOut = [&](const QString& prefix, int depth) {
        for (int i = 0; i < depth; ++i) {
            ActionList actions{counted};
            for (int call = 0; i + 1 < depth && call < 2; ++call)
                actions.push_back(callOf(prefix + QString::number(i + 1)));
            list.push_back(workflow(prefix + QString::number(i), std::move(actions)));
        }
    };
    addFanOut(QStringLiteral("deep"), 18);   // 2^18 - 1 runs, 2^18 - 2 of them called
    addFanOut(QStringLiteral("fits"), 16);   // 65,534 called runs
    addFanOut(QStringLiteral("seven"), 3);   // 7 runs
    list.push_back(workflow(QStringLiteral("twice"), {counted, callOf(QStringLiteral("fits0")), callOf(QStringLiteral("fits0"))}));
    list.push_back(workflow(QStringLiteral("lines"), {counted, callOf(QStringLiteral("seven0"))},
                            RunToLinesType::startingWithText, QStringLiteral("x")));
    list.push_back(workflow(QStringLiteral("matches"), {callOf(QStringLiteral("seven0"))}, RunToLinesType::regex,
                            QStringLiteral("x")));
    // Each calls the other twice: only the calls that find the other already running are refused.
    list.push_back(workflow(QStringLiteral("ping"), {counted, callOf(QStringLiteral("pong")), callOf(QStringLiteral("pong"))}));
    list.push_back(workflow(QStringLiteral("pong"), {counted, callOf(QStringLiteral("ping")), callOf(QStringLiteral("ping"))}));
    // Two workflows of one id, run as the second: its callee's callee calls the id back, which finds
    // the first, in a cycle with the callee, but runs nothing as the id is running; then calls a
    // fan-out.
    const auto addSharedId = [&](const QString& id, const QString& fanOut) {
        const QString callee = id + QStringLiteral("-callee");
        const QString back = id + QStringLiteral("-back");
        list.push_back(workflow(id, {counted, callOf(callee)}));
        list.push_back(workflow(callee, {counted, callOf(back)}));
        list.push_back(workflow(back, {counted, callOf(id), callOf(fanOut)}));
        list.push_back(workflow(id, {counted, callOf(callee)}));
        return list.back();
    };
    const auto sharedPast = addSharedId(QStringLiteral("shared"), QStringLiteral("deep1"));
    const auto sharedFitting = addSharedId(QStringLiteral("shared-fits"), QStringLiteral("seven0"));
    const auto named = [this](const char* id) {
        return *std::find_if(list.begin(), list.end(), [id](const auto& each) { return each->id() == QLatin1String(id); });
    };

    const QString lines20000 = QString(QStringLiteral("x\n")).repeated(20'000);
    constexpr uint64_t kMost = RunContext::kMaxCalledWorkflowRuns;
    const struct {
        const char* what;
        std::shared_ptr<const TextActionSeq> workflow;
        QString input;
        uint64_t actionRuns;
        std::optional<StepLimit> limit;
    } cases[] = {
        {"two calls 17 deep", named("deep0"), QStringLiteral("x"), 1, StepLimit::calledWorkflowRuns},
        {"two calls 15 deep", named("fits0"), QStringLiteral("x"), 65'535, std::nullopt},
        {"two calls that fit alone, not together", named("twice"), QStringLiteral("x"), 1, StepLimit::calledWorkflowRuns},
        {"7 runs on each of 10,000 lines", named("lines"), QString(QStringLiteral("x\n")).repeated(10'000),
         10'000 + 70'000, std::nullopt},
        {"7 runs on each of 20,000 lines", named("lines"), lines20000, 20'000, StepLimit::calledWorkflowRuns},
        {"7 runs on each of 20,000 matches", named("matches"), lines20000, kMost / 7 * 7, StepLimit::calledWorkflowRuns},
        {"two workflows calling each other twice", named("ping"), QStringLiteral("x"), 3, StepLimit::workflowNesting},
        {"the second of two workflows of one id, called back, with calls 16 deep below", sharedPast,
         QStringLiteral("x"), 1, StepLimit::calledWorkflowRuns},
        {"the second of two workflows of one id, called back, with 7 runs below", sharedFitting, QStringLiteral("x"),
         3 + 7, StepLimit::workflowNesting},
    };
    for (const auto& c : cases) {
        actionRuns = 0;
        const RunResult result = c.workflow->run(c.input, context());
        EXPECT_EQ(actionRuns, c.actionRuns) << c.what;
        EXPECT_EQ(result.text, c.input) << c.what;
        ASSERT_EQ(result.limitReached.has_value(), c.limit.has_value()) << c.what;
        if (c.limit) {
            EXPECT_EQ(result.limitReached->limit, *c.limit) << c.what;
        }
    }
}

// What calls start is counted by the text they hand over, not only by the runs: workflows that
// each double the text and call the next twice would pass texts near the output limit to thousands
// of runs. The run stops calling once it has handed called runs its allowance of text.
TEST_F(CallWorkflow, CalledRunsShareAnAllowanceOfText)
{
    constexpr qsizetype kLimit = 1024;
    constexpr int kDepth = 13;
    qint64 textHanded = 0;
    const auto doubled = std::make_shared<FunctionAction>([&textHanded](const QString& text) {
        textHanded += text.size();
        return 2 * text.size() <= kLimit ? text + text : text;
    });
    for (int i = 0; i < kDepth; ++i) {
        const QString next = QString::number(i + 1);
        list.push_back(workflow(QString::number(i), {doubled, callOf(next), callOf(next)}));
    }
    const RunContext limited(runs, {.workflows = std::make_shared<const WorkflowList>(list), .outputLimit = kLimit});
    const RunResult result = list.front()->run(QStringLiteral("ab"), limited);
    EXPECT_EQ(result.text.size(), kLimit);
    // The top-level run's "ab" and what the calls were allowed.
    EXPECT_LE(textHanded, 2 + RunContext::kCalledWorkflowTextPerOutputLimit * kLimit);
    ASSERT_TRUE(result.limitReached);
    EXPECT_EQ(result.limitReached->limit, StepLimit::calledWorkflowText);
}

// A chain of workflows, each calling the next, on a text so long that the run's allowance of text
// for called runs ends before the chain does: the result is the chain's so far, and it does not
// pass for complete. It names the step that was refused and every call on the way to it.
TEST_F(CallWorkflow, AChainThatRunsOutOfItsTextAllowanceNamesTheStep)
{
    constexpr qsizetype kLimit = 1000;
    constexpr int kChain = 20;
    for (int i = 0; i < kChain; ++i)
        list.push_back(workflow(QString::number(i), {tagged(QStringLiteral("|%1").arg(i)), callOf(QString::number(i + 1))}));
    const QString input(900, u'x');
    const RunContext limited(runs, {.workflows = std::make_shared<const WorkflowList>(list), .outputLimit = kLimit});
    const RunResult result = list.front()->run(input, limited);

    int ran = 0;
    while (ran < kChain && counts[QStringLiteral("|%1").arg(ran)] == 1)
        ++ran;
    // About sixteen calls of some 900 units each fit in the allowance of sixteen times the limit.
    EXPECT_GT(ran, 10);
    EXPECT_LT(ran, kChain);
    QString expected = input;
    for (int i = 0; i < ran; ++i)
        expected += QStringLiteral("|%1").arg(i);
    EXPECT_EQ(result.text, expected);

    ASSERT_TRUE(result.limitReached);
    EXPECT_EQ(result.limitReached->limit, StepLimit::calledWorkflowText);
    std::vector<LimitReached::Place> places;
    for (int i = 0; i < ran; ++i)
        places.push_back({QString::number(i), 2, QStringLiteral("Call Workflow")});
    EXPECT_EQ(result.limitReached->places, places);
}
