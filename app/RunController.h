#pragma once

#include "app/AppServices.h"
#include "engine/RunContext.h"
#include "engine/TextActionSeq.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace quillery {

class AIActionServices;
class FlagStore;
class LiveRunState;
class Preferences;
class RunSnapshot;
class WorkflowLibrary;

// An editor that keeps the input while the user edits it there (RunController::inputEdited).
class InputSource {
public:
    // The input's whole text.
    [[nodiscard]] virtual QString inputText() const = 0;

protected:
    ~InputSource() = default;
};

// The runs that keep the result in step with the input: the input and its debounce, the active
// sequence as runs see it, requesting, snapshotting, running and cancelling runs on a thread pool,
// and publishing the newest run's result. A run works on a snapshot taken on the main thread; its
// finish comes back through the main-thread queue and is applied there.
//
// Main thread, apart from runIdentifier(), which actions read during runs. The input's change
// handler runs after every assignment, also when the value is unchanged.
class RunController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString inputString READ inputString WRITE setInputString NOTIFY inputStringChanged)
    Q_PROPERTY(QString resultString READ resultString WRITE setResultString NOTIFY resultStringChanged)
    Q_PROPERTY(bool loadingResults READ loadingResults WRITE setLoadingResults NOTIFY loadingResultsChanged)
    Q_PROPERTY(bool loadingWebResults READ loadingWebResults WRITE setLoadingWebResults NOTIFY loadingWebResultsChanged)

public:
    // An input of this many user-perceived characters or more is run and saved only after typing
    // pauses.
    static constexpr qsizetype kLongInputThreshold = 3001;
    static constexpr std::chrono::milliseconds kInputDebounce{500};
    static constexpr std::chrono::milliseconds kEditorPause{500};

    RunController(const AppServices& services, Preferences& preferences, const WorkflowLibrary& library,
                  QObject* parent = nullptr);
    // Waits for the runs still working.
    ~RunController() override;

    // The identifier of the newest run; the engine compares it between actions. Any thread.
    const RunIdentifier& runIdentifier() const { return runIdentifier_; }

    QString inputString() const { return inputSource_ ? inputSource_->inputText() : inputString_; }
    // Saves the input and asks for a live run, a long input only once typing pauses.
    void setInputString(const QString& text);
    // The user changed the input in source, which keeps it: saved and run as setInputString does.
    // Until the next setInputString the controller holds no copy of its own, which would share the
    // source's text so that each keystroke there copied it whole: the text is read from the source
    // when a run starts, the input is saved or it is read.
    void inputEdited(const InputSource& source);
    // source goes away: when it holds the input, its text is taken over.
    void inputSourceGone(const InputSource& source);
    QString resultString() const { return resultString_; }
    void setResultString(const QString& text);
    // The step of the run whose result is shown that gave up at a limit, so that the result is not
    // what the sequence would make; nothing when every step finished. Each published result sets
    // it, and dropping the result (a failed one, when the sequence changes) clears it.
    const std::optional<LimitReached>& resultLimitReached() const { return resultLimitReached_; }
    // The first step of that run whose request to a service failed, and its failure, which the
    // result holds in that step's place; set and cleared like resultLimitReached(), announced by
    // resultOriginChanged().
    const std::optional<RequestFailed>& resultRequestFailed() const { return resultRequestFailed_; }
    bool loadingResults() const { return loadingResults_; }
    void setLoadingResults(bool value);
    bool loadingWebResults() const { return loadingWebResults_; }
    void setLoadingWebResults(bool value);
    // A run's web request opened or ended: loadingWebResults holds while any is open, so an
    // earlier request's end never hides a later one.
    void webRequestStarted();
    void webRequestEnded();
    // A null array when there is none. Setting it announces nothing: a run's speech comes through
    // publishSpeech().
    QByteArray audioData() const { return audioData_; }
    void setAudioData(const QByteArray& data) { audioData_ = data; }

    // The sequence runs apply. A change cancels the web requests in flight, drops a result whose
    // request failed and the audio; it starts no run.
    TextActionSeqPtr activeSequence() const { return activeSequence_; }
    void setActiveSequence(const TextActionSeqPtr& sequence);

    // Requests a run of the active sequence. A live request (typing, selection, option edits) is
    // dropped while live results are off or when the sequence holds an AI, image or speech action,
    // enabled or not, itself or in a workflow that its Call Workflow steps reach; every request is
    // dropped while runs are suppressed.
    void updateResults(bool live);
    // The explicit run; the only road on which AI, image and speech actions run.
    void runNow();
    // The step whose output gives the result shown: that of the run that published it, as the
    // steps stood when the run was requested, whatever changed since (a step disabled, a called
    // workflow deleted); until a run of the active sequence publishes, that of a run requested
    // now. It is the last enabled step, or where that step calls a workflow, the step that gives
    // that workflow's result, however deep. A call that runs nothing (no workflow has its id, that
    // workflow runs further up already, or the calls nest too deep) or that calls a workflow
    // without an enabled step gives back its input, markers taken off: it is the step then. Null
    // without an active sequence or an enabled step in it, and once the step is gone. A change that
    // a published result brings is announced by resultOriginChanged().
    TextActionPtr resultStep() const;
    // The kind of that step, which outlives the step; nothing where there is no step.
    std::optional<TextActionType> resultStepType() const;
    // Suppresses runs for a moment while the editor moves an action, then runs live.
    void pauseResultUpdates();
    // Cancels the web requests in flight.
    void cancelTask();
    // Blocks until no run is working on a worker any more; their finishes are then queued on the
    // main thread. For tests and for quitting.
    void waitForRunWorkers();

    // Plain fields that announce nothing.
    bool disableUpdateResults() const { return disableUpdateResults_; }
    void setDisableUpdateResults(bool value) { disableUpdateResults_ = value; }
    // The downloaded bytes of an image-link result; announced so that the image view can show
    // them in place of the remote image at once.
    std::optional<QByteArray> imageData() const { return imageData_; }
    void setImageData(std::optional<QByteArray> data);
    // The file that holds the audio; a run sets it before it announces the audio.
    QUrl tmpAudioFile() const { return tmpAudioFile_; }
    void setTmpAudioFile(const QUrl& url) { tmpAudioFile_ = url; }
    // A run's speech: sets the file and the audio, then announces speechPublished, also when the
    // bytes are those already held, as each synthesis was asked for to be heard.
    void publishSpeech(const QUrl& file, const QByteArray& audio);
    QString clipboard() const { return clipboard_; }
    void setClipboard(const QString& text) { clipboard_ = text; }
    // Runs requested and not yet finished.
    int pendingUpdateTasks() const { return pendingUpdateTasks_; }
    int helperCounter() const { return helperCounter_; }
    // How many results runs have published; a publication counts even when the text is unchanged.
    quint64 resultPublications() const { return resultPublications_; }

signals:
    void inputStringChanged();
    void resultStringChanged();
    void resultLimitReachedChanged();
    // A published result, or the active sequence's change, may have changed resultStep() or
    // resultRequestFailed().
    void resultOriginChanged();
    void loadingResultsChanged();
    void loadingWebResultsChanged();
    void speechPublished();
    void imageDataChanged();

private:
    void inputDidChange();
    // Typing paused in a long input: the source's text, copied on a worker, is kept here from now
    // on, so that what the run and the saved settings share is not the source's (the source's next
    // keystroke would copy it whole on the main thread); then inputPaused, unless the input changed
    // meanwhile.
    void keepInputOfSource();
    // Saves the input and runs live.
    void inputPaused();
    void startRun(const TextActionSeq& sequence);
    // On a worker: runs the oldest queued snapshot and posts its finish to the main thread.
    void runNextQueued();
    void applyRunResult(const RunSnapshot& run, const RunResult& result);
    void setResultLimitReached(const std::optional<LimitReached>& reached);
    // A result step as a run's result keeps it: the step is not held, so that it goes with its
    // workflow, but its kind is.
    struct ResultStep {
        std::weak_ptr<TextAction> step;
        std::optional<TextActionType> type;
    };
    // The result step of the active sequence as its steps stand now.
    ResultStep currentResultStep() const;

    const AppServices services_;
    Preferences& preferences_;
    const WorkflowLibrary& library_;
    RunIdentifier runIdentifier_;

    QString inputString_;
    // The editor that holds the input in place of inputString_.
    const InputSource* inputSource_ = nullptr;
    // Counts the changes of the input.
    quint64 inputVersion_ = 0;
    QString resultString_;
    std::optional<LimitReached> resultLimitReached_;
    std::optional<RequestFailed> resultRequestFailed_;
    // The result step of the run that published the result shown; nothing until a run of the
    // active sequence has.
    std::optional<ResultStep> shownResultStep_;
    // The result step of the newest run requested, the only one that may publish.
    ResultStep newestRunResultStep_;
    bool loadingResults_ = false;
    bool loadingWebResults_ = false;
    QByteArray audioData_;
    std::optional<QByteArray> imageData_;
    QUrl tmpAudioFile_;
    QString clipboard_;
    TextActionSeqPtr activeSequence_;
    bool disableUpdateResults_ = false;
    int pendingUpdateTasks_ = 0;
    int helperCounter_ = 0;
    quint64 resultPublications_ = 0;

    // Given to every run: the "new" badge flags in the standard suite, and what runs show at once.
    std::shared_ptr<FlagStore> runFlags_;
    class PostedLiveState;
    std::shared_ptr<LiveRunState> liveState_;
    // What the AI actions of every run reach the service and this state through.
    std::shared_ptr<AIActionServices> aiServices_;
    int openWebRequests_ = 0;

    // Snapshots of requested runs wait here for a worker; the worker takes them under the lock, so
    // the hand-over does not rely on the pool's internal locking alone.
    std::mutex runQueueMutex_;
    std::deque<std::shared_ptr<const RunSnapshot>> runQueue_;
    class RunWorker;
    std::unique_ptr<RunWorker> runWorker_;
    // Last member: destroyed first, after waiting for the runs still working.
    QThreadPool runPool_;
};

} // namespace quillery
