#pragma once

#include "app/SequenceOrder.h"
#include "base/Value.h"
#include "engine/TextActionSeq.h"
#include "platform/Scheduler.h"
#include "sync/MirrorStore.h"
#include "sync/SyncSession.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillery {

class Preferences;
class SettingsSuite;
class WorkflowLibrary;

// Mirrors the workflow list into the store that syncs between the user's devices, while the sync
// switch is on: a push of the list shortly after each burst of saves, a pull of the store into the
// list whenever its rows change (not while local changes may still be on their way out), and
// deleted workflows hidden so that the other devices drop them too.
//
// Every version of a workflow knows the edits it includes (WorkflowLineage), and a version gives
// way only to one made from it. This device's version is the one it last held in step with the
// folder, or, once the user changed the workflow here (with sync on or off), a version made from
// that one by an edit stamped when it was made. A pull takes the version the folder's rows come to when it was made
// from this device's (or is the same text); a push carries this device's version when it was made
// from theirs. Versions made apart are both kept: the newer by their stamps keeps the workflow, and
// the device whose edit made the other keeps that one as a copy named after the device, which travels
// like any workflow, and tells the user once; an edit met by a deletion elsewhere stays as a copy
// the same way, unless a version made from it elsewhere does (that device keeps it). A push compares only the workflows changed since they were last compared, a slice
// of the list per turn of the main loop. A workflow too large to sync is reported once through the
// session. Main thread.
class WorkflowMirror : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFirstPullDelay{2000};
    static constexpr std::chrono::milliseconds kPushAfterTurningOn{10000};
    static constexpr std::chrono::milliseconds kPushDelay{1500};
    static constexpr std::chrono::milliseconds kLongestPushWait{5000};
    static constexpr std::chrono::milliseconds kPauseLength{30000};
    // How long a view showing a replaced workflow hides its editor (workflowsReplacedFromSync()).
    static constexpr std::chrono::milliseconds kEditorHiddenFor{150};
    // How long one turn of the main loop pulls rows: a slice of a merge of the folder may run in
    // the same turn.
    static constexpr std::chrono::milliseconds kPullSlice{4};
    // A row text this long (UTF-16 units) is read into a workflow on the sync thread: here it would
    // hold a turn of the main loop for tens of milliseconds (15 MiB: about a second).
    static constexpr qsizetype kReadElsewhereText = qsizetype(256) << 10;
    // How long one turn of the main loop pushes workflows; the commit of their rows comes on top.
    static constexpr std::chrono::milliseconds kPushSlice{4};

    // Where the suite the list is saved in holds which versions held before the list it holds has
    // made obsolete (see Pull). Kept true by one rule, however a push or a pull ended: every
    // version held before is named by the mark once the list holding its successor is handed over,
    // as every hand-over of the list sets the mark to the versions held before kept by then
    // (markListHandedOver()). So an edit the user made reaches the settings file with a mark
    // naming every version held before it, and a start never takes it for one of them.
    static constexpr QStringView kListMarkKey = u"SyncListMark";

    // listSuite: the suite the library saves the list in.
    WorkflowMirror(WorkflowLibrary& library, Preferences& preferences, std::shared_ptr<SettingsSuite> listSuite,
                   std::shared_ptr<Scheduler> scheduler, SyncSession& session, QObject* parent = nullptr);

    // The list was loaded: where a store was made before, the versions held before are settled
    // against the list as loaded now, with sync on or off, before an edit or a deletion reaches it.
    void settleHeldVersionsAtStart();
    // Applies the sync switch.
    void applyICloudSync();
    // Starts watching the store's rows once, and pulls shortly after.
    void startDBObservation();
    // Asks for a push: it runs kPushDelay after the last request, but no later than kLongestPushWait
    // after the first request it serves; pulls wait until kPauseLength after the last request.
    void updateDB();
    // The push of the whole list: a slice now, the rest at the next turns of the main loop. Asked
    // for while one is under way, another follows it.
    void saveAllWorkflowsToDB();
    // Inserts or updates the rows of one workflow. False when its rows could not be looked up: the
    // workflow is skipped, so that a failed look-up never inserts a second row for it.
    bool saveWorkflowToDB(const TextActionSeqPtr& workflow);
    // The pull of the store's rows into the list, a slice of rows per turn of the main loop; a
    // local save (which pauses pulls) stops a pull under way, the pull after the pause catches up.
    void loadWorkflowsFromDB();
    // Hides the rows of a deleted workflow, with sync on or off; removedHere: the list held it, so
    // that where the store has no row of it, a hidden row of this device's says it is deleted.
    void markWorkflowHiddenInDB(const QString& id, bool removedHere = true);
    // Commits the collected changes of the store.
    void saveContext();
    // The store's rows changed.
    void controllerDidChangeContent();
    // At quit: a push still waiting for its debounce runs now, and the folder gets what waits.
    void prepareForQuit();

    // The steps of a pull, in their order (see Pull).
    enum class PullStep { measureRoom, indexList, pullWorkflows, recordHeld, saveList, awaitListWritten };
    // For tests: called as a pull comes to each step, before the step runs.
    void setPullStepObserver(std::function<void(PullStep)> observer) { pullStepObserver_ = std::move(observer); }

    bool isObserving() const { return observing_; }
    // True while a push window is open: pulls wait for it to end.
    bool pauseWorkflowUpdatesFromDB() const { return pauseWorkflowUpdatesFromDB_; }
    // A pull is under way (it goes on at the next turns of the main loop).
    bool isPulling() const { return pull_ != nullptr; }
    // A push is under way (it goes on at the next turns of the main loop); pulls wait for it.
    bool isPushing() const { return push_ != nullptr; }

signals:
    // A pull replaced the contents of workflows in the list: a view showing one should let go of
    // it and show it again.
    void workflowsReplacedFromSync();

private:
    // A pull under way, a step at a time, each turn of the main loop doing at most kPullSlice of it:
    // the settings file's room is measured on the sync thread, the list is looked up by id, the
    // store's workflows are walked and taken into it, the versions the list holds now are recorded
    // in the store, the list is handed to its suite, and once the suite has written it the
    // versions held before are forgotten.
    //
    // What the store says this device holds and what the settings file holds agree after a crash at
    // any step: a version is recorded as held only with the version the list held until then kept
    // beside it (this device's edit, if any, included), and that one is forgotten only once the
    // suite has written the list holding the new one; where the held version moves again meanwhile
    // (pulls and pushes go on while the file refuses saves), every version the list held since
    // stays kept, one per text. The suite's mark (kListMarkKey), set with each hand-over of the
    // list, names the last version held before kept by then: a file holding it holds that list or
    // a later one, which holds what replaced each of them (a pull records the versions it takes
    // before it hands its list over; a push, the versions of a list handed over already) or an
    // edit made since. A start forgets those the mark it finds names; a workflow
    // still at the text of another one holds that one (settleHeldVersions()): not pulled yet,
    // pulled again, never an edit; but where the version held now is this device's own edit that
    // went out, nothing changed here since, the workflow takes that edit back. So a text counts as
    // an edit only where the user changed it here (its edit note, once the list holding what it was
    // made from was written), whatever text the edit made, or where it is no version this device
    // held. A copy the pull keeps of this device's edit, which is kept as a version held before only,
    // goes into the store in the turn that makes it (keepCopy()).
    struct Pull {
        using Step = PullStep;
        Step step = Step::measureRoom;
        // The list as it was when the pull began, looked up a slice at a time.
        SequenceList list;
        std::size_t listed = 0;
        // The id of the last workflow pulled.
        std::optional<QString> placeId;
        // The first workflow per id, kept up to date as the pull changes the list.
        QHash<QString, TextActionSeqPtr> byId;
        // Per workflow the version the list holds now, or none for one gone, and the version it held
        // before where the pull changed its text; recorded before the list is saved, together with
        // the end of the edits made here before.
        struct Held {
            QString id;
            std::optional<MirrorStore::HeldVersion> version;
            std::optional<MirrorStore::HeldVersion> before;
        };
        std::vector<Held> held;
        std::size_t recorded = 0;
        bool listChanged = false;
        bool replaced = false;
        // Local versions newer than the folder's were kept: a push follows the pull.
        bool pushAfter = false;
        // The copies kept in this turn, which it commits and tells of (commitCopiesKept()).
        std::vector<SyncSession::KeptCopy> keptCopies;
        // The settings file's room when the pull began (none: no limit), changes not yet saved
        // counted, and what the rows taken since have used of it. Measuring it may make the saved
        // form of every workflow changed since the list was last written (10,000 workflows: most of
        // a second), which the settings writer would make a second after a save anyway.
        std::optional<qint64> storageRoom;
        qint64 storageUsed = 0;
        // A row did not fit there: the pull took no more rows.
        bool rowsLeftOut = false;
        // Tells the answers of the sync thread for this pull from those for an earlier one.
        quint64 serial = 0;
        // The workflow of a long row text read on the sync thread, with the row and text it was
        // read from; meanwhile the pull waits, and goes on with that row once it is back.
        struct Read {
            QString rowKey;
            QString text;
            TextActionSeqPtr workflow;
        };
        std::optional<Read> read;
    };
    // Measures the room on the sync thread; the pull goes on with the answer.
    void measureStorageRoom();
    void enterStep(Pull& pull, PullStep step);
    // Goes on with the pull for a slice; then the next turn goes on, or the pull ends.
    void continuePull();
    void scheduleContinuePull();
    // One workflow of the store into the list; false when its version's workflow is being read on
    // the sync thread, and it is to be pulled again once that is back.
    bool pullWorkflow(Pull& pull, MirrorStore& store, const QString& id);
    // The workflow of a row's text (null when the text holds none); nothing while a long text is
    // read on the sync thread.
    std::optional<TextActionSeqPtr> readRow(Pull& pull, const MirrorRow& row);
    // Whether the settings file can still hold the list with that change, as far as the rows taken
    // by this pull tell; if so, the change's room is taken.
    bool takeStorageRoom(Pull& pull, const SequenceList& adding, const TextActionSeqPtr& replacing);
    // A copy of the workflow, which keeps the version kept (this device's, made apart from the one
    // taken in), under a free name, put beside it unsaved, with its rows in the store; nothing
    // where that copy was made before. False when the settings file has no room for it.
    bool keepCopy(Pull& pull, MirrorStore& store, const TextActionSeqPtr& local, const MirrorStore::HeldVersion& kept,
                  const QString& workflowName, bool deletedElsewhere);
    // Commits the rows of the copies kept in this turn and tells the user of them: before the turn
    // ends and before the pull moves on to its records.
    void commitCopiesKept(Pull& pull);
    // Notes that the list holds that version of the workflow now (none: the workflow is gone).
    // before: this device's version, where the list held it with another text until now.
    static void noteHeld(Pull& pull, const QString& id, std::optional<MirrorStore::HeldVersion> held,
                         std::optional<MirrorStore::HeldVersion> before = std::nullopt);
    // Records what noteHeld() noted; the edits made here before are out or gone.
    static void recordHeld(MirrorStore& store, const Pull::Held& held);
    // Runs what is left of a pull that stopped taking workflows (its records, its save) at once:
    // before a push, which weighs the versions held.
    void completePull();
    void endPull();
    // The versions held before those held now (MirrorStore::previousHeldVersions()) are forgotten
    // once the suite has written the list handed over last: at once where it has, else the suite
    // writes it on the sync thread, and those the mark that reached the file names go. Then runs
    // then.
    void forgetPreviousOnceWritten(std::function<void()> then);
    // The library handed the list to the suite: the mark goes with it, naming the versions held
    // before that the store settled at its first use has kept by now.
    void markListHandedOver();
    // At the first use of a store, which the start makes with the list as loaded: those the list's
    // mark names are forgotten; a workflow the list still holds at one of the other versions held
    // before holds that one (the settings file never got the list holding the newer ones), and the
    // versions held before are forgotten.
    // A workflow still at a version held before whose version held now is this device's own edit,
    // sent out with nothing changed here since (ownEditSent()), takes that edit back instead.
    void settleHeldVersions(MirrorStore& store);
    // The held version of the workflow, read from this device's record of it, where it is an edit of
    // this device's that went out and the workflow was not changed here since; null otherwise.
    TextActionSeqPtr ownEditSent(MirrorStore& store, const QString& id);
    // The workflow in the list takes the contents of another version of it, which is no edit here.
    void takeContents(const TextActionSeqPtr& local, const TextActionSeqPtr& decoded);
    // The store, its versions held before settled at its first use.
    MirrorStore* storeSettled();
    // The mark naming the versions held before that the store of that identity kept until mark.
    static QString listMark(const QString& identity, quint64 mark);
    // What a mark read from the suite names of the store of that identity; nothing for another
    // store's mark (a database made anew), or none.
    static std::optional<quint64> markedIn(const Value* mark, const QString& identity);

    // This device's version of a workflow with the given text.
    struct LocalVersion {
        WorkflowLineage lineage;
        QByteArray textHash;
        // The version held in step with the folder, if known.
        std::optional<MirrorStore::HeldVersion> held;
        // Changed here since: a version this device made and has not sent out.
        bool edited = false;
    };
    LocalVersion localVersion(MirrorStore& store, const QString& id, const QString& text);
    // The stamp of the edit made here that makes a version from base: the note of it, taken again
    // after base's stamps where it does not come after them (a clock ahead elsewhere stamped base,
    // or the note was taken before this device saw base): an edit is newer than what it was made
    // from on every device, whatever the clocks read.
    Stamp editStamp(const QString& id, const WorkflowLineage& base, const std::optional<Stamp>& note);
    // The version this device last held in step with the folder: as recorded, else the newest that
    // its own records of the workflow carry (a database made anew from the folder holds them).
    std::optional<MirrorStore::HeldVersion> heldVersion(MirrorStore& store, const QString& id);
    // How this device's version stands to one of the folder: standingOf() with the texts compared.
    Standing standing(const LocalVersion& local, const QString& localText, const MirrorVersion& theirs,
                      const QString& theirText) const;
    // Of the rows of a workflow that show it, the one whose version they come to; null for none.
    static const MirrorRow* prevailingRow(const std::vector<MirrorRow>& rows);

    bool saveWorkflowToDB(const TextActionSeqPtr& workflow, MirrorStore& store);
    // The workflow in that row of the list was edited here (not by a pull), with sync on or off: the
    // store keeps when.
    void noteLocalEdit(int row);

    // A push under way: the list as it was when the push began, compared a slice at a time.
    struct Push {
        SequenceList list;
        std::size_t next = 0;
        // A workflow was skipped: the push stays pending.
        bool skipped = false;
        // Workflows left the library meanwhile: the rest is compared only while still in it
        // (a deleted workflow never gets a row).
        bool listShrank = false;
        std::optional<QSet<const TextActionSeq*>> inLibrary;
        // Waits for the database's log to be copied (SyncSession::copyLog()).
        bool waitsForLog = false;
    };
    void startPush();
    // Goes on with the push for a slice (all of it with whole); then the next turn goes on, or
    // the push ends. Once the database's log is full, it is copied first (logCopied: it was).
    void continuePush(bool whole = false, bool logCopied = false);
    void endPush(bool completed);
    // Whether the workflow changed since it was last compared with its rows in this store.
    bool changedSinceCompared(const TextActionSeqPtr& workflow, quint64 revision) const;

    // The store; on the first failure to open it, one line says why and the mirror stays off for
    // the rest of the process.
    MirrorStore* container();
    // At the first start with sync on: the workflows changed since they were last pushed go
    // out before the first pull can overwrite them (a push request that never ran).
    void pushPendingChanges();
    void setPushPending(bool pending);

    WorkflowLibrary& library_;
    Preferences& preferences_;
    std::shared_ptr<SettingsSuite> listSuite_;
    std::shared_ptr<Scheduler> scheduler_;
    SyncSession& session_;
    bool observing_ = false;
    bool storeFailureReported_ = false;
    bool localChanges_ = false;
    bool pushRequested_ = false;
    bool pendingChecked_ = false;
    // A pull is changing a workflow of the list: its changes are no local edits.
    bool applyingRow_ = false;
    bool dbHasChanges_ = false;
    bool pauseWorkflowUpdatesFromDB_ = false;
    // The id of the latest push request; only its timers act.
    QString updateDBTaskID_;
    // When the push asked for first since the last one started is due at the latest.
    std::optional<std::chrono::milliseconds> pushDueBy_;
    std::unique_ptr<Pull> pull_;
    quint64 pullSerial_ = 0;
    // A pull was asked for while one, or a push, was under way.
    bool pullAgain_ = false;
    // A pull was asked for while the sync thread read the store's rows.
    bool pullAfterRowsRead_ = false;
    std::function<void(PullStep)> pullStepObserver_;
    // The store whose versions held before were settled.
    const MirrorStore* settledStore_ = nullptr;
    std::unique_ptr<Push> push_;
    // A push was asked for while one was under way.
    bool pushAgain_ = false;
    // Per workflow, the revision at which it was last compared with its rows: a workflow still at
    // it has nothing to carry, as every outcome of a comparison (written, found equal, left to a
    // pull) holds until it changes here. Keyed by the object, whose weak handle tells a new one at
    // the same address apart.
    struct Compared {
        std::weak_ptr<TextActionSeq> workflow;
        quint64 revision = 0;
    };
    std::unordered_map<const TextActionSeq*, Compared> compared_;
    // The store compared_ holds for; another one starts it anew.
    const MirrorStore* comparedStore_ = nullptr;
};

} // namespace quillery
