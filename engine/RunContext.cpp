#include "engine/RunContext.h"

#include "base/Environment.h"
#include "base/Logging.h"
#include "base/Uuid.h"
#include "engine/FlagStore.h"
#include "engine/LiveRunState.h"
#include "engine/RunReporter.h"
#include "engine/TextActionSeq.h"
#include "text/UserRegex.h"

#include <algorithm>
#include <utility>

namespace quillery {

QString RunIdentifier::current() const
{
    std::lock_guard lock(mutex_);
    return id_;
}

void RunIdentifier::set(const QString& id)
{
    std::lock_guard lock(mutex_);
    if (id_ == id)
        return;
    id_ = id;
    generation_.fetch_add(1, std::memory_order_release);
}

QString RunIdentifier::startNew()
{
    QString id = newUuidString();
    set(id);
    return id;
}

namespace {

const char* limitName(StepLimit limit)
{
    switch (limit) {
    case StepLimit::output: return "the output limit";
    case StepLimit::workingMemory: return "the working-memory limit";
    case StepLimit::matchingWork: return "the matching work of a pattern";
    case StepLimit::matchingMemory: return "the backtracking memory of a pattern";
    case StepLimit::checkingWork: return "the work of checking a document";
    case StepLimit::entityExpansion: return "the expansion of a document's entity references";
    case StepLimit::nestedEntityExpansions: return "the expansions of references inside a document's entities";
    case StepLimit::readingTime: return "the time of reading a document";
    case StepLimit::nesting: return "the nesting of a document";
    case StepLimit::calculationSize: return "the size of a calculation";
    case StepLimit::calledWorkflowRuns: return "the called workflow runs";
    case StepLimit::calledWorkflowText: return "the text handed to called workflows";
    case StepLimit::workflowNesting: return "the nesting of called workflows";
    }
    return "a limit";
}

// The live state of a run that shows nothing.
class NoLiveRunState final : public LiveRunState {
public:
    void setLoadingWebResults(bool) override {}
    void setImageData(const QByteArray&) override {}
};

} // namespace

// The run's first limit reached, and how far its places are named.
struct RunContext::LimitsReached {
    std::mutex mutex;
    std::atomic<quint64> count{0};
    std::optional<LimitReached> first;
    // The workflow depth whose place is named next; 0 once all are.
    std::size_t unplacedDepth = 0;
};

const QString& defaultCustomCaseWords()
{
    static const QString words = QStringLiteral(
        "iPhone, iPad, MacBook, AirPods, iOS, macOS, Pro, iPhone, visionOS, iPadOS, tvOS, TV, HomePod, OS, vs, TikTok, MLS");
    return words;
}

RunContext::RunContext(const RunIdentifier& runIdentifier, RunSetup setup)
    : runIdentifier_(runIdentifier),
      regexBudget_(std::make_shared<RegexBudget>(
          [&runIdentifier, start = runIdentifier.generation()] { return runIdentifier.generation() != start; })),
      environment_(setup.environment ? std::move(setup.environment) : Environment::current()),
      flags_(setup.flags ? std::move(setup.flags) : FlagStore::current()),
      reporter_(setup.reporter ? std::move(setup.reporter) : std::make_shared<RunReporter>()),
      liveState_(setup.liveState ? std::move(setup.liveState) : std::make_shared<NoLiveRunState>()),
      customCaseWords_(setup.customCaseWords ? std::move(*setup.customCaseWords) : defaultCustomCaseWords()),
      services_(std::move(setup.services)),
      outputLimit_(setup.outputLimit ? std::clamp<qsizetype>(*setup.outputLimit, 0, kOutputLimit) : kOutputLimit),
      limitsReached_(std::make_shared<LimitsReached>()),
      calledWorkflowRuns_(std::make_shared<CalledWorkflowRuns>(std::move(setup.workflows), outputLimit_.units()))
{
}

RunContext::RunContext(const RunContext&) = default;

RunContext::~RunContext() = default;

RunContext RunContext::insideWorkflow(const TextActionSeq& workflow, const std::function<qint64()>& countLines) const
{
    RunContext inside(*this);
    inside.workflowChain_.push_back(workflow.id());
    inside.workflow_ = &workflow;
    inside.callCounted_ = false;
    if (!calledWorkflowRuns_->coveredByCall(workflow, callCounted_)) {
        inside.reservation_ = calledWorkflowRuns_->reserveForRun(workflow, inside.workflowChain_.size(),
                                                                 inside.workflowChain_.front(), countLines);
    }
    return inside;
}

const TextActionSeq* RunContext::calledWorkflow(const QString& id) const { return calledWorkflowRuns_->firstWithId(id); }

bool RunContext::canEnterWorkflow(const QString& workflowId) const
{
    return workflowChain_.size() < kMaxNestedWorkflows
        && std::find(workflowChain_.begin(), workflowChain_.end(), workflowId) == workflowChain_.end();
}

std::optional<RunContext> RunContext::startCalledWorkflowRun(const TextActionSeq& workflow, qsizetype inputUnits) const
{
    CalledWorkflowRuns::Start start =
        calledWorkflowRuns_->startRun(workflow_, reservation_, workflow, workflowChain_.size(),
                                      workflowChain_.empty() ? QString() : workflowChain_.front(), inputUnits);
    switch (start.refusal) {
    case CalledWorkflowRuns::Start::Refusal::runs:
        reachedLimit(StepLimit::calledWorkflowRuns, {});
        return std::nullopt;
    case CalledWorkflowRuns::Start::Refusal::text:
        reachedLimit(StepLimit::calledWorkflowText, {});
        return std::nullopt;
    case CalledWorkflowRuns::Start::Refusal::none:
        break;
    }
    RunContext forCall(*this);
    forCall.reservation_ = std::move(start.reservation);
    forCall.callCounted_ = true;
    return forCall;
}

QString RunContext::reachedLimit(StepLimit limit, QString output) const
{
    return reachedLimit(limit, 0, std::move(output));
}

QString RunContext::reachedLimit(StepLimit limit, qint64 expansionsAllowed, QString output) const
{
    LimitsReached& reached = *limitsReached_;
    std::lock_guard lock(reached.mutex);
    reached.count.fetch_add(1, std::memory_order_relaxed);
    // Only the first is named; a run over many lines may reach one on each.
    if (!reached.first) {
        reached.first =
            LimitReached{.limit = limit, .outputLimit = outputLimit_.units(), .expansionsAllowed = expansionsAllowed};
        reached.unplacedDepth = workflowChain_.size();
        qCDebug(lcEngine) << "A step gave up:" << limitName(limit) << "at workflow depth" << workflowChain_.size();
    }
    return output;
}

quint64 RunContext::limitsReached() const { return limitsReached_->count.load(std::memory_order_relaxed); }

void RunContext::placeLimitReached(LimitReached::Place place) const
{
    LimitsReached& reached = *limitsReached_;
    std::lock_guard lock(reached.mutex);
    if (!reached.first || reached.unplacedDepth == 0 || reached.unplacedDepth != workflowChain_.size())
        return;
    reached.first->places.insert(reached.first->places.begin(), std::move(place));
    --reached.unplacedDepth;
}

std::optional<LimitReached> RunContext::takeLimitReached() const
{
    LimitsReached& reached = *limitsReached_;
    std::lock_guard lock(reached.mutex);
    reached.unplacedDepth = 0;
    return std::exchange(reached.first, std::nullopt);
}

QString RunContext::currentRunId() const { return runIdentifier_.current(); }

uint64_t RunContext::runGeneration() const { return runIdentifier_.generation(); }


const WorkflowList& RunContext::workflows() const { return calledWorkflowRuns_->workflows(); }

} // namespace quillery
