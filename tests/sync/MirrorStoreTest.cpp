#include "sync/MirrorStore.h"
#include "sync/TextHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

using namespace quillery;

namespace {

const QString kA = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000000");
const QString kB = QStringLiteral("BBBBBBBB-0000-4000-8000-000000000000");
const QString kRow = QStringLiteral("30000000-0000-4000-8000-000000000001");

WorkflowRecord record(const QString& author, Stamp stamp, const QString& json, bool hidden = false,
                      const QString& name = QStringLiteral("first"), std::optional<WorkflowLineage> lineage = std::nullopt)
{
    return {kRow, author, QStringLiteral("W"), name, 100, hidden, json, stamp, std::move(lineage)};
}

class MirrorStoreTest : public testing::Test {
protected:
    QString path() const { return folder.filePath(QStringLiteral("workflow-mirror.sqlite")); }
    QTemporaryDir folder;
};

} // namespace

TEST_F(MirrorStoreTest, RowsMergeTheSameWayInAnyOrder)
{
    // The text from the newest version, hidden from any.
    const std::vector<WorkflowRecord> records{
        record(kA, {10, 0}, QStringLiteral("a1")),
        record(kB, {20, 0}, QStringLiteral("b1"), true),
        record(kA, {30, 0}, QStringLiteral("a2")),
    };
    const MirrorRow expected{kRow,  QStringLiteral("W"), QStringLiteral("first"),       100,
                             true,  QStringLiteral("a2"), {kA, {30, 0}, std::nullopt}, MirrorVersion{kB, {20, 0}, std::nullopt}};
    for (const std::vector<int>& order : std::vector<std::vector<int>>{{0, 1, 2}, {2, 1, 0}, {1, 2, 0}}) {
        QFile::remove(path());
        std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
        ASSERT_TRUE(store);
        for (int i : order)
            store->putRecord(records[i], false);
        EXPECT_EQ(store->row(kRow), expected);
        EXPECT_EQ(store->rows(), std::vector<MirrorRow>{expected});
        ASSERT_TRUE(store->commit());
    }
}

TEST_F(MirrorStoreTest, AnOldCopyChangesNothingAndHiddenNeverClears)
{
    std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->putRecord(record(kB, {20, 0}, QStringLiteral("new"), true), false));
    EXPECT_FALSE(store->putRecord(record(kB, {10, 0}, QStringLiteral("old")), false));
    EXPECT_FALSE(store->putRecord(record(kB, {20, 0}, QStringLiteral("new"), true), false));
    EXPECT_TRUE(store->putRecord(record(kA, {30, 0}, QStringLiteral("newer")), true));
    const std::optional<MirrorRow> row = store->row(kRow);
    EXPECT_TRUE(row->hidden);
    EXPECT_EQ(row->jsonString, QStringLiteral("newer"));
    // Only what this device carries goes into its files.
    EXPECT_EQ(store->carriedRecords(QStringLiteral("3")), std::vector<WorkflowRecord>{record(kA, {30, 0}, QStringLiteral("newer"))});
    EXPECT_EQ(store->dirtyShards(), std::vector<QString>{QStringLiteral("3")});
    ASSERT_TRUE(store->commit());
}

TEST_F(MirrorStoreTest, IsOwnerOnlyAndKeptAsideWhenUnreadable)
{
    {
        std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
        ASSERT_TRUE(store);
        store->putRecord(record(kA, {1, 0}, QStringLiteral("x")), true);
        ASSERT_TRUE(store->commit());
    }
    EXPECT_EQ(QFile::permissions(path()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QString error;
    EXPECT_FALSE(MirrorStore::open(path(), &error));
    EXPECT_FALSE(error.isEmpty());
    // Renamed aside, never deleted; the next open starts afresh.
    const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("workflow-mirror.sqlite.unreadable-*")});
    EXPECT_EQ(aside.size(), 1);
    std::unique_ptr<MirrorStore> fresh = MirrorStore::open(path());
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->rows().empty());
}

TEST_F(MirrorStoreTest, OddTextsReadBackAsWrittenInNewAndOlderDatabases)
{
    QString control;
    for (char16_t c = 1; c < 0x20; ++c)
        control += QChar(c);
    control += QStringLiteral("\u007f\u0080\ufffd\ufeff");
    const QString texts[] = {
        QString(),
        control,
        QStringLiteral("\U0001F600 e\u0301 \U0001D11E \u4E2D\u6587"),
        QStringLiteral("'); DROP TABLE rows; -- \"?\" :name ?1"),
        QString(1 << 20, u'\u00e9') + QStringLiteral("\U0001F4A9"),
    };
    // A new database, and one whose pages have the older default size.
    for (const int pageSize : {0, 4096}) {
        SCOPED_TRACE(pageSize);
        QFile::remove(path());
        if (pageSize) {
            const QString name = QStringLiteral("older-database");
            {
                QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                older.setDatabaseName(path());
                ASSERT_TRUE(older.open());
                QSqlQuery(older).exec(QStringLiteral("PRAGMA page_size = %1").arg(pageSize));
                ASSERT_TRUE(QSqlQuery(older).exec(QStringLiteral("VACUUM")));
            }
            QSqlDatabase::removeDatabase(name);
        }
        std::vector<WorkflowRecord> written;
        std::vector<MirrorRow> rows;
        {
            std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
            ASSERT_TRUE(store);
            for (std::size_t i = 0; i < std::size(texts); ++i) {
                const QString row = QStringLiteral("10000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
                const Stamp stamp{qint64(i) << 40, qint64(i)};
                // Every other record with a lineage, as newer devices write them.
                const std::optional<WorkflowLineage> lineage
                    = i % 2 == 0 ? std::optional(WorkflowLineage{}.editedBy(kB, stamp)) : std::nullopt;
                written.push_back({row, kA, texts[i].left(64), texts[std::size(texts) - 1 - i].left(64),
                                   qint64(i) * -1'000'000'007, i % 2 == 1, texts[i], stamp, lineage});
                const MirrorVersion version{kA, written[i].stamp, lineage};
                rows.push_back({row, written[i].id, written[i].name, written[i].dateMs, written[i].hidden, texts[i], version,
                                written[i].hidden ? std::optional(version) : std::nullopt});
                EXPECT_TRUE(store->putRecord(written[i], true));
            }
            ASSERT_TRUE(store->commit());
        }
        // Read back through a new connection and Qt SQL, oldest date first.
        std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
        ASSERT_TRUE(store);
        EXPECT_EQ(store->carriedRecords(QStringLiteral("1")), written);
        std::reverse(rows.begin(), rows.end());
        EXPECT_EQ(store->rows(), rows);
    }
}

TEST_F(MirrorStoreTest, ALongLogIsCheckpointedByTheRunnerAndStartsOverShort)
{
    std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
    ASSERT_TRUE(store);
    std::vector<std::function<void()>> requested;
    store->setCheckpointRunner([&](std::function<void()> checkpoint) { requested.push_back(std::move(checkpoint)); });
    int longLogs = 0;
    store->setLongLogHandler([&] { ++longLogs; });
    const auto put = [&](int i, const QString& text) {
        store->putRecord({QStringLiteral("20000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')), kA,
                          QStringLiteral("W"), QStringLiteral("n"), 1, false, text, {1, 0}, std::nullopt},
                         false);
    };
    const auto logBytes = [&] { return QFileInfo(path() + QStringLiteral("-wal")).size(); };
    // About 20 MB of texts, more than the log may hold.
    for (int i = 0; i < 300; ++i)
        put(i, QString(64 * 1024, u'x'));
    ASSERT_TRUE(store->commit());
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(longLogs, 1);
    EXPECT_TRUE(store->isLogFull());
    // Not asked again while it has not run.
    put(300, QStringLiteral("small"));
    ASSERT_TRUE(store->commit());
    ASSERT_EQ(requested.size(), 1u);
    // On another thread, as the session runs it.
    std::async(std::launch::async, requested.front()).get();

    // Once copied, the log is written again from its start, and the file cut back.
    put(301, QStringLiteral("small"));
    ASSERT_TRUE(store->commit());
    EXPECT_FALSE(store->isLogFull());
    EXPECT_LE(logBytes(), MirrorStore::kLogFileLimitBytes);
    EXPECT_GT(logBytes(), 0);
    EXPECT_TRUE(MirrorStore::cutLog(path()));
    EXPECT_EQ(logBytes(), 0);
    EXPECT_EQ(store->rows().size(), 302u);
}

// A push of thousands of rows, commit after commit, while the sync thread copies the log whenever a
// commit leaves it due: a copy that overlaps a commit keeps the log from starting over. Waiting for
// a copy once the log is full keeps it within a few batches, and once the commits end the log is
// cut to nothing.
TEST_F(MirrorStoreTest, APushOfThousandsOfRowsKeepsTheLogSmall)
{
    std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
    ASSERT_TRUE(store);
    std::function<void()> requested;
    store->setCheckpointRunner([&](std::function<void()> checkpoint) { requested = std::move(checkpoint); });
    bool longLog = false;
    store->setLongLogHandler([&] { longLog = true; });
    const auto logBytes = [&] { return QFileInfo(path() + QStringLiteral("-wal")).size(); };
    qint64 longest = 0;
    int waits = 0;
    constexpr int kRows = 4000;
    constexpr int kSlice = 40;
    for (int first = 0; first < kRows; first += kSlice) {
        if (store->isLogFull()) {
            // As the push waits for SyncSession::copyLog().
            ++waits;
            std::async(std::launch::async, [&] { return MirrorStore::checkpoint(path()); }).get();
        }
        for (int i = first; i < first + kSlice; ++i) {
            store->putRecord({QStringLiteral("20000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')), kA,
                              QStringLiteral("W%1").arg(i), QStringLiteral("n"), 1, false, QString(4000, u'x'), {1, 0},
                              WorkflowLineage{}.editedBy(kA, {1, 0})},
                             true);
        }
        // The copy asked for by the last commit runs while this slice's writes wait to be committed.
        if (requested)
            std::async(std::launch::async, std::exchange(requested, {})).get();
        ASSERT_TRUE(store->commit());
        longest = std::max(longest, logBytes());
    }
    EXPECT_GT(waits, 0);
    EXPECT_LE(longest, 2 * MirrorStore::kLogBatchBytes);
    EXPECT_TRUE(longLog);
    // As SyncSession::cutLogSoon() runs it once the commits stop.
    EXPECT_TRUE(std::async(std::launch::async, [&] { return MirrorStore::cutLog(path()); }).get());
    EXPECT_LE(logBytes(), MirrorStore::kLogFileLimitBytes);
    EXPECT_EQ(store->rows().size(), std::size_t(kRows));
}

TEST_F(MirrorStoreTest, ARecordWrittenElsewhereMergesAsIfPutHereAndNeverOverwritesALaterOne)
{
    struct Case {
        const char* what;
        // Put through the store's own connection between the plan and the write elsewhere.
        std::optional<WorkflowRecord> meanwhile;
        QString text;
        bool dirty;
    };
    const std::vector<Case> cases{
        {"alone", std::nullopt, QStringLiteral("b1"), false},
        {"a later copy came meanwhile", record(kB, {30, 0}, QStringLiteral("b2")), QStringLiteral("b2"), false},
        {"the folder is new: every record is carried", std::nullopt, QStringLiteral("b1"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        std::optional<MirrorRow> merged;
        {
            std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
            ASSERT_TRUE(store);
            store->putRecord(record(kA, {10, 0}, QStringLiteral("a1")), false);
            if (c.dirty) {
                store->putRecord(record(kB, {5, 0}, QStringLiteral("b0")), false);
                store->carryAllRecords();
            }
            ASSERT_TRUE(store->commit());
            const WorkflowRecord large = record(kB, {20, 0}, QStringLiteral("b1"), true);
            const std::optional<MirrorStore::PlannedPut> plan = store->planPut(large, false);
            ASSERT_TRUE(plan);
            EXPECT_EQ(plan->carried, c.dirty);
            if (c.meanwhile) {
                store->putRecord(*c.meanwhile, false);
                ASSERT_TRUE(store->commit());
            }
            QString error;
            ASSERT_TRUE(MirrorStore::putElsewhere(path(), large, *plan, &error)) << error.toStdString();
            EXPECT_EQ(store->adoptPut(large, *plan), !c.meanwhile);
            // An old copy plans nothing.
            EXPECT_FALSE(store->planPut(large, false));
            merged = store->row(kRow);
            ASSERT_TRUE(merged);
            EXPECT_EQ(merged->jsonString, c.text);
            EXPECT_TRUE(merged->hidden || c.meanwhile);
            ASSERT_TRUE(store->commit());
        }
        // What the database holds is what the store held.
        std::unique_ptr<MirrorStore> reopened = MirrorStore::open(path());
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->row(kRow), merged);
        EXPECT_EQ(reopened->dirtyShards().size(), c.dirty ? 1u : 0u);
        EXPECT_FALSE(reopened->putRecord(record(kB, {20, 0}, QStringLiteral("b1")), false));
    }
}

// A row holds the version its records come to: one made from another prevails over it whatever the
// stamps say, and of versions made apart, or without a lineage, the newest by stamp.
TEST_F(MirrorStoreTest, ARowHoldsTheVersionNoOtherWasMadeFromAndOtherwiseTheNewest)
{
    const QString kC = QStringLiteral("CCCCCCCC-0000-4000-8000-000000000000");
    const WorkflowLineage given;
    const WorkflowLineage byA = given.editedBy(kA, {50, 0});
    // B's edit of A's version, stamped earlier by a clock that is behind.
    const WorkflowLineage byBOnA = byA.editedBy(kB, {40, 0});
    const WorkflowLineage byCApart = given.editedBy(kC, {60, 0});
    const struct {
        const char* what;
        std::vector<WorkflowRecord> records;
        QString text;
    } cases[] = {
        {"an edit prevails over the given version",
         {record(kA, {90, 0}, "a", false, "first", given), record(kB, {10, 0}, "b", false, "first", byA)}, "b"},
        {"made from the other, with an older stamp",
         {record(kA, {10, 0}, "a", false, "first", byA), record(kB, {20, 0}, "b", false, "first", byBOnA)}, "b"},
        {"made apart: the newer edit", {record(kB, {20, 0}, "b", false, "first", byBOnA),
                                        record(kC, {5, 0}, "c", false, "first", byCApart)}, "c"},
        {"without lineages: the newer record",
         {record(kA, {20, 0}, "a"), record(kB, {10, 0}, "b")}, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool reversed : {false, true}) {
            QFile::remove(path());
            std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
            ASSERT_TRUE(store);
            std::vector<WorkflowRecord> records = c.records;
            if (reversed)
                std::reverse(records.begin(), records.end());
            for (const WorkflowRecord& r : records)
                store->putRecord(r, false);
            EXPECT_EQ(store->row(kRow)->jsonString, c.text);
            ASSERT_TRUE(store->commit());
            // Worked out the same from what the database holds.
            EXPECT_EQ(MirrorStore::open(path())->row(kRow), store->row(kRow));
        }
    }
}

// The hash that tells this device's text from the one it held sees every unit, the last ones of a
// text too, and a leading U+FEFF.
TEST(TextHash, EveryUnitCounts)
{
    QStringList texts{QString(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("\uFEFFa"), QStringLiteral("a\uFEFF")};
    for (const qsizetype length : {7, 8, 9, 15, 16, 17, 1000}) {
        const QString base(length, u'x');
        texts << base << base.left(length - 1) + u'y' << u'y' + base.mid(1);
    }
    QSet<QByteArray> hashes;
    // The block that zeroed both lanes of the hash kept before, at an 8-unit boundary: texts that
    // differ before it hashed the same.
    const QString zeroing = QString::fromUtf16(u"\u67C5\u1656\uEB2F\u27D4\uEB4F\u27D4\uAE3D\uC2B2");
    const QString before = QStringLiteral("12345678") + zeroing + QStringLiteral("tail");
    const QString edited = QStringLiteral("12345679") + zeroing + QStringLiteral("tail");
    ASSERT_EQ(legacyTextHash(before), legacyTextHash(edited));
    texts << before << edited;
    for (const QString& text : texts) {
        EXPECT_EQ(textHash(text), textHash(QString(text.data(), text.size())));
        EXPECT_EQ(textHash(text).size(), 16);
        hashes.insert(textHash(text));
    }
    EXPECT_EQ(hashes.size(), texts.size());
}

// Held versions of the second schema carry the hash it used: one whose text the database still
// holds takes the new hash of that text; one whose text is gone is given, unless a note says it was
// edited here, so that an untouched text never counts as an edit made at the upgrade.
TEST_F(MirrorStoreTest, HeldVersionsOfTheSecondSchemaTakeTheNewHash)
{
    const QString gone = QStringLiteral("text since replaced");
    const WorkflowLineage byA = WorkflowLineage{}.editedBy(kA, {10, 0});
    {
        std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
        ASSERT_TRUE(store);
        store->putRecord(record(kA, {10, 0}, QStringLiteral("\uFEFFa1"), false, QStringLiteral("first"), byA), false);
        store->setHeldVersion(QStringLiteral("W"), {textHash(QStringLiteral("\uFEFFa1")), byA});
        store->setHeldVersion(QStringLiteral("X"), {textHash(gone), byA});
        store->setHeldVersion(QStringLiteral("Y"), {textHash(gone), byA});
        store->setLocalEdit(QStringLiteral("Y"), {20, 0});
        ASSERT_TRUE(store->commit());
    }
    const QString name = QStringLiteral("second-schema");
    {
        QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        older.setDatabaseName(path());
        ASSERT_TRUE(older.open());
        for (const auto& [id, text] : {std::pair{QStringLiteral("W"), QStringLiteral("\uFEFFa1")}, std::pair{QStringLiteral("X"), gone},
                                       std::pair{QStringLiteral("Y"), gone}}) {
            QSqlQuery update(older);
            ASSERT_TRUE(update.prepare(QStringLiteral("UPDATE heldVersions SET textHash = ? WHERE id = ?")));
            update.bindValue(0, legacyTextHash(text));
            update.bindValue(1, id);
            ASSERT_TRUE(update.exec());
        }
        ASSERT_TRUE(QSqlQuery(older).exec(QStringLiteral("PRAGMA user_version = 2")));
    }
    QSqlDatabase::removeDatabase(name);

    std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->heldVersion(QStringLiteral("W")), (MirrorStore::HeldVersion{textHash(QStringLiteral("\uFEFFa1")), byA}));
    // Its text gone, a version nobody edited here since is given: whatever text this device holds.
    EXPECT_EQ(store->heldVersion(QStringLiteral("X")), (MirrorStore::HeldVersion{QByteArray(), WorkflowLineage{}}));
    // One edited here since keeps the old hash, which no text has: the edit is one made from it.
    EXPECT_EQ(store->heldVersion(QStringLiteral("Y")), (MirrorStore::HeldVersion{legacyTextHash(gone), byA}));
}

// The version the list held before a held version of another text stays, across a restart, until
// the list holding the new one is known written: per workflow every one since, one per text, where
// a pull removed the workflow too, and not where an earlier version of the app, which keeps none,
// changed the held version since. A held version back at a text kept stands for it.
TEST_F(MirrorStoreTest, TheVersionHeldBeforeStaysUntilTheListIsWritten)
{
    using Held = MirrorStore::HeldVersion;
    const auto version = [](const char* text, qint64 ms) {
        return Held{textHash(QString::fromLatin1(text)), WorkflowLineage{}.editedBy(kA, {ms, 0})};
    };
    const QString w = QStringLiteral("W"), x = QStringLiteral("X"), y = QStringLiteral("Y"), z = QStringLiteral("Z");
    const Held x1Merged{textHash(QStringLiteral("x1")), version("x1", 1).lineage.editedBy(kB, {2, 0})};
    {
        std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
        ASSERT_TRUE(store);
        for (const Held& held : {version("w1", 1), version("w2", 2), version("w3", 3)})
            store->setHeldVersion(w, held);
        // The same text, more said of it.
        store->setHeldVersion(x, version("x1", 1));
        store->setHeldVersion(x, x1Merged);
        // Edited here, then removed by a pull.
        store->setHeldVersion(y, version("y1", 1));
        store->forgetHeldVersion(y, version("y1, edited", 5));
        store->setHeldVersion(z, version("z1", 1));
        store->setHeldVersion(z, version("z2", 2));
        ASSERT_TRUE(store->commit());
    }
    const QString name = QStringLiteral("earlier-version");
    {
        QSqlDatabase earlier = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        earlier.setDatabaseName(path());
        ASSERT_TRUE(earlier.open());
        QSqlQuery update(earlier);
        ASSERT_TRUE(update.prepare(QStringLiteral("UPDATE heldVersions SET textHash = ? WHERE id = 'Z'")));
        update.bindValue(0, textHash(QStringLiteral("z3")));
        ASSERT_TRUE(update.exec());
    }
    QSqlDatabase::removeDatabase(name);

    std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
    ASSERT_TRUE(store);
    using Kept = std::map<QString, std::vector<Held>>;
    EXPECT_EQ(store->previousHeldVersions(), (Kept{{w, {version("w1", 1), version("w2", 2)}}, {y, {version("y1, edited", 5)}}}));
    // Back at w1's text; Z's, kept before the earlier version moved on, goes with the next keep.
    store->setHeldVersion(w, version("w1", 4));
    store->setHeldVersion(z, version("z4", 4));
    EXPECT_EQ(store->previousHeldVersions(),
              (Kept{{w, {version("w2", 2), version("w3", 3)}}, {y, {version("y1, edited", 5)}}, {z, {Held{textHash(QStringLiteral("z3")), version("z2", 2).lineage}}}}));
    // Written: those kept until the mark go, one kept after it stays.
    const quint64 mark = store->previousHeldMark();
    store->setHeldVersion(x, version("x2", 3));
    store->forgetPreviousHeldVersions(mark);
    EXPECT_EQ(store->previousHeldVersions(), (Kept{{x, {x1Merged}}}));
    // Deleted here: nothing of it is left to take back.
    store->forgetHeldVersion(x);
    EXPECT_FALSE(store->hasPreviousHeldVersions());
}

// The marks that the versions held before are kept under outlive restarts, and a mark is never
// given twice, also once all were forgotten: a settings file holding an old mark never names a
// later one. A table without marks, one version per workflow, as the first version that kept them
// made it, is brought up to date: no mark names the versions it holds, and it takes more than one
// per workflow. A database made anew has another identity.
TEST_F(MirrorStoreTest, MarksOfTheVersionsHeldBeforeAreNeverGivenTwice)
{
    using Held = MirrorStore::HeldVersion;
    const auto version = [](const char* text) { return Held{textHash(QString::fromLatin1(text)), WorkflowLineage{}}; };
    const auto keepBefore = [&](MirrorStore& store, const char* id, const char* before, const char* held) {
        store.setHeldVersion(QString::fromLatin1(id), version(before));
        store.setHeldVersion(QString::fromLatin1(id), version(held));
    };
    QString identity;
    {
        std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
        ASSERT_TRUE(store);
        identity = store->identity();
        ASSERT_FALSE(identity.isEmpty());
        keepBefore(*store, "W", "w1", "w2");
        ASSERT_TRUE(store->commit());
    }
    const QString name = QStringLiteral("first-with-versions-held-before");
    {
        QSqlDatabase earlier = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        earlier.setDatabaseName(path());
        ASSERT_TRUE(earlier.open());
        for (const char* statement :
             {"ALTER TABLE previousHeldVersions RENAME TO kept",
              "CREATE TABLE previousHeldVersions(id TEXT PRIMARY KEY, heldHash BLOB NOT NULL, textHash BLOB NOT NULL, "
              "lineage TEXT NOT NULL)",
              "INSERT INTO previousHeldVersions SELECT id, heldHash, textHash, lineage FROM kept", "DROP TABLE kept"})
            ASSERT_TRUE(QSqlQuery(earlier).exec(QLatin1String(statement))) << statement;
    }
    QSqlDatabase::removeDatabase(name);
    quint64 first = 0;
    quint64 second = 0;
    quint64 last = 0;
    {
        std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
        ASSERT_TRUE(store);
        EXPECT_EQ(store->identity(), identity);
        keepBefore(*store, "V", "v1", "v2");
        first = store->previousHeldMark();
        keepBefore(*store, "X", "x1", "x2");
        second = store->previousHeldMark();
        EXPECT_GT(second, first);
        store->setHeldVersion(QStringLiteral("W"), version("w3"));
        last = store->previousHeldMark();
        ASSERT_TRUE(store->commit());
    }
    {
        std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
        ASSERT_TRUE(store);
        EXPECT_EQ(store->previousHeldMark(), last);
        store->forgetPreviousHeldVersions(first);
        EXPECT_EQ(store->previousHeldVersions(), (std::map<QString, std::vector<Held>>{
                                                     {QStringLiteral("W"), {version("w1"), version("w2")}},
                                                     {QStringLiteral("X"), {version("x1")}}}));
        store->forgetPreviousHeldVersions();
        ASSERT_TRUE(store->commit());
    }
    std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
    ASSERT_TRUE(store);
    keepBefore(*store, "Y", "y1", "y2");
    EXPECT_GT(store->previousHeldMark(), last);
    std::unique_ptr<MirrorStore> other = MirrorStore::open(folder.filePath(QStringLiteral("other.sqlite")));
    ASSERT_TRUE(other);
    EXPECT_NE(other->identity(), identity);
}

// A database of the first schema keeps its rows and records, which have no lineage, and the text
// last exchanged with each workflow's rows becomes the version held, given to this device.
TEST_F(MirrorStoreTest, ADatabaseOfTheFirstSchemaIsBroughtUpToDate)
{
    const QString name = QStringLiteral("first-schema");
    {
        QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        older.setDatabaseName(path());
        ASSERT_TRUE(older.open());
        for (const char* statement : {
                 "CREATE TABLE rows(rowKey TEXT PRIMARY KEY, id TEXT, name TEXT, date INTEGER, hidden INTEGER NOT "
                 "NULL DEFAULT 0, jsonString TEXT, descriptionText TEXT, flag TEXT, \"index\" INTEGER NOT NULL DEFAULT 0)",
                 "CREATE TABLE records(author TEXT NOT NULL, rowKey TEXT NOT NULL, ms INTEGER NOT NULL, counter INTEGER "
                 "NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL, date INTEGER NOT NULL, hidden INTEGER NOT NULL, "
                 "jsonString TEXT NOT NULL, carried INTEGER NOT NULL, shard TEXT NOT NULL, PRIMARY KEY(author, rowKey))",
                 "CREATE TABLE exchangedRows(rowKey TEXT PRIMARY KEY, jsonString TEXT NOT NULL)",
                 "CREATE TABLE localEdits(id TEXT PRIMARY KEY, ms INTEGER NOT NULL, counter INTEGER NOT NULL)",
                 "CREATE TABLE localEditsBeforeFolderRead(id TEXT PRIMARY KEY)",
                 "INSERT INTO rows(rowKey, id, name, date, hidden, jsonString) VALUES('30000000-0000-4000-8000-000000000001', "
                 "'W', 'first', 100, 0, 'a1')",
                 "INSERT INTO records VALUES('AAAAAAAA-0000-4000-8000-000000000000', '30000000-0000-4000-8000-000000000001', "
                 "10, 0, 'W', 'first', 100, 0, 'a1', 1, '3')",
                 "INSERT INTO exchangedRows VALUES('30000000-0000-4000-8000-000000000001', '\uFEFFa0')",
                 "INSERT INTO localEdits VALUES('W', 12, 0)",
                 "PRAGMA user_version = 1",
             })
            ASSERT_TRUE(QSqlQuery(older).exec(QString::fromUtf8(statement))) << statement;
    }
    QSqlDatabase::removeDatabase(name);

    std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->row(kRow)->jsonString, QStringLiteral("a1"));
    EXPECT_EQ(store->row(kRow)->version, (MirrorVersion{kA, {10, 0}, std::nullopt}));
    EXPECT_EQ(store->carriedRecords(QStringLiteral("3")), std::vector<WorkflowRecord>{record(kA, {10, 0}, QStringLiteral("a1"))});
    EXPECT_EQ(store->heldVersion(QStringLiteral("W")),
              (MirrorStore::HeldVersion{textHash(QStringLiteral("\uFEFFa0")), WorkflowLineage{}}));
    EXPECT_EQ(store->localEdit(QStringLiteral("W")), (Stamp{12, 0}));
    // Records with lineages go in beside those without.
    const WorkflowLineage byB = WorkflowLineage{}.editedBy(kB, {20, 0});
    EXPECT_TRUE(store->putRecord(record(kB, {20, 0}, QStringLiteral("b1"), false, QStringLiteral("first"), byB), true));
    ASSERT_TRUE(store->commit());
    store.reset();
    store = MirrorStore::open(path());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->recordVersion(kB, kRow), (MirrorVersion{kB, {20, 0}, byB}));
    EXPECT_EQ(store->row(kRow)->jsonString, QStringLiteral("b1"));
}

TEST_F(MirrorStoreTest, AnIndexReadElsewhereIsTakenOnlyWhileItHoldsWhatTheStoreHolds)
{
    for (bool carriedMeanwhile : {false, true}) {
        SCOPED_TRACE(carriedMeanwhile ? "the records were carried meanwhile" : "nothing changed meanwhile");
        QFile::remove(path());
        {
            std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
            ASSERT_TRUE(store);
            store->putRecord(record(kA, {10, 0}, QStringLiteral("a1")), false);
            store->putRecord(record(kB, {20, 0}, QStringLiteral("b1"), true), false);
            store->setHeldVersion(QStringLiteral("W"), {textHash(QStringLiteral("a1")), WorkflowLineage{}});
            ASSERT_TRUE(store->commit());
        }
        const std::vector<MirrorRow> rows = MirrorStore::open(path())->rows();
        ASSERT_EQ(rows.size(), 1u);
        std::unique_ptr<MirrorStore> store = MirrorStore::open(path());
        ASSERT_TRUE(store);
        const std::optional<quint64> ticket = store->indexTicket();
        ASSERT_TRUE(ticket);
        std::shared_ptr<MirrorStore::ReadIndex> read
            = std::async(std::launch::async, [&] { return MirrorStore::readIndexElsewhere(path()); }).get();
        ASSERT_TRUE(read);
        if (carriedMeanwhile)
            store->carryAllRecords();
        EXPECT_EQ(store->adoptIndex(*ticket, std::move(*read)), !carriedMeanwhile);
        EXPECT_EQ(store->rows(), rows);
        EXPECT_EQ(store->heldVersion(QStringLiteral("W"))->textHash, textHash(QStringLiteral("a1")));
        // The record heads came along: an old copy changes nothing, a newer one merges, and carried
        // records mark their shard.
        EXPECT_FALSE(store->putRecord(record(kA, {10, 0}, QStringLiteral("a1")), false));
        EXPECT_TRUE(store->putRecord(record(kA, {40, 0}, QStringLiteral("a2")), false));
        EXPECT_EQ(store->row(kRow)->jsonString, QStringLiteral("a2"));
        EXPECT_TRUE(store->row(kRow)->hidden);
        EXPECT_EQ(store->dirtyShards().size(), carriedMeanwhile ? 1u : 0u);
        // Holding an index, the store gives no ticket.
        EXPECT_FALSE(store->indexTicket());
    }
}
