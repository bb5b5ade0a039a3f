#pragma once

#include "sync/MergeRule.h"
#include "sync/SyncFiles.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quillery {

// A row of the mirrored workflow store: the merge of every device's version of it. The row holds
// the text of the version its records come to (prevailingVersion()); once a record hides it, the
// row stays hidden, and deleted says which version the deletion removed.
struct MirrorRow {
    QString rowKey;
    QString id;
    QString name;
    qint64 dateMs = 0;
    bool hidden = false;
    QString jsonString;
    MirrorVersion version;
    std::optional<MirrorVersion> deleted;

    friend bool operator==(const MirrorRow&, const MirrorRow&) = default;
};

// Where a row stands in the order of MirrorStore::rows(): oldest date first, then by row key.
struct RowPlace {
    qint64 dateMs = 0;
    QString rowKey;

    friend bool operator<(const RowPlace& a, const RowPlace& b)
    {
        return a.dateMs != b.dateMs ? a.dateMs < b.dateMs : a.rowKey < b.rowKey;
    }
};

// Size, modification time and hash of a file of the sync folder as it was last read well.
struct KnownFile {
    qint64 size = -1;
    qint64 modifiedMs = -1;
    QByteArray hash;
};

// The local database of the mirror (SQLite, owner-only): the merged rows, every version seen per
// (author, row), the files last read, the clock, the version of each workflow this device holds and
// its edits since, and the shards of this device's files that still have to be written. One
// connection reads and writes, on the thread that opened it (only checkpoints may run elsewhere,
// through their own). Changes collect in one open transaction until commit(); reads see them.
//
// The rows and what merging needs of every record (all but their texts) are also held in memory,
// read once at the first use, so that a merge reads nothing from the database and writes each
// changed row once per commit.
class MirrorStore {
public:
    // Opens or makes the database after a bounded check of its pages. A file that cannot be opened
    // as such a database, or is damaged, is renamed aside (never deleted) and nothing is returned;
    // error then says why and keptAside where the file went (empty when it stayed).
    static std::unique_ptr<MirrorStore> open(const QString& path, QString* error = nullptr, QString* keptAside = nullptr);
    // Renames the file and its log aside; the new path, empty when it could not be moved.
    static QString keepAside(const QString& path);
    // How long the check of the pages may take when opening; a larger database is taken as it is.
    static constexpr int kCheckMilliseconds = 1000;
    ~MirrorStore();
    MirrorStore(const MirrorStore&) = delete;
    MirrorStore& operator=(const MirrorStore&) = delete;

    // The database writes its changes to a log first; once the log holds this many bytes after a
    // commit, they are copied into the database (a checkpoint), and the log starts over from its
    // beginning at the first commit after a copy of all of it.
    static constexpr qint64 kCheckpointLogBytes = qint64(2) << 20;
    // A log file that grew longer is cut back to this when it starts over (journal_size_limit); once
    // the commits stop, cutLog() brings it to nothing (setLongLogHandler()).
    static constexpr qint64 kLogFileLimitBytes = qint64(4) << 20;
    // Past this, a writer of many rows (a push, a merge) has the log copied before it commits more
    // (isLogFull()): commits that follow each other while a copy runs elsewhere keep the log from
    // starting over, and it would grow with all they write.
    static constexpr qint64 kLogBatchBytes = qint64(16) << 20;
    // Copying the log, which also waits for the disk, can run elsewhere: once a runner is set, a
    // commit that leaves the log due hands it the copying to run (on any thread) instead of copying
    // in this connection, unless the last one handed over has not ended.
    void setCheckpointRunner(std::function<void(std::function<void()> checkpoint)> runner);
    // Called after a commit that leaves the log longer than kLogFileLimitBytes.
    void setLongLogHandler(std::function<void()> handler) { longLogHandler_ = std::move(handler); }
    // The log holds kLogBatchBytes since it last started over: a writer of many rows lets
    // checkpoint() run before its next commit.
    [[nodiscard]] bool isLogFull() const { return logPages_ >= batchPages_; }
    // Copies what the log holds into the database through a connection of its own, without waiting
    // for other connections; false when not all of it could be copied.
    static bool checkpoint(const QString& path);
    // The same, and the log cut to nothing, where no other connection uses it at this moment; false
    // when it could not be.
    static bool cutLog(const QString& path);

    // Called once, on the thread of the connection, when SQLite first reports the database damaged
    // (a read or a commit failing with "database disk image is malformed"). Nothing is written
    // after that; the caller sets the file aside and starts again.
    void setDamageHandler(std::function<void()> handler) { damageHandler_ = std::move(handler); }
    [[nodiscard]] bool isDamaged() const { return damaged_; }

    [[nodiscard]] bool hasUncommittedChanges() const { return inTransaction_; }
    // False (with the reason) when the changes could not be written; they stay pending.
    [[nodiscard]] bool commit(QString* error = nullptr);
    // For tests: called right after each commit that wrote changes.
    void setCommitObserver(std::function<void()> observer) { commitObserver_ = std::move(observer); }

    // Rows, oldest date first, then by row key; none when they could not be read.
    [[nodiscard]] std::vector<MirrorRow> rows();
    // Nothing when the rows could not be read (which is not the same as no row).
    [[nodiscard]] std::optional<std::vector<MirrorRow>> rowsWithId(const QString& id);
    [[nodiscard]] std::optional<MirrorRow> row(const QString& rowKey);
    // The first workflow id of the rows after the given one (the first of all without one), in id
    // order: a walk over the workflows a few at a time. Nothing at the end or when the rows cannot
    // be read.
    [[nodiscard]] std::optional<QString> idAfter(const std::optional<QString>& id);

    // Keeps the record when it is newer than the one held for its (author, row) and merges the
    // row again; carried: this device's files carry it from now on. True when the row changed.
    bool putRecord(const WorkflowRecord& record, bool carried);
    // A record with this much text (UTF-16 units) costs the thread that writes it tens of
    // milliseconds: a merge hands it to putElsewhere() on the sync thread.
    static constexpr qsizetype kLargeRecordText = qsizetype(1) << 20;
    // What putRecord() would write for a record, decided from what the store holds in memory.
    struct PlannedPut {
        bool carried = false;
        // The row as the record makes it; nothing when the row stays as it is.
        std::optional<MirrorRow> merged;
    };
    // Nothing when the record changes nothing (an old copy: a carried flag it adds is set here).
    [[nodiscard]] std::optional<PlannedPut> planPut(const WorkflowRecord& record, bool carried);
    // Writes the planned record (and its row and dirty shard) through a connection of its own, in a
    // transaction of its own, on any thread; a record already held with a later stamp stays. The
    // store's connection must hold no changes meanwhile (commit() first). False with the reason
    // when nothing was written.
    static bool putElsewhere(const QString& path, const WorkflowRecord& record, const PlannedPut& plan,
                             QString* error = nullptr);
    // Takes in what putElsewhere() wrote, as putRecord() would have, writing only what changed
    // since the plan. True when the row changed.
    bool adoptPut(const WorkflowRecord& record, const PlannedPut& plan);
    [[nodiscard]] QString path() const { return path_; }

    // Every record this device's files carry, per shard.
    [[nodiscard]] std::vector<WorkflowRecord> carriedRecords(const QString& shard);
    // The same for several shards, read in one transaction through a connection of its own, on any
    // thread: what the store's connection has committed. Nothing when they could not all be read.
    using ShardRecords = std::vector<std::pair<QString, std::vector<WorkflowRecord>>>;
    [[nodiscard]] static std::optional<ShardRecords> carriedRecordsElsewhere(const QString& path,
                                                                             const std::vector<QString>& shards);
    // This device's files carry every record held from now on (a new sync folder).
    void carryAllRecords();
    // The shards that hold records this device carries.
    [[nodiscard]] std::vector<QString> carriedShards();

    [[nodiscard]] std::map<QString, KnownFile> knownFiles();
    void setKnownFile(const QString& path, const KnownFile& file);
    void forgetKnownFiles();

    [[nodiscard]] std::vector<QString> dirtyShards();
    void markShardDirty(const QString& shard);
    void clearDirtyShard(const QString& shard);

    [[nodiscard]] std::optional<QString> meta(const QString& key);
    void setMeta(const QString& key, const QString& value);
    // Tells this database from every other, a new one made in its place too.
    [[nodiscard]] QString identity();

    // The version of a workflow this device last held in step with the folder: pushed by it, taken
    // from it, or found there with the same text. The workflow's text still has that hash
    // (textHash()) while nobody edits it here; once it differs, it is a version this device made
    // from that one.
    struct HeldVersion {
        // Empty where this device cannot tell which text it held (an earlier schema kept a hash
        // of a text since gone): whatever it holds until the user edits it is then this version.
        QByteArray textHash;
        WorkflowLineage lineage;

        friend bool operator==(const HeldVersion&, const HeldVersion&) = default;
    };
    // Nothing when this device never held a version of it in step with the folder.
    [[nodiscard]] std::optional<HeldVersion> heldVersion(const QString& id);
    // listHeld: the version the list held until now (this device's edit included), where it may
    // still be the one on disk; by default the held version replaced. Where its text is not the
    // new one's, it is kept as a version held before (previousHeldVersions()).
    void setHeldVersion(const QString& id, const HeldVersion& version,
                        const std::optional<HeldVersion>& listHeld = std::nullopt);
    // The workflow is gone from this device; listHeld as above, none by default.
    void forgetHeldVersion(const QString& id, const std::optional<HeldVersion>& listHeld = std::nullopt);

    // Per workflow, the versions held before the held one (or before it was gone), while the
    // settings file may still hold the list as it was then: every one the list held since the file
    // was last known to hold it (saves may fail for a while, the held version moving meanwhile), one
    // per text, in the order kept. A start that finds the workflow's text still one of theirs holds
    // that version, never an edit. Only those whose held version is still the one they preceded.
    [[nodiscard]] std::map<QString, std::vector<HeldVersion>> previousHeldVersions();
    [[nodiscard]] bool hasPreviousHeldVersions();
    // Stands for the versions held before that are kept now, also after a restart; one kept later
    // has a larger mark, whatever was forgotten meanwhile.
    [[nodiscard]] quint64 previousHeldMark();
    // The list holding the versions held when mark was taken is on disk: the versions held before
    // them are forgotten, but those an earlier version of the app kept (all of them without a mark).
    void forgetPreviousHeldVersions(std::optional<quint64> mark = std::nullopt);

    // The stamp of this device's latest edit of a workflow, by its id, taken when the user made it:
    // the stamp of the version that edit makes. Nothing when none is known.
    [[nodiscard]] std::optional<Stamp> localEdit(const QString& id);
    // The first note of a workflow is written at once (uncommitted); a later one replaces it in
    // memory and is written by the next commit(): typing notes every key, the database only what
    // the last one says.
    void setLocalEdit(const QString& id, const Stamp& stamp);
    // The stamps of every note.
    [[nodiscard]] std::vector<Stamp> localEditStamps();
    // Notes of later edits wait for the next commit().
    [[nodiscard]] bool hasWaitingLocalEdits() const { return !waitingLocalEdits_.empty(); }
    // The edit went out as a version, gave way to one made from it, or the workflow is gone.
    void forgetLocalEdit(const QString& id);

    // The version the record of that device for that row carries; nothing when it has none there.
    [[nodiscard]] std::optional<MirrorVersion> recordVersion(const QString& author, const QString& rowKey);
    // The versions of every device's record of that row, those that delete it included.
    [[nodiscard]] std::vector<MirrorVersion> recordVersions(const QString& rowKey);
    // The text of that record, read from the database; nothing when there is none.
    [[nodiscard]] std::optional<QString> recordText(const QString& author, const QString& rowKey);

    // The rows and record heads, which the first use of most members reads, read through a
    // connection of their own on any thread: read here they take a turn of the main loop
    // (10,000 rows: about a hundred milliseconds).
    struct ReadIndex;
    // Null when they could not be read.
    [[nodiscard]] static std::shared_ptr<ReadIndex> readIndexElsewhere(const QString& path);
    // Stands for what the store held when it was given: nothing when the store reads its own rows
    // already, or holds changes not committed.
    [[nodiscard]] std::optional<quint64> indexTicket() const;
    // Takes what readIndexElsewhere() read after the ticket was given, unless the store read its
    // own meanwhile or changed the rows or records since. True when taken.
    bool adoptIndex(quint64 ticket, ReadIndex&& read);

private:
    // What merging needs of a record.
    struct RecordHead {
        QString author;
        Stamp stamp;
        QString id;
        QString name;
        qint64 dateMs = 0;
        bool hidden = false;
        bool carried = false;
        std::optional<WorkflowLineage> lineage;

        [[nodiscard]] MirrorVersion version() const { return {author, stamp, lineage}; }
    };
    struct IndexedRow {
        std::vector<RecordHead> records;
        // The row as the rows table holds it (or will, at the next commit).
        std::optional<MirrorRow> merged;
        // Merged since the last commit: listed in unwrittenRows_.
        bool unwritten = false;
    };
    // Trees rather than hash tables: a hash table grows by rehashing every entry at once, which
    // with 100,000 rows holds a merge's turn of the main loop for tens of milliseconds.
    struct Index {
        std::map<QString, IndexedRow> rows;
        std::map<QString, std::vector<QString>> rowKeysById;
        // The merged rows in the order of rows().
        std::set<RowPlace> order;
        std::map<QString, HeldVersion> held;
    };

    // A statement run on the connection's own SQLite handle: the statements a merge runs per record
    // bind their texts as UTF-8 without Qt SQL's per-call conversions and copies.
    struct FinalizeStatement {
        void operator()(sqlite3_stmt* statement) const;
    };

    explicit MirrorStore(QString connectionName);
    QSqlQuery& prepared(const char* sql);
    // Null (after logging why) when the statement cannot be prepared.
    sqlite3_stmt* native(const char* sql);
    void beginIfNeeded();
    // Runs the query and gives the first column of its rows as texts; none when it fails.
    std::vector<QString> texts(QSqlQuery& query);
    // The first column of the first row the query gives for one key; nothing for no row.
    std::optional<QString> textFor(const char* sql, const QString& key);
    // Reads the rows and record heads once; null when they cannot be read (tried again next time).
    Index* index();
    static std::optional<Index> readIndex(sqlite3* connection);
    static quint64 nextIndexTicket();
    // Makes the tables of this version, or brings those of an earlier one up to it; false with the
    // reason when that fails.
    bool makeSchema(int foundVersion, QString* error);
    // The record whose version a row holds, and the newest of those that hide it (null for none).
    // records must not be empty.
    struct RowChoice {
        const RecordHead* holding = nullptr;
        const RecordHead* hiding = nullptr;
    };
    static RowChoice chooseRecords(const std::vector<RecordHead>& records);
    // Recomputes the row from its records, with the text of the one it holds; true when it changed.
    bool mergeRow(const QString& rowKey, IndexedRow& row, const WorkflowRecord& added);
    // The row as these records make it, the added one among them; nothing when it cannot be told.
    std::optional<MirrorRow> mergedRow(const QString& rowKey, const std::vector<RecordHead>& records,
                                       const IndexedRow& row, const WorkflowRecord& added);
    static RecordHead headFor(WorkflowRecord record, bool carried);
    // The head of that author's record of the row; null for none.
    static RecordHead* headOf(IndexedRow& row, const QString& author);
    // Records only move forward: a record no later than the one held for its (author, row) is an
    // old copy, which changes nothing.
    static bool movesForward(const RecordHead* held, const WorkflowRecord& record);
    // Keeps the record's head in the row's records.
    static void keepHead(IndexedRow& row, const WorkflowRecord& record, bool carried);
    // written: the rows table holds it already.
    void setMerged(IndexedRow& row, MirrorRow merged, bool written = false);
    // Writes the rows merged since the last commit.
    bool writeMergedRows();
    void forgetUnwrittenRows();
    // SQLite's call after each commit with the pages in the log.
    static int noteLogPages(void* store, sqlite3* handle, const char* database, int pages);
    void requestCheckpointIfDue();
    // Writes the notes of later edits that wait.
    bool writeWaitingLocalEdits();
    // Looks at the connection's last error: a damaged database is noted and reported once.
    void noteDamage();

    QString connectionName_;
    QString path_;
    std::function<void(std::function<void()>)> checkpointRunner_;
    std::function<void()> damageHandler_;
    bool damaged_ = false;
    int logPages_ = 0;
    // kCheckpointLogBytes, kLogFileLimitBytes and kLogBatchBytes in pages of this database.
    int checkpointPages_ = 128;
    int limitPages_ = 256;
    int batchPages_ = 1024;
    std::function<void()> longLogHandler_;
    std::function<void()> commitObserver_;
    // Whether a checkpoint handed to the runner is under way (cleared on the thread that ran it).
    std::shared_ptr<std::atomic<bool>> checkpointing_ = std::make_shared<std::atomic<bool>>(false);
    QSqlDatabase database_;
    std::map<const char*, std::unique_ptr<QSqlQuery>> queries_;
    sqlite3* handle_ = nullptr;
    std::map<const char*, std::unique_ptr<sqlite3_stmt, FinalizeStatement>> natives_;
    bool inTransaction_ = false;
    std::optional<Index> index_;
    // Changes with every change to the rows or records made without the index.
    quint64 indexTicket_ = nextIndexTicket();
    // Rows of the index (whose nodes never move) merged since the last commit.
    std::vector<IndexedRow*> unwrittenRows_;
    // The local edits, read at their first use; a few, one per workflow edited here.
    std::optional<std::map<QString, Stamp>> localEdits_;
    std::map<QString, Stamp>* localEdits();
    // The ids whose notes in localEdits_ are later than the database's.
    std::set<QString> waitingLocalEdits_;
    // The versions held before, read at their first use, per workflow in the order kept; serial:
    // when it was kept.
    struct PreviousHeld {
        // The text hash of the held version it preceded; empty where none is held.
        QByteArray heldHash;
        HeldVersion version;
        quint64 serial = 0;
    };
    std::optional<std::map<QString, std::vector<PreviousHeld>>> previousHeld_;
    std::map<QString, std::vector<PreviousHeld>>* previousHeld();
    // Keeps before as a version held before the held version of that text hash, which those kept
    // already precede too; false when it could not be written.
    bool keepPreviousHeld(const QString& id, const QByteArray& heldHash, const HeldVersion& before);
    // The last serial given, and whether the database has yet to hold it.
    quint64 previousHeldSerial_ = 0;
    bool previousHeldSerialWaits_ = false;
    QString identity_;
};

} // namespace quillery
