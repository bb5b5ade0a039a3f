#include "engine/CalledWorkflowRuns.h"

#include "engine/RunContext.h"
#include "engine/TextActionSeq.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quillery {

namespace {

// Any count past the run's most is as good as any other: counts stop there.
constexpr qint64 kTooMany = qint64(RunContext::kMaxCalledWorkflowRuns) + 1;

qint64 addedUpTo(qint64 a, qint64 b) { return std::min(kTooMany, a + b); }

} // namespace

class CalledWorkflowRuns::Reservation {
public:
    Reservation(std::shared_ptr<CalledWorkflowRuns> runs, quint64 runsHeld) : runs_(std::move(runs)), left(runsHeld) {}
    ~Reservation() { runs_->giveBack(left); }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

private:
    friend class CalledWorkflowRuns;
    const std::shared_ptr<CalledWorkflowRuns> runs_;
    quint64 left; // guarded by the runs' mutex
};

// A workflow as the counts see it: its calls as they stood when it was first met.
struct CalledWorkflowRuns::Node {
    Passes passes = Passes::once;
    // The workflows its enabled Call Workflow steps find, in order.
    std::vector<const TextActionSeq*> calls;
    // Its place in the search for cycles of calls, and the cycle it stands in once that is known.
    int order = -1;
    int low = -1;
    int cycle = -1;
    bool onPath = false;
    // The runs one pass through its actions certainly starts, by how many workflows deep it runs;
    // -1 until counted.
    std::array<qint64, RunContext::kMaxNestedWorkflows + 1> runsPerPass;
};

CalledWorkflowRuns::CalledWorkflowRuns(std::shared_ptr<const WorkflowList> workflows, qsizetype outputLimit)
    : workflows_(std::move(workflows)), text_(RunContext::kCalledWorkflowTextPerOutputLimit * outputLimit)
{
}

CalledWorkflowRuns::~CalledWorkflowRuns() = default;

const WorkflowList& CalledWorkflowRuns::workflows() const
{
    static const WorkflowList none;
    return workflows_ ? *workflows_ : none;
}

const TextActionSeq* CalledWorkflowRuns::firstWithId(const QString& id)
{
    std::lock_guard lock(mutex_);
    return lookUp(id);
}

const TextActionSeq* CalledWorkflowRuns::lookUp(const QString& id)
{
    if (!std::exchange(indexed_, true))
        firstWithId_ = firstWorkflowWithEachId(workflows());
    return firstWithId_.value(id, nullptr);
}

int CalledWorkflowRuns::nodeOf(const TextActionSeq* workflow)
{
    if (const auto found = nodeOfWorkflow_.constFind(workflow); found != nodeOfWorkflow_.cend())
        return *found;
    Node node;
    const QString filter = workflow->filterText();
    switch (workflow->runToLinesType()) {
    case RunToLinesType::allLines:
    case RunToLinesType::firstLine:
    case RunToLinesType::lastLine:
        node.passes = Passes::once;
        break;
    case RunToLinesType::startingWithText:
        node.passes = filter.isEmpty() ? Passes::never : Passes::overLines;
        break;
    case RunToLinesType::regex:
        node.passes = filter.isEmpty() ? Passes::once : Passes::overMatches;
        break;
    }
    for (const TextActionPtr& action : workflow->actionsArray()) {
        if (!action->enabled())
            continue;
        const QString called = action->calledWorkflowId();
        if (called.isEmpty())
            continue;
        // A call of the id the run was started for never runs: that id is running all along. It
        // is no edge of the cycles either, which hold only calls that may run.
        if (topKnown_ && called == top_)
            continue;
        if (const TextActionSeq* found = lookUp(called))
            node.calls.push_back(found);
    }
    node.runsPerPass.fill(-1);
    nodes_.push_back(std::move(node));
    const int index = int(nodes_.size()) - 1;
    nodeOfWorkflow_.insert(workflow, index);
    return index;
}

// The cycles of calls among the workflows reachable from root (strongly connected components, in
// one depth-first search that keeps its own stack, as chains of calls may be long).
void CalledWorkflowRuns::findCycles(int root)
{
    if (nodes_[std::size_t(root)].order >= 0)
        return;
    struct Step {
        int node;
        std::size_t nextCall = 0;
    };
    std::vector<Step> steps;
    std::vector<int> path;
    const auto enter = [&](int node) {
        Node& entered = nodes_[std::size_t(node)];
        entered.order = entered.low = cycleOrder_++;
        entered.onPath = true;
        path.push_back(node);
        steps.push_back({node});
    };
    enter(root);
    while (!steps.empty()) {
        Step& step = steps.back();
        const int current = step.node;
        if (step.nextCall < nodes_[std::size_t(current)].calls.size()) {
            const TextActionSeq* called = nodes_[std::size_t(current)].calls[step.nextCall++];
            const int next = nodeOf(called); // may grow nodes_
            if (nodes_[std::size_t(next)].order < 0)
                enter(next);
            else if (nodes_[std::size_t(next)].onPath)
                nodes_[std::size_t(current)].low = std::min(nodes_[std::size_t(current)].low, nodes_[std::size_t(next)].order);
            continue;
        }
        steps.pop_back();
        Node& finished = nodes_[std::size_t(current)];
        if (!steps.empty()) {
            Node& caller = nodes_[std::size_t(steps.back().node)];
            caller.low = std::min(caller.low, finished.low);
        }
        if (finished.low != finished.order)
            continue;
        const int cycle = cycles_++;
        int member = -1;
        do {
            member = path.back();
            path.pop_back();
            nodes_[std::size_t(member)].onPath = false;
            nodes_[std::size_t(member)].cycle = cycle;
        } while (member != current);
    }
}

// Whether a call from caller (-1: a step run by itself) certainly starts a run of callee: one in
// the caller's cycle may be running further up when the call comes. Any other is not: everything
// running further up, but the workflow the run was started for, whose id no node calls, calls its
// way down to the caller, so it could be called back only from within its cycle.
bool CalledWorkflowRuns::counts(int caller, int callee) const
{
    return caller < 0 || nodes_[std::size_t(caller)].cycle != nodes_[std::size_t(callee)].cycle;
}

qint64 CalledWorkflowRuns::runsBelow(int node, std::size_t chainSize)
{
    return nodes_[std::size_t(node)].passes == Passes::once ? runsPerPass(node, chainSize) : 0;
}

qint64 CalledWorkflowRuns::runsPerPass(int node, std::size_t chainSize)
{
    // A run as deep as calls may nest calls nothing.
    if (chainSize >= RunContext::kMaxNestedWorkflows)
        return 0;
    if (const qint64 known = nodes_[std::size_t(node)].runsPerPass[chainSize]; known >= 0)
        return known;
    findCycles(node);
    qint64 runs = 0;
    for (std::size_t i = 0; i < nodes_[std::size_t(node)].calls.size() && runs < kTooMany; ++i) {
        const int callee = nodeOf(nodes_[std::size_t(node)].calls[i]);
        if (counts(node, callee))
            runs = addedUpTo(runs, 1 + runsBelow(callee, chainSize + 1));
    }
    nodes_[std::size_t(node)].runsPerPass[chainSize] = runs;
    return runs;
}

void CalledWorkflowRuns::countAfresh(const QString& top)
{
    top_ = top;
    topKnown_ = true;
    indexed_ = false;
    firstWithId_.clear();
    nodes_.clear();
    nodeOfWorkflow_.clear();
    cycleOrder_ = 0;
    cycles_ = 0;
}

void CalledWorkflowRuns::forTop(const QString& top)
{
    if (!topKnown_ || top != top_)
        countAfresh(top);
}

std::shared_ptr<CalledWorkflowRuns::Reservation> CalledWorkflowRuns::reserve(qint64 runs)
{
    if (runs <= 0)
        return nullptr;
    if (refused_ || started_ + reserved_ + quint64(runs) > RunContext::kMaxCalledWorkflowRuns) {
        refused_ = true;
        return nullptr;
    }
    reserved_ += quint64(runs);
    return std::make_shared<Reservation>(shared_from_this(), quint64(runs));
}

void CalledWorkflowRuns::giveBack(quint64 runs)
{
    if (runs == 0)
        return;
    std::lock_guard lock(mutex_);
    reserved_ -= runs;
}

CalledWorkflowRuns::Start CalledWorkflowRuns::startRun(const TextActionSeq* caller,
                                                       const std::shared_ptr<Reservation>& callerReservation,
                                                       const TextActionSeq& callee, std::size_t chainSize,
                                                       const QString& top, qsizetype inputUnits)
{
    Start start;
    {
        std::lock_guard lock(mutex_);
        forTop(top);
        if (refused_ || started_ >= RunContext::kMaxCalledWorkflowRuns) {
            refused_ = true;
            return {.refusal = Start::Refusal::runs};
        }
        const int calledNode = nodeOf(&callee);
        const int callerNode = caller ? nodeOf(caller) : -1;
        findCycles(callerNode >= 0 ? callerNode : calledNode);
        findCycles(calledNode);
        if (callerReservation && callerReservation->left > 0 && counts(callerNode, calledNode)) {
            --callerReservation->left;
            --reserved_;
            ++started_;
            start.reservation = callerReservation;
        } else {
            const qint64 below = runsBelow(calledNode, chainSize + 1);
            if (started_ + reserved_ + 1 + quint64(below) > RunContext::kMaxCalledWorkflowRuns) {
                refused_ = true;
                return {.refusal = Start::Refusal::runs};
            }
            ++started_;
            start.reservation = reserve(below);
        }
    }
    if (!text_.take(inputUnits))
        return {.refusal = Start::Refusal::text};
    return start;
}

bool CalledWorkflowRuns::coveredByCall(const TextActionSeq& workflow, bool counted)
{
    if (!counted)
        return false;
    std::lock_guard lock(mutex_);
    const Passes passes = nodes_[std::size_t(nodeOf(&workflow))].passes;
    return passes == Passes::once || passes == Passes::never;
}

std::shared_ptr<CalledWorkflowRuns::Reservation>
CalledWorkflowRuns::reserveForRun(const TextActionSeq& workflow, std::size_t chainSize, const QString& top,
                                  const std::function<qint64()>& countLines)
{
    Passes passes;
    qint64 perPass = 0;
    {
        std::lock_guard lock(mutex_);
        // The run its starter asked for: the workflows may have changed since an earlier run
        // under the same context.
        if (chainSize == 1)
            countAfresh(top);
        else
            forTop(top);
        const int node = nodeOf(&workflow);
        passes = nodes_[std::size_t(node)].passes;
        if (passes == Passes::never || passes == Passes::overMatches)
            return nullptr;
        perPass = runsPerPass(node, chainSize);
        if (perPass == 0)
            return nullptr;
        if (passes == Passes::once)
            return reserve(perPass);
    }
    // Over lines starting with a text: as many passes as the input has such lines.
    const qint64 lines = countLines ? countLines() : 0;
    const qint64 runs = lines > kTooMany / perPass ? kTooMany : lines * perPass;
    std::lock_guard lock(mutex_);
    return reserve(runs);
}

} // namespace quillery
