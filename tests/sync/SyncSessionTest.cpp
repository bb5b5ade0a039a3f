/*
 * Tests the sync session end to end: key-value values passing between devices that share one sync
 * folder, the cache each device keeps in its config folder, the status text of cloud storage,
 * edits that arrive through the sync thread, and how the folder scanner handles links, FIFOs,
 * oversized shards, permissions and leftover files. Most tests build Device fixtures, each with a
 * manual scheduler and its own wall clock, so nothing happens until the test calls advance.
 * Key-value writes go through CloudStorageSync, which wraps a SyncSession. A value reaches another
 * device in this order: set, synchronize, the other device's requestScan, then an advance. Folder
 * tests also call syncfolder::scan directly with a ScanRequest and check what it holds, streams or
 * skips.
 */
#include "sync/CloudStorageSync.h"
#include "sync/SyncFolder.h"
#include "sync/SyncSession.h"

#include "base/Environment.h"
#include "tests/support/BoundSocket.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/Fifo.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace quillery;
using namespace std::chrono_literals;

namespace {

// One device: its own config folder, settings, scheduler and clock, on a shared sync folder.
struct Device {
    // An empty syncFolder stores no SyncFolderPath setting, so the session runs with no folder, as
    // the cache and status tests need. An empty configFolder falls back to this device's own
    // temporary config dir. Passing another Device's config path makes two Devices share one
    // configuration, as the cache and second-instance tests do.
    explicit Device(const QString& syncFolder, const QString& configFolder = QString())
    {
        if (!syncFolder.isEmpty())
            standard->setValue(QStringLiteral("SyncFolderPath"), syncFolder);
        SyncOptions options;
        options.configFolder = configFolder.isEmpty() ? config.path() : configFolder;
        // The clock captures this and reads wallMs at each call, so a test can move one device's
        // wall time, for example an hour back, without touching its scheduler.
        options.clock = [this] { return wallMs; };
        options.inlineIo = true;
        // The session is built before the cloud because CloudStorageSync takes the session by
        // reference.
        session = std::make_unique<SyncSession>(options, standard, scheduler);
        cloud = std::make_unique<CloudStorageSync>(*session, scheduler);
        // Records every external key-value change with its reason and keys, in order, so tests can
        // compare the latest one through changes.back().
        QObject::connect(session.get(), &SyncSession::keyValuesChangedExternally,
                         [this](KeyValueChangeReason reason, const QStringList& keys) { changes.push_back({reason, keys}); });
        // Counts contentChanged emissions; the batched-shard test expects exactly one for a whole
        // streamed file.
        QObject::connect(session.get(), &SyncSession::contentChanged, [this] { ++contentChanges; });
    }

    // Moves the wall clock and the manual scheduler by the same amount, so timestamps taken by the
    // session match the timers that have fired.
    void advance(std::chrono::milliseconds by)
    {
        wallMs += by.count();
        scheduler->advance(by);
    }

    QTemporaryDir config;
    // Start time in milliseconds since the epoch; the status test formats the same instant.
    qint64 wallMs = 1'700'000'000'000;
    std::shared_ptr<MemorySettingsSuite> standard = std::make_shared<MemorySettingsSuite>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Declared before cloud, so it is destroyed after the CloudStorageSync that refers to it.
    std::unique_ptr<SyncSession> session;
    std::unique_ptr<CloudStorageSync> cloud;
    // Filled by the keyValuesChangedExternally handler; empty until the first external change.
    std::vector<std::pair<KeyValueChangeReason, QStringList>> changes;
    int contentChanges = 0;
};

// Steps every device in 100 ms slices and interleaves them, so each device's timers can see the
// other's writes between slices. For 1 s this makes ten rounds. A duration that is not a multiple
// of 100 ms rounds up: 150 ms gives two rounds, 200 ms in all.
void advanceAll(const std::vector<Device*>& devices, std::chrono::milliseconds by)
{
    for (auto step = 0ms; step < by; step += 100ms) {
        for (Device* device : devices)
            device->advance(100ms);
    }
}

// Lists every non-directory entry under folder, recursively, as full paths in QDir's default
// order, for before-and-after comparisons. Directories are not listed themselves, so a new empty
// folder does not change the result.
QStringList filesIn(const QString& folder)
{
    QStringList result;
    QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.isDir())
            result << filesIn(info.filePath());
        else
            result << info.filePath();
    }
    return result;
}

} // namespace

TEST(KeyValueSync, NewestValueTravelsAndRemovalsToo)
{
    QTemporaryDir folder;
    Device a(folder.path());
    Device b(folder.path());
    // Both devices start, then get a second together to make their first look at the folder before
    // anything is written.
    a.session->start();
    b.session->start();
    advanceAll({&a, &b}, 1s);

    // The value is set on A and written out by synchronize; B sees it only after requestScan and a
    // shared advance.
    a.cloud->set(std::optional<QString>(QStringLiteral("one")), QStringLiteral("k"));
    a.cloud->synchronize();
    b.session->requestScan();
    advanceAll({&a, &b}, 1s);
    EXPECT_EQ(b.cloud->string(QStringLiteral("k")), QStringLiteral("one"));
    ASSERT_FALSE(b.changes.empty());
    // B reports the arrival as a serverChange naming exactly k, and its status source becomes
    // externalChange.
    EXPECT_EQ(b.changes.back(), std::make_pair(KeyValueChangeReason::serverChange, QStringList{QStringLiteral("k")}));
    EXPECT_EQ(b.cloud->status().source, CloudStorageSync::Status::Source::externalChange);

    // B's clock is an hour behind, yet its later write wins: it saw A's.
    b.wallMs -= 3600'000;
    b.cloud->set(std::optional<QString>(QStringLiteral("two")), QStringLiteral("k"));
    b.cloud->synchronize();
    a.session->requestScan();
    advanceAll({&a, &b}, 1s);
    // A now reads B's value even though B's stamp came from a clock an hour behind.
    EXPECT_EQ(a.cloud->string(QStringLiteral("k")), QStringLiteral("two"));

    // A removal travels the same way as a write; afterwards B holds no object for k.
    a.cloud->remove(QStringLiteral("k"));
    a.cloud->synchronize();
    b.session->requestScan();
    advanceAll({&a, &b}, 1s);
    EXPECT_FALSE(b.cloud->object(QStringLiteral("k")));
}

TEST(KeyValueSync, CachedValuesComeBackAndTheFirstScanIsAnInitialChange)
{
    QTemporaryDir folder;
    QTemporaryDir config;
    {
        // A uses the outer config dir and is destroyed at the end of this block, which leaves its
        // cache in config and its value in the folder.
        Device a(folder.path(), config.path());
        a.session->start();
        a.advance(1s);
        a.cloud->set(qint64(7), QStringLiteral("n"));
        a.cloud->synchronize();
    }
    // B has a fresh config, so its first scan finds n only in the folder and reports it once, as
    // initialSyncChange.
    Device b(folder.path());
    b.session->start();
    b.advance(1s);
    ASSERT_EQ(b.changes.size(), 1u);
    EXPECT_EQ(b.changes[0], std::make_pair(KeyValueChangeReason::initialSyncChange, QStringList{QStringLiteral("n")}));
    EXPECT_EQ(b.cloud->integer(QStringLiteral("n")), 7);

    // No folder and A's config: the value can only come from the cache A saved, and it is read
    // right after start without any advance.
    Device again(QString(), config.path());
    again.session->start();
    EXPECT_EQ(again.cloud->integer(QStringLiteral("n")), 7);
}

TEST(KeyValueSync, ANewFolderDropsTheOldOnesEntriesAsAnAccountChange)
{
    QTemporaryDir folder;
    QTemporaryDir other;
    Device a(folder.path());
    Device b(folder.path());
    a.session->start();
    b.session->start();
    a.cloud->set(std::optional<QString>(QStringLiteral("x")), QStringLiteral("k"));
    a.cloud->synchronize();
    advanceAll({&a, &b}, 1s);
    b.session->requestScan();
    advanceAll({&a, &b}, 1s);
    ASSERT_EQ(b.cloud->string(QStringLiteral("k")), QStringLiteral("x"));

    // Switching to the other folder drops the keys learned from the old one, reports them as
    // accountChange, and creates the key-value tree under the new folder within a second.
    b.session->setFolderPath(other.path());
    advanceAll({&b}, 1s);
    EXPECT_FALSE(b.cloud->object(QStringLiteral("k")));
    ASSERT_FALSE(b.changes.empty());
    EXPECT_EQ(b.changes.back(), std::make_pair(KeyValueChangeReason::accountChange, QStringList{QStringLiteral("k")}));
    EXPECT_TRUE(QFileInfo(other.filePath(QStringLiteral("quillery/v1/kv"))).isDir());
}

// Values written in quick succession (a word list typed key by key) read back at once and are
// cached together once a short while has passed, or at once when the app flushes before quitting.
TEST(KeyValueSync, QuickWritesShareOneCacheSave)
{
    QTemporaryDir config;
    Device device(QString(), config.path());
    device.session->start();
    // Each call opens a fresh Device on the same config and reads k just after start, so it sees
    // only what device has saved to the cache, not its in-memory value.
    const auto cached = [&] {
        Device reader(QString(), config.path());
        reader.session->start();
        return reader.cloud->string(QStringLiteral("k"));
    };
    device.cloud->set(std::optional<QString>(QStringLiteral("N")), QStringLiteral("k"));
    device.cloud->set(std::optional<QString>(QStringLiteral("NA")), QStringLiteral("k"));
    // The second write replaces the first at once in memory, before any save.
    EXPECT_EQ(device.cloud->string(QStringLiteral("k")), QStringLiteral("NA"));
    // Before kWriteDelay has passed nothing is cached, not even "N".
    EXPECT_EQ(cached(), std::nullopt);
    // Once exactly kWriteDelay passes, the two writes are saved together, as the last value only.
    device.advance(SyncSession::kWriteDelay);
    EXPECT_EQ(cached(), QStringLiteral("NA"));

    device.cloud->set(std::optional<QString>(QStringLiteral("NAS")), QStringLiteral("k"));
    // flush saves the pending write without waiting for the delay.
    device.session->flush();
    EXPECT_EQ(cached(), QStringLiteral("NAS"));
}

// A synced value written at each keystroke reaches the folder once the keys pause, as its last
// value, or at once when the app flushes before quitting.
TEST(KeyValueSync, QuickObjectWritesReachTheFolderTogether)
{
    QTemporaryDir folder;
    Device writer(folder.path());
    Device reader(folder.path());
    writer.session->start();
    reader.session->start();
    advanceAll({&writer, &reader}, 1s);
    // A string object bound to k with an empty default; its writes go through the writer's cloud.
    const std::unique_ptr<CloudStorageObject> words =
        CloudStorageObject::make(*writer.cloud, QStringLiteral("k"), CloudStorageObject::Kind::string, QVariant(QString()));
    // Scans and advances only the reader, so the writer's pending timers do not run and the check
    // shows only what the writer has already put in the folder.
    const auto readerSees = [&] {
        reader.session->requestScan();
        reader.advance(1s);
        return reader.cloud->string(QStringLiteral("k"));
    };

    words->setValue(QStringLiteral("N"));
    words->setValue(QStringLiteral("NA"));
    EXPECT_EQ(words->value(), QVariant(QStringLiteral("NA")));
    // Within the write delay the folder still holds nothing for k.
    EXPECT_EQ(readerSees(), std::nullopt);
    writer.advance(SyncSession::kWriteDelay);
    EXPECT_EQ(readerSees(), QStringLiteral("NA"));

    words->setValue(QStringLiteral("NAS"));
    writer.session->flush();
    EXPECT_EQ(readerSees(), QStringLiteral("NAS"));
}

TEST(KeyValueSync, ASecondInstanceWritesNothing)
{
    QTemporaryDir folder;
    Device first(folder.path());
    first.session->start();
    first.advance(1s);
    // The second Device shares first's config folder, so it competes for the same lock.
    Device second(folder.path(), first.config.path());
    second.session->start();
    second.advance(1s);
    // The second instance takes no lock and gets no store.
    EXPECT_FALSE(second.session->holdsLock());
    EXPECT_FALSE(second.session->store());

    // Snapshots of the sync folder and the shared config, taken before the second instance writes.
    const QStringList before = filesIn(folder.path());
    const QStringList configBefore = filesIn(first.config.path());
    second.cloud->set(std::optional<QString>(QStringLiteral("memory")), QStringLiteral("k"));
    second.cloud->synchronize();
    second.advance(1s);
    // The value still reads back from memory, though it is never written to either folder.
    EXPECT_EQ(second.cloud->string(QStringLiteral("k")), QStringLiteral("memory"));
    EXPECT_EQ(filesIn(folder.path()), before);
    EXPECT_EQ(filesIn(first.config.path()), configBefore);
}

TEST(CloudStorageStatus, TextNamesTheSourceReasonAndKeys)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc()); // 22:13:20 UTC
    using Source = CloudStorageSync::Status::Source;
    using Reason = CloudStorageSync::ChangeReason;
    // Two keys, joined in the text as "a, b".
    const QStringList keys{QStringLiteral("a"), QStringLiteral("b")};
    // Each case pairs a status (date, source, optional reason, keys) with its full expected text.
    // The expected times equal the UTC time of date, in 12-hour form with a narrow no-break space
    // before the PM.
    const struct {
        CloudStorageSync::Status status;
        QString text;
    } cases[] = {
        {{date, Source::initial, std::nullopt, {}}, QStringLiteral("[10:13:20\u202FPM] Initial")},
        {{date, Source::localChange, std::nullopt, keys}, QStringLiteral("[10:13:20\u202FPM] Local change: a, b")},
        {{date, Source::externalChange, Reason::accountChange, keys},
         QStringLiteral("[10:13:20\u202FPM] External change (accountChange): a, b")},
        {{date, Source::externalChange, std::nullopt, keys}, QStringLiteral("[10:13:20\u202FPM] External change (unknown): a, b")},
    };
    // Empty keys give no colon, as the initial case shows. An external change with no reason reads
    // "(unknown)".
    for (const auto& c : cases)
        EXPECT_EQ(c.status.text(), c.text);
}

TEST(CloudStorageStatus, UnknownReasonsAndTwoWritesTellTheObserversEachTime)
{
    // Braces pick the explicit constructor with an empty path, so the session has no folder.
    Device device{QString()};
    device.session->start();
    const std::unique_ptr<CloudStorageObject> words = CloudStorageObject::make(
        *device.cloud, QStringLiteral("w"), CloudStorageObject::Kind::string, QVariant(QStringLiteral("<_emptyList_>")));
    int told = 0;
    QObject::connect(words.get(), &CloudStorageObject::valueChanged, [&] { ++told; });
    // advance(0ms) runs the work already due without moving time.
    device.advance(0ms);
    EXPECT_EQ(words->value(), QVariant(QStringLiteral("<_emptyList_>")));

    words->setValue(QStringLiteral("x"));
    // Setting the same value twice still notifies twice, so told reaches 2.
    words->setValue(QStringLiteral("x"));
    device.advance(0ms);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(device.cloud->status().source, CloudStorageSync::Status::Source::localChange);

    // A reason value the status does not map and no reason at all both leave status().reason empty
    // and read "unknown". Each call notifies the object once more, so told reaches 4.
    for (std::optional<int> reason : {std::optional<int>(7), std::optional<int>()}) {
        device.cloud->handleExternalChange(reason, {QStringLiteral("w")});
        device.advance(0ms);
        EXPECT_FALSE(device.cloud->status().reason);
        EXPECT_TRUE(device.cloud->status().text().contains(QStringLiteral("External change (unknown): w")));
    }
    EXPECT_EQ(told, 4);
}

TEST(SyncThread, AnEditArrivesThroughTheWatcher)
{
    QTemporaryDir folder;
    QTemporaryDir configA;
    QTemporaryDir configB;
    // Real sessions on a QtScheduler with default options, so timers and the sync thread run only
    // while events are processed.
    auto makeSession = [&](const QString& config) {
        auto standard = std::make_shared<MemorySettingsSuite>();
        standard->setValue(QStringLiteral("SyncFolderPath"), folder.path());
        SyncOptions options;
        options.configFolder = config;
        // Each session gets its own scheduler but the same folder path setting.
        return std::make_unique<SyncSession>(options, standard, std::make_shared<QtScheduler>());
    };
    std::unique_ptr<SyncSession> a = makeSession(configA.path());
    std::unique_ptr<SyncSession> b = makeSession(configB.path());
    a->start();
    b->start();
    // Both must hold their own store; separate configs mean neither blocks the other.
    ASSERT_TRUE(a->store());
    ASSERT_TRUE(b->store());
    int arrived = 0;
    QObject::connect(b.get(), &SyncSession::contentChanged, [&] { ++arrived; });

    QElapsedTimer timer;
    timer.start();
    // Both have looked at the folder once.
    while (!(a->folderReady() && b->folderReady()) && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(a->folderReady() && b->folderReady());

    a->insertRow(QStringLiteral("W"), QStringLiteral("name"), QStringLiteral("{}"), WorkflowLineage{});
    // Written into b's mirror on b's sync thread.
    const QString large(MirrorStore::kLargeRecordText, u'x');
    // A record of exactly kLargeRecordText characters, sent in the same commit as the small one.
    a->insertRow(QStringLiteral("L"), QStringLiteral("large"), large, WorkflowLineage{});
    // Commits both of a's rows; b learns of them only through its own folder activity.
    ASSERT_TRUE(a->commitLocalChanges());
    timer.restart();
    // Returns an empty list when b's store has no rows for the id.
    const auto rowsOf = [&](const QString& id) { return b->store()->rowsWithId(id).value_or(std::vector<MirrorRow>{}); };
    // Well below the 30 s poll: only the watcher can bring it this soon.
    while ((rowsOf(QStringLiteral("W")).empty() || rowsOf(QStringLiteral("L")).empty()) && timer.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Short sleeps let b's sync thread work between event pumps; the loop ends once both rows
        // are there or after 15 s.
        QThread::msleep(5);
    }
    EXPECT_EQ(rowsOf(QStringLiteral("W")).size(), 1u);
    ASSERT_EQ(rowsOf(QStringLiteral("L")).size(), 1u);
    // The large text arrives whole, character for character.
    EXPECT_EQ(rowsOf(QStringLiteral("L")).front().jsonString, large);
    EXPECT_GE(arrived, 1);
}

TEST(SyncFolder, LinksInTheFolderLeadNowhere)
{
    QTemporaryDir folder;
    QTemporaryDir outside;
    const QString device = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A");
    const QString other = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000B");
    // Another device's shard, reachable only through a link.
    ASSERT_TRUE(QDir().mkpath(outside.filePath(other)));
    // A valid, empty shard of the other device, placed outside the sync folder.
    QFile shard(outside.filePath(other + QStringLiteral("/0.json")));
    ASSERT_TRUE(shard.open(QIODevice::WriteOnly));
    shard.write(writeWorkflowShard(other, {}));
    shard.close();
    ASSERT_TRUE(QDir().mkpath(syncfolder::treePath(folder.path())));
    // The workflows folder inside the tree is a link to the outside folder.
    ASSERT_TRUE(QFile::link(outside.path(), syncfolder::treePath(folder.path()) + QStringLiteral("/workflows")));

    syncfolder::ScanRequest request{folder.path(), device, false, true, {}};
    const syncfolder::ScanResult result = syncfolder::scan(request);
    // The tree itself counts as present, but no shard is read through the link.
    EXPECT_TRUE(result.treePresent);
    EXPECT_TRUE(result.shards.empty());
    // Writing this device's own shard through the linked workflows folder fails, and nothing
    // appears at the link's target.
    EXPECT_FALSE(syncfolder::writeOwnFile(folder.path(), syncfolder::shardPath(device, QStringLiteral("1")), "{}"));
    EXPECT_FALSE(QFileInfo::exists(outside.filePath(device)));
}

TEST(SyncFolder, WhatSyncMakesIsOwnerOnly)
{
    QTemporaryDir root;
    QTemporaryDir folder;
    // The config path lies two levels below root, so both folders the session creates are checked.
    const QString config = root.filePath(QStringLiteral("config/quillery"));
    Device a(folder.path(), config);
    a.session->start();
    ASSERT_TRUE(a.session->store());
    a.session->insertRow(QStringLiteral("W"), QStringLiteral("name"), QStringLiteral("{}"), WorkflowLineage{});
    ASSERT_TRUE(a.session->commitLocalChanges());
    a.cloud->set(std::optional<QString>(QStringLiteral("v")), QStringLiteral("k"));
    a.cloud->synchronize();
    // One second lets the commit and the key-value write reach the folder.
    a.advance(1s);

    const QString tree = syncfolder::treePath(folder.path());
    const QString device = a.session->deviceId();
    // The shard file's name is the first character of the row's key, as it is passed to shardPath.
    const QString shard = a.session->store()->rowsWithId(QStringLiteral("W"))->front().rowKey.left(1);
    constexpr auto folderOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    constexpr auto fileOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Every path sync creates, from config to the key-value file; folders must be owner rwx and
    // files owner rw only.
    const std::pair<QString, QFileDevice::Permissions> expected[] = {
        {root.filePath(QStringLiteral("config")), folderOnly},
        {config, folderOnly},
        {config + QStringLiteral("/sync.lock"), fileOnly},
        {folder.filePath(QStringLiteral("quillery")), folderOnly},
        {tree, folderOnly},
        {tree + QStringLiteral("/workflows"), folderOnly},
        {tree + QStringLiteral("/workflows/") + device, folderOnly},
        {tree + u'/' + syncfolder::shardPath(device, shard), fileOnly},
        {tree + QStringLiteral("/kv"), folderOnly},
        {tree + u'/' + syncfolder::keyValuePath(device), fileOnly},
    };
    // Owner, group and others; the "user" bits repeat the owner's for the one running the test.
    const auto modeBits = QFileDevice::Permissions::fromInt(0x7077);
    for (const auto& [path, permissions] : expected) {
        // Each path must exist first, so a missing file fails here instead of comparing empty
        // permissions.
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).permissions() & modeBits, permissions)
            << path.toStdString();
    }
}

TEST(SyncFolder, AShardTooLargeToHoldIsReadAgainInBatches)
{
    QTemporaryDir folder;
    const QString other = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000B");
    // Together past what a scan holds, each a batch of its own.
    std::vector<WorkflowRecord> records;
    for (int i = 0; i < 5; ++i) {
        // Each record's text is kBatchTexts characters of its own letter, so each record fills one
        // batch and the five together pass what a scan holds.
        records.push_back({QStringLiteral("50000000-0000-4000-8000-00000000000%1").arg(i), other,
                           QStringLiteral("W%1").arg(i), QStringLiteral("name"), 1'700'000'000'000, false,
                           QString(syncfolder::ShardStream::kBatchTexts, QChar(u'a' + i)), {1'700'000'000'000, i}, std::nullopt});
    }
    const QString relative = syncfolder::shardPath(other, QStringLiteral("5"));
    const QString path = syncfolder::treePath(folder.path()) + u'/' + relative;
    const auto writeShard = [&] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(writeWorkflowShard(other, records));
    };
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    writeShard();

    const syncfolder::ScanRequest request{folder.path(), QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A"), false,
                                          true, {}};
    // Runs twice: once with the file untouched, once rewritten between the scan and the streaming.
    for (const bool changedMeanwhile : {false, true}) {
        syncfolder::ScanResult result = syncfolder::scan(request);
        ASSERT_EQ(result.shards.size(), 1u);
        syncfolder::ShardRead& shard = result.shards.front();
        ASSERT_TRUE(shard.stream);
        // The shard comes back with a stream and no held records, so its content is read only in
        // batches.
        EXPECT_TRUE(shard.records.empty());
        if (changedMeanwhile) {
            records.back().name = QStringLiteral("renamed");
            writeShard();
        }
        std::vector<WorkflowRecord> streamed;
        int batches = 0;
        // Collects batches until the first empty one; batches counts the non-empty ones.
        for (std::vector<WorkflowRecord> batch; !(batch = shard.stream->nextBatch()).empty(); ++batches)
            streamed.insert(streamed.end(), batch.begin(), batch.end());
        EXPECT_EQ(batches, 5);
        // On the second pass records already carries the new name, so equality shows the rewritten
        // content was streamed, while intact reports the change.
        EXPECT_EQ(streamed, records);
        EXPECT_EQ(shard.stream->intact(), !changedMeanwhile);
    }

    // Through a session the rows arrive and the file counts as read.
    Device device(folder.path());
    device.session->start();
    ASSERT_TRUE(device.session->store());
    device.advance(1s);
    // The session reads all five rows in batches, takes the renamed content, marks the file as
    // read and emits contentChanged only once.
    EXPECT_EQ(device.session->store()->rows().size(), 5u);
    EXPECT_EQ(device.session->store()->row(records.back().row)->name, QStringLiteral("renamed"));
    EXPECT_TRUE(device.session->store()->knownFiles().count(relative));
    EXPECT_EQ(device.contentChanges, 1);
}

// Another device may put a FIFO or a device under a file's name; opening one for reading would
// wait for a writer for good and hold the sync thread. Each Fifo lets such a reader go on and
// tells of it, so that a fault here fails the test instead of hanging it.
TEST(SyncFolder, AFifoInTheFolderIsSkippedUnopenedAndSyncGoesOn)
{
    QTemporaryDir folder;
    const QString tree = syncfolder::treePath(folder.path());
    const QString other = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000B");
    const QString third = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000C");
    const auto writeFile = [&](const QString& relative, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(tree + u'/' + relative).path()));
        QFile file(tree + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // A record owned by the third device, kept in a regular shard next to the FIFOs to show that
    // valid files are still read.
    const WorkflowRecord record{QStringLiteral("50000000-0000-4000-8000-000000000001"), third, QStringLiteral("W"),
                                QStringLiteral("name"), 1'700'000'000'000, false, QStringLiteral("{}"),
                                {1'700'000'000'000, 0}, std::nullopt};
    writeFile(syncfolder::shardPath(third, QStringLiteral("5")), writeWorkflowShard(third, {record}));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(tree + u'/' + syncfolder::shardPath(other, QStringLiteral("5"))).path()));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/kv")));
    // FIFOs stand at the other device's shard name and key-value name.
    const test::Fifo shardFifo(tree + u'/' + syncfolder::shardPath(other, QStringLiteral("5")));
    const test::Fifo keyValueFifo(tree + u'/' + syncfolder::keyValuePath(other));
    ASSERT_TRUE(shardFifo.made() && keyValueFifo.made());

    Device device(folder.path());
    device.session->start();
    ASSERT_TRUE(device.session->store());
    {
        // Captures log lines only for the duration of this advance.
        test::CapturedMessages messages;
        device.advance(1s);
        // Both FIFO paths must appear among the "not a regular file" lines; on failure all
        // captured lines are printed.
        const QStringList skipped = messages.lines().filter(QStringLiteral("not a regular file"));
        for (const QString& path : {syncfolder::shardPath(other, QStringLiteral("5")), syncfolder::keyValuePath(other)})
            EXPECT_FALSE(skipped.filter(path).isEmpty()) << path.toStdString() << "\n" << messages.joined().toStdString();
    }
    // The folder still becomes ready, and the third device's row is read.
    EXPECT_TRUE(device.session->folderReady());
    ASSERT_TRUE(device.session->store()->row(record.row));
    EXPECT_EQ(device.session->store()->row(record.row)->id, QStringLiteral("W"));

    // This device's own key-value file, turned into a FIFO, is written over.
    device.cloud->set(std::optional<QString>(QStringLiteral("v")), QStringLiteral("k"));
    device.cloud->synchronize();
    device.advance(1s);
    const QString ownKeyValues = tree + u'/' + syncfolder::keyValuePath(device.session->deviceId());
    // This device's own key-value file is removed so a FIFO can take its name.
    ASSERT_TRUE(QFile::remove(ownKeyValues));
    {
        const test::Fifo ownFifo(ownKeyValues);
        ASSERT_TRUE(ownFifo.made());
        device.session->requestScan();
        device.advance(1s);
        // The next write replaces the FIFO without opening it for reading, and a regular file
        // stands there afterwards.
        EXPECT_FALSE(ownFifo.readerSeen());
    }
    EXPECT_TRUE(QFileInfo(ownKeyValues).isFile());

    // A shard read again in batches after the scan, by then a FIFO, is refused and read again at
    // the next look.
    const QString streamed = syncfolder::shardPath(third, QStringLiteral("6"));
    writeFile(streamed, writeWorkflowShard(third, {record}));
    syncfolder::ScanRequest request{folder.path(), device.session->deviceId(), false, true, {}};
    // A limit of zero held texts per file makes the scan stream this shard instead of holding it.
    request.heldTextsPerFile = 0;
    syncfolder::ScanResult result = syncfolder::scan(request);
    const auto read = std::find_if(result.shards.begin(), result.shards.end(),
                                   [&](const syncfolder::ShardRead& shard) { return shard.path == streamed; });
    ASSERT_NE(read, result.shards.end());
    ASSERT_TRUE(read->stream);
    // The shard is turned into a FIFO after the scan and before the first batch.
    ASSERT_TRUE(QFile::remove(tree + u'/' + streamed));
    const test::Fifo streamFifo(tree + u'/' + streamed);
    ASSERT_TRUE(streamFifo.made());
    // The stream yields nothing and reports the file as not intact, so it is read again at the
    // next look.
    EXPECT_TRUE(read->stream->nextBatch().empty());
    EXPECT_FALSE(read->stream->intact());

    // None of the FIFOs ever had a reader.
    EXPECT_FALSE(shardFifo.readerSeen());
    EXPECT_FALSE(keyValueFifo.readerSeen());
    EXPECT_FALSE(streamFifo.readerSeen());
}

// Another device, or a hostile user, may put anything in the sync folder at this device's own
// names or on their way. This device's writes never go through it: what lies outside the folder
// stays byte-identical, and the device's data is written in the folder, or the problem is told.
TEST(SyncFolder, ThisDevicesWritesStayInTheFolderWhateverStandsAtItsNames)
{
    // written: both files end up as fresh regular files; unwritable: folderUnwritable is reported
    // and the edit stays dirty; treeMissing: folderMissing is reported and the folder is not
    // ready.
    enum class Outcome { written, unwritable, treeMissing };
    // Where this device's files are, and the folder outside that the links lead to.
    struct Places {
        QString tree;
        QString ownFolder;
        QString shard;
        QString keyValues;
        QString outside;
    };
    using Fifos = std::vector<std::unique_ptr<test::Fifo>>;
    // Removes both of this device's files and makes something in their place through make; any
    // failed step returns false, so a setup problem fails the ASSERT instead of the check.
    const auto atBothFiles = [](const std::function<bool(const QString& at, const QString& outside)>& make) {
        return [make](const Places& places, Fifos&) {
            return QFile::remove(places.shard) && QFile::remove(places.keyValues) && make(places.shard, places.outside)
                && make(places.keyValues, places.outside);
        };
    };
    // Moves a folder of the way outside and leaves a link to it in its place.
    const auto linkedOutside = [](QString Places::*folder) {
        return [folder](const Places& places, Fifos&) {
            const QString moved = places.outside + QStringLiteral("/moved");
            return QDir().rename(places.*folder, moved) && QFile::link(moved, places.*folder);
        };
    };
    struct Case {
        const char* what;
        std::function<bool(const Places&, Fifos&)> place;
        Outcome outcome;
    };
    const Case cases[] = {
        {"links to a file outside",
         atBothFiles([](const QString& at, const QString& outside) { return QFile::link(outside + "/file", at); }),
         Outcome::written},
        {"links to a folder outside",
         atBothFiles([](const QString& at, const QString& outside) { return QFile::link(outside + "/folder", at); }),
         Outcome::written},
        {"dangling links",
         atBothFiles([](const QString& at, const QString& outside) {
             // The link points to a name in outside that does not exist.
             return QFile::link(outside + u'/' + QFileInfo(at).fileName(), at);
         }),
         Outcome::written},
        {"FIFOs",
         [](const Places& places, Fifos& fifos) {
             for (const QString& at : {places.shard, places.keyValues}) {
                 if (!QFile::remove(at))
                     return false;
                 // The FIFOs go into the caller's vector, so they live until readerSeen is
                 // checked.
                 fifos.push_back(std::make_unique<test::Fifo>(at));
             }
             return fifos.front()->made() && fifos.back()->made();
         },
         Outcome::written},
        {"folders", atBothFiles([](const QString& at, const QString&) { return QDir().mkdir(at); }), Outcome::unwritable},
        {"a link at this device's folder", linkedOutside(&Places::ownFolder), Outcome::unwritable},
        {"a link at quillery/v1", linkedOutside(&Places::tree), Outcome::treeMissing},
        {"a link at quillery", [](const Places& places, Fifos&) {
             // The quillery folder is the parent of the tree.
             const QString quillery = QFileInfo(places.tree).path();
             const QString moved = places.outside + QStringLiteral("/moved");
             return QDir().rename(quillery, moved) && QFile::link(moved, quillery);
         },
         Outcome::treeMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets fresh folders and a fresh device, so the cases cannot affect one another.
        QTemporaryDir folder;
        QTemporaryDir outside;
        Device device(folder.path());
        std::set<SyncProblem> problems;
        QObject::connect(device.session.get(), &SyncSession::problemFound,
                         [&](SyncProblem problem, const QString&) { problems.insert(problem); });
        device.session->start();
        ASSERT_TRUE(device.session->store());
        device.session->insertRow(QStringLiteral("W"), QStringLiteral("name"), QStringLiteral("{}"), WorkflowLineage{});
        ASSERT_TRUE(device.session->commitLocalChanges());
        device.cloud->set(std::optional<QString>(QStringLiteral("before")), QStringLiteral("k"));
        device.cloud->synchronize();
        // The first row and value make the shard and key-value file real before they are replaced.
        device.advance(1s);

        const QString id = device.session->deviceId();
        const MirrorRow row = device.session->store()->rowsWithId(QStringLiteral("W"))->front();
        const QString tree = syncfolder::treePath(folder.path());
        const Places places{tree, tree + QStringLiteral("/workflows/") + id,
                            tree + u'/' + syncfolder::shardPath(id, row.rowKey.left(1)),
                            tree + u'/' + syncfolder::keyValuePath(id), outside.path()};
        ASSERT_TRUE(QFileInfo(places.shard).isFile() && QFileInfo(places.keyValues).isFile());
        // Seeds outside with a file and a folder for the links to target. The snapshot is taken
        // after placing, so it also covers the moved folders.
        ASSERT_TRUE(test::writeFileBytes(outside.filePath(QStringLiteral("file")), "the user's own file"));
        ASSERT_TRUE(QDir().mkpath(outside.filePath(QStringLiteral("folder"))));
        Fifos fifos;
        ASSERT_TRUE(c.place(places, fifos));
        const std::map<QString, QByteArray> outsideBefore = test::folderSnapshot(outside.path());

        // A new version and a new value must both be written over whatever now stands at the
        // names.
        device.session->putVersion(row, QStringLiteral("{\"edited\":true}"), WorkflowLineage{});
        ASSERT_TRUE(device.session->commitLocalChanges());
        device.cloud->set(std::optional<QString>(QStringLiteral("after")), QStringLiteral("k"));
        device.cloud->synchronize();
        // Through a few polls, and the retries of failed writes.
        for (int poll = 0; poll < 4; ++poll)
            device.advance(30s);

        // Nothing outside the folder changed, byte for byte.
        EXPECT_EQ(test::folderSnapshot(outside.path()), outsideBefore);
        for (const std::unique_ptr<test::Fifo>& fifo : fifos)
            EXPECT_FALSE(fifo->readerSeen());
        switch (c.outcome) {
        case Outcome::written: {
            // Written files must be regular files and not links, and reading them back gives the
            // edited row and the new value.
            ASSERT_TRUE(QFileInfo(places.shard).isFile() && !QFileInfo(places.shard).isSymLink());
            ASSERT_TRUE(QFileInfo(places.keyValues).isFile() && !QFileInfo(places.keyValues).isSymLink());
            const std::optional<std::vector<WorkflowRecord>> records
                = readWorkflowShard(test::fileBytes(places.shard), id);
            ASSERT_TRUE(records && records->size() == 1u);
            EXPECT_EQ(records->front().jsonString, QStringLiteral("{\"edited\":true}"));
            const std::optional<KeyValueEntries> entries = readKeyValueFile(test::fileBytes(places.keyValues), id);
            ASSERT_TRUE(entries && entries->count(QStringLiteral("k")));
            EXPECT_EQ(entries->at(QStringLiteral("k")).value, QStringLiteral("after"));
            EXPECT_FALSE(problems.count(SyncProblem::folderUnwritable));
            break;
        }
        case Outcome::unwritable:
            EXPECT_TRUE(problems.count(SyncProblem::folderUnwritable));
            // The unwritten edit stays pending as one dirty shard.
            EXPECT_TRUE(device.session->store()->dirtyShards().size() == 1u);
            break;
        case Outcome::treeMissing:
            EXPECT_TRUE(problems.count(SyncProblem::folderMissing));
            EXPECT_FALSE(device.session->folderReady());
            break;
        }
    }
}

// Each file of the folder that is skipped is told at warning level, which is on by default, once
// per file and reason however often the folder is looked at; once read well it is told again when
// it goes bad again. What a link leads to is never read.
TEST(SyncFolder, ASkippedFileIsToldOnceUntilItIsReadWell)
{
    QTemporaryDir folder;
    QTemporaryDir outside;
    const QString tree = syncfolder::treePath(folder.path());
    const QString other = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000B");
    const QString third = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000C");
    const WorkflowRecord outsideRecord{QStringLiteral("50000000-0000-4000-8000-000000000001"), other,
                                       QStringLiteral("W"), QStringLiteral("name"), 1'700'000'000'000, false,
                                       QStringLiteral("{}"), {1'700'000'000'000, 0}, std::nullopt};
    // A valid shard outside the folder, reachable only through links, to show that linked content
    // is never read.
    ASSERT_TRUE(test::writeFileBytes(outside.filePath(QStringLiteral("5.json")), writeWorkflowShard(other, {outsideRecord})));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/workflows/") + other));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/kv")));
    const auto at = [&](const QString& relative) { return tree + u'/' + relative; };
    const QString malformed = syncfolder::shardPath(other, QStringLiteral("5"));

    const test::Fifo fifo(at(syncfolder::shardPath(other, QStringLiteral("1"))));
    const test::BoundSocket socket(at(syncfolder::shardPath(other, QStringLiteral("2"))));
    ASSERT_TRUE(fifo.made() && socket.bound());
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("5.json")), at(syncfolder::shardPath(other, QStringLiteral("3")))));
    ASSERT_TRUE(QDir().mkdir(at(syncfolder::shardPath(other, QStringLiteral("4")))));
    ASSERT_TRUE(test::writeFileBytes(at(malformed), "{"));
    const QString tooLarge = at(syncfolder::shardPath(other, QStringLiteral("6")));
    ASSERT_TRUE(test::writeFileBytes(tooLarge, {}));
    // Extends the empty file to one byte past kLargestFile without writing any content.
    ASSERT_EQ(::truncate(QFile::encodeName(tooLarge).constData(), syncfolder::kLargestFile + 1), 0);
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("5.json")), at(syncfolder::keyValuePath(other))));
    ASSERT_TRUE(QFile::link(outside.path(), at(QStringLiteral("workflows/") + third)));
    // Each skipped path with the end of the message expected for it.
    const std::pair<QString, QString> skips[] = {
        {syncfolder::shardPath(other, QStringLiteral("1")), QStringLiteral("not a regular file but a FIFO")},
        {syncfolder::shardPath(other, QStringLiteral("2")), QStringLiteral("not a regular file but a socket")},
        {syncfolder::shardPath(other, QStringLiteral("3")), QStringLiteral("not a regular file but a link")},
        {syncfolder::shardPath(other, QStringLiteral("4")), QStringLiteral("not a regular file but a folder")},
        {malformed, QStringLiteral("not a valid file of this version")},
        {syncfolder::shardPath(other, QStringLiteral("6")), QStringLiteral("the file is too large")},
        {syncfolder::keyValuePath(other), QStringLiteral("not a regular file but a link")},
        {QStringLiteral("workflows/") + third, QStringLiteral("not a folder but a link")},
    };
    // What a user running the app sees.
    test::CapturedMessages messages("quillery.sync.problems");
    // Matches the full path followed by a space, so a path does not also match a longer name that
    // begins with it.
    const auto toldOf = [&](const QString& relative) { return messages.lines().filter(at(relative) + u' '); };

    Device device(folder.path());
    device.session->start();
    ASSERT_TRUE(device.session->store());
    // Four polls, yet each file must be reported exactly once.
    for (int poll = 0; poll < 4; ++poll)
        device.advance(30s);
    for (const auto& [relative, problem] : skips) {
        const QStringList told = toldOf(relative);
        ASSERT_EQ(told.size(), 1) << relative.toStdString() << "\n" << messages.joined().toStdString();
        EXPECT_TRUE(told.front().endsWith(problem)) << told.front().toStdString();
    }
    EXPECT_FALSE(device.session->store()->row(outsideRecord.row));
    EXPECT_FALSE(fifo.readerSeen());

    // Read well, then bad again.
    ASSERT_TRUE(test::writeFileBytes(at(malformed), writeWorkflowShard(other, {})));
    device.advance(30s);
    ASSERT_TRUE(test::writeFileBytes(at(malformed), "{}"));
    for (int poll = 0; poll < 3; ++poll)
        device.advance(30s);
    // The malformed file is reported twice, once before and once after it was read well, while the
    // FIFO, never read well, stays at one report.
    EXPECT_EQ(toldOf(malformed).size(), 2) << messages.joined().toStdString();
    EXPECT_EQ(toldOf(syncfolder::shardPath(other, QStringLiteral("1"))).size(), 1);
}

TEST(SyncFolder, AScanHoldsNoMoreRecordsThanItsBudget)
{
    QTemporaryDir folder;
    std::map<QString, std::vector<WorkflowRecord>> written;
    for (int d = 0; d < 3; ++d) {
        const QString device = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000%1").arg(d);
        std::vector<WorkflowRecord>& records = written[syncfolder::shardPath(device, QStringLiteral("5"))];
        for (int i = 0; i < 3; ++i)
            records.push_back({QStringLiteral("50000000-0000-4000-8000-00000000000%1").arg(i), device, QStringLiteral("W"),
                               QStringLiteral("n"), 0, false, QString(98, u'x'), {1, i}, std::nullopt});
        const QString path = syncfolder::treePath(folder.path()) + u'/' + syncfolder::shardPath(device, QStringLiteral("5"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(writeWorkflowShard(device, records));
    }
    // Each file's records hold 300 units: two files fit, the third is read again in batches.
    syncfolder::ScanRequest request{folder.path(), QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000F"), false, true, {}};
    // The budget is 600; the existing comment gives each file 300 units.
    request.heldTexts = 600;
    const syncfolder::ScanResult result = syncfolder::scan(request);
    ASSERT_EQ(result.shards.size(), 3u);
    int streamed = 0;
    for (const syncfolder::ShardRead& shard : result.shards) {
        // Held and streamed records are gathered alike, so every file is compared with what was
        // written to it, whichever way it came.
        std::vector<WorkflowRecord> records = shard.records;
        if (shard.stream) {
            ++streamed;
            EXPECT_TRUE(records.empty());
            for (std::vector<WorkflowRecord> batch; !(batch = shard.stream->nextBatch()).empty();)
                records.insert(records.end(), batch.begin(), batch.end());
            EXPECT_TRUE(shard.stream->intact());
        }
        EXPECT_EQ(records, written[shard.path]) << shard.path.toStdString();
    }
    // Exactly one of the three files is streamed.
    EXPECT_EQ(streamed, 1);
}

// A second instance of the app on the same configuration writes nothing there, and so removes
// nothing either: a temporary file may be the other one's write in progress.
TEST(SyncFolder, OnlyTheInstanceThatWritesRemovesItsLeftoverTemporaryFiles)
{
    QTemporaryDir folder;
    const QString device = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000F");
    // A temporary file name inside this device's own folder.
    const QString leftover = syncfolder::treePath(folder.path()) + QStringLiteral("/workflows/") + device
        + QStringLiteral("/.5.json.k2x9");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(leftover).path()));
    ASSERT_TRUE(QDir().mkpath(syncfolder::treePath(folder.path()) + QStringLiteral("/kv")));
    ASSERT_TRUE(test::writeFileBytes(leftover, "half written"));
    syncfolder::ScanRequest request{folder.path(), device, false, true, {}};
    (void)syncfolder::scan(request);
    EXPECT_TRUE(QFileInfo::exists(leftover));
    // With the flag set, the same scan removes it.
    request.removeOwnTemporaries = true;
    (void)syncfolder::scan(request);
    EXPECT_FALSE(QFileInfo::exists(leftover));
}
