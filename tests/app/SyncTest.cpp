#include "SyncDevice.h"

#include "actions/insert/TextActionAddPrefix.h"
#include "base/Json.h"
#include "base/Uuid.h"
#include "platform/PlistSettingsSuite.h"
#include "sync/MirrorStore.h"
#include "sync/SyncFiles.h"
#include "sync/SyncFolder.h"
#include "tests/support/CapturedMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

using namespace quillery;
using namespace quillery::test;
using namespace std::chrono_literals;

namespace {

QString shardFileOf(const QString& syncFolder, Device& device, const QString& id)
{
    MirrorStore* store = device.manager->syncSession().store();
    const std::vector<MirrorRow> rows = store->rowsWithId(id).value_or(std::vector<MirrorRow>{});
    if (rows.empty())
        return {};
    return syncFolder + QStringLiteral("/quillery/v1/workflows/") + device.manager->syncSession().deviceId() + u'/'
        + rows.front().rowKey.left(1) + QStringLiteral(".json");
}

} // namespace

TEST(Sync, DevicesConvergeAfterCreationsEditsFavouritesAndDeletions)
{
    QTemporaryDir folder;
    Device a(folder.path()), b(folder.path()), c(folder.path());
    const std::vector<Device*> all{&a, &b, &c};
    settle(all);

    const QString first = a.add(QStringLiteral("First"));
    const QString second = b.add(QStringLiteral("Second"));
    settle(all);
    QStringList both{first, second};
    both.sort();
    for (Device* device : all)
        EXPECT_EQ(device->sortedIds(), both);

    b.rename(first, QStringLiteral("First, renamed on B"));
    settle(all);
    for (Device* device : all)
        EXPECT_EQ(device->workflow(first)->name(), QStringLiteral("First, renamed on B"));

    // A favourite moves to the top everywhere, and back behind the favourites when it stops.
    c.manager->library().editWorkflow(c.workflow(second), [](TextActionSeq& w) { w.setIsFavorite(true); });
    c.manager->library().moveUnsaved(c.workflow(second), 0);
    c.manager->library().saveWorkFlowsToUserDefaults(true);
    settle(all);
    for (Device* device : all)
        EXPECT_EQ(device->ids(), (QStringList{second, first}));
    a.manager->library().removeFromFavorites(second);
    settle(all);
    for (Device* device : all) {
        EXPECT_FALSE(device->workflow(second)->isFavorite());
        EXPECT_EQ(device->ids(), (QStringList{second, first}));
    }

    // A deletion stays: the workflow brought back with its id on another device goes again.
    const QString exported = b.manager->library().workflowsJSON(first);
    a.manager->library().removeWorkflow(first);
    settle(all);
    for (Device* device : all)
        EXPECT_EQ(device->ids(), QStringList{second});
    b.manager->library().importWorkflows(exported, true);
    ASSERT_TRUE(b.workflow(first));
    settle(all);
    for (Device* device : all)
        EXPECT_EQ(device->ids(), QStringList{second});
    EXPECT_TRUE(a.manager->syncSession().store()->rowsWithId(first)->front().hidden);
}

// What travels keeps every UTF-16 unit, as the settings file does: lone surrogates, and U+FEFF at
// the start of a text, at the start of a line and alone.
TEST(Sync, EveryUtf16UnitTravels)
{
    QTemporaryDir folder;
    Device a(folder.path()), b(folder.path());
    const QString units = QString(QChar(0xD800)) + u'a' + QChar(0xDC00) + QChar(0) + QChar(0x1F) + QChar(0xFFFE)
                          + QChar(0xFFFF) + QChar(0xDBFF) + QStringLiteral("\n\uFEFFline");
    const QString id = a.add(QStringLiteral("odd ") + units);
    const QString marked = a.add(QStringLiteral("\uFEFFmarked"));
    a.describe(marked, QStringLiteral("\uFEFF"));
    a.manager->library().editWorkflow(a.workflow(id), [&](TextActionSeq& w) {
        auto prefix = std::make_shared<TextActionAddPrefix>();
        prefix->updateOptions([&](TextActionAddPrefixOptions& o) { o.prefix = units; });
        w.setActionsArray({prefix});
    });
    settle({&a, &b});
    ASSERT_TRUE(b.workflow(id));
    EXPECT_EQ(b.workflow(id)->name(), QStringLiteral("odd ") + units);
    const auto prefix = std::dynamic_pointer_cast<TextActionAddPrefix>(b.workflow(id)->actionsArray().front());
    ASSERT_TRUE(prefix);
    EXPECT_EQ(prefix->options().prefix, units);
    EXPECT_EQ(b.workflow(id)->toJSONString(), a.workflow(id)->toJSONString());
    ASSERT_TRUE(b.workflow(marked));
    EXPECT_EQ(b.workflow(marked)->name(), QStringLiteral("\uFEFFmarked"));
    EXPECT_EQ(b.workflow(marked)->description(), QStringLiteral("\uFEFF"));
    // And back from the mirror database, after a restart.
    b.restart();
    settle({&a, &b});
    EXPECT_EQ(b.workflow(marked)->toJSONString(), a.workflow(marked)->toJSONString());
}

TEST(Sync, TheLaterStampWinsConcurrentEditsEverywhere)
{
    const struct {
        const char* what;
        qint64 bClockOffsetMs;
        const char* winner;
    } cases[] = {
        {"clocks agree: B's later edit", 0, "from B"},
        {"B an hour behind: A's edit is later by the stamps", -3600'000, "from A"},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        Device a(folder.path()), b(folder.path());
        b.wallMs += c.bClockOffsetMs;
        const QString id = a.add(QStringLiteral("shared"));
        settle({&a, &b});
        ASSERT_TRUE(b.workflow(id)) << c.what;

        // Neither sees the other's edit before making its own.
        a.rename(id, QStringLiteral("from A"));
        settle({&a, &b}, 1s);
        b.rename(id, QStringLiteral("from B"));
        settle({&a, &b});
        EXPECT_EQ(a.workflow(id)->name(), QString::fromUtf8(c.winner)) << c.what;
        EXPECT_EQ(b.workflow(id)->name(), QString::fromUtf8(c.winner)) << c.what;
    }
}

TEST(Sync, ShippedWorkflowsSeededOnTwoDevicesStayOnce)
{
    QTemporaryDir folder;
    QTemporaryDir resources;
    const QString bundled = resources.filePath(QStringLiteral("workflows.json"));
    QFile file(bundled);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"workflows":[{"Id":"S1","Name":"one","isFavorite":true},{"Id":"S2","Name":"two"}]})");
    file.close();
    Device a(folder.path(), true, bundled), b(folder.path(), true, bundled);
    settle({&a, &b});
    for (Device* device : {&a, &b}) {
        EXPECT_EQ(device->ids(), (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
        // One row from each device, both for the one id.
        EXPECT_EQ(device->manager->syncSession().store()->rowsWithId(QStringLiteral("S1"))->size(), 2u);
    }
}

TEST(Sync, BurstsOfSavesPushOnceAndPausePulls)
{
    QTemporaryDir folder;
    Device a(folder.path());
    settle({&a}, 20s);
    const QString id = a.add(QStringLiteral("w"));
    {
        CapturedMessages messages;
        a.advance(1000ms);
        a.rename(id, QStringLiteral("w2"));
        a.advance(1499ms);
        EXPECT_EQ(messages.lines().count(QStringLiteral("-----saveAllWorkflowsToDB -------<>")), 0);
        a.advance(1ms);
        EXPECT_EQ(messages.lines().count(QStringLiteral("-----saveAllWorkflowsToDB -------<>")), 1);
        EXPECT_TRUE(messages.lines().contains(QStringLiteral("self.updateDBTaskID != taskID")));
    }
    EXPECT_EQ(a.manager->syncSession().store()->rowsWithId(id)->front().jsonString, a.workflow(id)->toJSONString());

    // Pulls wait until 30 s after the last save: a row changed meanwhile does nothing.
    a.advance(26000ms);
    EXPECT_TRUE(a.manager->mirror().pauseWorkflowUpdatesFromDB());
    Device b(folder.path());
    settle({&b});
    b.rename(id, QStringLiteral("from B"));
    settle({&b}, 5s);
    a.manager->syncSession().requestScan();
    a.advance(1ms);
    a.manager->mirror().loadWorkflowsFromDB();
    EXPECT_EQ(a.workflow(id)->name(), QStringLiteral("w2"));
    a.advance(2500ms);
    EXPECT_FALSE(a.manager->mirror().pauseWorkflowUpdatesFromDB());
    EXPECT_EQ(a.workflow(id)->name(), QStringLiteral("from B"));

    // Saves every half second put the push off, but not for as long as they go on.
    for (int save = 1; save <= 20; ++save) {
        a.rename(id, QStringLiteral("saved %1 times").arg(save));
        a.advance(500ms);
    }
    const std::vector<MirrorRow> rows = *a.manager->syncSession().store()->rowsWithId(id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.front().jsonString.contains(QStringLiteral("saved "))) << rows.front().jsonString.toStdString();
}

// Runs statements on a device's mirror database through a connection of its own.
void alterDatabase(Device& device, const QStringList& statements)
{
    const QString name = QStringLiteral("alter-") + device.config.path();
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(device.config.filePath(QStringLiteral("workflow-mirror.sqlite")));
        ASSERT_TRUE(database.open());
        for (const QString& statement : statements) {
            QSqlQuery query(database);
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

TEST(Sync, APushSkipsAWorkflowWhoseRowsCannotBeLookedUp)
{
    QTemporaryDir folder;
    Device a(folder.path());
    // Before the mirror has read its rows, they become unreadable.
    alterDatabase(a, {QStringLiteral("ALTER TABLE rows RENAME TO rowsAway")});
    const QString id = a.add(QStringLiteral("w"));
    {
        CapturedMessages messages;
        a.advance(2s);
        EXPECT_TRUE(messages.joined().contains(QStringLiteral("Skipped workflow \"%1\" in this push").arg(id)))
            << messages.joined().toStdString();
    }
    a.manager->syncSession().flush();
    a.manager.reset();

    // No version of the workflow went out; once the rows are readable again, the next start
    // pushes it with one row.
    alterDatabase(a, {QStringLiteral("ALTER TABLE rowsAway RENAME TO rows")});
    QDir workflows(folder.filePath(QStringLiteral("quillery/v1/workflows")));
    EXPECT_TRUE(workflows.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    a.restart();
    a.advance(3s);
    const std::optional<std::vector<MirrorRow>> rows = a.manager->syncSession().store()->rowsWithId(id);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 1u);
}

TEST(Sync, APushTakingSeveralTurnsCarriesEditsMadeMeanwhileAndNoDeletedWorkflow)
{
    QTemporaryDir folder;
    Device a(folder.path()), b(folder.path());
    // Enough new workflows that their push takes many turns of the main loop.
    constexpr int count = 3000;
    ValueList list;
    for (int i = 0; i < count; ++i)
        list.emplace_back(Dictionary{{QStringLiteral("Id"), QStringLiteral("W%1").arg(i)},
                                     {QStringLiteral("Name"), QStringLiteral("workflow %1").arg(i)}});
    a.group->setValue(QStringLiteral("SavedWorkFlows"), list);
    a.restart();
    settle({&a, &b}, 3s);
    a.manager->mirror().saveAllWorkflowsToDB();
    ASSERT_TRUE(a.manager->mirror().isPushing());

    // One the push has not reached is deleted, one it has compared already is renamed.
    const QString deleted = QStringLiteral("W%1").arg(count - 1);
    a.manager->library().removeWorkflow(deleted);
    a.rename(QStringLiteral("W0"), QStringLiteral("renamed during the push"));
    settle({&a, &b});

    // Its only row says it is deleted.
    const std::optional<std::vector<MirrorRow>> rows = a.manager->syncSession().store()->rowsWithId(deleted);
    ASSERT_TRUE(rows);
    for (const MirrorRow& row : *rows)
        EXPECT_TRUE(row.hidden);
    EXPECT_FALSE(b.workflow(deleted));
    EXPECT_EQ(b.ids().size(), count - 1);
    EXPECT_EQ(b.workflow(QStringLiteral("W0"))->name(), QStringLiteral("renamed during the push"));
}

// With sync off nothing reaches the folder, and no workflow file of another computer is read; an
// edit is noted on this computer only, so that it counts as one once sync is on, when what waits in
// the folder comes in.
TEST(Sync, WithSyncOffNothingIsStoredButTheEditsMadeHere)
{
    QTemporaryDir folder;
    Device b(folder.path());
    const QString fromB = b.add(QStringLiteral("from B"));
    b.manager->mirror().updateDB();
    settle({&b});
    Device a(folder.path(), false);
    const QString id = a.add(QStringLiteral("w"));
    a.manager->mirror().updateDB();
    settle({&a, &b});
    EXPECT_FALSE(QFile::exists(a.config.filePath(QStringLiteral("workflow-mirror.sqlite"))));
    a.rename(id, QStringLiteral("renamed"));
    a.manager->mirror().updateDB();
    settle({&a, &b});
    ASSERT_TRUE(a.manager->syncSession().store());
    EXPECT_TRUE(a.manager->syncSession().store()->localEdit(id));
    EXPECT_TRUE(a.manager->syncSession().store()->rows().empty());
    EXPECT_FALSE(QDir(folder.filePath(QStringLiteral("quillery/v1/workflows/") + a.manager->syncSession().deviceId())).exists());
    EXPECT_FALSE(a.workflow(fromB));

    a.manager->preferences().setICloudSyncEnabled(true);
    settle({&a, &b});
    EXPECT_TRUE(a.workflow(fromB));
    ASSERT_TRUE(b.workflow(id));
    EXPECT_EQ(b.workflow(id)->name(), QStringLiteral("renamed"));
}

TEST(Sync, BadFilesAreSkippedAndTheirLastGoodRecordsKept)
{
    const struct {
        const char* what;
        std::function<QByteArray(QByteArray)> spoil;
    } cases[] = {
        {"corrupt", [](QByteArray) { return QByteArray("\x00\x01 not json", 11); }},
        {"truncated", [](QByteArray good) { return good.left(good.size() - 10); }},
        {"newer version", [](QByteArray good) { return good.replace("\"version\":1", "\"version\":2"); }},
        {"vanished", [](QByteArray) { return QByteArray(); }},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        Device a(folder.path()), b(folder.path());
        const QString id = b.add(QStringLiteral("good"));
        settle({&a, &b});
        ASSERT_TRUE(a.workflow(id)) << c.what;

        // The spoiled file holds a newer text, which must not come through.
        b.rename(id, QStringLiteral("newer"));
        settle({&b}, 5s);
        const QString path = shardFileOf(folder.path(), b, id);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
        const QByteArray spoiled = c.spoil(file.readAll());
        file.close();
        b.manager.reset();
        if (spoiled.isEmpty())
            QFile::remove(path);
        else {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(spoiled);
            file.close();
        }
        settle({&a});
        EXPECT_EQ(a.workflow(id) ? a.workflow(id)->name() : QStringLiteral("gone"), QStringLiteral("good")) << c.what;
    }
}

TEST(Sync, AnUnmountedFolderGetsNoWritesAndCatchesUp)
{
    QTemporaryDir folder;
    Device a(folder.path()), b(folder.path());
    const QString id = a.add(QStringLiteral("before"));
    settle({&a, &b});
    ASSERT_TRUE(b.workflow(id));

    const QString tree = folder.filePath(QStringLiteral("quillery"));
    const QString away = folder.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().rename(tree, away));
    a.rename(id, QStringLiteral("while unmounted"));
    settle({&a});
    EXPECT_FALSE(QFileInfo::exists(tree));

    ASSERT_TRUE(QDir().rename(away, tree));
    settle({&a, &b});
    EXPECT_EQ(b.workflow(id)->name(), QStringLiteral("while unmounted"));
}

TEST(Sync, NothingIsLostByQuittingOrDyingMidDebounce)
{
    for (const bool quits : {true, false}) {
        QTemporaryDir folder;
        Device a(folder.path()), b(folder.path());
        const QString id = a.add(QStringLiteral("old"));
        settle({&a, &b});

        a.rename(id, QStringLiteral("new"));
        a.advance(500ms);
        if (quits)
            a.manager->mirror().prepareForQuit();
        a.restart();
        settle({&a, &b});
        EXPECT_EQ(a.workflow(id)->name(), QStringLiteral("new")) << (quits ? "quit" : "died");
        EXPECT_EQ(b.workflow(id)->name(), QStringLiteral("new")) << (quits ? "quit" : "died");
    }
}

TEST(Sync, TheWordListTravelsAndTheMarkerNeverBecomesTheLocalList)
{
    QTemporaryDir folder;
    Device a(folder.path());
    settle({&a}, 1s);
    // Nothing in the cloud yet: the local list goes there and stays.
    EXPECT_EQ(a.manager->iCloud_CustomCaseWords_List(), a.manager->preferences().customCaseWordsList());
    EXPECT_NE(a.manager->preferences().customCaseWordsList(), QStringLiteral("<_emptyList_>"));

    Device b(folder.path());
    settle({&a, &b}, 2s);
    int notified = 0;
    QObject::connect(b.manager.get(), &AppManager::iCloud_CustomCaseWords_ListChanged, [&] { ++notified; });
    // As the settings screen edits the list: here and in the cloud.
    a.manager->preferences().setCustomCaseWordsList(QStringLiteral("NASA, iPhone"));
    a.manager->setICloud_CustomCaseWords_List(QStringLiteral("NASA, iPhone"));
    settle({&a, &b}, 40s);
    EXPECT_EQ(b.manager->preferences().customCaseWordsList(), QStringLiteral("NASA, iPhone"));
    EXPECT_EQ(b.manager->cloudStorage().status().reason, CloudStorageSync::ChangeReason::serverChange);
    EXPECT_GE(notified, 1);

    // A new device, its clock later than all, does not replace the others' list with its default.
    Device c(folder.path(), true, QStringLiteral("/nonexistent"), a.wallMs + 60'000);
    settle({&a, &b, &c}, 40s);
    for (Device* device : {&a, &b, &c})
        EXPECT_EQ(device->manager->preferences().customCaseWordsList().toStdString(), "NASA, iPhone") << (device == &c ? "new device" : "old device");
}

TEST(Sync, AnEditElsewhereSurvivesUnrelatedSavesAndStartsWhilePullsArePaused)
{
    QTemporaryDir folder;
    Device a(folder.path()), b(folder.path());
    const QString w = a.add(QStringLiteral("W"));
    settle({&a, &b});
    ASSERT_TRUE(b.workflow(w));

    // A saves (its pulls pause), B renames W, and A's store learns of it while A's list cannot.
    a.add(QStringLiteral("X"));
    settle({&a, &b}, 3s);
    b.rename(w, QStringLiteral("renamed on B"));
    settle({&a, &b}, 2s);
    a.manager->syncSession().requestScan();
    for (int round = 0; round < 4; ++round) {
        // Every other round A starts again and saves before its first pull.
        if (round % 2 == 1)
            a.restart();
        a.add(QStringLiteral("unrelated %1").arg(round));
        a.manager->syncSession().requestScan();
        settle({&a, &b}, 12s);
        EXPECT_EQ(b.workflow(w)->name(), QStringLiteral("renamed on B")) << "round " << round;
    }
    settle({&a, &b});
    for (Device* device : {&a, &b})
        EXPECT_EQ(device->workflow(w)->name(), QStringLiteral("renamed on B"));

    // An edit of W on A made without having seen B's is concurrent: the later stamp wins.
    a.add(QStringLiteral("pause again"));
    b.rename(w, QStringLiteral("B once more"));
    settle({&a, &b}, 3s);
    a.manager->syncSession().requestScan();
    a.advance(1s);
    a.rename(w, QStringLiteral("A, later"));
    settle({&a, &b});
    for (Device* device : {&a, &b})
        EXPECT_EQ(device->workflow(w)->name(), QStringLiteral("A, later"));
}

TEST(Sync, ADeviceWritesItsOwnDamagedFileAgainForDevicesJoiningLater)
{
    const struct {
        const char* what;
        std::function<QByteArray(const QByteArray& good, const QString& device)> spoil;
    } cases[] = {
        {"truncated", [](const QByteArray& good, const QString&) { return good.left(good.size() / 2); }},
        {"an old copy without the record", [](const QByteArray&, const QString& device) { return writeWorkflowShard(device, {}); }},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        Device a(folder.path());
        const QString id = a.add(QStringLiteral("kept"));
        settle({&a});
        const QString path = shardFileOf(folder.path(), a, id);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
        const QByteArray spoiled = c.spoil(file.readAll(), a.manager->syncSession().deviceId());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(spoiled);
        file.close();

        a.manager->syncSession().requestScan();
        settle({&a}, 5s);
        Device late(folder.path());
        settle({&a, &late});
        EXPECT_TRUE(late.workflow(id)) << c.what;
    }
}

TEST(Sync, ADeviceThatNeverSavedItsSettingsKeepsTheFolderAsItsOwn)
{
    QTemporaryDir folder;
    Device b(folder.path());
    for (const char* name : {"one", "two", "three"})
        b.add(QString::fromUtf8(name));
    settle({&b});
    Device a(folder.path());
    a.add(QStringLiteral("from A"));
    settle({&a, &b});
    ASSERT_EQ(a.ids().size(), 4);

    // Killed before its settings were written: the flag saying the folder is known is gone, also
    // when the look at the folder comes after the mirror opened.
    a.standard->removeValue(QStringLiteral("SyncFolderReady"));
    a.restart();
    a.standard->removeValue(QStringLiteral("SyncFolderReady"));
    a.manager->syncSession().requestScan();
    settle({&a, &b});

    const QString device = a.manager->syncSession().deviceId();
    const QDir own(syncfolder::treePath(folder.path()) + QStringLiteral("/workflows/") + device);
    int records = 0;
    for (const QString& name : own.entryList(QDir::Files)) {
        QFile file(own.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<std::vector<WorkflowRecord>> read = readWorkflowShard(file.readAll(), device);
        ASSERT_TRUE(read) << name.toStdString();
        for (const WorkflowRecord& record : *read) {
            EXPECT_EQ(record.author, device) << "another device's record republished";
            ++records;
        }
    }
    EXPECT_EQ(records, 1);
}

TEST(Sync, ADamagedMirrorDatabaseIsSetAsideAndRebuilt)
{
    QTemporaryDir folder;
    Device a(folder.path()), b(folder.path());
    const QString before = a.add(QStringLiteral("before"));
    settle({&a, &b});
    ASSERT_TRUE(b.workflow(before));

    // Pages behind an intact header are overwritten while the app is not running.
    a.manager.reset();
    const QString database = a.config.filePath(QStringLiteral("workflow-mirror.sqlite"));
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GT(file.size(), 4 * 16384);
    file.seek(2 * 16384);
    file.write(QByteArray(2 * 16384, '\xA5'));
    file.close();

    a.restart();
    const QString after = a.add(QStringLiteral("after"));
    settle({&a, &b});
    EXPECT_TRUE(b.workflow(after));
    // The rebuilt database took the folder's rows: no workflow got a second one.
    for (const QString& id : {before, after})
        EXPECT_EQ(b.manager->syncSession().store()->rowsWithId(id)->size(), 1u);
    EXPECT_EQ(a.ids().size(), 2);
    EXPECT_EQ(QDir(a.config.path()).entryList({QStringLiteral("workflow-mirror.sqlite.unreadable-*")}).size(), 1);
    EXPECT_EQ(a.alertsTitled(QStringLiteral("Sync Problem")), 1);
}

TEST(Sync, AFolderThatRefusesWritesIsTriedLessOftenAndReportedOnce)
{
    QTemporaryDir folder;
    Device a(folder.path());
    const QString id = a.add(QStringLiteral("w"));
    settle({&a}, 5s);
    // The shard's name is taken by a folder: every write of it fails, as on a read-only share.
    const QString path = shardFileOf(folder.path(), a, id);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    qsizetype attempts = 0;
    {
        CapturedMessages messages;
        a.rename(id, QStringLiteral("blocked"));
        settle({&a}, 300s);
        attempts = messages.lines().filter(QRegularExpression(QStringLiteral("^Could not write"))).size();
    }
    EXPECT_GE(attempts, 3);
    EXPECT_LE(attempts, 15);
    EXPECT_EQ(a.alertsTitled(QStringLiteral("Sync Problem")), 1);

    ASSERT_TRUE(QDir().rmdir(path));
    settle({&a}, 70s);
    Device b(folder.path());
    settle({&a, &b});
    EXPECT_EQ(b.workflow(id)->name(), QStringLiteral("blocked"));
}

TEST(Sync, ALongWorkflowReadOnTheSyncThreadLandsWholeAndAnEditMeanwhileLosesNothing)
{
    QTemporaryDir folder;
    Device a(folder.path()), b(folder.path());
    // Past what a pull reads on the main thread.
    const QString longText(WorkflowMirror::kReadElsewhereText, u'd');
    const QString id = a.add(QStringLiteral("long"));
    a.describe(id, longText);
    settle({&a, &b});
    ASSERT_TRUE(b.workflow(id));
    EXPECT_EQ(b.workflow(id)->toJSONString(), a.workflow(id)->toJSONString());

    // B saves a workflow of its own while the pull that takes A's rename waits for the read.
    a.rename(id, QStringLiteral("renamed on A"));
    bool editedWhileReading = false;
    QString made;
    const auto connection = QObject::connect(&b.manager->syncSession(), &SyncSession::contentChanged, [&] {
        if (!made.isEmpty())
            return;
        made = QStringLiteral("pending");
        // After the pull that this change starts has reached the long row.
        b.scheduler->schedule(0ms, [&] {
            editedWhileReading = b.manager->mirror().isPulling() && b.workflow(id)->name() == QStringLiteral("long");
            made = b.add(QStringLiteral("made on B meanwhile"));
        });
    });
    settle({&a, &b});
    QObject::disconnect(connection);
    EXPECT_TRUE(editedWhileReading);
    for (Device* device : {&a, &b}) {
        ASSERT_TRUE(device->workflow(id));
        EXPECT_EQ(device->workflow(id)->name(), QStringLiteral("renamed on A"));
        EXPECT_EQ(device->workflow(id)->description(), longText);
        EXPECT_TRUE(device->workflow(made)) << (device == &a ? "A" : "B");
    }
}

// B's pull takes A's long workflow and records the version it then holds after the list is saved;
// B edits the workflow while that pull is under way, pushes at once and quits without warning.
TEST(Sync, AnEditWhileAPullIsUnderWayIsKeptAndSurvivesAQuit)
{
    QTemporaryDir folder;
    Device a(folder.path()), b(folder.path());
    const QString longText(MirrorStore::kLargeRecordText, u'd');
    const QString id = a.add(QStringLiteral("long"));
    a.describe(id, longText);
    settle({&a});

    // A probe runs between every two jobs of B while it pulls, until the workflow has arrived.
    bool edited = false;
    std::function<void()> probe = [&] {
        if (b.manager->mirror().isPulling() && b.workflow(id)) {
            b.rename(id, QStringLiteral("renamed on B"));
            b.manager->mirror().saveAllWorkflowsToDB();
            edited = true;
            return;
        }
        b.scheduler->schedule(b.manager->mirror().isPulling() ? 0ms : 1ms, probe);
    };
    b.scheduler->schedule(0ms, probe);
    for (int step = 0; step < 1000 && !edited; ++step)
        b.advance(100ms);
    ASSERT_TRUE(edited);
    b.restart();

    settle({&a, &b});
    for (Device* device : {&a, &b}) {
        ASSERT_TRUE(device->workflow(id));
        EXPECT_EQ(device->workflow(id)->name(), QStringLiteral("renamed on B"));
        EXPECT_EQ(device->workflow(id)->description(), longText);
        EXPECT_EQ(device->ids(), QStringList{id}) << "no copy of a conflict that never was";
    }
}

// D joins holding an old copy of a workflow that A has edited since; D's user may edit it at once,
// with D's clock off. No edit is lost: D's edit made from the old copy and A's edit are made apart,
// so the newer by their stamps keeps the workflow everywhere and the other stays beside it as a
// copy, of which the device whose edit it was tells its user. An edit made after D took A's version
// is made from it, and an untouched old copy gives way, whatever the clocks say.
TEST(Sync, AnEditMadeRightAfterJoiningIsNeverLostAndAStaleCopyGivesWay)
{
    const QString onA = QStringLiteral("edited on A");
    const QString onD = QStringLiteral("edited on D");
    // A's and D's copies carry their names.
    const QString copyOfA = QStringLiteral("edited on A (copy from A)");
    const QString copyOfD = QStringLiteral("edited on D (copy from D)");
    const struct {
        const char* what;
        qint64 skewMs;
        // When D's user edits the workflow after D's start; none: D keeps its old copy untouched.
        std::optional<std::chrono::milliseconds> editAfter;
        // The edit comes while D's first read of the folder is still under way (on the sync thread
        // in the app): nothing of it has reached D's main loop, and D has not pulled yet.
        bool beforeFirstPull;
        // D's process ends without warning this long after the edit, before its push.
        std::optional<std::chrono::milliseconds> diesAfter;
        bool deletedOnA;
        // The workflows every device ends with, in order.
        QStringList names;
    } cases[] = {
        {"edit at 0.1 s, before the first pull", 0, 100ms, true, std::nullopt, false, {onD, copyOfA}},
        {"edit at 0.1 s, D dies before its push", 0, 100ms, true, 500ms, false, {onD, copyOfA}},
        {"edit at 4 s, after the first pull", 0, 4s, false, std::nullopt, false, {onD}},
        {"no edit: the old copy gives way", 0, std::nullopt, false, std::nullopt, false, {onA}},
        {"D's clock 10 s behind", -10'000, 100ms, true, std::nullopt, false, {onA, copyOfD}},
        {"D's clock a minute behind", -60'000, 100ms, true, std::nullopt, false, {onA, copyOfD}},
        {"D's clock a minute behind, D dies before its push", -60'000, 100ms, true, 500ms, false, {onA, copyOfD}},
        {"D's clock a minute behind, edit after the first pull", -60'000, 4s, false, std::nullopt, false, {onD}},
        {"D's clock an hour ahead", 3600'000, 100ms, true, std::nullopt, false, {onD, copyOfA}},
        {"deleted on A", 0, 100ms, true, std::nullopt, true, {copyOfD}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        Device a(folder.path(), true, QStringLiteral("/nonexistent"), 1'800'000'000'000, QStringLiteral("A"));
        const QString id = a.add(QStringLiteral("shared"));
        settle({&a}, 5s);
        const QString before = a.manager->library().workflowsJSON(id);
        if (c.deletedOnA)
            a.manager->library().removeWorkflow(id);
        else
            a.rename(id, onA);
        // In the folder well before D starts, yet within the reach of D's clock being behind.
        settle({&a}, 5s);

        // D holds the workflow as it was before A's edit, then starts with sync on.
        Device d(folder.path(), false, QStringLiteral("/nonexistent"), a.wallMs + c.skewMs, QStringLiteral("D"));
        d.manager->library().importWorkflows(before, true);
        ASSERT_TRUE(d.workflow(id));
        d.standard->setValue(QStringLiteral("iCloudSyncEnabled"), true);
        d.restart();
        if (c.editAfter) {
            if (c.beforeFirstPull)
                d.wallMs += c.editAfter->count();
            else
                d.advance(*c.editAfter);
            d.rename(id, onD);
        }
        if (c.diesAfter) {
            d.advance(*c.diesAfter);
            d.restart();
        }
        const auto names = [](const Device& device) {
            QStringList result;
            for (const TextActionSeqPtr& workflow : device.manager->library().workflowsSeqArray())
                result << workflow->name();
            return result;
        };
        settle({&a, &d});
        for (Device* device : {&a, &d})
            EXPECT_EQ(names(*device), c.names) << (device == &a ? "A" : "D");
        const auto told = [](const Device& device, const QString& copy) {
            return std::count_if(device.alerts->open.begin(), device.alerts->open.end(),
                                 [&](const Alert& alert) { return alert.message.contains(copy); });
        };
        EXPECT_EQ(told(d, copyOfD), c.names.contains(copyOfD) ? 1 : 0);
        EXPECT_EQ(told(a, copyOfA), c.names.contains(copyOfA) ? 1 : 0);
        EXPECT_EQ(told(a, copyOfD) + told(d, copyOfA), 0);

        a.restart();
        d.restart();
        settle({&a, &d});
        for (Device* device : {&a, &d})
            EXPECT_EQ(names(*device), c.names) << (device == &a ? "A" : "D") << " after a restart";
    }
}

TEST(Sync, TwoRowsOfOneWorkflowMadeApartBothTakeTheNewerEdit)
{
    QTemporaryDir elsewhere, folder;
    Device a(elsewhere.path());
    const QString id = a.add(QStringLiteral("shared"));
    settle({&a}, 5s);

    // D holds a copy with the same id and is first in the folder: its edit goes into a row of its own.
    Device d(folder.path(), false, QStringLiteral("/nonexistent"), a.wallMs);
    d.manager->library().importWorkflows(a.manager->library().workflowsJSON(id), true);
    d.standard->setValue(QStringLiteral("iCloudSyncEnabled"), true);
    d.restart();
    d.wallMs += 100;
    d.rename(id, QStringLiteral("edited on D"));
    settle({&d}, 5s);

    // A's row, older than D's edit but first by date, arrives when A moves to the folder. D's pull
    // keeps its edit against it, and its push takes the edit there: no pull flips between them.
    a.manager->syncSession().setFolderPath(folder.path());
    settle({&a, &d});
    for (Device* device : {&a, &d}) {
        EXPECT_EQ(device->workflow(id)->name(), QStringLiteral("edited on D"));
        const std::vector<MirrorRow> rows = device->manager->syncSession().store()->rowsWithId(id).value_or(std::vector<MirrorRow>{});
        ASSERT_EQ(rows.size(), 2u);
        for (const MirrorRow& row : rows)
            EXPECT_EQ(row.jsonString, device->workflow(id)->toJSONString()) << (device == &a ? "A" : "D");
    }
}

TEST(Sync, AWorkflowTooLargeToSyncStaysAndIsToldOncePerWorkflowAndEpisode)
{
    QTemporaryDir folder;
    Device a(folder.path()), b(folder.path());
    const QString first = a.add(QStringLiteral("first"));
    const QString second = a.add(QStringLiteral("second"));
    settle({&a, &b});
    ASSERT_TRUE(b.workflow(first) && b.workflow(second));

    // Past the limit in UTF-8, with a third as many UTF-16 units.
    const QString large(kLargestRecordText / 3 + 1, QChar(0x4E00));
    const CapturedMessages problems("quillery.sync.problems");
    // Alerts naming the workflow and the limit; a line on the category for each.
    const auto toldOf = [&](const QString& name, const QString& id) {
        int alerts = 0;
        for (const Alert& alert : a.alerts->open)
            alerts += alert.title == QStringLiteral("Sync Problem") && alert.message.contains(u'\u201C' + name + u'\u201D')
                && alert.message.contains(QStringLiteral("16 MiB"));
        const QString line = QStringLiteral("The workflow \"%1\" (id \"%2\") is larger than 16 MiB").arg(name, id);
        EXPECT_EQ(problems.lines().filter(line).size(), alerts) << name.toStdString();
        return alerts;
    };
    a.describe(first, large);
    a.describe(second, large);
    settle({&a, &b});
    EXPECT_EQ(toldOf(QStringLiteral("first"), first), 1);
    EXPECT_EQ(toldOf(QStringLiteral("second"), second), 1);

    // Edited but still too large: the same episode. The holder keeps it whole; the others keep
    // the version before.
    a.rename(first, QStringLiteral("first, renamed"));
    settle({&a, &b});
    EXPECT_EQ(a.alertsTitled(QStringLiteral("Sync Problem")), 2);
    EXPECT_EQ(a.workflow(first)->description(), large);
    EXPECT_EQ(a.workflow(first)->name(), QStringLiteral("first, renamed"));
    EXPECT_EQ(b.workflow(first)->name(), QStringLiteral("first"));
    EXPECT_TRUE(b.workflow(second)->description().isEmpty());

    // Small enough again it travels; too large once more, it is told again.
    a.describe(first, QStringLiteral("small"));
    settle({&a, &b});
    EXPECT_EQ(b.workflow(first)->name(), QStringLiteral("first, renamed"));
    a.describe(first, large);
    settle({&a, &b});
    EXPECT_EQ(toldOf(QStringLiteral("first, renamed"), first), 1);
    EXPECT_EQ(a.alertsTitled(QStringLiteral("Sync Problem")), 3);
}

// A pull never makes the list larger than the settings file can hold: the rows that would pass its
// limit stay in the folder, the user is told once, and the file stays whole and readable.
TEST(Sync, APullStopsBeforeWorkflowsTheSettingsFileCannotHold)
{
    QTemporaryDir folder;
    QTemporaryDir files;
    Device a(folder.path());
    QStringList ids;
    for (const QString& name : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        ids << a.add(name);
        a.describe(ids.back(), QString(12 * 1024, u'd'));
    }
    settle({&a});

    constexpr qint64 kLimit = 32 * 1024;
    const QString path = files.filePath(QStringLiteral("group.plist"));
    const auto file = std::make_shared<PlistSettingsSuite>(path, PlistSettingsSuite::Options{.maxFileSize = kLimit});
    file->setValue(QStringLiteral("SavedWorkFlows"), ValueList{});
    file->setValue(QStringLiteral("Version"), QStringLiteral("1.0(1)"));
    ASSERT_TRUE(file->flush());
    // The list reaches the file from a worker: waits until what it holds says so.
    const auto written = [&](const std::function<bool()>& holds) {
        QDeadlineTimer deadline(30s);
        while (!(file->flush() && holds()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return holds();
    };
    Device b(folder.path(), false);
    b.groupFile = file;
    b.standard->setValue(QStringLiteral("iCloudSyncEnabled"), true);
    b.restart();
    settle({&a, &b});
    settle({&a, &b});

    // Two of the three fit.
    EXPECT_EQ(b.ids().size(), 2);
    EXPECT_EQ(b.alertsTitled(QStringLiteral("Sync Problem")), 1);
    ASSERT_FALSE(b.alerts->open.empty());
    EXPECT_TRUE(b.alerts->open.back().message.contains(QStringLiteral("do not fit")));
    const auto savedCount = [&] {
        const std::optional<Value> saved =
            PlistSettingsSuite(path, {.readOnly = true, .maxFileSize = kLimit}).value(QStringLiteral("SavedWorkFlows"));
        return saved && saved->asList() ? saved->asList()->size() : 0u;
    };
    EXPECT_TRUE(written([&] { return savedCount() == 2u; }));
    EXPECT_LE(QFileInfo(path).size(), kLimit);

    // Later pulls leave it out too, without telling again.
    a.rename(ids.front(), QStringLiteral("one, renamed"));
    settle({&a, &b});
    EXPECT_EQ(b.ids().size(), 2);
    EXPECT_EQ(b.alertsTitled(QStringLiteral("Sync Problem")), 1);
}


// Typing notes every key; the mirror database and its log stay small however long it goes on, with
// sync off and no folder as for most users, and with sync on.
TEST(Sync, TenThousandKeystrokesLeaveTheDatabaseAndItsLogSmall)
{
    QTemporaryDir folder;
    for (const bool syncOn : {false, true}) {
        SCOPED_TRACE(syncOn ? "sync on" : "sync off, no folder");
        Device a(syncOn ? folder.path() : QString(), syncOn);
        const QString edited = a.add(QStringLiteral("typed into"));
        const QString other = a.add(QStringLiteral("typed into now and then"));
        a.advance(3s);
        QString text;
        for (int key = 0; key < 10'000; ++key) {
            if (key % 500 == 499) {
                a.describe(other, QString::number(key));
            } else {
                text += QChar(u'a' + key % 26);
                a.describe(edited, text);
            }
            a.advance(150ms);
        }
        a.advance(40s);
        const QString database = a.config.filePath(QStringLiteral("workflow-mirror.sqlite"));
        const qint64 size = QFileInfo(database).size() + QFileInfo(database + QStringLiteral("-wal")).size();
        EXPECT_LT(size, 5 << 20) << QFileInfo(database).size() << " + " << QFileInfo(database + QStringLiteral("-wal")).size();
        // The last note stays, also after a restart; with sync on, the edit went out.
        a.manager->syncSession().flush();
        const std::optional<Stamp> noted = a.manager->syncSession().store()->localEdit(edited);
        EXPECT_EQ(noted.has_value(), !syncOn);
        a.restart();
        EXPECT_EQ(a.manager->syncSession().store()->localEdit(edited), noted);
        EXPECT_EQ(a.workflow(edited)->description(), text);
    }
}

namespace {

// A ManualScheduler's jobs, each followed by after(): a turn of the main loop, and a look at what it
// left.
class TurnByTurnScheduler final : public Scheduler {
public:
    TurnByTurnScheduler(std::shared_ptr<ManualScheduler> turns, std::function<void()> after)
        : turns_(std::move(turns)), after_(std::move(after))
    {
    }
    void schedule(std::chrono::milliseconds delay, std::function<void()> job) override
    {
        turns_->schedule(delay, [job = std::move(job), after = after_] {
            job();
            after();
        });
    }
    std::chrono::milliseconds now() const override { return turns_->now(); }

private:
    std::shared_ptr<ManualScheduler> turns_;
    std::function<void()> after_;
};

// A computer with sync on over a list of workflows, its folder I/O on a sync thread of its own as in
// the app, whose mirror database's log is measured after every turn of the main loop.
struct LogMeasuredApp : MemoryServices {
    static constexpr qint64 kNowMs = 1'800'000'000'000;

    LogMeasuredApp(const QString& syncFolder, const ValueList& workflows)
    {
        standard->setValue(QStringLiteral("SyncFolderPath"), syncFolder);
        standard->setValue(QStringLiteral("iCloudSyncEnabled"), true);
        group->setValue(QStringLiteral("SavedWorkFlows"), workflows);
        group->setValue(QStringLiteral("Version"), QStringLiteral("1.0(1)"));
        AppServices services = this->services(QStringLiteral("/nonexistent"));
        services.scheduler = std::make_shared<TurnByTurnScheduler>(scheduler, [this] { measureLog(); });
        services.sync.configFolder = config.path();
        services.sync.clock = [] { return kNowMs; };
        manager = std::make_unique<AppManager>(services);
        manager->startUp();
    }
    ~LogMeasuredApp()
    {
        if (manager)
            manager->runs().waitForRunWorkers();
    }
    void measureLog()
    {
        const QString database = config.filePath(SyncSession::kDatabaseFileName.toString());
        longestLog = std::max(longestLog, QFileInfo(database + QStringLiteral("-wal")).size());
        // The disk of the tests returns at once (eatmydata). The sync thread is kept busy 300 ms at
        // a time, as a disk that waits for its writes keeps it, so that copies of the log come late.
        if (!diskBusy->exchange(true))
            manager->syncSession().runOnSyncThread([busy = diskBusy] {
                std::this_thread::sleep_for(300ms);
                busy->store(false);
            });
    }
    // Turns the main loop, the sync thread working meanwhile, until done() holds. No time passes:
    // what waits for a timer (the writes of the folder's files, the cut of the log) does not run,
    // and the main thread opens no file while the sync thread reads the folder, whose descriptors
    // ThreadSanitizer does not see opened (it has no openat).
    bool turnUntil(const std::function<bool()>& done)
    {
        const QDeadlineTimer limit(std::chrono::minutes(5));
        while (!done()) {
            if (limit.hasExpired())
                return false;
            scheduler->advance(0ms);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // What the database and its log hold.
    qint64 databaseBytes() const
    {
        const QString database = config.filePath(SyncSession::kDatabaseFileName.toString());
        return QFileInfo(database).size() + QFileInfo(database + QStringLiteral("-wal")).size();
    }

    QTemporaryDir config;
    qint64 longestLog = 0;
    std::shared_ptr<std::atomic<bool>> diskBusy = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<AppManager> manager;
};

} // namespace

// A push of thousands of workflows through the mirror, and their merge from the folder on a computer
// joining it, write several batches of the database's log: each waits, once the log holds a batch,
// for the sync thread to copy it, so that it starts over, and the log, measured after every turn of
// the main loop, stays within two batches.
TEST(Sync, APushOrMergeOfThousandsOfWorkflowsKeepsTheLogWithinTwoBatches)
{
    constexpr int kWorkflows = 2000;
    const auto text = [](int i) {
        return QStringLiteral(R"({"Description":"%1","Id":"W%2","Name":"Workflow %2"})")
            .arg(QString(8000, QChar(u'a' + i % 26)))
            .arg(i);
    };
    constexpr qint64 kBound = 2 * MirrorStore::kLogBatchBytes;
    {
        SCOPED_TRACE("a push");
        QTemporaryDir folder;
        ValueList list;
        for (int i = 0; i < kWorkflows; ++i)
            list.push_back(json::toValue(*json::parseText(text(i))));
        LogMeasuredApp app(folder.path(), list);
        WorkflowMirror& mirror = app.manager->mirror();
        mirror.saveAllWorkflowsToDB();
        ASSERT_TRUE(mirror.isPushing());
        app.measureLog();
        ASSERT_TRUE(app.turnUntil([&] { return !mirror.isPushing(); }));
        ASSERT_EQ(app.manager->syncSession().store()->rows().size(), std::size_t(kWorkflows));
        ASSERT_GT(app.databaseBytes(), kBound);
        EXPECT_LE(app.longestLog, kBound);
    }
    {
        SCOPED_TRACE("a merge");
        QTemporaryDir folder;
        const QString stranger = QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000EE");
        const Stamp made{LogMeasuredApp::kNowMs - 60'000, 0};
        std::map<QString, std::vector<WorkflowRecord>> shards;
        for (int i = 0; i < kWorkflows; ++i) {
            const QString row = newUuidString();
            shards[syncnames::shardOf(row)].push_back({row, stranger, QStringLiteral("W%1").arg(i),
                                                       QStringLiteral("Workflow %1").arg(i), made.ms, false, text(i), made,
                                                       WorkflowLineage{}.editedBy(stranger, made)});
        }
        const QString tree = syncfolder::treePath(folder.path());
        for (const auto& [shard, records] : shards) {
            const QString path = tree + u'/' + syncfolder::shardPath(stranger, shard);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.write(writeWorkflowShard(stranger, records)) > 0);
        }
        LogMeasuredApp app(folder.path(), {});
        ASSERT_TRUE(
            app.turnUntil([&] { return app.manager->library().workflowsSeqArray().size() == std::size_t(kWorkflows); }));
        ASSERT_GT(app.databaseBytes(), kBound);
        EXPECT_LE(app.longestLog, kBound);
    }
}
