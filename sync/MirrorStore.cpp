#include "sync/MirrorStore.h"

#include "base/Uuid.h"
#include "sync/SyncLogging.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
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
    // Kept per workflow id by earlier versions; read once into the table per row below.
    "CREATE TABLE IF NOT EXISTS exchanged(id TEXT PRIMARY KEY, jsonString TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS dirtyShards(shard TEXT PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS exchangedRows(rowKey TEXT PRIMARY KEY, jsonString TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS localEdits(id TEXT PRIMARY KEY, ms INTEGER NOT NULL, counter INTEGER NOT NULL)",
    // The ids of the local edits made before the sync folder was read; a table of its own, which
    // earlier versions leave alone.
    "CREATE TABLE IF NOT EXISTS localEditsBeforeFolderRead(id TEXT PRIMARY KEY)",
    "INSERT OR IGNORE INTO exchangedRows(rowKey, jsonString) SELECT rows.rowKey, exchanged.jsonString "
    "FROM rows JOIN exchanged ON rows.id = exchanged.id",
    "DELETE FROM exchanged",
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

bool isOlder(const MirrorRow& a, const MirrorRow& b) { return std::tie(a.dateMs, a.rowKey) < std::tie(b.dateMs, b.rowKey); }

WorkflowRecord recordFrom(const QSqlQuery& query)
{
    // Column order of the record queries below.
    return {query.value(1).toString(), query.value(0).toString(), query.value(4).toString(),
            query.value(5).toString(), query.value(6).toLongLong(), query.value(7).toBool(),
            query.value(8).toString(), {query.value(2).toLongLong(), query.value(3).toLongLong()}};
}

// Binds the values of one run of a native statement; the UTF-8 texts live until it is dropped, so
// SQLite reads them in place.
class Binding {
public:
    explicit Binding(sqlite3_stmt* statement) : statement_(statement) {}
    ~Binding()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    void text(int column, const QString& value)
    {
        texts_[column] = value.toUtf8();
        const QByteArray& utf8 = texts_[column];
        sqlite3_bind_text(statement_, column, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    }
    void integer(int column, qint64 value) { sqlite3_bind_int64(statement_, column, value); }

    // Runs the statement to its end; false (logged) when it failed.
    bool run()
    {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_DONE)
            return true;
        qCWarning(lcSync) << "Statement failed:" << sqlite3_errmsg(sqlite3_db_handle(statement_));
        return false;
    }

private:
    sqlite3_stmt* statement_;
    // Columns count from 1.
    QByteArray texts_[12];
};

constexpr const char* kRecordColumns = "author, rowKey, ms, counter, id, name, date, hidden, jsonString";

constexpr const char* kPutRowSql = "INSERT INTO rows(rowKey, id, name, date, hidden, jsonString) VALUES(?, ?, ?, ?, ?, ?) "
                                   "ON CONFLICT(rowKey) DO UPDATE SET id = excluded.id, name = excluded.name, "
                                   "date = excluded.date, hidden = excluded.hidden, jsonString = excluded.jsonString";

void bindRow(Binding& bind, const MirrorRow& row)
{
    bind.text(1, row.rowKey);
    bind.text(2, row.id);
    bind.text(3, row.name);
    bind.integer(4, row.dateMs);
    bind.integer(5, row.hidden);
    bind.text(6, row.jsonString);
}

// The eleven columns of a record, in the order the record statements below list them.
void bindRecord(Binding& bind, const WorkflowRecord& record, bool carried, const QString& shard)
{
    bind.text(1, record.author);
    bind.text(2, record.row);
    bind.integer(3, record.stamp.ms);
    bind.integer(4, record.stamp.counter);
    bind.text(5, record.id);
    bind.text(6, record.name);
    bind.integer(7, record.dateMs);
    bind.integer(8, record.hidden);
    bind.text(9, record.jsonString);
    bind.integer(10, carried);
    bind.text(11, shard);
}

bool isDamageCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The first problem PRAGMA quick_check finds, empty when it finds none or runs out of time.
QString pageProblem(sqlite3* handle)
{
    QElapsedTimer timer;
    timer.start();
    // Every thousand steps of the statement: stop once the time is up.
    sqlite3_progress_handler(
        handle, 1000,
        [](void* started) {
            return static_cast<QElapsedTimer*>(started)->elapsed() > MirrorStore::kCheckMilliseconds ? 1 : 0;
        },
        &timer);
    sqlite3_stmt* statement = nullptr;
    QString problem;
    if (sqlite3_prepare_v2(handle, "PRAGMA quick_check(1)", -1, &statement, nullptr) != SQLITE_OK) {
        if (isDamageCode(sqlite3_errcode(handle)))
            problem = QString::fromUtf8(sqlite3_errmsg(handle));
    } else {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            const QString result = QString::fromUtf8(text ? text : "");
            if (result != QLatin1String("ok"))
                problem = result;
        } else if (isDamageCode(step)) {
            problem = QString::fromUtf8(sqlite3_errmsg(handle));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    return problem;
}

} // namespace

QString MirrorStore::keepAside(const QString& path)
{
    if (!QFile::exists(path))
        return {};
    const QString aside = path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (!QFile::rename(path, aside)) {
        qCWarning(lcSync) << "The mirror database could not be moved aside:" << path;
        return {};
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
    return aside;
}

void MirrorStore::noteDamage()
{
    if (damaged_ || !handle_ || !isDamageCode(sqlite3_errcode(handle_)))
        return;
    damaged_ = true;
    qCWarning(lcSync) << "The mirror database is damaged:" << sqlite3_errmsg(handle_);
    if (damageHandler_)
        damageHandler_();
}

MirrorStore::MirrorStore(QString connectionName) : connectionName_(std::move(connectionName)) {}

void MirrorStore::FinalizeStatement::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

MirrorStore::~MirrorStore()
{
    if (inTransaction_) {
        QString error;
        if (!commit(&error))
            qCWarning(lcSync) << "Unresolved error" << error;
    }
    // The connection closes only once no statement of its own is left.
    natives_.clear();
    queries_.clear();
    database_.close();
    database_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

std::unique_ptr<MirrorStore> MirrorStore::open(const QString& path, QString* error, QString* keptAside)
{
    auto fail = [&](const QString& reason, bool aside) -> std::unique_ptr<MirrorStore> {
        if (error)
            *error = reason;
        const QString moved = aside ? keepAside(path) : QString();
        if (keptAside)
            *keptAside = moved;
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
    const QVariant handle = store->database_.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3* const*>(handle.constData())) {
        store.reset();
        return fail(QStringLiteral("the SQLite driver of Qt SQL gives no SQLite handle"), false);
    }
    store->handle_ = *static_cast<sqlite3* const*>(handle.constData());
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
    // A header that reads well says nothing of the pages behind it.
    if (const QString problem = pageProblem(store->handle_); !problem.isEmpty()) {
        store.reset();
        return fail(QStringLiteral("the database is damaged (%1)").arg(problem), true);
    }
    // Records of about a kilobyte fill 16 KB pages with little waste, and a first merge writes a
    // quarter of the pages it would with the default size. Takes effect only in a new database.
    if (found == 0)
        QSqlQuery(store->database_).exec(QStringLiteral("PRAGMA page_size = 16384"));
    // Before the schema, so that making it waits for the disk once, not per statement. A crash of the
    // app loses nothing committed; only a power cut may lose the last commits, which the sync folder
    // and the saved list still hold.
    QSqlQuery(store->database_).exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    QSqlQuery(store->database_).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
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
    // A merge writes records in the order of other devices' files, all over the indexes: with the
    // default 2 MB of cache their pages go out and come back again and again.
    QSqlQuery(store->database_).exec(QStringLiteral("PRAGMA cache_size = -32768"));
    store->path_ = path;
    sqlite3_wal_hook(store->handle_, &MirrorStore::noteLogPages, store.get());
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

sqlite3_stmt* MirrorStore::native(const char* sql)
{
    std::unique_ptr<sqlite3_stmt, FinalizeStatement>& statement = natives_[sql];
    if (!statement) {
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v3(handle_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK) {
            qCWarning(lcSync) << "Statement refused:" << sql << sqlite3_errmsg(handle_);
            sqlite3_finalize(prepared);
            return nullptr;
        }
        statement.reset(prepared);
    }
    return statement.get();
}

void MirrorStore::beginIfNeeded()
{
    if (inTransaction_)
        return;
    inTransaction_ = database_.transaction();
}

bool MirrorStore::commit(QString* error)
{
    if (damaged_) {
        if (error)
            *error = QStringLiteral("the database is damaged");
        return false;
    }
    if (!writeMergedRows()) {
        noteDamage();
        if (error)
            *error = QStringLiteral("the merged rows could not be written");
        return false;
    }
    if (!inTransaction_) {
        forgetUnwrittenRows();
        return true;
    }
    // Finished statements must not hold the transaction open.
    for (auto& [sql, query] : queries_)
        query->finish();
    if (!database_.commit()) {
        if (error)
            *error = describe(database_.lastError());
        noteDamage();
        return false;
    }
    inTransaction_ = false;
    forgetUnwrittenRows();
    requestCheckpointIfDue();
    return true;
}

int MirrorStore::noteLogPages(void* store, sqlite3* handle, const char*, int pages)
{
    auto* self = static_cast<MirrorStore*>(store);
    self->logPages_ = pages;
    // Without a runner, as SQLite does by default: in this connection, right after the commit.
    if (!self->checkpointRunner_ && pages >= kCheckpointPages)
        sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

void MirrorStore::requestCheckpointIfDue()
{
    if (!checkpointRunner_)
        return;
    // Requested again each time the log grew by as much once more, in case a checkpoint could not
    // copy everything (the log then keeps growing); one with nothing left to copy costs little.
    if (logPages_ < kCheckpointPages) {
        logPagesAtRequest_ = 0;
        return;
    }
    if (logPagesAtRequest_ && logPages_ < logPagesAtRequest_ + kCheckpointPages)
        return;
    logPagesAtRequest_ = logPages_;
    checkpointRunner_(path_);
}

void MirrorStore::setCheckpointRunner(std::function<void(const QString&)> runner)
{
    checkpointRunner_ = std::move(runner);
}

bool MirrorStore::checkpoint(const QString& path)
{
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    bool done = false;
    // Through the pragma rather than the bare call, which does nothing before the connection has
    // read the database's header and found it in log mode.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v2(connection, "PRAGMA wal_checkpoint(PASSIVE)", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        // Columns: whether it was blocked, pages in the log, pages copied.
        done = sqlite3_column_int(statement, 0) == 0 && sqlite3_column_int(statement, 1) == sqlite3_column_int(statement, 2);
    }
    if (!done)
        qCDebug(lcSync) << "The log of the mirror database was not copied whole:" << sqlite3_errmsg(connection);
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return done;
}

void MirrorStore::forgetUnwrittenRows()
{
    for (IndexedRow* row : unwrittenRows_)
        row->unwritten = false;
    unwrittenRows_.clear();
}

struct MirrorStore::ReadIndex {
    Index index;
};

quint64 MirrorStore::nextIndexTicket()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

std::optional<MirrorStore::Index> MirrorStore::readIndex(sqlite3* connection)
{
    const auto each = [&](const char* sql, const auto& take) {
        sqlite3_stmt* statement = nullptr;
        int step = sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
        if (step == SQLITE_OK) {
            while ((step = sqlite3_step(statement)) == SQLITE_ROW)
                take(statement);
        }
        // Keeps the connection's error for noteDamage().
        sqlite3_finalize(statement);
        if (step == SQLITE_DONE)
            return true;
        qCWarning(lcSync) << "Statement failed:" << sql << sqlite3_errmsg(connection);
        return false;
    };
    const auto text = [](sqlite3_stmt* statement, int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    };
    Index read;
    bool ok = each("SELECT rowKey, id, name, date, hidden, jsonString FROM rows", [&](sqlite3_stmt* statement) {
        MirrorRow row{text(statement, 0), text(statement, 1), text(statement, 2), sqlite3_column_int64(statement, 3),
                      sqlite3_column_int64(statement, 4) != 0, text(statement, 5)};
        read.rowKeysById[row.id].push_back(row.rowKey);
        read.order.insert({row.dateMs, row.rowKey});
        const QString key = row.rowKey;
        read.rows[key].merged = std::move(row);
    });
    ok = ok
        && each("SELECT author, rowKey, ms, counter, id, name, date, hidden, carried FROM records", [&](sqlite3_stmt* statement) {
               read.rows[text(statement, 1)].records.push_back(
                   {text(statement, 0),
                    {sqlite3_column_int64(statement, 2), sqlite3_column_int64(statement, 3)},
                    text(statement, 4),
                    text(statement, 5),
                    sqlite3_column_int64(statement, 6),
                    sqlite3_column_int64(statement, 7) != 0,
                    sqlite3_column_int64(statement, 8) != 0});
           });
    ok = ok && each("SELECT rowKey, jsonString FROM exchangedRows", [&](sqlite3_stmt* statement) {
        read.rows[text(statement, 0)].exchanged = text(statement, 1);
    });
    if (!ok)
        return std::nullopt;
    return read;
}

MirrorStore::Index* MirrorStore::index()
{
    if (index_)
        return &*index_;
    std::optional<Index> read = readIndex(handle_);
    if (!read) {
        noteDamage();
        return nullptr;
    }
    index_ = std::move(*read);
    return &*index_;
}

std::shared_ptr<MirrorStore::ReadIndex> MirrorStore::readIndexElsewhere(const QString& path)
{
    sqlite3* connection = nullptr;
    const bool opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &connection,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK;
    sqlite3_busy_timeout(connection, 10000);
    std::optional<Index> read;
    // In one transaction: the tables as one commit left them.
    if (opened && sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        read = readIndex(connection);
        sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(connection);
    if (!read)
        return nullptr;
    return std::make_shared<ReadIndex>(ReadIndex{std::move(*read)});
}

std::optional<quint64> MirrorStore::indexTicket() const
{
    if (index_ || inTransaction_)
        return std::nullopt;
    return indexTicket_;
}

bool MirrorStore::adoptIndex(quint64 ticket, ReadIndex&& read)
{
    if (index_ || ticket != indexTicket_)
        return false;
    index_ = std::move(read.index);
    return true;
}

std::vector<MirrorRow> MirrorStore::rows()
{
    std::vector<MirrorRow> result;
    const Index* held = index();
    if (!held)
        return result;
    result.reserve(held->order.size());
    for (const RowPlace& place : held->order)
        result.push_back(*held->rows.at(place.rowKey).merged);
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

std::optional<MirrorRow> MirrorStore::rowAfter(const std::optional<RowPlace>& place)
{
    const Index* held = index();
    if (!held)
        return std::nullopt;
    const auto next = place ? held->order.upper_bound(*place) : held->order.begin();
    if (next == held->order.end())
        return std::nullopt;
    return held->rows.at(next->rowKey).merged;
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
    sqlite3_stmt* put = native("INSERT OR REPLACE INTO records(author, rowKey, ms, counter, id, name, date, hidden, "
                               "jsonString, carried, shard) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!put)
        return false;
    {
        Binding bind(put);
        bindRecord(bind, record, carried || carriedBefore, syncnames::shardOf(record.row));
        if (!bind.run())
            return false;
    }
    keepHead(row, record, carried || carriedBefore);
    if (carried || carriedBefore)
        markShardDirty(syncnames::shardOf(record.row));
    return mergeRow(record.row, row, record);
}

MirrorStore::RecordHead& MirrorStore::keepHead(IndexedRow& row, const WorkflowRecord& record, bool carried)
{
    RecordHead updated{record.author, record.stamp, record.id, record.name, record.dateMs, record.hidden, carried};
    const auto head = std::find_if(row.records.begin(), row.records.end(),
                                   [&](const RecordHead& h) { return h.author == record.author; });
    if (head == row.records.end())
        return row.records.emplace_back(std::move(updated));
    *head = std::move(updated);
    return *head;
}

bool MirrorStore::mergeRow(const QString& rowKey, IndexedRow& row, const WorkflowRecord& added)
{
    std::optional<MirrorRow> merged = mergedRow(rowKey, row.records, row, added);
    if (!merged || row.merged == merged)
        return false;
    setMerged(row, std::move(*merged));
    return true;
}

std::optional<MirrorRow> MirrorStore::mergedRow(const QString& rowKey, const std::vector<RecordHead>& records,
                                                const IndexedRow& row, const WorkflowRecord& added)
{
    const RecordHead* oldest = nullptr;
    const RecordHead* newest = nullptr;
    bool hidden = false;
    for (const RecordHead& head : records) {
        hidden = hidden || head.hidden;
        if (!oldest || isNewer(oldest->stamp, oldest->author, head.stamp, head.author))
            oldest = &head;
        if (!newest || isNewer(head.stamp, head.author, newest->stamp, newest->author))
            newest = &head;
    }
    if (!oldest)
        return std::nullopt;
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
            return std::nullopt;
    }
    return MirrorRow{rowKey, oldest->id, oldest->name, oldest->dateMs, hidden, std::move(text)};
}

std::optional<MirrorStore::PlannedPut> MirrorStore::planPut(const WorkflowRecord& record, bool carried)
{
    Index* held = index();
    if (!held)
        return std::nullopt;
    const IndexedRow& row = held->rows[record.row];
    const auto head = std::find_if(row.records.begin(), row.records.end(),
                                   [&](const RecordHead& h) { return h.author == record.author; });
    if (head != row.records.end() && record.stamp <= head->stamp) {
        // An old copy: what it says of the carrying costs little to write here.
        (void)putRecord(record, carried);
        return std::nullopt;
    }
    PlannedPut plan{carried || (head != row.records.end() && head->carried), std::nullopt};
    IndexedRow planned;
    planned.records = row.records;
    keepHead(planned, record, plan.carried);
    plan.merged = mergedRow(record.row, planned.records, row, record);
    if (plan.merged == row.merged)
        plan.merged.reset();
    return plan;
}

bool MirrorStore::putElsewhere(const QString& path, const WorkflowRecord& record, const PlannedPut& plan, QString* error)
{
    sqlite3* connection = nullptr;
    const bool opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &connection,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK;
    // The app's connection commits within a turn of its loop: this one waits for it.
    sqlite3_busy_timeout(connection, 10000);
    const auto run = [&](const char* sql, const std::function<void(Binding&)>& bind) {
        sqlite3_stmt* statement = nullptr;
        bool ran = false;
        if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) == SQLITE_OK) {
            Binding binding(statement);
            bind(binding);
            ran = binding.run();
        }
        sqlite3_finalize(statement);
        return ran;
    };
    const auto none = [](Binding&) {};
    const QString shard = syncnames::shardOf(record.row);
    bool done = opened && run("BEGIN IMMEDIATE", none);
    // A later record taken in meanwhile stays.
    done = done
        && run("INSERT INTO records(author, rowKey, ms, counter, id, name, date, hidden, jsonString, carried, shard) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(author, rowKey) DO UPDATE SET ms = excluded.ms, "
               "counter = excluded.counter, id = excluded.id, name = excluded.name, date = excluded.date, "
               "hidden = excluded.hidden, jsonString = excluded.jsonString, carried = excluded.carried, "
               "shard = excluded.shard WHERE (excluded.ms, excluded.counter) > (records.ms, records.counter)",
               [&](Binding& bind) { bindRecord(bind, record, plan.carried, shard); });
    done = done && (!plan.merged || run(kPutRowSql, [&](Binding& bind) { bindRow(bind, *plan.merged); }));
    done = done
        && (!plan.carried
            || run("INSERT OR IGNORE INTO dirtyShards(shard) VALUES(?)", [&](Binding& bind) { bind.text(1, shard); }));
    done = done && run("COMMIT", none);
    if (!done && error)
        *error = QString::fromUtf8(connection ? sqlite3_errmsg(connection) : "out of memory");
    if (!done && opened)
        (void)run("ROLLBACK", none);
    sqlite3_close(connection);
    return done;
}

bool MirrorStore::adoptPut(const WorkflowRecord& record, const PlannedPut& plan)
{
    Index* held = index();
    if (!held)
        return false;
    IndexedRow& row = held->rows[record.row];
    const auto head = std::find_if(row.records.begin(), row.records.end(),
                                   [&](const RecordHead& h) { return h.author == record.author; });
    // Records only move forward: one taken in meanwhile stays, and so does its row, which the
    // plan's overwrote.
    if (head != row.records.end() && record.stamp <= head->stamp) {
        if (plan.merged && row.merged)
            setMerged(row, *row.merged);
        return false;
    }
    keepHead(row, record, plan.carried);
    std::optional<MirrorRow> merged = mergedRow(record.row, row.records, row, record);
    if (!merged)
        return false;
    const bool changed = row.merged != merged;
    // The rows table holds it already, unless the row changed since the plan: then it is written
    // again whatever it holds.
    if (plan.merged != merged)
        setMerged(row, std::move(*merged));
    else if (changed)
        setMerged(row, std::move(*merged), true);
    return changed;
}

void MirrorStore::setMerged(IndexedRow& row, MirrorRow merged, bool written)
{
    auto& byId = index_->rowKeysById;
    if (!row.merged || row.merged->id != merged.id) {
        if (row.merged) {
            std::vector<QString>& keys = byId[row.merged->id];
            keys.erase(std::remove(keys.begin(), keys.end(), merged.rowKey), keys.end());
            if (keys.empty())
                byId.erase(row.merged->id);
        }
        byId[merged.id].push_back(merged.rowKey);
    }
    if (!row.merged || row.merged->dateMs != merged.dateMs) {
        if (row.merged)
            index_->order.erase({row.merged->dateMs, row.merged->rowKey});
        index_->order.insert({merged.dateMs, merged.rowKey});
    }
    if (!row.unwritten && !written) {
        row.unwritten = true;
        unwrittenRows_.push_back(&row);
    }
    row.merged = std::move(merged);
}

bool MirrorStore::writeMergedRows()
{
    if (unwrittenRows_.empty() || !index_)
        return true;
    beginIfNeeded();
    sqlite3_stmt* put = native(kPutRowSql);
    if (!put)
        return false;
    // In key order, as the rows table's key index runs.
    std::sort(unwrittenRows_.begin(), unwrittenRows_.end(),
              [](const IndexedRow* a, const IndexedRow* b) { return a->merged->rowKey < b->merged->rowKey; });
    for (const IndexedRow* row : unwrittenRows_) {
        Binding bind(put);
        bindRow(bind, *row->merged);
        if (!bind.run())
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

std::optional<MirrorStore::ShardRecords> MirrorStore::carriedRecordsElsewhere(const QString& path,
                                                                             const std::vector<QString>& shards)
{
    sqlite3* connection = nullptr;
    bool done = sqlite3_open_v2(QFile::encodeName(path).constData(), &connection,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK;
    // The app's connection commits within a turn of its loop: this one waits for it.
    sqlite3_busy_timeout(connection, 10000);
    static const QByteArray sql = QByteArray("SELECT ") + kRecordColumns
        + " FROM records WHERE shard = ? AND carried = 1 ORDER BY rowKey, author";
    sqlite3_stmt* statement = nullptr;
    done = done && sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(connection, sql.constData(), -1, &statement, nullptr) == SQLITE_OK;
    const auto text = [&](int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    };
    ShardRecords result;
    for (std::size_t i = 0; done && i < shards.size(); ++i) {
        const QByteArray shard = shards[i].toUtf8();
        sqlite3_bind_text(statement, 1, shard.constData(), int(shard.size()), SQLITE_STATIC);
        std::vector<WorkflowRecord> records;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            // Column order of kRecordColumns.
            records.push_back({text(1), text(0), text(4), text(5), sqlite3_column_int64(statement, 6),
                               sqlite3_column_int64(statement, 7) != 0, text(8),
                               {sqlite3_column_int64(statement, 2), sqlite3_column_int64(statement, 3)}});
        }
        done = step == SQLITE_DONE;
        sqlite3_reset(statement);
        result.emplace_back(shards[i], std::move(records));
    }
    if (!done)
        qCWarning(lcSync) << "The records of this device's files could not be read:" << sqlite3_errmsg(connection);
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    if (!done)
        return std::nullopt;
    return result;
}

void MirrorStore::carryAllRecords()
{
    beginIfNeeded();
    if (!index_)
        indexTicket_ = nextIndexTicket();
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

std::optional<QString> MirrorStore::exchangedText(const QString& rowKey)
{
    const Index* held = index();
    if (!held)
        return std::nullopt;
    const auto found = held->rows.find(rowKey);
    return found == held->rows.end() ? std::nullopt : found->second.exchanged;
}

void MirrorStore::setExchangedText(const QString& rowKey, const QString& text)
{
    Index* held = index();
    if (!held)
        return;
    IndexedRow& row = held->rows[rowKey];
    if (row.exchanged == text)
        return;
    const auto writing = exchangedElsewhere_.find(rowKey);
    if (writing != exchangedElsewhere_.end()) {
        // Written once the job is done, after its text.
        row.exchanged = text;
        writing->second.heldBack = true;
        return;
    }
    writeExchangedText(rowKey, text);
}

std::map<QString, MirrorStore::LocalEdit>* MirrorStore::localEdits()
{
    if (localEdits_)
        return &*localEdits_;
    std::map<QString, LocalEdit> read;
    const bool readWell = forEachRow(prepared("SELECT id, ms, counter FROM localEdits"), [&](const QSqlQuery& query) {
        read[query.value(0).toString()] = {{query.value(1).toLongLong(), query.value(2).toLongLong()}};
    }) && forEachRow(prepared("SELECT id FROM localEditsBeforeFolderRead"), [&](const QSqlQuery& query) {
        if (const auto edit = read.find(query.value(0).toString()); edit != read.end())
            edit->second.beforeFolderRead = true;
    });
    if (!readWell) {
        noteDamage();
        return nullptr;
    }
    localEdits_ = std::move(read);
    return &*localEdits_;
}

std::optional<MirrorStore::LocalEdit> MirrorStore::localEdit(const QString& id)
{
    const std::map<QString, LocalEdit>* edits = localEdits();
    if (!edits)
        return std::nullopt;
    const auto found = edits->find(id);
    return found == edits->end() ? std::nullopt : std::optional<LocalEdit>(found->second);
}

void MirrorStore::setLocalEdit(const QString& id, const LocalEdit& edit)
{
    std::map<QString, LocalEdit>* edits = localEdits();
    if (!edits)
        return;
    beginIfNeeded();
    QSqlQuery& query = prepared("INSERT OR REPLACE INTO localEdits(id, ms, counter) VALUES(?, ?, ?)");
    query.bindValue(0, id);
    query.bindValue(1, edit.stamp.ms);
    query.bindValue(2, edit.stamp.counter);
    QSqlQuery& before = prepared(edit.beforeFolderRead ? "INSERT OR IGNORE INTO localEditsBeforeFolderRead(id) VALUES(?)"
                                                       : "DELETE FROM localEditsBeforeFolderRead WHERE id = ?");
    before.bindValue(0, id);
    if (exec(query) && exec(before))
        (*edits)[id] = edit;
}

void MirrorStore::forgetLocalEdit(const QString& id)
{
    std::map<QString, LocalEdit>* edits = localEdits();
    if (!edits || !edits->count(id))
        return;
    beginIfNeeded();
    QSqlQuery& query = prepared("DELETE FROM localEdits WHERE id = ?");
    query.bindValue(0, id);
    QSqlQuery& before = prepared("DELETE FROM localEditsBeforeFolderRead WHERE id = ?");
    before.bindValue(0, id);
    if (exec(query) && exec(before))
        edits->erase(id);
}

void MirrorStore::settleEditsBeforeFolderRead()
{
    std::map<QString, LocalEdit>* edits = localEdits();
    if (!edits || std::none_of(edits->begin(), edits->end(), [](const auto& edit) { return edit.second.beforeFolderRead; }))
        return;
    beginIfNeeded();
    if (!exec(prepared("DELETE FROM localEditsBeforeFolderRead")))
        return;
    for (auto& [id, edit] : *edits)
        edit.beforeFolderRead = false;
}

std::optional<MirrorStore::NewestRecord> MirrorStore::newestRecord(const QString& rowKey)
{
    const Index* held = index();
    if (!held)
        return std::nullopt;
    const auto row = held->rows.find(rowKey);
    if (row == held->rows.end())
        return std::nullopt;
    const RecordHead* newest = nullptr;
    for (const RecordHead& head : row->second.records) {
        if (!newest || isNewer(head.stamp, head.author, newest->stamp, newest->author))
            newest = &head;
    }
    if (!newest)
        return std::nullopt;
    return NewestRecord{newest->stamp, newest->author};
}

void MirrorStore::writeExchangedText(const QString& rowKey, const QString& text)
{
    beginIfNeeded();
    QSqlQuery& query = prepared("INSERT OR REPLACE INTO exchangedRows(rowKey, jsonString) VALUES(?, ?)");
    query.bindValue(0, rowKey);
    query.bindValue(1, text);
    if (exec(query))
        index_->rows[rowKey].exchanged = text;
}

std::optional<MirrorStore::ExchangedWrite> MirrorStore::beginExchangedElsewhere(const QString& rowKey, const QString& text)
{
    Index* held = index();
    if (!held)
        return std::nullopt;
    IndexedRow& row = held->rows[rowKey];
    if (row.exchanged == text)
        return std::nullopt;
    {
        const std::lock_guard<std::mutex> lock(elsewhereGate_->mutex);
        if (elsewhereGate_->closed)
            return std::nullopt;
    }
    row.exchanged = text;
    ++exchangedElsewhere_[rowKey].writing;
    return [gate = elsewhereGate_, path = path_, rowKey, text] {
        const std::lock_guard<std::mutex> lock(gate->mutex);
        if (gate->closed)
            return false;
        sqlite3* connection = nullptr;
        bool done = sqlite3_open_v2(QFile::encodeName(path).constData(), &connection,
                                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            == SQLITE_OK;
        // The app's connection commits within a turn of its loop: this one waits for it.
        sqlite3_busy_timeout(connection, 10000);
        sqlite3_stmt* statement = nullptr;
        done = done
            && sqlite3_prepare_v2(connection, "INSERT OR REPLACE INTO exchangedRows(rowKey, jsonString) VALUES(?, ?)",
                                  -1, &statement, nullptr)
                == SQLITE_OK;
        if (done) {
            Binding bind(statement);
            bind.text(1, rowKey);
            bind.text(2, text);
            done = bind.run();
        }
        sqlite3_finalize(statement);
        sqlite3_close(connection);
        return done;
    };
}

void MirrorStore::endExchangedElsewhere(const QString& rowKey, bool written)
{
    const auto writing = exchangedElsewhere_.find(rowKey);
    // Settled meanwhile.
    if (writing == exchangedElsewhere_.end())
        return;
    ExchangedElsewhere& state = writing->second;
    state.heldBack = state.heldBack || !written;
    if (--state.writing > 0)
        return;
    const bool heldBack = state.heldBack;
    exchangedElsewhere_.erase(writing);
    const Index* held = index();
    if (!heldBack || !held)
        return;
    const auto row = held->rows.find(rowKey);
    if (row != held->rows.end() && row->second.exchanged)
        writeExchangedText(rowKey, *row->second.exchanged);
}

void MirrorStore::settleExchangedElsewhere()
{
    {
        const std::lock_guard<std::mutex> lock(elsewhereGate_->mutex);
        elsewhereGate_->closed = true;
    }
    // The jobs left write nothing now: what they would have written goes through this connection.
    const std::map<QString, ExchangedElsewhere> writing = std::exchange(exchangedElsewhere_, {});
    const Index* held = index();
    if (!held)
        return;
    for (const auto& [rowKey, state] : writing) {
        const auto row = held->rows.find(rowKey);
        if (row != held->rows.end() && row->second.exchanged)
            writeExchangedText(rowKey, *row->second.exchanged);
    }
}

} // namespace quillery
