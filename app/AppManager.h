#pragma once

#include "app/AppServices.h"
#include "app/Preferences.h"
#include "app/ResultCommands.h"
#include "app/RunController.h"
#include "app/ScreenContext.h"
#include "app/SeqType.h"
#include "app/SettingsSaveAlerts.h"
#include "app/SyncProblemAlerts.h"
#include "app/ViewState.h"
#include "app/WorkflowEditing.h"
#include "app/WorkflowLibrary.h"
#include "app/WorkflowMirror.h"
#include "sync/CloudStorageSync.h"
#include "sync/SyncSession.h"

#include <QObject>

#include <chrono>
#include <optional>

namespace quillery {

// The one application state, and the place its parts are made and wired: the user's settings
// (Preferences), what the screens show (ViewState), the workflows (WorkflowLibrary) and the edits
// of their actions (WorkflowEditing), the runs (RunController) and what the screens do with their
// results (ResultCommands), and sync. It holds the selection and the active sequence that tie them
// together; everything else is asked of its part. Main thread, apart from shared().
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
    const Preferences& preferences() const { return preferences_; }
    ViewState& viewState() { return viewState_; }
    WorkflowLibrary& library() { return library_; }
    const WorkflowLibrary& library() const { return library_; }
    WorkflowEditing& editing() { return editing_; }
    RunController& runs() { return runs_; }
    const RunController& runs() const { return runs_; }
    ResultCommands& results() { return results_; }
    const ResultCommands& results() const { return results_; }
    // The parts the screens are given.
    ScreenContext screenContext();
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

    // Writes the workflow's exchange file like WorkflowLibrary::exportWorkflow() and keeps its
    // address, empty when nothing was written, in shareWorkflowUrl.
    QUrl exportWorkflow(const QString& id);

    // Loads the saved workflows and leaves the built-in list shown; seeding on the first start
    // clears the input.
    void loadWorkflowsFromUserDefaults();
    // Builds the built-in sequences and shows their list.
    void buildActionSequences();

    // The cloud copy of the custom case-word list; "<_emptyList_>" while no device has written it.
    static constexpr QStringView kCloudCaseWordsKey = u"iCloud_Custom_Case_WordList";
    static constexpr QStringView kCloudEmptyList = u"<_emptyList_>";
    QString iCloud_CustomCaseWords_List() const;
    void setICloud_CustomCaseWords_List(const QString& words);
    // Makes the local list and its cloud copy agree: canonically equal lists are left alone; a
    // cloud list wins, unless there is none yet, when the local one is written to the cloud. Run at
    // the start, on every external change and each time the word-list sheet is shown.
    void reconcileCustomCaseWords();
    // Makes words the local custom case-word list, when the settings file can take it (measured
    // before; typed here or sent by another computer, whose refusal is told once). False when the
    // list stays as it was.
    bool takeCustomCaseWords(const QString& words, bool fromOtherComputer);
    // The word-list sheet was shown: reconciles the lists and remembers the local one.
    void beginCustomCaseWordsEditing();
    // The sheet closed: a list that changed since it was shown changes what title case gives, so
    // the result runs again, once.
    void endCustomCaseWordsEditing();

    // The app became active again: sync looks for other devices' changes.
    void appBecameActive();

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
    WorkflowEditing editing_;
    SyncProblemAlerts syncProblemAlerts_{sync_, services_.alertPresenter};
    TextActionSeqPtr selectedActionsSeq_;
    TextActionSeqPtr selectedworkflowSeq_;
    SeqType activeSeqType_ = SeqType::action;
    ResultCommands results_;
    // Last member: destroyed first, after waiting for the runs still working.
    // The local word list when the word-list sheet was shown.
    QString caseWordsBeforeEditing_;
    RunController runs_;
};

} // namespace quillery
