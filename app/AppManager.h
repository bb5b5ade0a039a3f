#pragma once

#include "app/AppServices.h"
#include "app/SeqType.h"
#include "app/SequenceOrder.h"
#include "engine/RunContext.h"
#include "engine/TextAction.h"
#include "engine/TextActionSeq.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillery {

class FlagStore;
class LiveRunState;
class RunSnapshot;

// The one application state: the user's workflows and the built-in one-action sequences, the
// selection and the active sequence, the input and the result, the runs that keep the result in
// step with the input, and the user's settings. Views observe its properties; every operation and
// every property is for the main thread, apart from shared(), runIdentifier() and
// customCaseWordsList(), which actions read during runs.
//
// Properties with a change handler (inputString, activeActionsSeq, the two selections, the
// persisted switches) run it after every assignment, also when the value is unchanged.
class AppManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool openSettingOnStart READ openSettingOnStart WRITE setOpenSettingOnStart NOTIFY openSettingOnStartChanged)
    Q_PROPERTY(bool useMonospacedFont READ useMonospacedFont WRITE setUseMonospacedFont NOTIFY useMonospacedFontChanged)
    Q_PROPERTY(bool pushActive READ pushActive WRITE setPushActive NOTIFY pushActiveChanged)
    Q_PROPERTY(quillery::TextActionPtr draggingAction READ draggingAction WRITE setDraggingAction NOTIFY draggingActionChanged)
    Q_PROPERTY(quillery::SequenceList actionsSeqArray READ actionsSeqArray WRITE setActionsSeqArray NOTIFY actionsSeqArrayChanged)
    Q_PROPERTY(quillery::SequenceList workflowsSeqArray READ workflowsSeqArray WRITE setWorkflowsSeqArray NOTIFY workflowsSeqArrayChanged)
    Q_PROPERTY(bool showMenu READ showMenu WRITE setShowMenu NOTIFY showMenuChanged)
    Q_PROPERTY(bool vewFullResultsScreen READ vewFullResultsScreen WRITE setVewFullResultsScreen NOTIFY vewFullResultsScreenChanged)
    Q_PROPERTY(QUrl shareWorkflowUrl READ shareWorkflowUrl WRITE setShareWorkflowUrl NOTIFY shareWorkflowUrlChanged)
    Q_PROPERTY(bool loadingWebResults READ loadingWebResults WRITE setLoadingWebResults NOTIFY loadingWebResultsChanged)
    Q_PROPERTY(bool isSharePresented READ isSharePresented WRITE setIsSharePresented NOTIFY isSharePresentedChanged)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(bool openIntroScreen READ openIntroScreen WRITE setOpenIntroScreen NOTIFY openIntroScreenChanged)
    Q_PROPERTY(bool showWelcomeScreen READ showWelcomeScreen WRITE setShowWelcomeScreen NOTIFY showWelcomeScreenChanged)
    Q_PROPERTY(QString customCaseWordsList READ customCaseWordsList WRITE setCustomCaseWordsList NOTIFY customCaseWordsListChanged)
    Q_PROPERTY(QByteArray audioData READ audioData WRITE setAudioData NOTIFY audioDataChanged)
    Q_PROPERTY(bool isVisibleWorkflowEditorUI READ isVisibleWorkflowEditorUI WRITE setIsVisibleWorkflowEditorUI NOTIFY isVisibleWorkflowEditorUIChanged)
    Q_PROPERTY(bool autoLoadClipboard READ autoLoadClipboard WRITE setAutoLoadClipboard NOTIFY autoLoadClipboardChanged)
    Q_PROPERTY(bool liveResults READ liveResults WRITE setLiveResults NOTIFY liveResultsChanged)
    Q_PROPERTY(bool iCloudSyncEnabled READ iCloudSyncEnabled WRITE setICloudSyncEnabled NOTIFY iCloudSyncEnabledChanged)
    Q_PROPERTY(bool rememberSelection READ rememberSelection WRITE setRememberSelection NOTIFY rememberSelectionChanged)
    Q_PROPERTY(bool loadingResults READ loadingResults WRITE setLoadingResults NOTIFY loadingResultsChanged)
    Q_PROPERTY(quillery::TextActionSeqPtr selectedActionsSeq READ selectedActionsSeq WRITE setSelectedActionsSeq NOTIFY selectedActionsSeqChanged)
    Q_PROPERTY(quillery::TextActionSeqPtr selectedworkflowSeq READ selectedworkflowSeq WRITE setSelectedworkflowSeq NOTIFY selectedworkflowSeqChanged)
    Q_PROPERTY(quillery::TextActionSeqPtr activeActionsSeq READ activeActionsSeq WRITE setActiveActionsSeq NOTIFY activeActionsSeqChanged)
    Q_PROPERTY(QString inputString READ inputString WRITE setInputString NOTIFY inputStringChanged)
    Q_PROPERTY(QString resultString READ resultString WRITE setResultString NOTIFY resultStringChanged)
    Q_PROPERTY(quillery::SeqType activeSeqType READ activeSeqType WRITE setActiveSeqType NOTIFY activeSeqTypeChanged)

public:
    // Settings keys.
    static constexpr QStringView kAutoLoadClipboardKey = u"AutoLoadClipboard";
    static constexpr QStringView kLiveResultsKey = u"LiveResults";
    static constexpr QStringView kRememberSelectionKey = u"RememberSelection";
    static constexpr QStringView kICloudSyncEnabledKey = u"iCloudSyncEnabled";
    static constexpr QStringView kSavedInputStringKey = u"SavedInputString";
    static constexpr QStringView kActiveActionsSeqKey = u"ActiveActionsSeq";
    static constexpr QStringView kShowWelcomeScreenKey = u"showWelcomeScreen_v2_1";
    static constexpr QStringView kApiKeyKey = u"apiKey";
    static constexpr QStringView kCustomCaseWordsKey = u"CustomCaseWords_List";
    static constexpr QStringView kSavedWorkflowsKey = u"SavedWorkFlows";
    static constexpr QStringView kVersionKey = u"Version";
    static constexpr QStringView kFontSizeKey = u"fontSize";
    static constexpr QStringView kLaunchCountKey = u"launchCount";
    // Read only: no part of the app writes it.
    static constexpr QStringView kLastRequestReviewLaunchCountKey = u"lastRequestReviewLaunchCount";

    // An input of this many user-perceived characters or more is run and saved only after typing
    // pauses.
    static constexpr qsizetype kLongInputThreshold = 3001;
    static constexpr std::chrono::milliseconds kInputDebounce{500};
    static constexpr std::chrono::milliseconds kEditorPause{500};
    // The review check runs this long after the start.
    static constexpr std::chrono::milliseconds kReviewCheckDelay{2000};
    // Steps of the list screen's animation after a workflow is created or the selected one deleted.
    static constexpr std::chrono::milliseconds kListFollowUpDelay{200};
    // The name a workflow gets when the user leaves the name field empty.
    static constexpr QStringView kDefaultWorkflowName = u"New Workflow";
    // The file an export writes into the documents folder, replacing the previous export.
    static constexpr QStringView kExportFileName = u"workflow.json";

    // A state of its own on the given services, with every field at its initial value and nothing
    // read or written yet: tests make one per test; programs that only read the workflows (the
    // command line) make one and call loadWorkflowsFromUserDefaults() on read-only suites. The app
    // uses shared(), which also runs startUp().
    explicit AppManager(AppServices services, QObject* parent = nullptr);
    ~AppManager() override;

    // The rest of the construction at the start of the app: moves the AI key, restores the font
    // size, the switches (writing the first-start values once), the launch counter, the saved input,
    // the workflows and the built-in sequences, applies the sync switch and schedules the review
    // check. Runs once, right after the constructor.
    void startUp();

    // The services of the shared instance, installed once before its first use. Also puts the
    // engine's "new" badge flags into the standard suite.
    static void installSharedServices(AppServices services);
    // The shared instance, made and started up on first use from any thread (once only) and kept
    // for the life of the process. It lives on the main thread.
    static AppManager& shared();

    const AppServices& services() const { return services_; }

    // The identifier of the newest run; the engine compares it between actions. Any thread.
    const RunIdentifier& runIdentifier() const { return runIdentifier_; }

    // Published properties.
    bool openSettingOnStart() const { return openSettingOnStart_; }
    void setOpenSettingOnStart(bool value);
    bool useMonospacedFont() const { return useMonospacedFont_; }
    void setUseMonospacedFont(bool value);
    bool pushActive() const { return pushActive_; }
    void setPushActive(bool value);
    TextActionPtr draggingAction() const { return draggingAction_; }
    void setDraggingAction(const TextActionPtr& action);
    const SequenceList& actionsSeqArray() const { return actionsSeqArray_; }
    void setActionsSeqArray(const SequenceList& sequences);
    const SequenceList& workflowsSeqArray() const { return workflowsSeqArray_; }
    void setWorkflowsSeqArray(const SequenceList& workflows);
    bool showMenu() const { return showMenu_; }
    void setShowMenu(bool value);
    bool vewFullResultsScreen() const { return vewFullResultsScreen_; }
    void setVewFullResultsScreen(bool value);
    // Empty when there is none.
    QUrl shareWorkflowUrl() const { return shareWorkflowUrl_; }
    void setShareWorkflowUrl(const QUrl& url);
    bool loadingWebResults() const { return loadingWebResults_; }
    void setLoadingWebResults(bool value);
    bool isSharePresented() const { return isSharePresented_; }
    void setIsSharePresented(bool value);
    int fontSize() const { return fontSize_; }
    void setFontSize(int size);
    bool openIntroScreen() const { return openIntroScreen_; }
    void setOpenIntroScreen(bool value);
    // A null array when there is none.
    QByteArray audioData() const { return audioData_; }
    void setAudioData(const QByteArray& data);
    bool isVisibleWorkflowEditorUI() const { return isVisibleWorkflowEditorUI_; }
    void setIsVisibleWorkflowEditorUI(bool value);
    bool loadingResults() const { return loadingResults_; }
    void setLoadingResults(bool value);
    QString resultString() const { return resultString_; }
    void setResultString(const QString& text);
    SeqType activeSeqType() const { return activeSeqType_; }
    void setActiveSeqType(SeqType type);

    // Persisted switches: each assignment is stored under its key in the standard suite.
    bool autoLoadClipboard() const { return autoLoadClipboard_; }
    void setAutoLoadClipboard(bool value);
    bool liveResults() const { return liveResults_; }
    void setLiveResults(bool value);
    bool rememberSelection() const { return rememberSelection_; }
    void setRememberSelection(bool value);
    bool iCloudSyncEnabled() const { return iCloudSyncEnabled_; }
    // Runs applyICloudSync after every assignment.
    void setICloudSyncEnabled(bool value);

    // Settings read and written straight in their suite.
    bool showWelcomeScreen() const;
    void setShowWelcomeScreen(bool value);
    // Comma-separated words whose capitalisation title case keeps. Read from any thread.
    QString customCaseWordsList() const;
    void setCustomCaseWordsList(const QString& words);
    static const QString& defaultCustomCaseWordsList();

    // Selection: the selected sequence becomes the active one and runs live.
    TextActionSeqPtr selectedActionsSeq() const { return selectedActionsSeq_; }
    void setSelectedActionsSeq(const TextActionSeqPtr& sequence);
    TextActionSeqPtr selectedworkflowSeq() const { return selectedworkflowSeq_; }
    void setSelectedworkflowSeq(const TextActionSeqPtr& sequence);
    TextActionSeqPtr activeActionsSeq() const { return activeActionsSeq_; }
    // Runs activeSequenceDidChange after every assignment; starts no run.
    void setActiveActionsSeq(const TextActionSeqPtr& sequence);

    QString inputString() const { return inputString_; }
    // Runs inputDidChange after every assignment.
    void setInputString(const QString& text);

    // Plain fields that announce nothing.
    QString clipboard() const { return clipboard_; }
    void setClipboard(const QString& text) { clipboard_ = text; }
    bool dbHasChanges() const { return dbHasChanges_; }
    void setDbHasChanges(bool value) { dbHasChanges_ = value; }
    bool pauseWorkflowUpdatesFromDB() const { return pauseWorkflowUpdatesFromDB_; }
    void setPauseWorkflowUpdatesFromDB(bool value) { pauseWorkflowUpdatesFromDB_ = value; }
    QString updateDBTaskID() const { return updateDBTaskID_; }
    void setUpdateDBTaskID(const QString& id) { updateDBTaskID_ = id; }
    std::optional<QByteArray> imageData() const { return imageData_; }
    void setImageData(std::optional<QByteArray> data) { imageData_ = std::move(data); }
    QUrl tmpAudioFile() const { return tmpAudioFile_; }
    void setTmpAudioFile(const QUrl& url) { tmpAudioFile_ = url; }
    bool disableUpdateResults() const { return disableUpdateResults_; }
    void setDisableUpdateResults(bool value) { disableUpdateResults_ = value; }
    // Runs requested and not yet finished.
    int pendingUpdateTasks() const { return pendingUpdateTasks_; }
    int helperCounter() const { return helperCounter_; }

    // The app's short version and build, nothing when not known.
    static std::optional<QString> appVersion();
    static std::optional<QString> appBuild();
    // "3.0(12)"; a missing part counts as empty.
    static QString versionText();

    // Copies the user's AI-service key from the standard suite into the secret store when the
    // store has none. Run once per start, before any other setting is read.
    void moveApiKeyToSecretStore();

    // Runs.

    // Requests a run of the active sequence. A live request (typing, selection, option edits) is
    // dropped while live results are off or when the sequence holds an AI, image or speech action,
    // enabled or not; every request is dropped while runs are suppressed.
    void updateResults(bool live);
    // The explicit run; the only road on which AI, image and speech actions run.
    void runNow();
    // Suppresses runs for a moment while the editor moves an action, then runs live.
    void pauseResultUpdates();
    // Selects the sequence remembered under "ActiveActionsSeq" again, a workflow before a
    // built-in sequence; an unknown id changes nothing.
    void restoreActiveSequence();
    // Cancels the web requests in flight.
    void cancelTask();
    // Blocks until no run is working on a worker any more; their finishes are then queued on the
    // main thread. For tests and for quitting.
    void waitForRunWorkers();

    // Storage.

    // Writes the whole workflow list and the version text to the app-group suite; with updateDB
    // and sync on, also mirrors the list into the shared store.
    void saveWorkFlowsToUserDefaults(bool updateDB);
    // Loads the saved list; on the first start (nothing saved) seeds it from the shipped file.
    void loadWorkflowsFromUserDefaults();
    // Appends the workflows of the shipped file, favourites moved to the top, and saves.
    void loadBundledWorkflows();
    // The 48 one-action sequences with their fixed ids, sorted by name.
    void buildActionSequences();

    // Review prompt.

    // Asks for the review prompt unless one was asked for within the last 21 starts (as far as
    // "lastRequestReviewLaunchCount" tells); the prompt applies its own rules on top.
    void requestReviewIfNeeded();

    // Workflow list commands. Those that need a name or a confirmation ask in an alert; every
    // change ends in a save of the whole list. An id that matches nothing changes nothing.

    // Asks for a new name; an empty one gives "New Workflow".
    void showRenameWorkflowAlert(const QString& id);
    // Asks for the copy's name; the copy, never a favourite, goes to the end. An empty name
    // creates nothing.
    void showDuplicateWorkflowAlert(const QString& id);
    // Asks for a name, then addWorkflowFromAction().
    void showNewWorkflowFromActionAlert(const QString& id);
    // Asks for a name, then addEmptyWorkflow().
    void showNewWorkflowAlert();
    // Appends an editable copy of the built-in sequence with that id, its action with the options it
    // has now, and selects it.
    void addWorkflowFromAction(const QString& id, const QString& name);
    // Appends a workflow without actions, selects it and opens it (pushActive).
    void addEmptyWorkflow(const QString& name);
    // The workflow stops being a favourite and moves behind the remaining favourites.
    void removeFromFavorites(const QString& id);
    // Deletes without asking, on the main thread's next turn. Any thread.
    void deleteWorkflow(const QString& id);
    // Asks for confirmation on the main thread's next turn, then deletes. Any thread.
    void requestDeleteWorkflow(const QString& id);
    void showDeleteWorkflowAlert(const QString& id);
    // Removes every workflow with that id. When it was the selected one, the built-in list becomes
    // active at once and the first remaining workflow shortly after.
    void removeWorkflow(const QString& id);
    // Selects and activates the first workflow, or none when the list is empty.
    void selectFirstWorkflow();

    // Workflow files.

    // Appends the workflows of an exchange file (its whole text) and reports the outcome in an
    // alert; without keepIds each gets a fresh id. Favourites go to the top. A text that is not
    // such a file, or holds no workflow, changes nothing.
    void importWorkflows(const QString& data, bool keepIds);
    // The file importer's part: reads the picked file as UTF-8 text and imports it with fresh ids.
    // A file that cannot be read, is not UTF-8 or is too large gets the failure alert.
    void importWorkflowsFromFile(const QString& path);
    // Writes the exchange file of the workflow with that id into the documents folder as
    // "workflow.json" and keeps its address in shareWorkflowUrl. Empty when nothing was written.
    QUrl exportWorkflow(const QString& id);
    // The exchange-file text of the workflows with that id (every workflow for an empty id); ""
    // when it cannot be written.
    QString workflowsJSON(const QString& id) const;
    // Writes the bytes atomically into the documents folder under that plain file name and returns
    // the file's address; empty on failure.
    QUrl writeToDocuments(const QString& fileName, const QByteArray& data);

signals:
    void openSettingOnStartChanged();
    void useMonospacedFontChanged();
    void pushActiveChanged();
    void draggingActionChanged();
    void actionsSeqArrayChanged();
    void workflowsSeqArrayChanged();
    void showMenuChanged();
    void vewFullResultsScreenChanged();
    void shareWorkflowUrlChanged();
    void loadingWebResultsChanged();
    void isSharePresentedChanged();
    void fontSizeChanged();
    void openIntroScreenChanged();
    void showWelcomeScreenChanged();
    void customCaseWordsListChanged();
    void audioDataChanged();
    void isVisibleWorkflowEditorUIChanged();
    void autoLoadClipboardChanged();
    void liveResultsChanged();
    void iCloudSyncEnabledChanged();
    void rememberSelectionChanged();
    void loadingResultsChanged();
    void selectedActionsSeqChanged();
    void selectedworkflowSeqChanged();
    void activeActionsSeqChanged();
    void inputStringChanged();
    void resultStringChanged();
    void activeSeqTypeChanged();
    // The whole state changed in a way no single property tells (a restore of the selection).
    void stateChanged();
    // A save asked for the workflow list to be mirrored into the shared store; the store that
    // syncs between devices listens.
    void workflowMirrorRequested();
    // A deleted workflow's copies in the shared store should be hidden, so that the user's other
    // devices drop it too; the store that syncs between devices listens.
    void workflowHideRequested(const QString& id);

private:
    template <typename T>
    void assign(T& field, const T& value, void (AppManager::*changed)());
    void setPersistedFlag(bool value, bool AppManager::*field, void (AppManager::*changed)(), QStringView key);

    void inputDidChange();
    void activeSequenceDidChange();
    void selectSequence(const TextActionSeqPtr& sequence, TextActionSeqPtr AppManager::*field,
                        void (AppManager::*changed)());
    void applyICloudSync();
    void updateDB();
    void saveInputString(const QString& text);

    // The first workflow with that id becomes a favourite at the top of the list; then a save.
    void moveFavoriteToTop(const QString& id);
    void markWorkflowHiddenInDB(const QString& id);
    void reconcileCustomCaseWords();
    void launchReviewCheck(qint64 launchCount);
    void presentAlert(Alert alert);
    Alert nameAlert(const QString& title, const QString& message, const QString& fieldText,
                    std::function<void(const QString& name)> onOK);
    // After a workflow was created: select it, then step the list screen through its animation.
    void selectCreatedWorkflow(const TextActionSeqPtr& workflow, bool open);
    void finishImport(bool succeeded);

    void startRun(const TextActionSeq& sequence);
    // On a worker: runs the oldest queued snapshot and posts its finish to the main thread.
    void runNextQueued();
    void applyRunResult(const RunSnapshot& run, const RunResult& result);

    // True when the stored list is there but cannot be read, so that loading must neither seed
    // nor save over it.
    bool savedWorkflowsUnreadable(const std::optional<Value>& stored) const;

    AppServices services_;
    RunIdentifier runIdentifier_;

    QString clipboard_;
    bool openSettingOnStart_ = false;
    bool useMonospacedFont_ = false;
    bool pushActive_ = false;
    TextActionPtr draggingAction_;
    SequenceList actionsSeqArray_;
    SequenceList workflowsSeqArray_;
    bool showMenu_ = false;
    bool vewFullResultsScreen_ = false;
    QUrl shareWorkflowUrl_;
    bool loadingWebResults_ = false;
    bool isSharePresented_ = false;
    int fontSize_ = 16;
    bool openIntroScreen_ = false;
    bool dbHasChanges_ = false;
    bool pauseWorkflowUpdatesFromDB_ = false;
    QString updateDBTaskID_;
    std::optional<QByteArray> imageData_;
    QByteArray audioData_;
    QUrl tmpAudioFile_;
    bool isVisibleWorkflowEditorUI_ = true;
    bool autoLoadClipboard_ = false;
    bool liveResults_ = true;
    bool iCloudSyncEnabled_ = false;
    bool rememberSelection_ = true;
    bool loadingResults_ = false;
    TextActionSeqPtr selectedActionsSeq_;
    TextActionSeqPtr selectedworkflowSeq_;
    TextActionSeqPtr activeActionsSeq_;
    int pendingUpdateTasks_ = 0;
    int helperCounter_ = 0;
    QString inputString_;
    QString resultString_;
    SeqType activeSeqType_ = SeqType::action;
    bool disableUpdateResults_ = false;

    // Given to every run: the "new" badge flags in the standard suite, and what runs show at once.
    std::shared_ptr<FlagStore> runFlags_;
    class PostedLiveState;
    std::shared_ptr<LiveRunState> liveState_;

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
