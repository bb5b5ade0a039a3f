#include "sync/MirrorStore.h"

#include "base/Utf8.h"
#include "base/Uuid.h"
#include "sync/SyncLogging.h"
#include "sync/TextHash.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <tuple>
#include <utility>

namespace quillery {

namespace {

constexpr int kSchemaVersion = 3;

const char* const kSchema[] = {
    // The eight attributes of a workflow row, keyed by a UUID of its own.
    "CREATE TABLE IF NOT EXISTS rows(rowKey TEXT PRIMARY KEY, id TEXT, name TEXT, date INTEGER, "
    "hidden INTEGER NOT NULL DEFAULT 0, jsonString TEXT, descriptionText TEXT, flag TEXT, "
    "\"index\" INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS rowsById ON rows(id)",
    "CREATE INDEX IF NOT EXISTS rowsByDate ON rows(date, rowKey)",
    // lineage: the stored form of the record's WorkflowLineage; NULL for a record without one.
    "CREATE TABLE IF NOT EXISTS records(author TEXT NOT NULL, rowKey TEXT NOT NULL, ms INTEGER NOT NULL, "
    "counter INTEGER NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL, date INTEGER NOT NULL, "
    "hidden INTEGER NOT NULL, jsonString TEXT NOT NULL, carried INTEGER NOT NULL, shard TEXT NOT NULL, "
    "lineage TEXT, PRIMARY KEY(author, rowKey))",
    "CREATE INDEX IF NOT EXISTS recordsByRow ON records(rowKey)",
    "CREATE INDEX IF NOT EXISTS recordsByShard ON records(shard, carried)",
    ("CREATE TABLE IF NOT EXISTS files(path TEXT PRIMARY KEY, size INTEGER NOT NULL, modified INTEGER NOT NULL, "
     "hash BLOB)"),
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT)",
    "CREATE TABLE IF NOT EXISTS dirtyShards(shard TEXT PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS localEdits(id TEXT PRIMARY KEY, ms INTEGER NOT NULL, counter INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS heldVersions(id TEXT PRIMARY KEY, textHash BLOB NOT NULL, lineage TEXT NOT NULL)",
    // The versions held before the held one, one per text, kept until the list holding a later one
    // is on disk; heldHash: the text hash of the held version they precede; serial: when it was
    // kept, which a list's mark names. Not a new schema version: an earlier version of the app opens
    // the database as its own and keeps versions there without serials (0, which no mark names).
    ("CREATE TABLE IF NOT EXISTS previousHeldVersions(id TEXT NOT NULL, heldHash BLOB NOT NULL, "
     "textHash BLOB NOT NULL, lineage TEXT NOT NULL, serial INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(id, textHash))"),
};

// Meta keys of the store itself.
const QString kIdentityKey = QStringLiteral("identity");
const QString kPreviousHeldSerialKey = QStringLiteral("previousHeldSerial");

// What the first schema kept instead of held versions: the text last exchanged per row (and, before
// that, per workflow id), and which edits were made before the folder was read.
const char* const kFirstSchemaLeftovers[] = {"exchanged", "exchangedRows", "localEditsBeforeFolderRead"};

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

// The lineage of a stored record: none where the column is NULL, and none where it holds
// something else than a lineage, which only damage writes (said once a process: every record of a
// damaged database may say it).
std::optional<WorkflowLineage> lineageFrom(const std::optional<QString>& stored)
{
    if (!stored)
        return std::nullopt;
    std::optional<WorkflowLineage> lineage = readLineage(*stored);
    static std::atomic<bool> told{false};
    if (!lineage && !told.exchange(true))
        qCWarning(lcSync) << "A record of the mirror database holds no lineage it can read; its parents count as unknown";
    return lineage;
}

// A text column as SQLite holds it, in UTF-8 (a leading U+FEFF stays); nothing for NULL.
std::optional<QString> columnText(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return decodeUtf8Leniently(QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                              sqlite3_column_bytes(statement, column)));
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
    void null(int column) { sqlite3_bind_null(statement_, column); }

    // Runs the statement to its end; false (logged) when it failed.
    bool run()
    {
        return rows([](sqlite3_stmt*) {});
    }
    // The same, handing each row of its result to take.
    template <typename Take>
    bool rows(Take&& take)
    {
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(statement_)) == SQLITE_ROW)
            take(statement_);
        if (result == SQLITE_DONE)
            return true;
        qCWarning(lcSync) << "Statement failed:" << sqlite3_errmsg(sqlite3_db_handle(statement_));
        return false;
    }

private:
    sqlite3_stmt* statement_;
    // Columns count from 1.
    QByteArray texts_[13];
};

// The columns of a record as every reader of records takes them (recordAt()); the text comes
// last, so that the readers of what merging needs leave it out.
constexpr const char* kRecordHeadsSql =
    "SELECT author, rowKey, ms, counter, id, name, date, hidden, lineage, carried FROM records";
constexpr const char* kCarriedRecordsSql =
    "SELECT author, rowKey, ms, counter, id, name, date, hidden, lineage, carried, jsonString FROM records "
    "WHERE shard = ? AND carried = 1 ORDER BY rowKey, author";
constexpr int kRecordTextColumn = 10;

// A record as a statement over the columns above gives it, with its text when the statement
// selects it; carried: whether this device's files carry it.
WorkflowRecord recordAt(sqlite3_stmt* statement, bool* carried = nullptr)
{
    const auto text = [&](int column) { return columnText(statement, column).value_or(QString()); };
    if (carried)
        *carried = sqlite3_column_int64(statement, 9) != 0;
    return {text(1),
            text(0),
            text(4),
            text(5),
            sqlite3_column_int64(statement, 6),
            sqlite3_column_int64(statement, 7) != 0,
            sqlite3_column_count(statement) > kRecordTextColumn ? text(kRecordTextColumn) : QString(),
            {sqlite3_column_int64(statement, 2), sqlite3_column_int64(statement, 3)},
            lineageFrom(columnText(statement, 8))};
}

// Keeps a record; one already held for its (author, row) with a stamp as late stays, as a
// connection of its own may have taken a later one meanwhile.
constexpr const char* kPutRecordSql =
    "INSERT INTO records(author, rowKey, ms, counter, id, name, date, hidden, jsonString, carried, shard, "
    "lineage) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(author, rowKey) DO UPDATE SET "
    "ms = excluded.ms, counter = excluded.counter, id = excluded.id, name = excluded.name, "
    "date = excluded.date, hidden = excluded.hidden, jsonString = excluded.jsonString, "
    "carried = excluded.carried, shard = excluded.shard, lineage = excluded.lineage "
    "WHERE (excluded.ms, excluded.counter) > (records.ms, records.counter)";

// A connection of its own to the database, for work on another thread or in a transaction of its
// own. It waits for the app's connection, which commits within a turn of its loop.
class PrivateConnection {
public:
    explicit PrivateConnection(const QString& path)
    {
        opened_ = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle_,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            == SQLITE_OK;
        if (handle_)
            sqlite3_busy_timeout(handle_, 10000);
    }
    ~PrivateConnection() { sqlite3_close(handle_); }
    PrivateConnection(const PrivateConnection&) = delete;
    PrivateConnection& operator=(const PrivateConnection&) = delete;

    [[nodiscard]] bool isOpen() const { return opened_; }
    [[nodiscard]] sqlite3* handle() const { return handle_; }
    [[nodiscard]] QString error() const
    {
        return QString::fromUtf8(handle_ ? sqlite3_errmsg(handle_) : "out of memory");
    }
    // Runs one statement, bound by bind, handing each row to take; false when it failed.
    template <typename Bind, typename Take>
    bool run(const char* sql, Bind&& bind, Take&& take)
    {
        sqlite3_stmt* statement = nullptr;
        bool ran = false;
        if (opened_ && sqlite3_prepare_v2(handle_, sql, -1, &statement, nullptr) == SQLITE_OK) {
            Binding binding(statement);
            bind(binding);
            ran = binding.rows(take);
        }
        // Keeps the connection's error for the caller.
        sqlite3_finalize(statement);
        return ran;
    }
    bool run(const char* sql)
    {
        return run(sql, [](Binding&) {}, [](sqlite3_stmt*) {});
    }

private:
    sqlite3* handle_ = nullptr;
    bool opened_ = false;
};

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

// The twelve columns of a record, in the order the record statements below list them.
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
    if (record.lineage)
        bind.text(12, writeLineage(*record.lineage));
    else
        bind.null(12);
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
    if (found < 0 || found > kSchemaVersion) {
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
    QSqlQuery(store->database_).exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(kLogFileLimitBytes));
    if (QString reason; !store->makeSchema(found, &reason)) {
        store.reset();
        return fail(reason, true);
    }
    // A merge writes records in the order of other devices' files, all over the indexes: with the
    // default 2 MB of cache their pages go out and come back again and again.
    QSqlQuery(store->database_).exec(QStringLiteral("PRAGMA cache_size = -32768"));
    if (QSqlQuery pageSize(store->database_); pageSize.exec(QStringLiteral("PRAGMA page_size")) && pageSize.next()) {
        const qint64 bytes = std::max(1, pageSize.value(0).toInt());
        store->checkpointPages_ = int(std::max<qint64>(1, kCheckpointLogBytes / bytes));
        store->limitPages_ = int(std::max<qint64>(1, kLogFileLimitBytes / bytes));
        store->batchPages_ = int(std::max<qint64>(1, kLogBatchBytes / bytes));
    }
    store->path_ = path;
    sqlite3_wal_hook(store->handle_, &MirrorStore::noteLogPages, store.get());
    return store;
}

bool MirrorStore::makeSchema(int foundVersion, QString* error)
{
    const auto run = [&](const QString& sql, const std::function<void(QSqlQuery&)>& each = {}) {
        QSqlQuery query(database_);
        if (!query.exec(sql)) {
            *error = describe(query.lastError());
            return false;
        }
        while (each && query.next())
            each(query);
        return true;
    };
    const auto count = [&](const QString& sql) {
        int found = 0;
        run(sql, [&](QSqlQuery& query) { found = query.value(0).toInt(); });
        return found;
    };
    const auto hasTable = [&](const char* name) {
        return count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '%1'")
                         .arg(QLatin1String(name)))
            > 0;
    };
    // All or nothing: a database brought halfway to this version would read as this version.
    if (!run(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    bool done = true;
    if (foundVersion < kSchemaVersion && hasTable("records")
        && count(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('records') WHERE name = 'lineage'")) == 0)
        done = run(QStringLiteral("ALTER TABLE records ADD COLUMN lineage TEXT"));
    // The table as the first version that kept versions held before made it.
    if (hasTable("previousHeldVersions")
        && count(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('previousHeldVersions') WHERE name = 'serial'")) == 0)
        done = done && run(QStringLiteral("ALTER TABLE previousHeldVersions ADD COLUMN serial INTEGER NOT NULL DEFAULT 0"));
    // The table as the versions that kept one per workflow made it: its rows go into the new one.
    const bool onePerWorkflow = hasTable("previousHeldVersions")
        && count(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('previousHeldVersions') WHERE pk > 0")) == 1;
    if (onePerWorkflow)
        done = done && run(QStringLiteral("ALTER TABLE previousHeldVersions RENAME TO previousHeldVersionsPerWorkflow"));
    for (const char* statement : kSchema)
        done = done && run(QLatin1String(statement));
    if (onePerWorkflow) {
        done = done
            && run(QStringLiteral("INSERT INTO previousHeldVersions(id, heldHash, textHash, lineage, serial) "
                                  "SELECT id, heldHash, textHash, lineage, serial FROM previousHeldVersionsPerWorkflow"))
            && run(QStringLiteral("DROP TABLE previousHeldVersionsPerWorkflow"));
    }
    done = done && run(QStringLiteral("INSERT OR IGNORE INTO meta(key, value) VALUES('%1', '%2')").arg(kIdentityKey, newUuidString()));
    // Held versions of the second schema carry the hash it used: each takes the new hash of the text
    // of the workflow's records or rows that has the old one. One whose text is gone (replaced since
    // by a version made elsewhere) is given: the text this device holds claims no edit and gives
    // way to every version made elsewhere, unless a note says it was edited here; then it keeps
    // the old hash, which no text's new hash matches, and counts as edited from it.
    if (done && foundVersion < 3) {
        std::map<QString, std::pair<QByteArray, QByteArray>> hashes;
        const auto rehash = [&](QSqlQuery& query) {
            auto& [old, found] = hashes[query.value(0).toString()];
            old = query.value(1).toByteArray();
            if (found.isEmpty() && !query.isNull(2) && legacyTextHash(query.value(2).toString()) == old)
                found = textHash(query.value(2).toString());
        };
        std::set<QString> editedHere;
        done = run(QStringLiteral("SELECT heldVersions.id, heldVersions.textHash, NULL FROM heldVersions"), rehash)
            && run(QStringLiteral("SELECT heldVersions.id, heldVersions.textHash, records.jsonString FROM heldVersions "
                                  "JOIN records ON records.id = heldVersions.id"),
                   rehash)
            && run(QStringLiteral("SELECT heldVersions.id, heldVersions.textHash, rows.jsonString FROM heldVersions "
                                  "JOIN rows ON rows.id = heldVersions.id WHERE rows.jsonString IS NOT NULL"),
                   rehash)
            && run(QStringLiteral("SELECT id FROM localEdits"),
                   [&](QSqlQuery& query) { editedHere.insert(query.value(0).toString()); });
        QSqlQuery rehashed(database_);
        QSqlQuery given(database_);
        done = done && rehashed.prepare(QStringLiteral("UPDATE heldVersions SET textHash = ? WHERE id = ?"))
            && given.prepare(QStringLiteral("UPDATE heldVersions SET textHash = ?, lineage = ? WHERE id = ?"));
        for (auto hash = hashes.begin(); done && hash != hashes.end(); ++hash) {
            const auto& [id, found] = *hash;
            QSqlQuery* update = &rehashed;
            if (!found.second.isEmpty()) {
                rehashed.bindValue(0, found.second);
                rehashed.bindValue(1, id);
            } else if (editedHere.count(id)) {
                continue;
            } else {
                update = &given;
                given.bindValue(0, QByteArray(""));
                given.bindValue(1, writeLineage(WorkflowLineage{}));
                given.bindValue(2, id);
            }
            done = update->exec();
            if (!done)
                *error = describe(update->lastError());
        }
    }
    // The texts last exchanged become held versions given to this device: it holds them, but they
    // say nothing of the edits they include, so every version made elsewhere since takes their
    // places, while an edit made here since is one made from them.
    std::map<QString, HeldVersion> held;
    const auto hold = [&](QSqlQuery& query) {
        const QString id = query.value(0).toString();
        if (!held.count(id))
            held[id] = {textHash(query.value(1).toString()), WorkflowLineage{}};
    };
    if (done && hasTable("exchangedRows"))
        done = run(QStringLiteral("SELECT rows.id, exchangedRows.jsonString FROM exchangedRows JOIN rows "
                                  "ON rows.rowKey = exchangedRows.rowKey ORDER BY rows.date, rows.rowKey"),
                   hold);
    if (done && hasTable("exchanged"))
        done = run(QStringLiteral("SELECT id, jsonString FROM exchanged"), hold);
    QSqlQuery insert(database_);
    done = done && insert.prepare(QStringLiteral("INSERT OR IGNORE INTO heldVersions(id, textHash, lineage) VALUES(?, ?, ?)"));
    for (auto version = held.begin(); done && version != held.end(); ++version) {
        insert.bindValue(0, version->first);
        insert.bindValue(1, version->second.textHash);
        insert.bindValue(2, writeLineage(version->second.lineage));
        done = insert.exec();
    }
    if (!done && error->isEmpty())
        *error = describe(insert.lastError());
    insert = QSqlQuery();
    for (const char* leftover : kFirstSchemaLeftovers)
        done = done && run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(leftover)));
    done = done && run(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    if (!done) {
        QString reason = *error;
        run(QStringLiteral("ROLLBACK"));
        *error = reason;
        return false;
    }
    return run(QStringLiteral("COMMIT"));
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
    if (!writeWaitingLocalEdits()) {
        if (error)
            *error = QStringLiteral("the notes of edits could not be written");
        return false;
    }
    if (std::exchange(previousHeldSerialWaits_, false))
        setMeta(kPreviousHeldSerialKey, QString::number(previousHeldSerial_));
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
    if (commitObserver_)
        commitObserver_();
    return true;
}

int MirrorStore::noteLogPages(void* store, sqlite3* handle, const char*, int pages)
{
    auto* self = static_cast<MirrorStore*>(store);
    self->logPages_ = pages;
    // Without a runner, as SQLite does by default: in this connection, right after the commit.
    if (!self->checkpointRunner_ && pages >= self->checkpointPages_)
        sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

void MirrorStore::requestCheckpointIfDue()
{
    if (!checkpointRunner_)
        return;
    if (logPages_ > limitPages_ && longLogHandler_)
        longLogHandler_();
    if (checkpointing_->load() || logPages_ < checkpointPages_)
        return;
    // Asked again after every commit once the last one ended with the log still long: it copied the
    // log as it was when it began, and commits made meanwhile kept the log from starting over. This
    // one copies what they added.
    checkpointing_->store(true);
    checkpointRunner_([path = path_, running = checkpointing_] {
        (void)checkpoint(path);
        running->store(false);
    });
}

void MirrorStore::setCheckpointRunner(std::function<void(std::function<void()>)> runner)
{
    checkpointRunner_ = std::move(runner);
}

bool MirrorStore::checkpoint(const QString& path)
{
    PrivateConnection connection(path);
    bool done = false;
    // Through the pragma rather than the bare call, which does nothing before the connection has
    // read the database's header and found it in log mode.
    (void)connection.run("PRAGMA wal_checkpoint(PASSIVE)", [](Binding&) {}, [&](sqlite3_stmt* statement) {
        // Columns: whether it was blocked, pages in the log, pages copied.
        done = sqlite3_column_int(statement, 0) == 0 && sqlite3_column_int(statement, 1) == sqlite3_column_int(statement, 2);
    });
    if (!done)
        qCDebug(lcSync) << "The log of the mirror database was not copied whole:" << connection.error();
    return done;
}

bool MirrorStore::cutLog(const QString& path)
{
    PrivateConnection connection(path);
    // Not waiting for the app's connection: where it uses the log at this moment, the log stays
    // as long as it is until the next time.
    sqlite3_busy_timeout(connection.handle(), 0);
    bool cut = false;
    (void)connection.run("PRAGMA wal_checkpoint(TRUNCATE)", [](Binding&) {},
                         [&](sqlite3_stmt* statement) { cut = sqlite3_column_int(statement, 0) == 0; });
    return cut;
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
    const auto text = [](sqlite3_stmt* statement, int column) { return columnText(statement, column).value_or(QString()); };
    Index read;
    bool ok = each("SELECT rowKey, id, name, date, hidden, jsonString FROM rows", [&](sqlite3_stmt* statement) {
        MirrorRow row{text(statement, 0), text(statement, 1), text(statement, 2), sqlite3_column_int64(statement, 3),
                      sqlite3_column_int64(statement, 4) != 0, text(statement, 5), {}, std::nullopt};
        read.rowKeysById[row.id].push_back(row.rowKey);
        read.order.insert({row.dateMs, row.rowKey});
        const QString key = row.rowKey;
        read.rows[key].merged = std::move(row);
    });
    ok = ok && each(kRecordHeadsSql, [&](sqlite3_stmt* statement) {
        bool carried = false;
        WorkflowRecord record = recordAt(statement, &carried);
        IndexedRow& row = read.rows[record.row];
        row.records.push_back(headFor(std::move(record), carried));
    });
    ok = ok && each("SELECT id, textHash, lineage FROM heldVersions", [&](sqlite3_stmt* statement) {
        const auto* hash = static_cast<const char*>(sqlite3_column_blob(statement, 1));
        std::optional<WorkflowLineage> lineage = readLineage(text(statement, 2));
        // Damage only: the version is then taken as given, which gives way to every edit.
        read.held[text(statement, 0)] = {QByteArray(hash, sqlite3_column_bytes(statement, 1)),
                                         lineage.value_or(WorkflowLineage{})};
    });
    if (!ok)
        return std::nullopt;
    // What the rows table holds of each row is what its records come to; which version that is
    // is worked out from them.
    for (auto& [key, row] : read.rows) {
        if (!row.merged || row.records.empty())
            continue;
        const RowChoice chosen = chooseRecords(row.records);
        row.merged->version = chosen.holding->version();
        if (chosen.hiding)
            row.merged->deleted = chosen.hiding->version();
    }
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
    PrivateConnection connection(path);
    std::optional<Index> read;
    // In one transaction: the tables as one commit left them.
    if (connection.run("BEGIN")) {
        read = readIndex(connection.handle());
        (void)connection.run("COMMIT");
    }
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

std::optional<QString> MirrorStore::idAfter(const std::optional<QString>& id)
{
    const Index* held = index();
    if (!held)
        return std::nullopt;
    const auto next = id ? held->rowKeysById.upper_bound(*id) : held->rowKeysById.begin();
    if (next == held->rowKeysById.end())
        return std::nullopt;
    return next->first;
}

MirrorStore::RecordHead* MirrorStore::headOf(IndexedRow& row, const QString& author)
{
    const auto head = std::find_if(row.records.begin(), row.records.end(),
                                   [&](const RecordHead& h) { return h.author == author; });
    return head == row.records.end() ? nullptr : &*head;
}

bool MirrorStore::movesForward(const RecordHead* held, const WorkflowRecord& record)
{
    return !held || record.stamp > held->stamp;
}

MirrorStore::RecordHead MirrorStore::headFor(WorkflowRecord record, bool carried)
{
    return {std::move(record.author), record.stamp,  std::move(record.id), std::move(record.name),
            record.dateMs,            record.hidden, carried,              std::move(record.lineage)};
}

bool MirrorStore::putRecord(const WorkflowRecord& record, bool carried)
{
    Index* held = index();
    if (!held)
        return false;
    IndexedRow& row = held->rows[record.row];
    RecordHead* head = headOf(row, record.author);
    const bool carriedBefore = head && head->carried;
    if (!movesForward(head, record)) {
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
    sqlite3_stmt* put = native(kPutRecordSql);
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

void MirrorStore::keepHead(IndexedRow& row, const WorkflowRecord& record, bool carried)
{
    RecordHead updated = headFor(record, carried);
    if (RecordHead* head = headOf(row, record.author))
        *head = std::move(updated);
    else
        row.records.push_back(std::move(updated));
}

bool MirrorStore::mergeRow(const QString& rowKey, IndexedRow& row, const WorkflowRecord& added)
{
    std::optional<MirrorRow> merged = mergedRow(rowKey, row.records, row, added);
    if (!merged || row.merged == merged)
        return false;
    setMerged(row, std::move(*merged));
    return true;
}

MirrorStore::RowChoice MirrorStore::chooseRecords(const std::vector<RecordHead>& records)
{
    std::vector<RowRecord> weighed;
    weighed.reserve(records.size());
    for (const RecordHead& head : records)
        weighed.push_back({head.version(), head.hidden});
    const RowOutcome outcome = rowOutcome(weighed);
    return {&records[outcome.holding], outcome.deletion ? &records[*outcome.deletion] : nullptr};
}

std::optional<MirrorRow> MirrorStore::mergedRow(const QString& rowKey, const std::vector<RecordHead>& records,
                                                const IndexedRow& row, const WorkflowRecord& added)
{
    const RecordHead* oldest = nullptr;
    for (const RecordHead& head : records) {
        if (!oldest || isNewer(oldest->stamp, oldest->author, head.stamp, head.author))
            oldest = &head;
    }
    if (!oldest)
        return std::nullopt;
    const RowChoice chosen = chooseRecords(records);
    const RecordHead& holding = *chosen.holding;
    // The text of the added record, of the one the row held already, or else read back.
    QString text;
    if (holding.author == added.author)
        text = added.jsonString;
    else if (row.merged && row.merged->version == holding.version())
        text = row.merged->jsonString;
    else if (std::optional<QString> stored = recordText(holding.author, rowKey))
        text = std::move(*stored);
    else
        return std::nullopt;
    return MirrorRow{rowKey,
                     oldest->id,
                     oldest->name,
                     oldest->dateMs,
                     chosen.hiding != nullptr,
                     std::move(text),
                     holding.version(),
                     chosen.hiding ? std::optional(chosen.hiding->version()) : std::nullopt};
}

std::optional<MirrorStore::PlannedPut> MirrorStore::planPut(const WorkflowRecord& record, bool carried)
{
    Index* held = index();
    if (!held)
        return std::nullopt;
    IndexedRow& row = held->rows[record.row];
    const RecordHead* head = headOf(row, record.author);
    if (!movesForward(head, record)) {
        // An old copy: what it says of the carrying costs little to write here.
        (void)putRecord(record, carried);
        return std::nullopt;
    }
    PlannedPut plan{carried || (head && head->carried), std::nullopt};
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
    PrivateConnection connection(path);
    const auto run = [&](const char* sql, const auto& bind) { return connection.run(sql, bind, [](sqlite3_stmt*) {}); };
    const QString shard = syncnames::shardOf(record.row);
    bool done = connection.run("BEGIN IMMEDIATE");
    // A later record taken in meanwhile stays.
    done = done && run(kPutRecordSql, [&](Binding& bind) { bindRecord(bind, record, plan.carried, shard); });
    done = done && (!plan.merged || run(kPutRowSql, [&](Binding& bind) { bindRow(bind, *plan.merged); }));
    done = done
        && (!plan.carried
            || run("INSERT OR IGNORE INTO dirtyShards(shard) VALUES(?)", [&](Binding& bind) { bind.text(1, shard); }));
    done = done && connection.run("COMMIT");
    if (!done && error)
        *error = connection.error();
    if (!done && connection.isOpen())
        (void)connection.run("ROLLBACK");
    return done;
}

bool MirrorStore::adoptPut(const WorkflowRecord& record, const PlannedPut& plan)
{
    Index* held = index();
    if (!held)
        return false;
    IndexedRow& row = held->rows[record.row];
    // One taken in meanwhile stays, and so does its row, which the plan's overwrote.
    if (!movesForward(headOf(row, record.author), record)) {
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
    std::vector<WorkflowRecord> result;
    sqlite3_stmt* statement = native(kCarriedRecordsSql);
    if (!statement)
        return result;
    Binding bind(statement);
    bind.text(1, shard);
    if (!bind.rows([&](sqlite3_stmt* row) { result.push_back(recordAt(row)); }))
        noteDamage();
    return result;
}

std::optional<MirrorStore::ShardRecords> MirrorStore::carriedRecordsElsewhere(const QString& path,
                                                                             const std::vector<QString>& shards)
{
    PrivateConnection connection(path);
    ShardRecords result;
    bool done = connection.run("BEGIN");
    for (std::size_t i = 0; done && i < shards.size(); ++i) {
        std::vector<WorkflowRecord> records;
        done = connection.run(
            kCarriedRecordsSql, [&](Binding& bind) { bind.text(1, shards[i]); },
            [&](sqlite3_stmt* row) { records.push_back(recordAt(row)); });
        result.emplace_back(shards[i], std::move(records));
    }
    if (!done) {
        qCWarning(lcSync) << "The records of this device's files could not be read:" << connection.error();
        return std::nullopt;
    }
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

QString MirrorStore::identity()
{
    if (identity_.isEmpty())
        identity_ = meta(kIdentityKey).value_or(QString());
    return identity_;
}

void MirrorStore::setMeta(const QString& key, const QString& value)
{
    beginIfNeeded();
    QSqlQuery& query = prepared("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
    query.bindValue(0, key);
    query.bindValue(1, value);
    exec(query);
}

std::optional<MirrorStore::HeldVersion> MirrorStore::heldVersion(const QString& id)
{
    const Index* held = index();
    if (!held)
        return std::nullopt;
    const auto found = held->held.find(id);
    return found == held->held.end() ? std::nullopt : std::optional(found->second);
}

void MirrorStore::setHeldVersion(const QString& id, const HeldVersion& version,
                                 const std::optional<HeldVersion>& listHeld)
{
    Index* held = index();
    if (!held)
        return;
    const auto found = held->held.find(id);
    if (found != held->held.end() && found->second == version && !listHeld)
        return;
    // A version of another text: the list may hold that text until it is written again. One whose
    // text is not known matches no list.
    std::optional<HeldVersion> before = listHeld;
    if (!before && found != held->held.end())
        before = found->second;
    if (before && before->textHash != version.textHash && !before->textHash.isEmpty()
        && !keepPreviousHeld(id, version.textHash, *before))
        return;
    if (found != held->held.end() && found->second == version)
        return;
    beginIfNeeded();
    QSqlQuery& query = prepared("INSERT OR REPLACE INTO heldVersions(id, textHash, lineage) VALUES(?, ?, ?)");
    query.bindValue(0, id);
    query.bindValue(1, version.textHash);
    query.bindValue(2, writeLineage(version.lineage));
    if (exec(query))
        held->held[id] = version;
}

void MirrorStore::forgetHeldVersion(const QString& id, const std::optional<HeldVersion>& listHeld)
{
    Index* held = index();
    std::map<QString, std::vector<PreviousHeld>>* previous = previousHeld();
    if (!held || !previous)
        return;
    if (listHeld && !listHeld->textHash.isEmpty()) {
        if (!keepPreviousHeld(id, QByteArray(), *listHeld))
            return;
    } else if (previous->count(id)) {
        beginIfNeeded();
        QSqlQuery& forget = prepared("DELETE FROM previousHeldVersions WHERE id = ?");
        forget.bindValue(0, id);
        if (!exec(forget))
            return;
        previous->erase(id);
    }
    if (!held->held.count(id))
        return;
    beginIfNeeded();
    QSqlQuery& query = prepared("DELETE FROM heldVersions WHERE id = ?");
    query.bindValue(0, id);
    if (exec(query))
        held->held.erase(id);
}

bool MirrorStore::keepPreviousHeld(const QString& id, const QByteArray& heldHash, const HeldVersion& before)
{
    std::map<QString, std::vector<PreviousHeld>>* previous = previousHeld();
    if (!previous)
        return false;
    beginIfNeeded();
    // Those kept already precede the new held version too; but one of its text goes, which the held
    // version stands for now, and so does one that no longer preceded the held version (an earlier
    // version of the app moved it).
    if (const auto found = previous->find(id); found != previous->end()) {
        std::vector<PreviousHeld>& kept = found->second;
        const std::optional<HeldVersion> held = heldVersion(id);
        for (auto each = kept.begin(); each != kept.end();) {
            const bool precedes = held ? each->heldHash == held->textHash : each->heldHash.isEmpty();
            if (precedes && each->version.textHash != heldHash) {
                ++each;
                continue;
            }
            QSqlQuery& forget = prepared("DELETE FROM previousHeldVersions WHERE id = ? AND textHash = ?");
            forget.bindValue(0, id);
            forget.bindValue(1, each->version.textHash);
            if (!exec(forget))
                return false;
            each = kept.erase(each);
        }
        if (std::any_of(kept.begin(), kept.end(), [&](const PreviousHeld& each) { return each.heldHash != heldHash; })) {
            QSqlQuery& follow = prepared("UPDATE previousHeldVersions SET heldHash = ? WHERE id = ?");
            follow.bindValue(0, heldHash.isEmpty() ? QByteArray("") : heldHash);
            follow.bindValue(1, id);
            if (!exec(follow))
                return false;
            for (PreviousHeld& each : kept)
                each.heldHash = heldHash;
        }
        if (kept.empty())
            previous->erase(found);
    }
    QSqlQuery& keep = prepared(
        "INSERT OR REPLACE INTO previousHeldVersions(id, heldHash, textHash, lineage, serial) VALUES(?, ?, ?, ?, ?)");
    const quint64 serial = previousHeldSerial_ + 1;
    keep.bindValue(0, id);
    // Not null: an empty one says that none is held.
    keep.bindValue(1, heldHash.isEmpty() ? QByteArray("") : heldHash);
    keep.bindValue(2, before.textHash);
    keep.bindValue(3, writeLineage(before.lineage));
    keep.bindValue(4, qint64(serial));
    if (!exec(keep))
        return false;
    previousHeldSerial_ = serial;
    previousHeldSerialWaits_ = true;
    std::vector<PreviousHeld>& kept = (*previous)[id];
    // One of that text kept before goes to the end, with the new serial.
    std::erase_if(kept, [&](const PreviousHeld& each) { return each.version.textHash == before.textHash; });
    kept.push_back({heldHash, before, serial});
    return true;
}

std::map<QString, std::vector<MirrorStore::PreviousHeld>>* MirrorStore::previousHeld()
{
    if (previousHeld_)
        return &*previousHeld_;
    std::map<QString, std::vector<PreviousHeld>> read;
    // Serials go on from the last one given, also where none is kept now: a mark names one only once.
    quint64 serial = meta(kPreviousHeldSerialKey).value_or(QString()).toULongLong();
    const auto take = [&](const QSqlQuery& query) {
        // Damage only: taken as given, which gives way to every edit.
        const HeldVersion version{query.value(2).toByteArray(),
                                  readLineage(query.value(3).toString()).value_or(WorkflowLineage{})};
        const quint64 kept = std::max<qint64>(0, query.value(4).toLongLong());
        serial = std::max(serial, kept);
        read[query.value(0).toString()].push_back({query.value(1).toByteArray(), version, kept});
    };
    if (!forEachRow(prepared("SELECT id, heldHash, textHash, lineage, serial FROM previousHeldVersions ORDER BY serial"), take)) {
        noteDamage();
        return nullptr;
    }
    previousHeldSerial_ = std::max(previousHeldSerial_, serial);
    previousHeld_ = std::move(read);
    return &*previousHeld_;
}

quint64 MirrorStore::previousHeldMark()
{
    // The serials given before this connection are read with the versions.
    (void)previousHeld();
    return previousHeldSerial_;
}

bool MirrorStore::hasPreviousHeldVersions()
{
    const std::map<QString, std::vector<PreviousHeld>>* previous = previousHeld();
    return previous && !previous->empty();
}

std::map<QString, std::vector<MirrorStore::HeldVersion>> MirrorStore::previousHeldVersions()
{
    std::map<QString, std::vector<HeldVersion>> versions;
    const std::map<QString, std::vector<PreviousHeld>>* previous = previousHeld();
    // Most starts find none, and need not read the held versions.
    if (!previous || previous->empty())
        return versions;
    for (const auto& [id, kept] : *previous) {
        // Not where an earlier version of the app, which keeps none, changed the held version since.
        const std::optional<HeldVersion> held = heldVersion(id);
        for (const PreviousHeld& before : kept) {
            if (held ? held->textHash == before.heldHash : before.heldHash.isEmpty())
                versions[id].push_back(before.version);
        }
    }
    return versions;
}

void MirrorStore::forgetPreviousHeldVersions(std::optional<quint64> mark)
{
    std::map<QString, std::vector<PreviousHeld>>* previous = previousHeld();
    if (!previous || previous->empty())
        return;
    beginIfNeeded();
    // One an earlier version of the app kept has no serial, which no mark names.
    const auto marked = [&](const PreviousHeld& before) { return !mark || (before.serial && before.serial <= *mark); };
    const bool all = std::all_of(previous->begin(), previous->end(), [&](const auto& entry) {
        return std::all_of(entry.second.begin(), entry.second.end(), marked);
    });
    if (all) {
        QSqlQuery& query = prepared("DELETE FROM previousHeldVersions");
        if (exec(query))
            previous->clear();
        return;
    }
    for (auto entry = previous->begin(); entry != previous->end();) {
        std::vector<PreviousHeld>& kept = entry->second;
        for (auto before = kept.begin(); before != kept.end();) {
            if (!marked(*before)) {
                ++before;
                continue;
            }
            QSqlQuery& query = prepared("DELETE FROM previousHeldVersions WHERE id = ? AND textHash = ?");
            query.bindValue(0, entry->first);
            query.bindValue(1, before->version.textHash);
            if (!exec(query))
                return;
            before = kept.erase(before);
        }
        entry = kept.empty() ? previous->erase(entry) : std::next(entry);
    }
}

std::map<QString, Stamp>* MirrorStore::localEdits()
{
    if (localEdits_)
        return &*localEdits_;
    std::map<QString, Stamp> read;
    if (!forEachRow(prepared("SELECT id, ms, counter FROM localEdits"), [&](const QSqlQuery& query) {
            read[query.value(0).toString()] = {query.value(1).toLongLong(), query.value(2).toLongLong()};
        })) {
        noteDamage();
        return nullptr;
    }
    localEdits_ = std::move(read);
    return &*localEdits_;
}

std::optional<Stamp> MirrorStore::localEdit(const QString& id)
{
    const std::map<QString, Stamp>* edits = localEdits();
    if (!edits)
        return std::nullopt;
    const auto found = edits->find(id);
    return found == edits->end() ? std::nullopt : std::optional(found->second);
}

std::vector<Stamp> MirrorStore::localEditStamps()
{
    std::vector<Stamp> stamps;
    if (const std::map<QString, Stamp>* edits = localEdits()) {
        for (const auto& [id, stamp] : *edits)
            stamps.push_back(stamp);
    }
    return stamps;
}

void MirrorStore::setLocalEdit(const QString& id, const Stamp& stamp)
{
    std::map<QString, Stamp>* edits = localEdits();
    if (!edits)
        return;
    if (const auto held = edits->find(id); held != edits->end()) {
        held->second = stamp;
        waitingLocalEdits_.insert(id);
        return;
    }
    beginIfNeeded();
    QSqlQuery& query = prepared("INSERT OR REPLACE INTO localEdits(id, ms, counter) VALUES(?, ?, ?)");
    query.bindValue(0, id);
    query.bindValue(1, stamp.ms);
    query.bindValue(2, stamp.counter);
    if (exec(query))
        (*edits)[id] = stamp;
}

bool MirrorStore::writeWaitingLocalEdits()
{
    if (waitingLocalEdits_.empty() || !localEdits_)
        return true;
    beginIfNeeded();
    for (auto id = waitingLocalEdits_.begin(); id != waitingLocalEdits_.end(); id = waitingLocalEdits_.erase(id)) {
        const auto edit = localEdits_->find(*id);
        if (edit == localEdits_->end())
            continue;
        QSqlQuery& query = prepared("INSERT OR REPLACE INTO localEdits(id, ms, counter) VALUES(?, ?, ?)");
        query.bindValue(0, *id);
        query.bindValue(1, edit->second.ms);
        query.bindValue(2, edit->second.counter);
        if (!exec(query))
            return false;
    }
    return true;
}

void MirrorStore::forgetLocalEdit(const QString& id)
{
    std::map<QString, Stamp>* edits = localEdits();
    if (!edits || !edits->count(id))
        return;
    waitingLocalEdits_.erase(id);
    beginIfNeeded();
    QSqlQuery& query = prepared("DELETE FROM localEdits WHERE id = ?");
    query.bindValue(0, id);
    if (exec(query))
        edits->erase(id);
}

std::optional<MirrorVersion> MirrorStore::recordVersion(const QString& author, const QString& rowKey)
{
    const Index* held = index();
    if (!held)
        return std::nullopt;
    const auto row = held->rows.find(rowKey);
    if (row == held->rows.end())
        return std::nullopt;
    for (const RecordHead& head : row->second.records) {
        if (head.author == author)
            return head.version();
    }
    return std::nullopt;
}

std::vector<MirrorVersion> MirrorStore::recordVersions(const QString& rowKey)
{
    std::vector<MirrorVersion> versions;
    const Index* held = index();
    if (!held)
        return versions;
    if (const auto row = held->rows.find(rowKey); row != held->rows.end()) {
        for (const RecordHead& head : row->second.records)
            versions.push_back(head.version());
    }
    return versions;
}

std::optional<QString> MirrorStore::recordText(const QString& author, const QString& rowKey)
{
    QSqlQuery& query = prepared("SELECT jsonString FROM records WHERE author = ? AND rowKey = ?");
    query.bindValue(0, author);
    query.bindValue(1, rowKey);
    std::optional<QString> text;
    if (!forEachRow(query, [&](const QSqlQuery& q) { text = q.value(0).toString(); }))
        return std::nullopt;
    return text;
}

} // namespace quillery
