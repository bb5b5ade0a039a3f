#pragma once

#include "sync/SyncFiles.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillery {

// A row of the mirrored workflow store: the merge of every device's version of it.
struct MirrorRow {
    QString rowKey;
    QString id;
    QString name;
    qint64 dateMs = 0;
    bool hidden = false;
    QString jsonString;

    friend bool operator==(const MirrorRow&, const MirrorRow&) = default;
};

// Size, modification time and hash of a file of the sync folder as it was last read well.
struct KnownFile {
    qint64 size = -1;
    qint64 modifiedMs = -1;
    QByteArray hash;
};

// The local database of the mirror (SQLite, owner-only): the merged rows, every version seen per
// (author, row), the files last read, the clock, the texts last exchanged per workflow and the
// shards of this device's files that still have to be written. One connection, on the thread that
// opened it. Changes collect in one open transaction until commit(); reads see them.
class MirrorStore {
public:
    // Opens or makes the database. A file that cannot be opened as such a database is renamed aside
    // (never deleted) and nothing is returned; error then says why.
    static std::unique_ptr<MirrorStore> open(const QString& path, QString* error = nullptr);
    ~MirrorStore();
    MirrorStore(const MirrorStore&) = delete;
    MirrorStore& operator=(const MirrorStore&) = delete;

    [[nodiscard]] bool hasUncommittedChanges() const { return inTransaction_; }
    // False (with the reason) when the changes could not be written; they stay pending.
    [[nodiscard]] bool commit(QString* error = nullptr);

    // Rows, oldest date first, then by row key.
    [[nodiscard]] std::vector<MirrorRow> rows();
    [[nodiscard]] std::vector<MirrorRow> rowsWithId(const QString& id);
    [[nodiscard]] std::optional<MirrorRow> row(const QString& rowKey);

    // Keeps the record when it is newer than the one held for its (author, row) and merges the
    // row again; carried: this device's files carry it from now on. True when the row changed.
    bool putRecord(const WorkflowRecord& record, bool carried);
    // Every record this device's files carry, per shard.
    [[nodiscard]] std::vector<WorkflowRecord> carriedRecords(const QString& shard);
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

    // The text last pushed or pulled per workflow id.
    [[nodiscard]] std::optional<QString> exchangedText(const QString& id);
    [[nodiscard]] std::map<QString, QString> exchangedTexts();
    void setExchangedText(const QString& id, const QString& text);

private:
    explicit MirrorStore(QString connectionName);
    QSqlQuery& prepared(const char* sql);
    void beginIfNeeded();
    bool exec(QSqlQuery& query);
    // Runs the query and gives the first column of its rows as texts; none when it fails.
    std::vector<QString> texts(QSqlQuery& query);
    MirrorRow rowFrom(QSqlQuery& query) const;
    // Recomputes the row from its records; true when it changed.
    bool mergeRow(const QString& rowKey);

    QString connectionName_;
    QSqlDatabase database_;
    std::map<const char*, std::unique_ptr<QSqlQuery>> queries_;
    bool inTransaction_ = false;
};

} // namespace quillery
