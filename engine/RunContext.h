#pragma once

#include "base/Limits.h"
#include "engine/CalledWorkflowRuns.h"
#include "engine/LimitReached.h"
#include "engine/RequestFailed.h"
#include "engine/RunServices.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillery {

class Environment;
class FlagStore;
class RegexBudget;
class LiveRunState;
class RunReporter;
class TextActionSeq;

// The identifier of the newest run. Whoever starts runs owns one (the app has one, the command
// line another); runs compare it between actions to notice that a newer run superseded them.
// Safe to read and write from any thread.
class RunIdentifier {
public:
    QString current() const;
    void set(const QString& id);
    // Replaces the identifier by a fresh UUID text and returns it.
    QString startNew();
    // Counts the changes of the identifier: cheap enough to compare inside a regex match.
    uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

private:
    mutable std::mutex mutex_;
    QString id_;
    std::atomic<uint64_t> generation_{0};
};

// The custom case-word list of a new installation: comma-separated words that title case writes
// exactly as they stand here.
const QString& defaultCustomCaseWords();

// What the starter of a run hands it besides the run identifier. Whatever is left empty takes its
// default when the context is made.
struct RunSetup {
    // The workflows a called workflow may be taken from; none when empty.
    std::shared_ptr<const WorkflowList> workflows{};
    // Empty: the process's installed environment (Environment::current()).
    std::shared_ptr<const Environment> environment{};
    // Empty: the process's installed flag store (FlagStore::current()).
    std::shared_ptr<FlagStore> flags{};
    // Empty: a reporter of the context's own, whose reports nobody applies.
    std::shared_ptr<RunReporter> reporter{};
    // Empty: nothing is shown while the run goes on.
    std::shared_ptr<LiveRunState> liveState{};
    // The user's custom case-word list (the setting's text) when the run was requested.
    // Empty: defaultCustomCaseWords().
    std::optional<QString> customCaseWords{};
    // What actions that reach beyond their text find through RunContext::service(); for instance
    // without the AI actions' services they find no key and send nothing.
    RunServices services{};
    // The longest text, in UTF-16 units, that a step of the run writes (see RunContext::outputLimit()).
    // Empty: kOutputLimit. Tests set less, so that passing it is quick.
    std::optional<qsizetype> outputLimit{};
};

// What a run gives to every action it runs: the environment, the flag store, the reporter and the
// live state, so that actions reach nothing of the application through globals. Actions that run
// other actions or workflows pass it on. Every part may be used from the run's thread.
class RunContext {
public:
    // The most workflows one run nests: a call that would go deeper runs nothing.
    static constexpr std::size_t kMaxNestedWorkflows = 32;
    // The most workflow runs that calls start in one run, at every depth together: workflows that
    // each call the next twice start 2^depth runs. A call past it runs nothing, and so does every
    // call of a run that would certainly start more (see CalledWorkflowRuns), from its start. Each
    // line of a line mode may make a call, so this is well above the lines of a large text.
    static constexpr uint64_t kMaxCalledWorkflowRuns = 100'000;
    // The most text that calls hand to called workflow runs in one run, at every depth together, as
    // a multiple of the output limit: a run's work grows with the text it is given, and workflows
    // that each double the text and call the next twice would otherwise pass texts near the limit
    // to thousands of runs. A call past it runs nothing.
    static constexpr qint64 kCalledWorkflowTextPerOutputLimit = 16;

    explicit RunContext(const RunIdentifier& runIdentifier, RunSetup setup = {});
    RunContext(const RunContext&);
    ~RunContext();

    // The same context inside a run of the workflow: a workflow's run gives it to its actions. The
    // called workflow runs that its actions will certainly start are counted here, before the first
    // starts, unless the call that started this run counted them; a run over lines starting with a
    // text goes through its actions as many times as countLines() tells. When they would take the
    // run past kMaxCalledWorkflowRuns, every call of the run is refused from here on.
    [[nodiscard]] RunContext insideWorkflow(const TextActionSeq& workflow,
                                            const std::function<qint64()>& countLines = {}) const;
    // The ids of the workflows being run, outermost first.
    const std::vector<QString>& workflowChain() const { return workflowChain_; }
    // The first workflow of the run's list with that id; null when none has it. Any thread.
    const TextActionSeq* calledWorkflow(const QString& id) const;
    // Whether the workflow with that id may run inside this context: it is not already being run
    // further up and the chain has room for one more.
    bool canEnterWorkflow(const QString& workflowId) const { return canEnterWorkflow(workflowChain_, workflowId); }
    // The same inside a run whose chain of workflows is chain, outermost first.
    static bool canEnterWorkflow(const std::vector<QString>& chain, const QString& workflowId);
    // Starts one more called workflow run of the whole run, of workflow, given a text of
    // inputUnits: the context the call runs it with. Nothing once the run would start more than
    // kMaxCalledWorkflowRuns, or would have handed called runs more than
    // kCalledWorkflowTextPerOutputLimit times the output limit of text: the calling step has then
    // reached that limit (reachedLimit()). Any thread.
    [[nodiscard]] std::optional<RunContext> startCalledWorkflowRun(const TextActionSeq& workflow,
                                                                   qsizetype inputUnits) const;

    QString currentRunId() const;
    // Changes exactly when the run identifier does; cheaper to compare than the identifier.
    uint64_t runGeneration() const;

    // The workflows that a called workflow may be taken from; empty when the caller gave none.
    const WorkflowList& workflows() const;
    // Locale, time zone, clock and random source of the run.
    const Environment& environment() const { return *environment_; }
    // The "new" badge flags, to read; a run clears one through the reporter.
    const FlagStore& flags() const { return *flags_; }
    // What the run's actions report to the application state when the run ends.
    RunReporter& reporter() const { return *reporter_; }
    // What the run's actions show at once.
    LiveRunState& liveState() const { return *liveState_; }
    // The custom case-word list of the run; it never changes while the run goes on.
    const QString& customCaseWords() const { return customCaseWords_; }
    // The longest text that a step of the run writes, whole or in pieces: a step whose output would
    // be longer gives its input back and says so (reachedLimit()). kOutputLimit unless the starter
    // set less.
    OutputLimit outputLimit() const { return outputLimit_; }

    // The step running under this context gives up at limit: said on lcEngine, and kept for the
    // run, which names the step to whoever started it (RunResult::limitReached; the first step of
    // a run that reached a limit is the one named). Returns output, what the step gives instead:
    //     return context.reachedLimit(StepLimit::output, text);
    // Any thread.
    QString reachedLimit(StepLimit limit, QString output) const;
    // The same for a limit whose number the input sets (LimitReached::expansionsAllowed).
    QString reachedLimit(StepLimit limit, qint64 expansionsAllowed, QString output) const;
    // Moves on with every limit reached in the run; a workflow compares it around each step.
    quint64 limitsReached() const;
    // Names the place, in the workflow this context runs, of the run's first limit, which was
    // reached by the step or in the run over lines or matches that place names. Workflows name
    // their places from the innermost out, each once.
    void placeLimitReached(LimitReached::Place place) const;
    // The run's first limit reached, once, with its places as far as they were named.
    std::optional<LimitReached> takeLimitReached() const;

    // The same for a step whose request to a service failed: kept for the run, which names the
    // first such step to whoever started it (RunResult::requestFailed). failure is what the user
    // reads, without a result marker; it is returned.
    //     return context.requestFailed(description);
    // Any thread.
    QString requestFailed(QString failure) const;
    // Moves on with every failed request of the run; a workflow compares it around each step.
    quint64 failedRequests() const;
    void placeRequestFailed(LimitReached::Place place) const;
    std::optional<RequestFailed> takeRequestFailed() const;
    // The starter's object of that type (declared by the actions that use it); null when it gave
    // none.
    template <typename Service>
    [[nodiscard]] std::shared_ptr<Service> service() const
    {
        return services_.find<Service>();
    }
    // The matching work the run's regular expressions may spend. Once a newer run begins (the
    // identifier changes after the context was made) every scan under it stops at once.
    RegexBudget& regexBudget() const { return *regexBudget_; }

private:
    const RunIdentifier& runIdentifier_;
    std::shared_ptr<RegexBudget> regexBudget_;
    std::shared_ptr<const Environment> environment_;
    std::shared_ptr<const FlagStore> flags_;
    std::shared_ptr<RunReporter> reporter_;
    std::shared_ptr<LiveRunState> liveState_;
    QString customCaseWords_;
    std::vector<QString> workflowChain_;
    RunServices services_;
    OutputLimit outputLimit_;
    // The run's first limit reached and first failed request, shared by every context of one run,
    // nested ones included.
    struct StepsStopped;
    std::shared_ptr<StepsStopped> stepsStopped_;
    // What calls have started, shared by every context of one run, nested ones included.
    std::shared_ptr<CalledWorkflowRuns> calledWorkflowRuns_;
    // The workflow whose run this context is inside; null outside any.
    const TextActionSeq* workflow_ = nullptr;
    // The called runs counted for the calls made under this context; null when none are.
    std::shared_ptr<CalledWorkflowRuns::Reservation> reservation_;
    // Set on the context a call starts a run with: the call counted the runs that run certainly
    // starts, which reservation_ holds.
    bool callCounted_ = false;
};

} // namespace quillery
