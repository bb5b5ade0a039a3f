#include "app/RunController.h"

#include "actions/workflows/TextActionCallWorkflow.h"
#include "app/AppAIServices.h"
#include "app/AppLogging.h"
#include "app/Preferences.h"
#include "app/RunSnapshot.h"
#include "app/SettingsFlagStore.h"
#include "app/WorkflowLibrary.h"
#include "engine/CalledWorkflowRuns.h"
#include "engine/LiveRunState.h"
#include "base/MainThread.h"
#include "engine/RunReporter.h"
#include "text/Graphemes.h"

#include <QHash>
#include <QPointer>
#include <QRunnable>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace quillery {

namespace {

// Finds workflows by id as a run's calls do: the first of the list with the id. Callers run on the
// main thread at every keystroke: the first look-up walks the list, and further ones go through an
// index by id built once, so that a chain of calls costs one pass over the list rather than one per
// call.
class CalledWorkflowFinder {
public:
    explicit CalledWorkflowFinder(const SequenceList& workflows) : workflows_(workflows) {}

    const TextActionSeq* operator()(const QString& id)
    {
        if (!std::exchange(lookedUp_, true)) {
            const auto found = std::find_if(workflows_.begin(), workflows_.end(),
                                            [&](const TextActionSeqPtr& workflow) { return workflow && workflow->id() == id; });
            return found == workflows_.end() ? nullptr : found->get();
        }
        if (index_.isEmpty())
            index_ = firstWorkflowWithEachId(workflows_);
        return index_.value(id, nullptr);
    }

private:
    const SequenceList& workflows_;
    QHash<QString, const TextActionSeq*> index_;
    bool lookedUp_ = false;
};

// Live runs never start web requests: these kinds run only on the explicit run command, also
// when they sit in a workflow that a Call Workflow step reaches, however indirectly. Every
// workflow reachable from the sequence is looked at once; a call that a run would cut off (a loop,
// or nesting past the limit) is looked into all the same, which can only refuse more.
bool holdsWebAction(const TextActionSeq& sequence, const SequenceList& workflows)
{
    CalledWorkflowFinder find(workflows);
    std::vector<const TextActionSeq*> pending{&sequence};
    QSet<QString> seen{sequence.id()};
    while (!pending.empty()) {
        const TextActionSeq* current = pending.back();
        pending.pop_back();
        if (holdsAIAction(*current))
            return true;
        for (const TextActionPtr& action : current->actionsArray()) {
            const auto* call = dynamic_cast<const TextActionCallWorkflow*>(action.get());
            if (!call)
                continue;
            const QString id = call->options().workflowID;
            if (id.isEmpty() || seen.contains(id))
                continue;
            seen.insert(id);
            if (const TextActionSeq* called = find(id))
                pending.push_back(called);
        }
    }
    return false;
}

// Follows the last enabled step down the calls that a run enters, each refused as the call
// itself refuses it; the chain grows at every call, so the walk ends within the nesting limit.
TextActionPtr resultStepOf(const TextActionSeq& sequence, const SequenceList& workflows)
{
    CalledWorkflowFinder find(workflows);
    std::vector<QString> chain{sequence.id()};
    const TextActionSeq* current = &sequence;
    TextActionPtr step;
    while (true) {
        const ActionList actions = current->actionsArray();
        const auto last = std::find_if(actions.rbegin(), actions.rend(), [](const TextActionPtr& action) { return action->enabled(); });
        // A called workflow without an enabled step hands back what its call was given.
        if (last == actions.rend())
            return step;
        step = *last;
        const QString id = step->calledWorkflowId();
        if (id.isEmpty())
            return step;
        const TextActionSeq* called = find(id);
        if (!called || !RunContext::canEnterWorkflow(chain, id))
            return step;
        chain.push_back(id);
        current = called;
    }
}

} // namespace

// One runnable, started once per run; each start takes the oldest queued snapshot. It is made
// before any worker thread exists, so workers see it complete.
class RunController::RunWorker final : public QRunnable {
public:
    explicit RunWorker(RunController& runs) : runs_(runs) { setAutoDelete(false); }
    void run() override { runs_.runNextQueued(); }

private:
    RunController& runs_;
};

// What runs show at once: each change is posted to the main thread and made there.
class RunController::PostedLiveState final : public LiveRunState {
public:
    explicit PostedLiveState(RunController& runs) : runs_(&runs) {}

    void setLoadingWebResults(bool loading) override
    {
        post([loading](RunController& runs) { runs.setLoadingWebResults(loading); });
    }

    void setImageData(const QByteArray& data) override
    {
        post([data](RunController& runs) { runs.setImageData(data); });
    }

private:
    void post(std::function<void(RunController&)> change)
    {
        postToMainThread([runs = runs_, change = std::move(change)] {
            if (runs)
                change(*runs);
        });
    }

    const QPointer<RunController> runs_;
};

RunController::RunController(const AppServices& services, Preferences& preferences, const WorkflowLibrary& library,
                             QObject* parent)
    : QObject(parent), services_(services), preferences_(preferences), library_(library),
      runFlags_(std::make_shared<SettingsFlagStore>(services.standardSuite)),
      runWorker_(std::make_unique<RunWorker>(*this)), runPool_(this)
{
    liveState_ = std::make_shared<PostedLiveState>(*this);
    aiServices_ = std::make_shared<AppAIServices>(services.secretStore, this);
}

RunController::~RunController()
{
    // Workers read the run identifier and the queue; let them end before those go.
    waitForRunWorkers();
}

void RunController::setResultString(const QString& text)
{
    if (resultString_ == text)
        return;
    resultString_ = text;
    emit resultStringChanged();
}

void RunController::setResultLimitReached(const std::optional<LimitReached>& reached)
{
    if (resultLimitReached_ == reached)
        return;
    resultLimitReached_ = reached;
    emit resultLimitReachedChanged();
}

void RunController::setLoadingResults(bool value)
{
    if (loadingResults_ == value)
        return;
    loadingResults_ = value;
    emit loadingResultsChanged();
}

void RunController::setLoadingWebResults(bool value)
{
    if (loadingWebResults_ == value)
        return;
    loadingWebResults_ = value;
    emit loadingWebResultsChanged();
}

void RunController::webRequestStarted()
{
    ++openWebRequests_;
    setLoadingWebResults(true);
}

void RunController::webRequestEnded()
{
    openWebRequests_ = std::max(openWebRequests_ - 1, 0);
    setLoadingWebResults(openWebRequests_ > 0);
}

void RunController::publishSpeech(const QUrl& file, const QByteArray& audio)
{
    tmpAudioFile_ = file;
    audioData_ = audio;
    emit speechPublished();
}

void RunController::setImageData(std::optional<QByteArray> data)
{
    if (imageData_ == data)
        return;
    imageData_ = std::move(data);
    emit imageDataChanged();
}

void RunController::setActiveSequence(const TextActionSeqPtr& sequence)
{
    activeSequence_ = sequence;
    // Answers to AI requests of the former sequence would be dropped anyway.
    cancelTask();
    if (resultRequestFailed_) {
        setResultString(QString());
        setResultLimitReached(std::nullopt);
        resultRequestFailed_.reset();
    }
    // Whatever result stays is no run of this sequence's.
    shownResultStep_.reset();
    setAudioData(QByteArray());
    emit resultOriginChanged();
}

void RunController::setInputString(const QString& text)
{
    ++inputVersion_;
    inputSource_ = nullptr;
    inputString_ = text;
    emit inputStringChanged();
    inputDidChange();
}

void RunController::inputEdited(const InputSource& source)
{
    ++inputVersion_;
    inputSource_ = &source;
    inputString_ = QString();
    emit inputStringChanged();
    inputDidChange();
}

void RunController::inputSourceGone(const InputSource& source)
{
    if (inputSource_ != &source)
        return;
    inputString_ = source.inputText();
    inputSource_ = nullptr;
}

void RunController::inputDidChange()
{
    // Clusters never outnumber UTF-16 units, so a short text needs no counting, and a long one is
    // counted only up to the threshold: this runs at every keystroke.
    const QString input = inputString();
    const bool isLong = input.size() >= kLongInputThreshold && hasAtLeastGraphemes(input, kLongInputThreshold);
    if (!isLong) {
        preferences_.saveInputString(input);
        disableUpdateResults_ = false;
        updateResults(true);
        return;
    }
    disableUpdateResults_ = true;
    const int remembered = ++helperCounter_;
    services_.scheduler->schedule(kInputDebounce, [self = QPointer<RunController>(this), remembered] {
        if (self && self->helperCounter_ == remembered)
            self->keepInputOfSource();
    });
}

void RunController::keepInputOfSource()
{
    if (!inputSource_) {
        inputPaused();
        return;
    }
    runOnWorker([self = QPointer<RunController>(this), version = inputVersion_,
                 shared = inputSource_->inputText()]() mutable {
        QString own(shared.constData(), shared.size());
        // The source's text becomes its own again on the main thread, after the copy is made: an
        // edit there until then copies it, none writes it in place while this thread reads it.
        postToMainThread([self, version, own = std::move(own), shared = std::move(shared)]() mutable {
            shared = QString();
            if (!self || self->inputVersion_ != version)
                return;
            self->inputString_ = std::move(own);
            self->inputSource_ = nullptr;
            self->inputPaused();
        });
    });
}

void RunController::inputPaused()
{
    disableUpdateResults_ = false;
    updateResults(true);
    preferences_.saveInputString(inputString_);
}

void RunController::pauseResultUpdates()
{
    disableUpdateResults_ = true;
    services_.scheduler->schedule(kEditorPause, [self = QPointer<RunController>(this)] {
        if (!self)
            return;
        self->disableUpdateResults_ = false;
        self->updateResults(true);
    });
}

void RunController::runNow() { updateResults(false); }

TextActionPtr RunController::resultStep() const
{
    return (shownResultStep_ ? *shownResultStep_ : currentResultStep()).step.lock();
}

std::optional<TextActionType> RunController::resultStepType() const
{
    return (shownResultStep_ ? *shownResultStep_ : currentResultStep()).type;
}

RunController::ResultStep RunController::currentResultStep() const
{
    const TextActionPtr step = activeSequence_ ? resultStepOf(*activeSequence_, library_.workflowsSeqArray()) : nullptr;
    if (!step)
        return {};
    return {.step = step, .type = step->type()};
}

void RunController::cancelTask()
{
    if (services_.webTasks)
        services_.webTasks->cancelRunningTasks();
}

void RunController::updateResults(bool live)
{
    qCDebug(lcApp) << "updateResults" << (activeSequence_ ? activeSequence_->name() : QStringLiteral("(none)"));
    if (!activeSequence_)
        return;
    if (live && (!preferences_.liveResults() || holdsWebAction(*activeSequence_, library_.workflowsSeqArray())))
        return;
    if (disableUpdateResults_)
        return;
    setLoadingResults(true);
    startRun(*activeSequence_);
}

void RunController::startRun(const TextActionSeq& sequence)
{
    // The id is stamped and the run counted here, on the main thread, so that a finish can always
    // tell whether a newer run was requested, even one no worker has picked up yet.
    RunSetup setup{.flags = runFlags_,
                   .liveState = liveState_,
                   .customCaseWords = preferences_.customCaseWordsList(),
                   .services = RunServices::of<AIActionServices>(aiServices_)};
    auto run = std::make_shared<const RunSnapshot>(sequence, inputString(), library_.workflowsSeqArray(),
                                                   runIdentifier_.startNew(), std::move(setup));
    newestRunResultStep_ = currentResultStep();
    ++pendingUpdateTasks_;
    {
        std::lock_guard lock(runQueueMutex_);
        runQueue_.push_back(std::move(run));
    }
    runPool_.start(runWorker_.get());
}

void RunController::runNextQueued()
{
    std::shared_ptr<const RunSnapshot> run;
    {
        std::lock_guard lock(runQueueMutex_);
        run = std::move(runQueue_.front());
        runQueue_.pop_front();
    }
    qCDebug(lcApp) << "---------->" << run->sequenceId();
    RunResult result = run->run(runIdentifier_);
    // Posted behind any change the run's actions showed at once, so the finish comes last. The
    // controller outlives its workers, so the pointer is safe to take here.
    postToMainThread([self = QPointer<RunController>(this), run = std::move(run), result = std::move(result)] {
        if (self)
            self->applyRunResult(*run, result);
    });
    // The run's last touch of this controller, handed over under our lock (see waitForRunWorkers).
    std::lock_guard lock(runQueueMutex_);
}

void RunController::applyRunResult(const RunSnapshot& run, const RunResult& result)
{
    --pendingUpdateTasks_;
    run.applyReports();
    // Only the newest run may publish: an older one can end with a real result when its last
    // action was under way as the newer run began, or with the cancel marker in place of a line.
    // Nor is a text shown that is the cancel marker itself, whatever produced it.
    const bool newest = run.runId() == runIdentifier_.current();
    const bool publishes = newest && !result.cancelled && activeSequence_ && activeSequence_->id() == run.sequenceId()
        && loadingResults_ && result.text != kCancelMarker;
    // Speech goes with the result it belongs to: a superseded run never replaces the audio.
    const std::optional<RunReporter::SpeechAudio> speech = run.takeSpeechAudio();
    if (publishes && speech)
        publishSpeech(speech->filePath.isEmpty() ? QUrl() : QUrl::fromLocalFile(speech->filePath), speech->audio);
    // A failed run that made no speech leaves none: an earlier run's is not this one's.
    else if (publishes && result.requestFailed && (!audioData_.isNull() || !tmpAudioFile_.isEmpty()))
        publishSpeech(QUrl(), QByteArray());
    if (publishes) {
        ++resultPublications_;
        resultRequestFailed_ = result.requestFailed;
        shownResultStep_ = newestRunResultStep_;
        setResultString(result.text);
        setResultLimitReached(result.limitReached);
        emit resultOriginChanged();
    }
    if (pendingUpdateTasks_ == 0)
        setLoadingResults(false);
}

void RunController::waitForRunWorkers()
{
    runPool_.waitForDone();
    // The pool waits through Qt's own locks, which ThreadSanitizer cannot see; every run ends by
    // taking this one, so what the runs did is ordered before whatever follows here.
    std::lock_guard lock(runQueueMutex_);
}

} // namespace quillery

// Its meta-object here rather than with the library's others, so that a program using only the
// run controller does not link the whole application state (and the sync database) with it.
#include "moc_RunController.cpp"
