#pragma once

#include "app/AppServices.h"
#include "app/Preferences.h"
#include "app/RunController.h"
#include "app/SeqType.h"
#include "app/SettingsSaveAlerts.h"
#include "app/SyncProblemAlerts.h"
#include "app/ViewState.h"
#include "app/WorkflowLibrary.h"
#include "app/WorkflowMirror.h"
#include "sync/CloudStorageSync.h"
#include "sync/SyncSession.h"

#include <QImage>
#include <QObject>

#include <chrono>
#include <optional>

namespace quillery {

// The one application state. It owns the user's settings (Preferences), what the screens show
// (ViewState), the workflows (WorkflowLibrary) and the runs (RunController), holds the selection
// and the active sequence that tie them together, and forwards the calls the rest of the app makes
// on the state as a whole. Main thread, apart from shared(), runIdentifier() and
// customCaseWordsList(), which actions read during runs.
//
// The two selections and the active sequence run their change handler after every assignment,
// also when the value is unchanged.
class AppManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(quillery::TextActionSeqPtr selectedActionsSeq READ selectedActionsSeq WRITE setSelectedActionsSeq NOTIFY selectedActionsSeqChanged)
    Q_PROPERTY(quillery::TextActionSeqPtr selectedworkflowSeq READ selectedworkflowSeq WRITE setSelectedworkflowSeq NOTIFY selectedworkflowSeqChanged)
    Q_PROPERTY(quillery::TextActionSeqPtr activeActionsSeq READ activeActionsSeq WRITE setActiveActionsSeq NOTIFY activeActionsSeqChanged)
    Q_PROPERTY(quillery::SeqType activeSeqType READ activeSeqType WRITE setActiveSeqType NOTIFY activeSeqTypeChanged)
    Q_PROPERTY(QString iCloud_CustomCaseWords_List READ iCloud_CustomCaseWords_List WRITE setICloud_CustomCaseWords_List NOTIFY iCloud_CustomCaseWords_ListChanged)

public:
    // The review check runs this long after the start.
    static constexpr std::chrono::milliseconds kReviewCheckDelay{2000};
    // Steps of the list screen's animation after a workflow is created or the selected one deleted.
    static constexpr std::chrono::milliseconds kListFollowUpDelay{200};
    // How long a result moved into the input stays before it is emptied.
    static constexpr std::chrono::milliseconds kResultClearDelay{200};
    // Characters of a clipboard text shown in its offer.
    static constexpr qsizetype kClipboardPreviewLength = 600;

    // A state of its own on the given services, with every field at its initial value and nothing
    // read or written yet: tests make one per test. The app uses shared(), which also runs startUp().
    explicit AppManager(AppServices services, QObject* parent = nullptr);
    ~AppManager() override;

    // The rest of the construction at the start of the app: moves the AI key, restores the
    // settings (writing the first-start values once), the launch counter, the saved input, the
    // workflows and the built-in sequences, applies the sync switch and schedules the review check.
    void startUp();

    // The services of the shared instance, installed once before its first use. Also puts the
    // engine's "new" badge flags into the standard suite.
    static void installSharedServices(AppServices services);
    // The shared instance, made and started up on first use from any thread (once only) and kept
    // for the life of the process. It lives on the main thread.
    static AppManager& shared();

    const AppServices& services() const { return services_; }
    Preferences& preferences() { return preferences_; }
    ViewState& viewState() { return viewState_; }
    WorkflowLibrary& library() { return library_; }
    RunController& runs() { return runs_; }
    SyncSession& syncSession() { return sync_; }
    CloudStorageSync& cloudStorage() { return cloudStorage_; }
    WorkflowMirror& mirror() { return mirror_; }

    // Selection: the selected sequence becomes the active one and runs live.
    TextActionSeqPtr selectedActionsSeq() const { return selectedActionsSeq_; }
    void setSelectedActionsSeq(const TextActionSeqPtr& sequence);
    TextActionSeqPtr selectedworkflowSeq() const { return selectedworkflowSeq_; }
    void setSelectedworkflowSeq(const TextActionSeqPtr& sequence);
    TextActionSeqPtr activeActionsSeq() const { return runs_.activeSequence(); }
    // Remembers the sequence and sets the result's font; starts no run.
    void setActiveActionsSeq(const TextActionSeqPtr& sequence);
    SeqType activeSeqType() const { return activeSeqType_; }
    void setActiveSeqType(SeqType type);
    // Selects the sequence remembered under "ActiveActionsSeq" again, a workflow before a
    // built-in sequence; an unknown id changes nothing.
    void restoreActiveSequence();
    // Selects and activates the first workflow, or none when the list is empty.
    void selectFirstWorkflow();

    // Forwarded to the parts.
    const RunIdentifier& runIdentifier() const { return runs_.runIdentifier(); }
    QString customCaseWordsList() const { return preferences_.customCaseWordsList(); }
    const SequenceList& workflowsSeqArray() const { return library_.workflowsSeqArray(); }
    void setWorkflowsSeqArray(const SequenceList& workflows) { library_.setWorkflowsSeqArray(workflows); }
    const SequenceList& actionsSeqArray() const { return library_.actionsSeqArray(); }
    QString inputString() const { return runs_.inputString(); }
    void setInputString(const QString& text) { runs_.setInputString(text); }
    QString resultString() const { return runs_.resultString(); }
    bool loadingResults() const { return runs_.loadingResults(); }
    void updateResults(bool live) { runs_.updateResults(live); }
    void runNow() { runs_.runNow(); }
    void pauseResultUpdates() { runs_.pauseResultUpdates(); }
    void cancelTask() { runs_.cancelTask(); }
    void waitForRunWorkers() { runs_.waitForRunWorkers(); }
    void moveApiKeyToSecretStore() { preferences_.moveApiKeyToSecretStore(); }
    void saveWorkFlowsToUserDefaults(bool updateDB) { library_.saveWorkFlowsToUserDefaults(updateDB); }
    void loadBundledWorkflows() { library_.loadBundledWorkflows(); }
    void showRenameWorkflowAlert(const QString& id) { library_.showRenameWorkflowAlert(id); }
    void showDuplicateWorkflowAlert(const QString& id) { library_.showDuplicateWorkflowAlert(id); }
    void showNewWorkflowFromActionAlert(const QString& id) { library_.showNewWorkflowFromActionAlert(id); }
    void showNewWorkflowAlert() { library_.showNewWorkflowAlert(); }
    void addWorkflowFromAction(const QString& id, const QString& name) { library_.addWorkflowFromAction(id, name); }
    void addEmptyWorkflow(const QString& name) { library_.addEmptyWorkflow(name); }
    void removeFromFavorites(const QString& id) { library_.removeFromFavorites(id); }
    void deleteWorkflow(const QString& id) { library_.deleteWorkflow(id); }
    void requestDeleteWorkflow(const QString& id) { library_.requestDeleteWorkflow(id); }
    void showDeleteWorkflowAlert(const QString& id) { library_.showDeleteWorkflowAlert(id); }
    void removeWorkflow(const QString& id) { library_.removeWorkflow(id); }
    void importWorkflows(const QString& data, bool keepIds) { library_.importWorkflows(data, keepIds); }
    void importWorkflowsFromFile(const QString& path) { library_.importWorkflowsFromFile(path); }
    QString workflowsJSON(const QString& id) const { return library_.workflowsJSON(id); }
    // Also keeps the file's address, empty when nothing was written, in shareWorkflowUrl.
    QUrl exportWorkflow(const QString& id);

    // What the result screens do with the result. Main thread.
    //
    // Whether the active sequence's last action, enabled or not, is Text to Speech.
    bool lastActionIsTextToSpeech() const;
    // Whether the result holds neither the QR-code nor the image-link marker.
    bool resultIsPlainText() const;
    // The QR code of a result text (see prepareQRCodeText): black on white, 500 × 500 points at
    // the screen scale, correction level L. Null when the text cannot be encoded or does not fit.
    QImage qrCodeImage(const QString& text) const;
    // The image of an image-link result when its bytes decode, else the QR code of the result,
    // else the placeholder picture. Never null.
    QImage resultImage() const;
    // Copies the result: the text of a plain result, the image of an image-link or QR result
    // (nothing when that image cannot be made). Nothing after a speech action.
    void copyResults();
    // Moves the result, without its markers, into the input on the next turn of the main loop,
    // then empties the result kResultClearDelay later unless a run has published one since.
    // Nothing after a speech action.
    void replaceInputWithResults();
    // When the app becomes active: offers a new clipboard text as input, once per text, unless it
    // is the input already or automatic loading is off.
    void checkClipboard();
    // Takes the clipboard's text as it is now as the input; nothing when it holds no text.
    void pasteClipboard();

    // Loads the saved workflows and leaves the built-in list shown; seeding on the first start
    // clears the input.
    void loadWorkflowsFromUserDefaults();
    // Builds the built-in sequences and shows their list.
    void buildActionSequences();

    // Sync of the workflows with the user's other devices.
    void applyICloudSync() { mirror_.applyICloudSync(); }
    void startDBObservation() { mirror_.startDBObservation(); }
    void updateDB() { mirror_.updateDB(); }
    void saveAllWorkflowsToDB() { mirror_.saveAllWorkflowsToDB(); }
    void saveWorkflowToDB(const TextActionSeqPtr& workflow) { mirror_.saveWorkflowToDB(workflow); }
    void loadWorkflowsFromDB() { mirror_.loadWorkflowsFromDB(); }
    void markWorkflowHiddenInDB(const QString& id) { mirror_.markWorkflowHiddenInDB(id); }

    // The cloud copy of the custom case-word list; "<_emptyList_>" while no device has written it.
    static constexpr QStringView kCloudCaseWordsKey = u"iCloud_Custom_Case_WordList";
    static constexpr QStringView kCloudEmptyList = u"<_emptyList_>";
    QString iCloud_CustomCaseWords_List() const;
    void setICloud_CustomCaseWords_List(const QString& words);
    // Makes the local list and its cloud copy agree: a cloud list wins, unless there is none yet,
    // when the local one is written to the cloud.
    void reconcileCustomCaseWords();
    void pullCustomCaseWords() { reconcileCustomCaseWords(); }

    // The app became active again: sync looks for other devices' changes.
    void appBecameActive();
    // Before the app quits: what waits for sync is written out.
    void prepareForQuit();

    // Asks for the review prompt unless one was asked for within the last 21 starts (as far as
    // "lastRequestReviewLaunchCount" tells); the prompt applies its own rules on top.
    void requestReviewIfNeeded();

    // The app's short version and build, nothing when not known.
    static std::optional<QString> appVersion();
    static std::optional<QString> appBuild();
    // "3.0(12)"; a missing part counts as empty.
    static QString versionText();

signals:
    void selectedActionsSeqChanged();
    void selectedworkflowSeqChanged();
    void activeActionsSeqChanged();
    void activeSeqTypeChanged();
    // The whole state changed in a way no single property tells (a restore of the selection).
    void stateChanged();
    void iCloud_CustomCaseWords_ListChanged();

private:
    void selectSequence(const TextActionSeqPtr& sequence, TextActionSeqPtr AppManager::*field,
                        void (AppManager::*changed)());
    // After a workflow was created: select it, then step the list screen through its animation.
    void selectCreatedWorkflow(const TextActionSeqPtr& workflow, bool open);
    void workflowRemoving(const QString& id);
    void launchReviewCheck(qint64 launchCount);

    AppServices services_;
    SettingsSaveAlerts saveAlerts_{services_};
    Preferences preferences_;
    ViewState viewState_;
    WorkflowLibrary library_;
    SyncSession sync_;
    CloudStorageSync cloudStorage_;
    std::unique_ptr<CloudStorageObject> cloudCaseWords_;
    WorkflowMirror mirror_;
    SyncProblemAlerts syncProblemAlerts_{sync_, services_.alertPresenter};
    TextActionSeqPtr selectedActionsSeq_;
    TextActionSeqPtr selectedworkflowSeq_;
    SeqType activeSeqType_ = SeqType::action;
    // Last member: destroyed first, after waiting for the runs still working.
    RunController runs_;
};

} // namespace quillery
