#include "sync/MirrorStore.h"

#include "base/Uuid.h"
#include "sync/SyncLogging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QVariant>

#include <algorithm>
#include <tuple>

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

bool exec(QSqlQuery& query)
{
    if (query.exec())
        return true;
    qCWarning(lcSync) << "Statement failed:" << describe(query.lastError());
    return false;
}

// Runs the query and hands each row of its result to take; false when it failed.
template <typename Take>
bool forEachRow(QSqlQuery& query, Take&& take)
{
    if (!exec(query))
        return false;
    while (query.next())
        take(query);
    query.finish();
    return true;
}

// The rows' columns, in the order of MirrorRow.
MirrorRow mirrorRowFrom(const QSqlQuery& query)
{
    return {query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
            query.value(3).toLongLong(), query.value(4).toBool(), query.value(5).toString()};
}

bool isOlder(const MirrorRow& a, const MirrorRow& b) { return std::tie(a.dateMs, a.rowKey) < std::tie(b.dateMs, b.rowKey); }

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
    // A merge writes records in the order of other devices' files, all over the indexes: with the
    // default 2 MB of cache their pages go out and come back again and again.
    QSqlQuery(store->database_).exec(QStringLiteral("PRAGMA cache_size = -32768"));
    return store;
}

QSqlQuery& MirrorStore::prepared(const char* sql)
{
    std::unique_ptr<QSqlQuery>& query = queries_[sql];
    // A statement that failed is prepared again: the cause may have passed.
    if (!query || query->lastError().isValid()) {
        query = std::make_unique<QSqlQuery>(database_);
        if (!query->prepare(QString::fromLatin1(sql)))
            qCWarning(lcSync) << "Statement refused:" << sql << describe(query->lastError());
    }
    return *query;
}

void MirrorStore::beginIfNeeded()
{
    if (inTransaction_)
        return;
    inTransaction_ = database_.transaction();
}

bool MirrorStore::commit(QString* error)
{
    if (!writeMergedRows()) {
        if (error)
            *error = QStringLiteral("the merged rows could not be written");
        return false;
    }
    if (!inTransaction_) {
        unwrittenRows_.clear();
        return true;
    }
    // Finished statements must not hold the transaction open.
    for (auto& [sql, query] : queries_)
        query->finish();
    if (!database_.commit()) {
        if (error)
            *error = describe(database_.lastError());
        return false;
    }
    inTransaction_ = false;
    unwrittenRows_.clear();
    return true;
}

MirrorStore::Index* MirrorStore::index()
{
    if (index_)
        return &*index_;
    Index read;
    bool ok = forEachRow(prepared("SELECT rowKey, id, name, date, hidden, jsonString FROM rows"), [&](const QSqlQuery& query) {
        MirrorRow row = mirrorRowFrom(query);
        read.rowKeysById[row.id].push_back(row.rowKey);
        const QString key = row.rowKey;
        read.rows[key].merged = std::move(row);
    });
    ok = ok
        && forEachRow(prepared("SELECT author, rowKey, ms, counter, id, name, date, hidden, carried FROM records"),
                      [&](const QSqlQuery& query) {
                          read.rows[query.value(1).toString()].records.push_back(
                              {query.value(0).toString(),
                               {query.value(2).toLongLong(), query.value(3).toLongLong()},
                               query.value(4).toString(),
                               query.value(5).toString(),
                               query.value(6).toLongLong(),
                               query.value(7).toBool(),
                               query.value(8).toBool()});
                      });
    if (!ok)
        return nullptr;
    index_ = std::move(read);
    return &*index_;
}


std::vector<MirrorRow> MirrorStore::rows()
{
    std::vector<MirrorRow> result;
    const Index* held = index();
    if (!held)
        return result;
    result.reserve(held->rows.size());
    for (const auto& [key, row] : held->rows) {
        if (row.merged)
            result.push_back(*row.merged);
    }
    std::sort(result.begin(), result.end(), isOlder);
    return result;
}

std::optional<std::vector<MirrorRow>> MirrorStore::rowsWithId(const QString& id)
{
    const Index* held = index();
    if (!held)
        return std::nullopt;
    std::vector<MirrorRow> result;
    const auto keys = held->rowKeysById.find(id);
    if (keys == held->rowKeysById.end())
        return result;
    for (const QString& key : keys->second)
        result.push_back(*held->rows.at(key).merged);
    std::sort(result.begin(), result.end(), isOlder);
    return result;
}

std::optional<MirrorRow> MirrorStore::row(const QString& rowKey)
{
    const Index* held = index();
    if (!held)
        return std::nullopt;
    const auto found = held->rows.find(rowKey);
    return found == held->rows.end() ? std::nullopt : found->second.merged;
}

bool MirrorStore::putRecord(const WorkflowRecord& record, bool carried)
{
    Index* held = index();
    if (!held)
        return false;
    IndexedRow& row = held->rows[record.row];
    auto head = std::find_if(row.records.begin(), row.records.end(),
                             [&](const RecordHead& h) { return h.author == record.author; });
    const bool carriedBefore = head != row.records.end() && head->carried;
    // Records only move forward: an old copy of a file changes nothing.
    if (head != row.records.end() && record.stamp <= head->stamp) {
        if (carried && !carriedBefore) {
            beginIfNeeded();
            QSqlQuery& carry = prepared("UPDATE records SET carried = 1 WHERE author = ? AND rowKey = ?");
            carry.bindValue(0, record.author);
            carry.bindValue(1, record.row);
            if (exec(carry))
                head->carried = true;
        }
        return false;
    }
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
    RecordHead updated{record.author, record.stamp, record.id, record.name, record.dateMs, record.hidden,
                       carried || carriedBefore};
    if (head != row.records.end())
        *head = std::move(updated);
    else
        row.records.push_back(std::move(updated));
    if (carried || carriedBefore)
        markShardDirty(syncnames::shardOf(record.row));
    return mergeRow(record.row, row, record);
}

bool MirrorStore::mergeRow(const QString& rowKey, IndexedRow& row, const WorkflowRecord& added)
{
    const RecordHead* oldest = nullptr;
    const RecordHead* newest = nullptr;
    bool hidden = false;
    for (const RecordHead& head : row.records) {
        hidden = hidden || head.hidden;
        if (!oldest || isNewer(oldest->stamp, oldest->author, head.stamp, head.author))
            oldest = &head;
        if (!newest || isNewer(head.stamp, head.author, newest->stamp, newest->author))
            newest = &head;
    }
    if (!oldest)
        return false;
    // Records only move forward, so the newest text is the added record's or the one merged before.
    QString text;
    if (newest->author == added.author)
        text = added.jsonString;
    else if (row.merged)
        text = row.merged->jsonString;
    else {
        QSqlQuery& query = prepared("SELECT jsonString FROM records WHERE author = ? AND rowKey = ?");
        query.bindValue(0, newest->author);
        query.bindValue(1, rowKey);
        if (!forEachRow(query, [&](const QSqlQuery& q) { text = q.value(0).toString(); }))
            return false;
    }
    MirrorRow merged{rowKey, oldest->id, oldest->name, oldest->dateMs, hidden, std::move(text)};
    if (row.merged == merged)
        return false;
    setMerged(row, std::move(merged));
    return true;
}

void MirrorStore::setMerged(IndexedRow& row, MirrorRow merged)
{
    std::unordered_map<QString, std::vector<QString>>& byId = index_->rowKeysById;
    if (!row.merged || row.merged->id != merged.id) {
        if (row.merged) {
            std::vector<QString>& keys = byId[row.merged->id];
            keys.erase(std::remove(keys.begin(), keys.end(), merged.rowKey), keys.end());
            if (keys.empty())
                byId.erase(row.merged->id);
        }
        byId[merged.id].push_back(merged.rowKey);
    }
    unwrittenRows_.insert(merged.rowKey);
    row.merged = std::move(merged);
}

bool MirrorStore::writeMergedRows()
{
    if (unwrittenRows_.empty() || !index_)
        return true;
    beginIfNeeded();
    QSqlQuery& put = prepared("INSERT INTO rows(rowKey, id, name, date, hidden, jsonString) VALUES(?, ?, ?, ?, ?, ?) "
                              "ON CONFLICT(rowKey) DO UPDATE SET id = excluded.id, name = excluded.name, "
                              "date = excluded.date, hidden = excluded.hidden, jsonString = excluded.jsonString");
    for (const QString& key : unwrittenRows_) {
        const MirrorRow& merged = *index_->rows.at(key).merged;
        put.bindValue(0, merged.rowKey);
        put.bindValue(1, merged.id);
        put.bindValue(2, merged.name);
        put.bindValue(3, merged.dateMs);
        put.bindValue(4, merged.hidden);
        put.bindValue(5, merged.jsonString);
        if (!exec(put))
            return false;
    }
    return true;
}

std::vector<WorkflowRecord> MirrorStore::carriedRecords(const QString& shard)
{
    static const QByteArray sql = QByteArray("SELECT ") + kRecordColumns
        + " FROM records WHERE shard = ? AND carried = 1 ORDER BY rowKey, author";
    QSqlQuery& query = prepared(sql.constData());
    query.bindValue(0, shard);
    std::vector<WorkflowRecord> result;
    forEachRow(query, [&](const QSqlQuery& q) { result.push_back(recordFrom(q)); });
    return result;
}

void MirrorStore::carryAllRecords()
{
    beginIfNeeded();
    if (!exec(prepared("UPDATE records SET carried = 1")) || !index_)
        return;
    for (auto& [key, row] : index_->rows) {
        for (RecordHead& head : row.records)
            head.carried = true;
    }
}

std::vector<QString> MirrorStore::texts(QSqlQuery& query)
{
    std::vector<QString> result;
    forEachRow(query, [&](const QSqlQuery& q) { result.push_back(q.value(0).toString()); });
    return result;
}

std::vector<QString> MirrorStore::carriedShards()
{
    return texts(prepared("SELECT DISTINCT shard FROM records WHERE carried = 1"));
}

std::map<QString, KnownFile> MirrorStore::knownFiles()
{
    std::map<QString, KnownFile> result;
    forEachRow(prepared("SELECT path, size, modified, hash FROM files"), [&](const QSqlQuery& query) {
        result[query.value(0).toString()]
            = {query.value(1).toLongLong(), query.value(2).toLongLong(), query.value(3).toByteArray()};
    });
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

std::optional<QString> MirrorStore::textFor(const char* sql, const QString& key)
{
    QSqlQuery& query = prepared(sql);
    query.bindValue(0, key);
    std::optional<QString> result;
    forEachRow(query, [&](const QSqlQuery& q) { result = q.value(0).toString(); });
    return result;
}

std::optional<QString> MirrorStore::meta(const QString& key)
{
    return textFor("SELECT value FROM meta WHERE key = ?", key);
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
    return textFor("SELECT jsonString FROM exchanged WHERE id = ?", id);
}

std::map<QString, QString> MirrorStore::exchangedTexts()
{
    std::map<QString, QString> result;
    forEachRow(prepared("SELECT id, jsonString FROM exchanged"), [&](const QSqlQuery& query) {
        result.emplace(query.value(0).toString(), query.value(1).toString());
    });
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
