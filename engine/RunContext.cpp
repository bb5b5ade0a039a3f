#include "engine/RunContext.h"

#include "base/Environment.h"
#include "base/Logging.h"
#include "base/Uuid.h"
#include "engine/FlagStore.h"
#include "engine/LiveRunState.h"
#include "engine/RunReporter.h"
#include "text/UserRegex.h"

#include <algorithm>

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

// The live state of a run that shows nothing.
class NoLiveRunState final : public LiveRunState {
public:
    void setLoadingWebResults(bool) override {}
    void setImageData(const QByteArray&) override {}
};

} // namespace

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
      workflows_(std::move(setup.workflows)),
      environment_(setup.environment ? std::move(setup.environment) : Environment::current()),
      flags_(setup.flags ? std::move(setup.flags) : FlagStore::current()),
      reporter_(setup.reporter ? std::move(setup.reporter) : std::make_shared<RunReporter>()),
      liveState_(setup.liveState ? std::move(setup.liveState) : std::make_shared<NoLiveRunState>()),
      customCaseWords_(setup.customCaseWords ? std::move(*setup.customCaseWords) : defaultCustomCaseWords()),
      services_(std::move(setup.services)),
      outputLimit_(setup.outputLimit ? std::clamp<qsizetype>(*setup.outputLimit, 0, kOutputLimit) : kOutputLimit),
      calledWorkflowRuns_(std::make_shared<CalledWorkflowRuns>(kCalledWorkflowTextPerOutputLimit * outputLimit_))
{
}

RunContext::RunContext(const RunContext&) = default;

RunContext::~RunContext() = default;

RunContext RunContext::insideWorkflow(const QString& workflowId) const
{
    RunContext inside(*this);
    inside.workflowChain_.push_back(workflowId);
    return inside;
}

bool RunContext::canEnterWorkflow(const QString& workflowId) const
{
    return workflowChain_.size() < kMaxNestedWorkflows
        && std::find(workflowChain_.begin(), workflowChain_.end(), workflowId) == workflowChain_.end();
}

bool RunContext::countCalledWorkflowRun(qsizetype inputUnits) const
{
    CalledWorkflowRuns& called = *calledWorkflowRuns_;
    const bool withinRuns = called.runs.fetch_add(1, std::memory_order_relaxed) < kMaxCalledWorkflowRuns;
    if (withinRuns && called.text.take(inputUnits))
        return true;
    if (!called.refusalSaid.exchange(true, std::memory_order_relaxed)) {
        if (withinRuns)
            qCDebug(lcEngine) << "The run has handed called workflows" << kCalledWorkflowTextPerOutputLimit
                              << "times the output limit of text; every further call returns its input unchanged";
        else
            qCDebug(lcEngine) << "The run has called" << kMaxCalledWorkflowRuns
                              << "workflows; every further call returns its input unchanged";
    }
    return false;
}

QString RunContext::currentRunId() const { return runIdentifier_.current(); }

uint64_t RunContext::runGeneration() const { return runIdentifier_.generation(); }


const WorkflowList& RunContext::workflows() const
{
    static const WorkflowList none;
    return workflows_ ? *workflows_ : none;
}

} // namespace quillery
