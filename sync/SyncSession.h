#pragma once

#include "platform/Scheduler.h"
#include "platform/SettingsSuite.h"
#include "sync/ClockLeads.h"
#include "sync/HybridClock.h"
#include "sync/MirrorStore.h"
#include "sync/SyncFiles.h"
#include "sync/SyncFolder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class QLockFile;

namespace quillery {

class SyncIoQueue;

// How sync is set up on this device.
struct SyncOptions {
    // The folder of the settings suites; the mirror database, the key-value cache and the lock live
    // beside them. Empty: no mirror database (its load-failure path) and no sync folder.
    QString configFolder;
    // Milliseconds since 1970; empty: the environment's clock.
    std::function<qint64()> clock;
    // Folder I/O on the calling thread instead of the sync thread, without a watcher (tests).
    bool inlineIo = false;
    // The name of this computer that the copies it keeps of conflicting edits carry; empty: the
    // host's name.
    QString deviceName;
};

// A lasting sync problem the user should hear of, once per episode.
enum class SyncProblem {
    // The sync folder or its tree is not there (unmounted, moved, deleted).
    folderMissing,
    // This device's files could not be written for a while (read-only, full, no permission).
    folderUnwritable,
    // The mirror database was damaged: it was set aside and is rebuilt from the folder.
    databaseSetAside,
    // A workflow is too large to travel (detail: its name): it stays on this device.
    workflowTooLarge,
    // Workflows of the folder would not fit in this device's settings file: a pull stopped before
    // them, and they stay in the folder.
    pulledWorkflowsDoNotFit,
    // Edits made here met newer versions made apart from them, which took their places, or
    // deletions elsewhere: each edit was kept as a copy (detail: a line per workflow, naming it and
    // its copy).
    editsKeptAsCopies,
    // Another computer's clock is more than kToldClockLeadMs ahead of this computer's: a workflow
    // changed on both keeps its change until the clock is right. Once per computer and episode
    // (detail: the computer's name, a line break, and how far ahead in milliseconds).
    peerClockAhead,
    // Other computers find this computer's clock more than kToldClockLeadMs ahead of theirs. Once
    // per episode (detail: their names, quoted and joined, a line break, and how far ahead in
    // milliseconds).
    clockAhead,
};

// Why key-value entries changed outside this device's writes.
enum class KeyValueChangeReason { serverChange = 0, initialSyncChange = 1, quotaViolationChange = 2, accountChange = 3 };

// This device's side of sync: its id and lock, the sync folder, the clock, the mirror database
// (made on first use) and the key-value entries. Each device writes only its own files in the
// folder and reads the others'; changes seen there arrive as contentChanged() for the workflow rows
// and keyValuesChangedExternally() for the key-value entries. Main thread; folder I/O runs on one
// sync thread and its results are applied back on the main thread.
class SyncSession : public QObject {
    Q_OBJECT

public:
    // Keys in the standard suite.
    static constexpr QStringView kFolderPathKey = u"SyncFolderPath";
    static constexpr QStringView kFolderReadyKey = u"SyncFolderReady";
    static constexpr QStringView kDeviceIdKey = u"SyncDeviceId";
    static constexpr QStringView kDeviceMachineKey = u"SyncDeviceMachine";
    // Files in the config folder.
    static constexpr QStringView kDatabaseFileName = u"workflow-mirror.sqlite";
    static constexpr QStringView kKeyValueFileName = u"sync-keyvalue.json";
    static constexpr QStringView kLockFileName = u"sync.lock";

    static constexpr std::chrono::milliseconds kWriteDelay{250};
    // Writes that fail are tried again after a delay that doubles up to this, and at once when
    // the folder changes.
    static constexpr std::chrono::milliseconds kLongestWriteDelay{60000};
    // Failed writes in a row after which the folder counts as unwritable.
    static constexpr int kWriteFailuresReported = 3;
    static constexpr std::chrono::milliseconds kWatchDebounce{1000};
    // How long after the last commit that left the database's log long it is cut back, and tried
    // again while another connection holds it.
    static constexpr std::chrono::milliseconds kLogCutDelay{1000};
    static constexpr int kLogCutTries = 8;
    static constexpr std::chrono::milliseconds kPollInterval{30000};
    // How long one turn of the main loop merges records before it lets the loop go on, and how much
    // record text (UTF-16 units) it takes at most: the commit that ends the turn comes on top and
    // writes the rows merged in it, which costs about as much again per unit of text.
    static constexpr std::chrono::milliseconds kMergeSlice{3};
    static constexpr qsizetype kMergeSliceTexts = qsizetype(64) << 10;

    SyncSession(SyncOptions options, std::shared_ptr<SettingsSuite> standardSuite,
                std::shared_ptr<Scheduler> scheduler, QObject* parent = nullptr);
    ~SyncSession() override;

    // Takes the lock, the device id and the cached key values, then looks at the sync folder.
    void start();
    // Looks at the folder again (the app became active, or a poll).
    void requestScan();
    // Writes the key-value cache and what is waiting for the folder now, waiting at most maxWait
    // for the sync thread.
    void flush(std::chrono::milliseconds maxWait = std::chrono::milliseconds(3000));
    // Whether workflow sync is on (the default). While it is off, this device's workflow files are
    // neither written nor repaired in the folder, and the other devices' are not read: its changes
    // wait in the database, and what waits on either side goes its way once it is on again. The
    // key-value files are still read and written.
    void setWorkflowSyncOn(bool on);
    // Uses another sync folder (empty: none) from now on.
    void setFolderPath(const QString& path);
    // Runs job on the sync thread after the folder jobs posted before it (at once where folder I/O
    // is inline, or before start()): work that would hold a turn of the main loop too long. Its
    // results go back through the scheduler.
    void runOnSyncThread(std::function<void()> job);
    // Copies the mirror's log into the database on the sync thread, then runs then in a later turn:
    // a writer of many rows waits for it once the log is full (MirrorStore::isLogFull()), so that
    // its next commit starts the log over.
    void copyLog(std::function<void()> then);

    QString deviceId() const { return deviceId_; }
    // The name the copies kept here of conflicting edits carry: the computer's name, else the start
    // of this device's id.
    QString deviceName() const;
    // The same with the start of this device's id after the computer's name: for a copy whose name
    // with deviceName() is taken, or where another computer of the folder has the same name.
    QString distinctDeviceName() const;
    // Whether another computer whose key-value file this one read has the same name.
    bool deviceNameShared() const;
    // False for a second instance on the same config folder: it writes nothing.
    bool holdsLock() const { return lock_ != nullptr; }
    QString folderPath() const;
    // Whether the folder was found with its tree at the last look.
    bool folderReady() const { return folderReady_; }
    qint64 nowMs() const { return clock_.wallMs(); }

    // The mirror database, opened on first use; null when it cannot be (see storeError()).
    MirrorStore* store();
    // The same where the database was made before or is open already; null where there is none,
    // which this does not make.
    MirrorStore* existingStore();
    QString storeError() const { return storeError_; }
    // The sync thread reads the rows of a store just opened, which its first use would otherwise
    // read in a turn of the main loop; storeRowsRead() says when it is done.
    bool isReadingStoreRows() const { return readingStoreRows_; }

    // Local changes of the mirror, collected until commitLocalChanges(): this device's record of a
    // new row, or of a row it puts a version of the workflow into, or hides.
    void insertRow(const QString& id, const QString& name, const QString& jsonString, const WorkflowLineage& lineage);
    void putVersion(const MirrorRow& row, const QString& jsonString, const WorkflowLineage& lineage);
    // lineage: the version that was deleted.
    void hideRow(const MirrorRow& row, const QString& jsonString, const WorkflowLineage& lineage);
    // This device's record of a new row that deletes the workflow with that id, a version of it
    // with the given lineage.
    void insertHiddenRow(const QString& id, const WorkflowLineage& lineage);
    // False (with the reason) when the database refused them; they stay pending.
    bool commitLocalChanges(QString* error = nullptr);
    // The user edited the workflow with that id: the store keeps the edit's stamp, later than
    // madeFrom, the latest stamp of the version it was made from (WorkflowLineage::latest()),
    // uncommitted; the stamp is given back.
    Stamp noteLocalEdit(const QString& id, const Stamp& madeFrom = {});
    // The same, and the note is kept: the first note of a workflow is committed at once, the notes
    // of the edits after it within kEditNoteDelay (or by any commit before), so that typing writes
    // the database every so often, not at every key.
    void keepLocalEdit(const QString& id);
    static constexpr std::chrono::milliseconds kEditNoteDelay{2000};

    // A workflow of this device is larger than a record may be: said once, until it fits again or
    // is deleted (clearWorkflowTooLarge()), or the program starts again.
    void reportWorkflowTooLarge(const QString& id, const QString& name);
    void clearWorkflowTooLarge(const QString& id);
    // Edits made here met newer versions made apart from them that took their places, or were
    // deleted elsewhere: each was kept as a copy. Said every time, once for all the copies of a pull.
    struct KeptCopy {
        QString workflow;
        QString copy;
        bool deletedElsewhere = false;
    };
    void reportEditsKeptAsCopies(const std::vector<KeptCopy>& copies);
    // Rows of the folder were left out of a pull, as the settings file could not hold them: said
    // once, until a pull takes every row again (clearPulledWorkflowsDoNotFit()).
    void reportPulledWorkflowsDoNotFit();
    void clearPulledWorkflowsDoNotFit();

    // Key-value entries: the newest value of every device.
    std::optional<QVariant> keyValue(const QString& key) const;
    // Nothing removes the key. A value that cannot be stored is ignored. The entry is stamped after
    // the one it replaces, this device's or another's, whatever the clocks read.
    void setKeyValue(const QString& key, const std::optional<QVariant>& value);
    // Writes this device's key-value file and looks at the folder.
    void synchronizeKeyValues();
    // The same after kWriteDelay; the requests made until then share it, so that a value written
    // at each keystroke does not write the whole file each time. flush() writes it at once.
    void synchronizeKeyValuesSoon();
    QStringList keyValueKeys() const;
    // True until the key-value files of a set folder have been read once: until then an absent
    // key may only mean "not read yet".
    bool awaitsFirstKeyValueScan() const { return started_ && !folderPath().isEmpty() && !firstKeyValueScanDone_; }

signals:
    // The folder's key-value files were read for the first time since the start.
    void keyValuesReady();
    // The mirrored rows changed (a local commit or a merge of other devices' records).
    void contentChanged();
    void keyValuesChangedExternally(quillery::KeyValueChangeReason reason, const QStringList& keys);
    // A lasting problem began; detail names the folder, the reason or where a file was set aside.
    void problemFound(quillery::SyncProblem problem, const QString& detail);
    // The mirror database was made anew and the folder's records merged into it: the local list
    // should be pushed into it again.
    void storeRebuilt();
    void storeRowsRead();

private:
    struct KeyValueWinner {
        const KeyValueEntry* entry = nullptr;
        QString author;
    };

    void takeDeviceId();
    // The stamp of this device's next record of a row: after the one it holds there.
    Stamp recordStampFor(const MirrorRow& row);
    void loadKeyValueCache();
    void saveKeyValueCache();
    KeyValueWinner winner(const QString& key) const;
    // Every key of this device's and the others' entries, removed ones included.
    std::set<QString> heldKeys() const;
    void applyScan(syncfolder::ScanResult result, QString folder);
    // Weighs the clock leads now, and tells of the other computers' clocks found far ahead of this
    // one's, and of this computer's clock where the others find it so; the key-value file says
    // which this one finds ahead.
    void noteClockLeads();
    // The name another device says it has, else the start of its id.
    QString nameOf(const QString& device) const;
    // Takes a stamp read in the folder, made by device: this device's own are never given again.
    void takeStamp(const QString& device, const Stamp& stamp);
    // logCopied: the log was copied since the last slice (whenLogRoomy()).
    void mergeShards(std::vector<syncfolder::ShardRead> shards, std::size_t shardIndex, std::size_t recordIndex,
                     bool changed, bool logCopied = false);
    void adoptFolder(const QString& folder);
    void republishAll();
    // Runs member run once after delay; requests made until then join that run.
    void scheduleOnce(bool SyncSession::*pending, std::chrono::milliseconds delay, void (SyncSession::*run)());
    // A write already scheduled stays unless replace: then this one takes its place.
    void scheduleWrite(std::chrono::milliseconds delay, bool replace = false);
    void writeDirtyShards();
    void writeOwnKeyValueFile();
    // This device's key-value file as it goes out now, which says the wall clock it reads: kept as
    // what the others read of it (ClockLeads::saidClockHolds()).
    QByteArray ownKeyValueFile();
    void schedulePoll();
    void watchChanged();
    void persistClock();
    // Takes the clock the database kept.
    void restoreClock();
    // The log of the database is cut back once the commits that made it long have stopped.
    void cutLogSoon();
    // Commits the notes of edits that wait, with the clock.
    void commitEditNotes();
    // Commits the database's changes; a failure leaves them pending and says why.
    void commitStore();
    bool mayWrite() const;
    // This device's workflow files may be written now.
    bool mayWriteWorkflows() const { return mayWrite() && workflowSyncOn_; }
    // Opens the database; a damaged one is set aside and a new one made in its place.
    void openStore();
    void rebuildStore();
    // A problem of the folder or the database (reportWorkflowTooLarge() tells of a workflow).
    void reportProblem(SyncProblem problem, const QString& detail);
    // A write of this device's files failed or succeeded.
    void noteWriteOutcome(bool succeeded, const QString& reason);

    const SyncOptions options_;
    std::shared_ptr<SettingsSuite> standard_;
    std::shared_ptr<Scheduler> scheduler_;
    HybridClock clock_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<SyncIoQueue> io_;
    QString deviceId_;
    bool started_ = false;
    bool workflowSyncOn_ = true;

    std::unique_ptr<MirrorStore> store_;
    bool storeTried_ = false;
    QString storeError_;
    quint64 localGeneration_ = 0;
    bool keyValueCacheSavePending_ = false;
    bool keyValueSyncPending_ = false;
    bool editNotesPending_ = false;
    bool writeScheduled_ = false;
    quint64 writeTicket_ = 0;
    bool writeInFlight_ = false;
    bool readingStoreRows_ = false;
    std::chrono::milliseconds retryDelay_ = kWriteDelay;
    int writeFailures_ = 0;
    // Whether a change of the folder may start a write before the back-off is over, and whether
    // the write under way was started so.
    bool changeRetryAllowed_ = false;
    bool changeRetryPending_ = false;
    // Set when a new database waits for its first merge of the folder.
    bool rebuilding_ = false;
    quint64 rebuildSerial_ = 0;
    // Scans requested, and the one whose result is being merged.
    quint64 scanSerial_ = 0;
    quint64 mergingSerial_ = 0;
    std::set<SyncProblem> reportedProblems_;
    syncfolder::SkippedFileLog skippedFiles_;
    // The ids of the workflows reported too large to sync.
    std::set<QString> tooLargeReported_;

    // The folder this device last took as new, as the key-value cache remembers it.
    QString adoptedFolder_;
    bool folderReady_ = false;
    bool scanInFlight_ = false;
    bool scanAgain_ = false;
    bool firstKeyValueScanDone_ = false;
    // Written at the first look: what it says of this device may have changed since the last run.
    bool ownKeyValueDirty_ = true;
    bool watchDebouncing_ = false;
    quint64 pollGeneration_ = 0;

    KeyValueEntries ownEntries_;
    std::map<QString, KeyValueEntries> otherEntries_;
    // What the other devices' key-value files say of them.
    std::map<QString, DeviceNote> otherNotes_;
    // The others' clocks as their files show them, and what this device's key-value file says.
    ClockLeads clockLeads_;
    // The cut of a long log waits for the commits to stop: only the last request's timer cuts.
    quint64 logCutTicket_ = 0;
    int logCutTries_ = 0;
    std::map<QString, KnownFile> keyValueFiles_;
};

} // namespace quillery
