#pragma once

#include "app/SequenceOrder.h"
#include "engine/TextActionSeq.h"
#include "platform/Scheduler.h"
#include "sync/MirrorStore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillery {

class Preferences;
class SyncSession;
class WorkflowLibrary;

// Mirrors the workflow list into the store that syncs between the user's devices, while the sync
// switch is on: a push of the list shortly after each burst of saves, a pull of the store into the
// list whenever its rows change (not while local changes may still be on their way out), and
// deleted workflows hidden so that the other devices drop them too. A push carries only what this
// device changed since it last exchanged each row, or, for a row it never exchanged, what the user
// edited here after the row's newest version, so that a stale copy here never overwrites an edit
// made elsewhere; a pull never replaces such a newer local edit either. An edit made before this
// device had read the sync folder was stamped by its own clock alone, which may be behind: when a
// pull replaces it with a row's newer-stamped version, or removes it for a deletion elsewhere, it
// stays beside as a copy, and the user is told through the session. A push compares only the
// workflows changed since they were last compared, a slice of the list per turn of the main loop.
// A workflow too large to sync is reported once through the session. Main thread.
class WorkflowMirror : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFirstPullDelay{2000};
    static constexpr std::chrono::milliseconds kPushAfterTurningOn{10000};
    static constexpr std::chrono::milliseconds kPushDelay{1500};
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

    WorkflowMirror(WorkflowLibrary& library, Preferences& preferences, std::shared_ptr<Scheduler> scheduler,
                   SyncSession& session, QObject* parent = nullptr);

    // Applies the sync switch.
    void applyICloudSync();
    // Starts watching the store's rows once, and pulls shortly after.
    void startDBObservation();
    // Asks for a push: it runs 1.5 s after the last request; pulls wait until 30 s after it.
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
    // Hides the rows of a deleted workflow.
    void markWorkflowHiddenInDB(const QString& id);
    // Commits the collected changes of the store.
    void saveContext();
    // The store's rows changed.
    void controllerDidChangeContent();
    // At quit: a push still waiting for its debounce runs now, and the folder gets what waits.
    void prepareForQuit();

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
    // the list is looked up by id, the store's rows are walked and taken into it, the list is saved,
    // and then the texts exchanged with the rows are recorded, so that the store never says a text
    // was exchanged before the list holding it was handed to its suite; the pull waits while a long
    // one is written on the sync thread.
    struct Pull {
        enum class Step { indexList, pullRows, saveList, recordExchanged };
        Step step = Step::indexList;
        // The list as it was when the pull began, looked up a slice at a time.
        SequenceList list;
        std::size_t listed = 0;
        // The last row pulled.
        std::optional<RowPlace> place;
        // The first workflow per id, kept up to date as the pull changes the list.
        QHash<QString, TextActionSeqPtr> byId;
        // Row keys and the texts exchanged with them, recorded once the list is saved.
        std::vector<std::pair<QString, QString>> exchanged;
        std::size_t recorded = 0;
        bool listChanged = false;
        bool replaced = false;
        // Local edits newer than their rows were kept, or kept as copies: a push follows the pull.
        bool pushAfter = false;
        // The folder had been read when the pull began: once it has gone through every row, the
        // edits made before then have met what the folder held.
        bool afterFolderRead = false;
        // The names of the copies that edits made before the folder was read were kept as.
        QStringList keptCopies;
        // The settings file's room when the pull began (none: no limit), changes not yet saved
        // counted, and what the rows taken since have used of it.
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
    // Goes on with the pull for a slice; then the next turn goes on, or the pull ends.
    void continuePull();
    void scheduleContinuePull();
    // One row of the store into the list; false when the row's workflow is being read on the
    // sync thread, and the row is to be pulled again once it is back.
    bool pullRow(Pull& pull, MirrorStore& store, const MirrorRow& row);
    // The workflow of a row's text (null when the text holds none); nothing while a long text is
    // read on the sync thread.
    std::optional<TextActionSeqPtr> readRow(Pull& pull, const MirrorRow& row);
    // Whether the settings file can still hold the list with that change, as far as the rows taken
    // by this pull tell; if so, the change's room is taken.
    bool takeStorageRoom(Pull& pull, const SequenceList& adding, const TextActionSeqPtr& replacing);
    // When the workflow was edited here before the folder was read, the copy it stays as once a
    // version from elsewhere takes its place (or its deletion removes it); null otherwise.
    TextActionSeqPtr copyToKeep(MirrorStore& store, const TextActionSeqPtr& local) const;
    // Puts the copy beside the workflow, unsaved, and has the pull tell of it and push it.
    void keepCopy(Pull& pull, const TextActionSeqPtr& local, const TextActionSeqPtr& copy);
    // Notes that the list holds the row's text now.
    void noteExchanged(Pull& pull, MirrorStore& store, const QString& rowKey, const QString& text);
    // Runs what is left of a pull that stopped taking rows (its save, its records) at once: before
    // a push, which reads the texts exchanged.
    void completePull();
    // Records a long exchanged text through a job on the sync thread, which would hold a turn of
    // the main loop for as long as it takes to write; false when it is for the caller to record.
    // Once the job is done, the pull with pullSerial (if any, and still under way) goes on.
    bool recordElsewhere(MirrorStore& store, const QString& rowKey, const QString& text, quint64 pullSerial);
    void endPull();

    bool saveWorkflowToDB(const TextActionSeqPtr& workflow, MirrorStore& store);
    // The workflow in that row of the list was edited here (not by a pull): the store keeps when.
    void noteLocalEdit(int row);
    // Whether the workflow of the row was edited here after the row's newest version was made, by
    // the clock every device's changes are ordered by: such an edit is never replaced by the row's
    // text, and a push takes it into the row even if this device never exchanged it.
    bool editedAfter(MirrorStore& store, const MirrorRow& row) const;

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
    };
    void startPush();
    // Goes on with the push for a slice (all of it with whole); then the next turn goes on, or
    // the push ends.
    void continuePush(bool whole = false);
    void endPush(bool completed);
    // Whether the workflow changed since it was last compared with its rows in this store.
    bool changedSinceCompared(const TextActionSeqPtr& workflow, quint64 revision) const;

    // The store; on the first failure to open it, one line says why and the mirror stays off for
    // the rest of the process.
    MirrorStore* container();
    // At the first start with sync on: the workflows changed since they were last exchanged go
    // out before the first pull can overwrite them (a push request that never ran).
    void pushPendingChanges();
    void setPushPending(bool pending);

    WorkflowLibrary& library_;
    Preferences& preferences_;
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
    std::unique_ptr<Pull> pull_;
    quint64 pullSerial_ = 0;
    // A pull was asked for while one, or a push, was under way.
    bool pullAgain_ = false;
    // A pull was asked for while the sync thread read the store's rows.
    bool pullAfterRowsRead_ = false;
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
