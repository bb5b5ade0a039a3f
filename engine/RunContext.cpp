/*
 * Implements the run identifier and the context each action of a run receives. RunIdentifier
 * guards its text with a mutex and bumps an atomic generation on each real change; the context's
 * regex budget compares that generation with the one at construction to stop the scans of a
 * superseded run. Copies made by insideWorkflow and startCalledWorkflowRun share the stop records
 * and the called-workflow accounting, while each keeps its own chain, workflow and reservation.
 * Every limit and failed request is counted, only the first of each kind is kept, and workflows
 * then add their places to it from the innermost out until the starter takes it.
 */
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
    // Setting the same id again leaves the generation alone, so running scans are not stopped when
    // nothing changed.
    if (id_ == id)
        return;
    id_ = id;
    // Bumped inside the lock, so generation changes follow the order of id changes; release pairs
    // with the acquire load in generation().
    generation_.fetch_add(1, std::memory_order_release);
}

QString RunIdentifier::startNew()
{
    QString id = newUuidString();
    set(id);
    return id;
}

namespace {

// Wording used only in the debug log; the fallback covers a value outside the listed cases.
const char* limitName(StepLimit limit)
{
    switch (limit) {
    case StepLimit::output: return "the output limit";
    case StepLimit::workingMemory: return "the working-memory limit";
    case StepLimit::matchingWork: return "the matching work of a pattern";
    case StepLimit::matchingMemory: return "the backtracking memory of a pattern";
    case StepLimit::checkingWork: return "the work of checking a document";
    case StepLimit::entityExpansion: return "the expansion of a document's entity references";
    case StepLimit::entityAmplification: return "the amplification of references inside a document's entities";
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

// The first of one kind of stop in a run (a limit reached, a request failed), and how far its
// places are named. Guarded by StepsStopped::mutex, but for the count.
template <typename Stop>
struct FirstStop {
    // Atomic so limitsReached() and failedRequests() read it without the mutex; it grows for every
    // stop, kept or not.
    std::atomic<quint64> count{0};
    std::optional<Stop> first;
    // The workflow depth whose place is named next; 0 once all are.
    std::size_t unplacedDepth = 0;

    // Counts the stop and keeps it when it is the run's first of its kind, made at that workflow
    // depth; true when kept.
    bool note(Stop stop, std::size_t depth)
    {
        count.fetch_add(1, std::memory_order_relaxed);
        // Only the first is named; a run over many lines may stop on each.
        if (first)
            return false;
        first = std::move(stop);
        // Naming starts at the depth where the stop was made, so the innermost workflow names its
        // place first.
        unplacedDepth = depth;
        return true;
    }

    void place(LimitReached::Place place, std::size_t depth)
    {
        // Ignored when nothing is kept, when all places are named, or when the caller sits at
        // another depth than the one expected next. Example: a limit at depth 3 takes places from
        // depths 3, 2 and 1 in that order, after which unplacedDepth is 0 and later calls do
        // nothing.
        if (!first || unplacedDepth == 0 || unplacedDepth != depth)
            return;
        // Inserted at the front so the list reads outermost first although it is named innermost
        // first.
        first->places.insert(first->places.begin(), std::move(place));
        --unplacedDepth;
    }

    std::optional<Stop> take()
    {
        // Resetting the depth with the record lets the next note() start afresh with its own
        // depth.
        unplacedDepth = 0;
        return std::exchange(first, std::nullopt);
    }
};

struct RunContext::StepsStopped {
    std::mutex mutex;
    FirstStop<LimitReached> limit;
    FirstStop<RequestFailed> request;
};

const QString& defaultCustomCaseWords()
{
    // Built on the first call and kept for the rest of the process.
    static const QString words = QStringLiteral(
        "iPhone, iPad, MacBook, AirPods, iOS, macOS, Pro, iPhone, visionOS, iPadOS, tvOS, TV, HomePod, OS, vs, TikTok, MLS");
    return words;
}

// The budget's lambda holds the identifier by reference and the generation at construction, so the
// identifier must outlive every scan. The output limit is clamped: a negative request becomes 0,
// one above kOutputLimit becomes kOutputLimit. outputLimit_ is declared before
// calledWorkflowRuns_, which is why its clamped value is ready when the call accounting is made
// from it.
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
      stepsStopped_(std::make_shared<StepsStopped>()),
      calledWorkflowRuns_(std::make_shared<CalledWorkflowRuns>(std::move(setup.workflows), outputLimit_.units()))
{
}

// Copies share the stop records, the call accounting, reporter, live state and budget, so nested
// contexts report into the same run.
RunContext::RunContext(const RunContext&) = default;

RunContext::~RunContext() = default;

RunContext RunContext::insideWorkflow(const TextActionSeq& workflow, const std::function<qint64()>& countLines) const
{
    // callCounted_ is reset because only the context a call made is covered by that call's
    // counting. Unless the accounting says this context's call already covers the workflow, a new
    // reservation is taken with the chain's depth and outermost id.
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

bool RunContext::canEnterWorkflow(const std::vector<QString>& chain, const QString& workflowId)
{
    // Refused at kMaxNestedWorkflows deep or when the id is already in the chain, so a workflow
    // cannot enter itself directly or through others. Example: chain {A, B} refuses A and accepts
    // C.
    return chain.size() < kMaxNestedWorkflows && std::find(chain.begin(), chain.end(), workflowId) == chain.end();
}

std::optional<RunContext> RunContext::startCalledWorkflowRun(const TextActionSeq& workflow, qsizetype inputUnits) const
{
    // With an empty chain the outermost workflow id is passed as an empty string.
    CalledWorkflowRuns::Start start =
        calledWorkflowRuns_->startRun(workflow_, reservation_, workflow, workflowChain_.size(),
                                      workflowChain_.empty() ? QString() : workflowChain_.front(), inputUnits);
    // A refusal is recorded as the calling step's limit with an empty output, and the caller gets
    // no context to run with.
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
    // The copy keeps this chain; callCounted_ tells the called run's insideWorkflow that this
    // reservation already counts its runs.
    RunContext forCall(*this);
    forCall.reservation_ = std::move(start.reservation);
    forCall.callCounted_ = true;
    return forCall;
}

QString RunContext::reachedLimit(StepLimit limit, QString output) const
{
    // A limit not set by the input records 0 expansions allowed.
    return reachedLimit(limit, 0, std::move(output));
}

QString RunContext::reachedLimit(StepLimit limit, qint64 expansionsAllowed, QString output) const
{
    // The whole note is made under the shared mutex, so two threads reaching limits at once keep
    // exactly one first.
    std::lock_guard lock(stepsStopped_->mutex);
    const LimitReached reached{.limit = limit, .outputLimit = outputLimit_.units(), .expansionsAllowed = expansionsAllowed};
    if (stepsStopped_->limit.note(reached, workflowChain_.size()))
        qCDebug(lcEngine) << "A step gave up:" << limitName(limit) << "at workflow depth" << workflowChain_.size();
    // The step's output goes back unchanged whether or not this limit was kept.
    return output;
}

// A counter only: a workflow compares it before and after a step to see whether one was reached.
quint64 RunContext::limitsReached() const { return stepsStopped_->limit.count.load(std::memory_order_relaxed); }

void RunContext::placeLimitReached(LimitReached::Place place) const
{
    std::lock_guard lock(stepsStopped_->mutex);
    // This context's depth decides whether the place is taken; see FirstStop::place.
    stepsStopped_->limit.place(std::move(place), workflowChain_.size());
}

std::optional<LimitReached> RunContext::takeLimitReached() const
{
    std::lock_guard lock(stepsStopped_->mutex);
    // Taking empties the record, so a second take returns nothing.
    return stepsStopped_->limit.take();
}

QString RunContext::requestFailed(QString failure) const
{
    std::lock_guard lock(stepsStopped_->mutex);
    // Only the failure text is set here; the places come from placeRequestFailed as workflows
    // unwind.
    if (stepsStopped_->request.note(RequestFailed{.failure = failure}, workflowChain_.size()))
        qCDebug(lcEngine) << "A step's request failed at workflow depth" << workflowChain_.size();
    // Returned so the step can give its failure text as its output.
    return failure;
}

quint64 RunContext::failedRequests() const { return stepsStopped_->request.count.load(std::memory_order_relaxed); }

void RunContext::placeRequestFailed(LimitReached::Place place) const
{
    std::lock_guard lock(stepsStopped_->mutex);
    stepsStopped_->request.place(std::move(place), workflowChain_.size());
}

std::optional<RequestFailed> RunContext::takeRequestFailed() const
{
    std::lock_guard lock(stepsStopped_->mutex);
    return stepsStopped_->request.take();
}

QString RunContext::currentRunId() const { return runIdentifier_.current(); }

uint64_t RunContext::runGeneration() const { return runIdentifier_.generation(); }


const WorkflowList& RunContext::workflows() const { return calledWorkflowRuns_->workflows(); }

} // namespace quillery
