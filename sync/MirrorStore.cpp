#include "sync/MirrorStore.h"

#include "base/Uuid.h"
#include "sync/SyncLogging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QVariant>

namespace quillery {

namespace {

constexpr int kSchemaVersion = 1;

const char* const kSchema[] = {
    // The eight attributes of a workflow row, keyed by a UUID of its own.
    "CREATE TABLE IF NOT EXISTS rows(rowKey TEXT PRIMARY KEY, id TEXT, name TEXT, date INTEGER, "
    "hidden INTEGER NOT NULL DEFAULT 0, jsonString TEXT, descriptionText TEXT, flag TEXT, "
    "\"index\" INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS rowsById ON rows(id)",
    "CREATE INDEX IF NOT EXISTS rowsByDate ON rows(date, rowKey)",
    "CREATE TABLE IF NOT EXISTS records(author TEXT NOT NULL, rowKey TEXT NOT NULL, ms INTEGER NOT NULL, "
    "counter INTEGER NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL, date INTEGER NOT NULL, "
    "hidden INTEGER NOT NULL, jsonString TEXT NOT NULL, carried INTEGER NOT NULL, shard TEXT NOT NULL, "
    "PRIMARY KEY(author, rowKey))",
    "CREATE INDEX IF NOT EXISTS recordsByRow ON records(rowKey)",
    "CREATE INDEX IF NOT EXISTS recordsByShard ON records(shard, carried)",
    "CREATE TABLE IF NOT EXISTS files(path TEXT PRIMARY KEY, size INTEGER NOT NULL, modified INTEGER NOT NULL, "
    "hash BLOB)",
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT)",
    "CREATE TABLE IF NOT EXISTS exchanged(id TEXT PRIMARY KEY, jsonString TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS dirtyShards(shard TEXT PRIMARY KEY)",
};

QString describe(const QSqlError& error) { return error.text(); }

WorkflowRecord recordFrom(const QSqlQuery& query)
{
    // Column order of the record queries below.
    return {query.value(1).toString(), query.value(0).toString(), query.value(4).toString(),
            query.value(5).toString(), query.value(6).toLongLong(), query.value(7).toBool(),
            query.value(8).toString(), {query.value(2).toLongLong(), query.value(3).toLongLong()}};
}

constexpr const char* kRecordColumns = "author, rowKey, ms, counter, id, name, date, hidden, jsonString";

void keepAside(const QString& path)
{
    if (!QFile::exists(path))
        return;
    const QString aside = path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (!QFile::rename(path, aside))
        qCWarning(lcSync) << "The mirror database could not be moved aside:" << path;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
}

} // namespace

MirrorStore::MirrorStore(QString connectionName) : connectionName_(std::move(connectionName)) {}

MirrorStore::~MirrorStore()
{
    if (inTransaction_) {
        QString error;
        if (!commit(&error))
            qCWarning(lcSync) << "Unresolved error" << error;
    }
    queries_.clear();
    database_.close();
    database_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

std::unique_ptr<MirrorStore> MirrorStore::open(const QString& path, QString* error)
{
    auto fail = [&](const QString& reason, bool aside) -> std::unique_ptr<MirrorStore> {
        if (error)
            *error = reason;
        if (aside)
            keepAside(path);
        return nullptr;
    };
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(QStringLiteral("the SQLite driver of Qt SQL is missing"), false);

    // Made owner-only before SQLite first writes it; its journal takes the same permissions.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return fail(file.errorString(), false);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    std::unique_ptr<MirrorStore> store(new MirrorStore(QStringLiteral("quillery-mirror-") + newUuidString()));
    store->database_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->connectionName_);
    store->database_.setDatabaseName(path);
    if (!store->database_.open()) {
        const QString reason = describe(store->database_.lastError());
        store.reset();
        return fail(reason, true);
    }
    QSqlQuery version(store->database_);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        const QString reason = describe(version.lastError());
        version = QSqlQuery();
        store.reset();
        return fail(reason, true);
    }
    const int found = version.value(0).toInt();
    version = QSqlQuery();
    if (found != 0 && found != kSchemaVersion) {
        store.reset();
        return fail(QStringLiteral("unknown database version %1").arg(found), true);
    }
    for (const char* statement : kSchema) {
        QSqlQuery query(store->database_);
        if (!query.exec(QLatin1String(statement))) {
            const QString reason = describe(query.lastError());
            query = QSqlQuery();
            store.reset();
            return fail(reason, true);
        }
    }
    QSqlQuery(store->database_).exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    // A crash of the app loses nothing committed; only a power cut may lose the last commits, which
    // the sync folder and the saved list still hold.
    QSqlQuery(store->database_).exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    QSqlQuery(store->database_).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    return store;
}

QSqlQuery& MirrorStore::prepared(const char* sql)
{
    std::unique_ptr<QSqlQuery>& query = queries_[sql];
    if (!query) {
        query = std::make_unique<QSqlQuery>(database_);
        if (!query->prepare(QString::fromLatin1(sql)))
            qCWarning(lcSync) << "Statement refused:" << sql << describe(query->lastError());
    }
    return *query;
}

bool MirrorStore::exec(QSqlQuery& query)
{
    if (query.exec())
        return true;
    qCWarning(lcSync) << "Statement failed:" << describe(query.lastError());
    return false;
}

void MirrorStore::beginIfNeeded()
{
    if (inTransaction_)
        return;
    inTransaction_ = database_.transaction();
}

bool MirrorStore::commit(QString* error)
{
    if (!inTransaction_)
        return true;
    // Finished statements must not hold the transaction open.
    for (auto& [sql, query] : queries_)
        query->finish();
    if (!database_.commit()) {
        if (error)
            *error = describe(database_.lastError());
        return false;
    }
    inTransaction_ = false;
    return true;
}

MirrorRow MirrorStore::rowFrom(QSqlQuery& query) const
{
    return {query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
            query.value(3).toLongLong(), query.value(4).toBool(), query.value(5).toString()};
}

std::vector<MirrorRow> MirrorStore::rows()
{
    QSqlQuery& query = prepared("SELECT rowKey, id, name, date, hidden, jsonString FROM rows ORDER BY date, rowKey");
    std::vector<MirrorRow> result;
    if (!exec(query))
        return result;
    while (query.next())
        result.push_back(rowFrom(query));
    query.finish();
    return result;
}

std::vector<MirrorRow> MirrorStore::rowsWithId(const QString& id)
{
    QSqlQuery& query
        = prepared("SELECT rowKey, id, name, date, hidden, jsonString FROM rows WHERE id = ? ORDER BY date, rowKey");
    query.bindValue(0, id);
    std::vector<MirrorRow> result;
    if (!exec(query))
        return result;
    while (query.next())
        result.push_back(rowFrom(query));
    query.finish();
    return result;
}

std::optional<MirrorRow> MirrorStore::row(const QString& rowKey)
{
    QSqlQuery& query = prepared("SELECT rowKey, id, name, date, hidden, jsonString FROM rows WHERE rowKey = ?");
    query.bindValue(0, rowKey);
    std::optional<MirrorRow> result;
    if (exec(query) && query.next())
        result = rowFrom(query);
    query.finish();
    return result;
}

bool MirrorStore::putRecord(const WorkflowRecord& record, bool carried)
{
    QSqlQuery& held = prepared("SELECT ms, counter, carried FROM records WHERE author = ? AND rowKey = ?");
    held.bindValue(0, record.author);
    held.bindValue(1, record.row);
    if (!exec(held))
        return false;
    bool carriedBefore = false;
    if (held.next()) {
        const Stamp stamp{held.value(0).toLongLong(), held.value(1).toLongLong()};
        carriedBefore = held.value(2).toBool();
        held.finish();
        // Records only move forward: an old copy of a file changes nothing.
        if (record.stamp <= stamp) {
            if (carried && !carriedBefore) {
                beginIfNeeded();
                QSqlQuery& carry = prepared("UPDATE records SET carried = 1 WHERE author = ? AND rowKey = ?");
                carry.bindValue(0, record.author);
                carry.bindValue(1, record.row);
                exec(carry);
            }
            return false;
        }
    }
    held.finish();
    beginIfNeeded();
    QSqlQuery& put = prepared("INSERT OR REPLACE INTO records(author, rowKey, ms, counter, id, name, date, hidden, "
                              "jsonString, carried, shard) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    put.bindValue(0, record.author);
    put.bindValue(1, record.row);
    put.bindValue(2, record.stamp.ms);
    put.bindValue(3, record.stamp.counter);
    put.bindValue(4, record.id);
    put.bindValue(5, record.name);
    put.bindValue(6, record.dateMs);
    put.bindValue(7, record.hidden);
    put.bindValue(8, record.jsonString);
    put.bindValue(9, carried || carriedBefore);
    put.bindValue(10, syncnames::shardOf(record.row));
    if (!exec(put))
        return false;
    if (carried || carriedBefore)
        markShardDirty(syncnames::shardOf(record.row));
    return mergeRow(record.row);
}

bool MirrorStore::mergeRow(const QString& rowKey)
{
    QSqlQuery& records = prepared("SELECT author, rowKey, ms, counter, id, name, date, hidden, jsonString FROM records "
                                  "WHERE rowKey = ?");
    records.bindValue(0, rowKey);
    if (!exec(records))
        return false;
    std::optional<WorkflowRecord> oldest;
    std::optional<WorkflowRecord> newest;
    bool hidden = false;
    while (records.next()) {
        WorkflowRecord record = recordFrom(records);
        hidden = hidden || record.hidden;
        if (!oldest || isNewer(oldest->stamp, oldest->author, record.stamp, record.author))
            oldest = record;
        if (!newest || isNewer(record.stamp, record.author, newest->stamp, newest->author))
            newest = std::move(record);
    }
    records.finish();
    if (!oldest)
        return false;
    const MirrorRow merged{rowKey, oldest->id, oldest->name, oldest->dateMs, hidden, newest->jsonString};
    if (row(rowKey) == merged)
        return false;
    QSqlQuery& put = prepared("INSERT INTO rows(rowKey, id, name, date, hidden, jsonString) VALUES(?, ?, ?, ?, ?, ?) "
                              "ON CONFLICT(rowKey) DO UPDATE SET id = excluded.id, name = excluded.name, "
                              "date = excluded.date, hidden = excluded.hidden, jsonString = excluded.jsonString");
    put.bindValue(0, merged.rowKey);
    put.bindValue(1, merged.id);
    put.bindValue(2, merged.name);
    put.bindValue(3, merged.dateMs);
    put.bindValue(4, merged.hidden);
    put.bindValue(5, merged.jsonString);
    return exec(put);
}

std::vector<WorkflowRecord> MirrorStore::carriedRecords(const QString& shard)
{
    static const QByteArray sql = QByteArray("SELECT ") + kRecordColumns
        + " FROM records WHERE shard = ? AND carried = 1 ORDER BY rowKey, author";
    QSqlQuery& query = prepared(sql.constData());
    query.bindValue(0, shard);
    std::vector<WorkflowRecord> result;
    if (!exec(query))
        return result;
    while (query.next())
        result.push_back(recordFrom(query));
    query.finish();
    return result;
}

void MirrorStore::carryAllRecords()
{
    beginIfNeeded();
    exec(prepared("UPDATE records SET carried = 1"));
}

std::vector<QString> MirrorStore::texts(QSqlQuery& query)
{
    std::vector<QString> result;
    if (!exec(query))
        return result;
    while (query.next())
        result.push_back(query.value(0).toString());
    query.finish();
    return result;
}

std::vector<QString> MirrorStore::carriedShards()
{
    return texts(prepared("SELECT DISTINCT shard FROM records WHERE carried = 1"));
}

std::map<QString, KnownFile> MirrorStore::knownFiles()
{
    QSqlQuery& query = prepared("SELECT path, size, modified, hash FROM files");
    std::map<QString, KnownFile> result;
    if (!exec(query))
        return result;
    while (query.next())
        result[query.value(0).toString()]
            = {query.value(1).toLongLong(), query.value(2).toLongLong(), query.value(3).toByteArray()};
    query.finish();
    return result;
}

void MirrorStore::setKnownFile(const QString& path, const KnownFile& file)
{
    beginIfNeeded();
    QSqlQuery& query = prepared("INSERT OR REPLACE INTO files(path, size, modified, hash) VALUES(?, ?, ?, ?)");
    query.bindValue(0, path);
    query.bindValue(1, file.size);
    query.bindValue(2, file.modifiedMs);
    query.bindValue(3, file.hash);
    exec(query);
}

void MirrorStore::forgetKnownFiles()
{
    beginIfNeeded();
    exec(prepared("DELETE FROM files"));
}

std::vector<QString> MirrorStore::dirtyShards()
{
    return texts(prepared("SELECT shard FROM dirtyShards ORDER BY shard"));
}

void MirrorStore::markShardDirty(const QString& shard)
{
    beginIfNeeded();
    QSqlQuery& query = prepared("INSERT OR IGNORE INTO dirtyShards(shard) VALUES(?)");
    query.bindValue(0, shard);
    exec(query);
}

void MirrorStore::clearDirtyShard(const QString& shard)
{
    beginIfNeeded();
    QSqlQuery& query = prepared("DELETE FROM dirtyShards WHERE shard = ?");
    query.bindValue(0, shard);
    exec(query);
}

std::optional<QString> MirrorStore::meta(const QString& key)
{
    QSqlQuery& query = prepared("SELECT value FROM meta WHERE key = ?");
    query.bindValue(0, key);
    std::optional<QString> result;
    if (exec(query) && query.next())
        result = query.value(0).toString();
    query.finish();
    return result;
}

void MirrorStore::setMeta(const QString& key, const QString& value)
{
    beginIfNeeded();
    QSqlQuery& query = prepared("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
    query.bindValue(0, key);
    query.bindValue(1, value);
    exec(query);
}

std::optional<QString> MirrorStore::exchangedText(const QString& id)
{
    QSqlQuery& query = prepared("SELECT jsonString FROM exchanged WHERE id = ?");
    query.bindValue(0, id);
    std::optional<QString> result;
    if (exec(query) && query.next())
        result = query.value(0).toString();
    query.finish();
    return result;
}

std::map<QString, QString> MirrorStore::exchangedTexts()
{
    QSqlQuery& query = prepared("SELECT id, jsonString FROM exchanged");
    std::map<QString, QString> result;
    if (!exec(query))
        return result;
    while (query.next())
        result.emplace(query.value(0).toString(), query.value(1).toString());
    query.finish();
    return result;
}

void MirrorStore::setExchangedText(const QString& id, const QString& text)
{
    beginIfNeeded();
    QSqlQuery& query = prepared("INSERT OR REPLACE INTO exchanged(id, jsonString) VALUES(?, ?)");
    query.bindValue(0, id);
    query.bindValue(1, text);
    exec(query);
}

} // namespace quillery
