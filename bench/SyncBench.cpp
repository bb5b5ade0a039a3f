// Sync through a sync folder at the scale of 10,000 workflows of about 1 KB: the first merge of a
// folder written by one device (~8 MB) and by 20 devices (~64 MB), split into the folder reading
// that runs on the sync thread and the merge that runs on the main thread; the merge after one
// edit on another device; the push and pull of 10,000 unchanged workflows; and the longest the
// window's main loop waits while a device joins such a folder (of one device or of 50) and while it
// takes in one edit.

#include "app/AppManager.h"
#include "platform/PlistSettingsSuite.h"
#include "base/Json.h"
#include "base/Uuid.h"
#include "sync/MirrorStore.h"
#include "sync/ShardReader.h"
#include "sync/SyncFiles.h"
#include "sync/SyncFolder.h"
#include "sync/SyncSession.h"
#include "sync/TextHash.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <random>

using namespace quillery;

namespace {

constexpr int kWorkflows = 10000;

class NoSecretStore final : public SecretStore {
public:
    std::optional<QString> secret(const QString&) const override { return std::nullopt; }
    void setSecret(const QString&, const QString&) override {}
    void removeSecret(const QString&) override {}
};

void ensureApplication()
{
    // Qt SQL loads its driver through the application's plugin paths.
    static int argc = 1;
    static char name[] = "quillery_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// The application's services over the given settings, syncing through configFolder's database.
AppServices syncingServices(std::shared_ptr<SettingsSuite> standard, std::shared_ptr<SettingsSuite> group,
                            std::shared_ptr<Scheduler> scheduler, const QString& configFolder)
{
    AppServices services;
    services.standardSuite = std::move(standard);
    services.groupSuite = std::move(group);
    services.secretStore = std::make_shared<NoSecretStore>();
    services.scheduler = std::move(scheduler);
    services.bundledWorkflowsPath = QStringLiteral("/nonexistent");
    services.sync.configFolder = configFolder;
    return services;
}

// A workflow's text as the app writes it, so that a pull finds it equal to the workflow it made.
QString workflowJson(int index, int version)
{
    QString actions;
    for (int a = 0; a < 6; ++a)
        actions += QStringLiteral(R"({"Enabled":true,"Id":"A%1-%2","Name":"Replace Text","Prefix":"","Type":1,"find":"word %3","replace":"other %4"},)")
                       .arg(index)
                       .arg(a)
                       .arg(a * 7)
                       .arg(version);
    actions.chop(1);
    return QStringLiteral(R"({"Actions":[%1],"Color":"","Description":"Workflow number %2","FilterText":"","Icon":"flowchart","Id":"W%2","Name":"Workflow %2","RunToLinesType":0,"isDescriptionAlwaysVisible":false,"isFavorite":false})")
        .arg(actions)
        .arg(index);
}

// A sync folder written by `devices` devices over one set of 10,000 rows: one device wrote them
// all; with more, each row has a version from its creator and from some of the others.
struct GeneratedFolder {
    QTemporaryDir folder;
    std::vector<QString> devices;
    std::vector<QString> rows;
    // The version number of each workflow's newest text (workflowJson()).
    int newestVersion = 0;
    qint64 bytes = 0;
    std::map<QString, std::map<QString, std::vector<WorkflowRecord>>> shards; // device, shard

    explicit GeneratedFolder(int deviceCount, int versionsPerRow) : newestVersion(versionsPerRow - 1)
    {
        for (int d = 0; d < deviceCount; ++d)
            devices.push_back(newUuidString());
        std::mt19937 random(7);
        for (int i = 0; i < kWorkflows; ++i) {
            const QString row = newUuidString();
            rows.push_back(row);
            // Each version made from the one before, by another device.
            WorkflowLineage lineage;
            for (int v = 0; v < versionsPerRow; ++v) {
                const QString& author = devices[(i + v * 7) % deviceCount];
                const Stamp stamp{1'700'000'000'000 + v, 0};
                lineage = lineage.editedBy(author, stamp);
                shards[author][syncnames::shardOf(row)].push_back({row, author, QStringLiteral("W%1").arg(i),
                                                                    QStringLiteral("Workflow %1").arg(i), 1'700'000'000'000,
                                                                    false, workflowJson(i, v), stamp, lineage});
            }
        }
        for (const auto& [device, byShard] : shards) {
            for (const auto& [shard, records] : byShard)
                write(device, shard, records);
        }
    }

    void write(const QString& device, const QString& shard, const std::vector<WorkflowRecord>& records)
    {
        const QString path = syncfolder::treePath(folder.path()) + u'/' + syncfolder::shardPath(device, shard);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        bytes += file.write(writeWorkflowShard(device, records));
    }
};

GeneratedFolder& folderOf(int devices)
{
    static std::map<int, std::unique_ptr<GeneratedFolder>> folders;
    std::unique_ptr<GeneratedFolder>& folder = folders[devices];
    if (!folder)
        folder = std::make_unique<GeneratedFolder>(devices, devices == 1 ? 1 : 6);
    return *folder;
}

syncfolder::ScanRequest scanOf(const GeneratedFolder& folder)
{
    syncfolder::ScanRequest request;
    request.syncFolder = folder.folder.path();
    request.device = newUuidString();
    request.includeWorkflows = true;
    return request;
}

// Merges as the session does: a commit after every slice of records, each slice a turn of the main
// loop, and checkpoints on another thread (waited for at the end). With recordsPerSlice, a slice
// ends after that many records instead of after SyncSession::kMergeSlice or kMergeSliceTexts (as
// merges once did).
// The longest slice, commit included, in milliseconds.
double mergeAll(MirrorStore& store, const syncfolder::ScanResult& result, std::size_t recordsPerSlice = 0)
{
    std::vector<std::future<void>> checkpoints;
    store.setCheckpointRunner([&](std::function<void()> checkpoint) {
        checkpoints.push_back(std::async(std::launch::async, std::move(checkpoint)));
    });
    QElapsedTimer slice;
    slice.start();
    qint64 longestNs = 0;
    std::size_t inSlice = 0;
    qsizetype textsInSlice = 0;
    const auto endSlice = [&] {
        (void)store.commit();
        longestNs = std::max(longestNs, slice.nsecsElapsed());
        slice.restart();
        inSlice = 0;
        textsInSlice = 0;
    };
    for (const syncfolder::ShardRead& shard : result.shards) {
        for (const WorkflowRecord& record : shard.records) {
            store.putRecord(record, false);
            ++inSlice;
            textsInSlice += recordTexts(record);
            if (recordsPerSlice ? inSlice == recordsPerSlice
                                : slice.elapsed() >= SyncSession::kMergeSlice.count()
                                      || textsInSlice >= SyncSession::kMergeSliceTexts)
                endSlice();
        }
        store.setKnownFile(shard.path, shard.file);
    }
    endSlice();
    for (std::future<void>& checkpoint : checkpoints)
        checkpoint.wait();
    store.setCheckpointRunner({});
    return double(longestNs) / 1e6;
}

// Reading and checking every file: the sync thread's part of a first merge.
void BM_SyncColdScan(benchmark::State& state)
{
    ensureApplication();
    GeneratedFolder& folder = folderOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(syncfolder::scan(scanOf(folder)));
    state.counters["MB"] = double(folder.bytes) / 1e6;
}
BENCHMARK(BM_SyncColdScan)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);

// Merging every record into an empty database: the main thread's part of a first merge, in slices
// of kMergeSlice (second argument 0) or of 5,000 records (1, as merges once did).
void BM_SyncColdMerge(benchmark::State& state)
{
    ensureApplication();
    GeneratedFolder& folder = folderOf(int(state.range(0)));
    const syncfolder::ScanResult result = syncfolder::scan(scanOf(folder));
    const std::size_t recordsPerSlice = state.range(1) ? 5000 : 0;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir config;
        std::unique_ptr<MirrorStore> store = MirrorStore::open(config.filePath(QStringLiteral("m.sqlite")));
        state.ResumeTiming();
        longest = std::max(longest, mergeAll(*store, result, recordsPerSlice));
    }
    state.counters["longest_slice_ms"] = longest;
}
BENCHMARK(BM_SyncColdMerge)->ArgsProduct({{1, 20}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

// Another device edited one workflow: its one shard is read again and merged.
void BM_SyncMergeAfterOneEdit(benchmark::State& state)
{
    ensureApplication();
    GeneratedFolder& folder = folderOf(int(state.range(0)));
    QTemporaryDir config;
    std::unique_ptr<MirrorStore> store = MirrorStore::open(config.filePath(QStringLiteral("m.sqlite")));
    syncfolder::ScanRequest request = scanOf(folder);
    mergeAll(*store, syncfolder::scan(request));
    const QString device = folder.devices.front();
    auto& shards = folder.shards[device];
    auto& [shard, records] = *shards.begin();
    int edit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        records.front().jsonString = workflowJson(0, 100 + ++edit);
        records.front().stamp.ms += 1000;
        folder.write(device, shard, records);
        request.knownFiles = store->knownFiles();
        state.ResumeTiming();
        mergeAll(*store, syncfolder::scan(request));
    }
}
BENCHMARK(BM_SyncMergeAfterOneEdit)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// 10,000 workflows whose rows already hold their texts.
struct MirroredApp {
    QTemporaryDir config;
    QTemporaryDir syncFolder;
    std::unique_ptr<AppManager> manager;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();

    MirroredApp()
    {
        ensureApplication();
        auto standard = std::make_shared<MemorySettingsSuite>();
        standard->setValue(QStringLiteral("iCloudSyncEnabled"), true);
        standard->setValue(QStringLiteral("SyncFolderPath"), syncFolder.path());
        auto group = std::make_shared<MemorySettingsSuite>();
        ValueList list;
        for (int i = 0; i < kWorkflows; ++i) {
            const std::optional<json::Json> parsed = json::parseText(workflowJson(i, 0));
            list.push_back(json::toValue(*parsed));
        }
        group->setValue(QStringLiteral("SavedWorkFlows"), list);
        group->setValue(QStringLiteral("Version"), QStringLiteral("1.0(1)"));
        AppServices services = syncingServices(standard, group, scheduler, config.path());
        services.sync.inlineIo = true;
        manager = std::make_unique<AppManager>(services);
        manager->startUp();
        scheduler->advance(std::chrono::seconds(60));
    }
};

MirroredApp& mirroredApp()
{
    static MirroredApp app;
    return app;
}

// Pushes as after local saves, which pause pulls meanwhile; at its end the pause is over and the
// pull it held back has run.
class PushWindow {
public:
    explicit PushWindow(MirroredApp& app) : app_(app) { app_.manager->mirror().updateDB(); }
    ~PushWindow()
    {
        app_.scheduler->advance(WorkflowMirror::kPauseLength);
        while (app_.manager->mirror().isPulling())
            app_.scheduler->advance(std::chrono::milliseconds(0));
    }
    // A push with every slice run at once.
    void push()
    {
        app_.manager->mirror().saveAllWorkflowsToDB();
        while (app_.manager->mirror().isPushing())
            app_.scheduler->advance(std::chrono::milliseconds(0));
    }

private:
    MirroredApp& app_;
};

void BM_SyncPushUnchanged(benchmark::State& state)
{
    PushWindow window(mirroredApp());
    for (auto _ : state)
        window.push();
}
BENCHMARK(BM_SyncPushUnchanged)->Unit(benchmark::kMillisecond);

// One workflow of the 10,000 renamed, then pushed.
void BM_SyncPushOneEdit(benchmark::State& state)
{
    MirroredApp& app = mirroredApp();
    const TextActionSeqPtr workflow = app.manager->library().workflowsSeqArray()[kWorkflows / 2];
    PushWindow window(app);
    int edit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        workflow->setName(QStringLiteral("renamed %1").arg(++edit));
        state.ResumeTiming();
        window.push();
    }
}
BENCHMARK(BM_SyncPushOneEdit)->Unit(benchmark::kMillisecond);

void BM_SyncPullUnchanged(benchmark::State& state)
{
    MirroredApp& app = mirroredApp();
    for (auto _ : state) {
        app.manager->mirror().loadWorkflowsFromDB();
        // Its slices, each a turn of the main loop.
        while (app.manager->mirror().isPulling())
            app.scheduler->advance(std::chrono::milliseconds(0));
    }
}
BENCHMARK(BM_SyncPullUnchanged)->Unit(benchmark::kMillisecond);

// The longest the main loop goes without a turn while it runs: the largest gap between the
// firings of a timer that asks to fire on every turn.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
        since_.start();
    }
    // Turns the loop until done() holds, at most for the limit. The time done() takes is the
    // benchmark's, not the app's: it is not counted.
    void runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        QElapsedTimer running;
        running.start();
        const auto holds = [&] {
            const qint64 wall = since_.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            const bool held = done();
            excludedNs_ += since_.nsecsElapsed() - wall;
            excludedCpuNs_ += threadCpuNs() - cpu;
            return held;
        };
        while (!holds() && running.elapsed() < limit.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void runFor(std::chrono::milliseconds span)
    {
        runUntil([] { return false; }, span);
    }
    double longestMs() const { return double(longestNs_) / 1e6; }
    // The same in the main thread's processor time: what a loaded machine's other processes do
    // not add.
    double longestCpuMs() const { return double(longestCpuNs_) / 1e6; }
    // Also the gap of a call that does not let the loop turn (the start of the app).
    void measure(const std::function<void()>& work)
    {
        tick();
        work();
        tick();
    }

private:
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    void tick()
    {
        longestNs_ = std::max(longestNs_, since_.nsecsElapsed() - std::exchange(excludedNs_, 0));
        since_.restart();
        const qint64 cpu = threadCpuNs();
        longestCpuNs_ = std::max(longestCpuNs_, cpu - cpuSince_ - std::exchange(excludedCpuNs_, 0));
        cpuSince_ = cpu;
    }
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longestNs_ = 0;
    qint64 cpuSince_ = threadCpuNs();
    qint64 longestCpuNs_ = 0;
    qint64 excludedNs_ = 0;
    qint64 excludedCpuNs_ = 0;
};

// A device with the settings files, the main loop's timers and the sync thread of the app, joining
// a folder of 10,000 workflows.
struct JoiningApp {
    QTemporaryDir config;
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
    std::unique_ptr<AppManager> manager;

    explicit JoiningApp(const QString& syncFolder)
    {
        ensureApplication();
        PlistSettingsSuite::Options options;
        options.scheduler = scheduler.get();
        auto standard = std::make_shared<PlistSettingsSuite>(config.filePath(QStringLiteral("standard.plist")), options);
        auto group = std::make_shared<PlistSettingsSuite>(config.filePath(QStringLiteral("group.plist")), options);
        standard->setValue(QStringLiteral("iCloudSyncEnabled"), true);
        standard->setValue(QStringLiteral("SyncFolderPath"), syncFolder);
        group->setValue(QStringLiteral("SavedWorkFlows"), ValueList{});
        group->setValue(QStringLiteral("Version"), QStringLiteral("1.0(1)"));
        manager = std::make_unique<AppManager>(syncingServices(standard, group, scheduler, config.path()));
    }
    std::size_t workflowCount() const { return manager->library().workflowsSeqArray().size(); }
    // Whether the list holds every workflow of the folder at its newest version.
    bool holdsNewest(const GeneratedFolder& folder) const
    {
        const SequenceList& list = manager->library().workflowsSeqArray();
        const QString newest = QStringLiteral(R"("replace":"other %1")").arg(folder.newestVersion);
        return list.size() == std::size_t(kWorkflows) && std::all_of(list.begin(), list.end(), [&](const TextActionSeqPtr& w) {
                   return w->toJSONString().contains(newest);
               });
    }
};

// Joining the folder of one device, or of 50 devices with six versions of each workflow: the folder
// is read on the sync thread, merged into the mirror and pulled into the list until every workflow
// is at its newest version; then the list's save a second after the last pull and the push 10 s
// after sync was turned on.
void BM_SyncJoinLongestSlice(benchmark::State& state)
{
    GeneratedFolder& folder = folderOf(int(state.range(0)));
    for (auto _ : state) {
        JoiningApp app(folder.folder.path());
        double startMs = 0;
        {
            StallMeter starting;
            starting.measure([&] { app.manager->startUp(); });
            startMs = starting.longestMs();
        }
        QElapsedTimer sinceStart;
        sinceStart.start();
        // The join itself, without the start of the app.
        StallMeter joining;
        QElapsedTimer sinceLook;
        sinceLook.start();
        joining.runUntil([&] {
            // A look reads every workflow's text: every quarter second.
            if (sinceLook.elapsed() < 250)
                return false;
            sinceLook.restart();
            return app.holdsNewest(folder);
        }, std::chrono::seconds(300));
        state.counters["join_s"] = double(sinceStart.elapsed()) / 1e3;
        const auto settled = WorkflowMirror::kPushAfterTurningOn + WorkflowMirror::kPushDelay + std::chrono::seconds(3);
        joining.runFor(std::max<std::chrono::milliseconds>(std::chrono::milliseconds(2500),
                                                           settled - std::chrono::milliseconds(sinceStart.elapsed())));
        WorkflowMirror& mirror = app.manager->mirror();
        joining.runUntil([&] { return !mirror.isPulling() && !mirror.isPushing(); }, std::chrono::seconds(60));
        state.counters["workflows"] = double(app.workflowCount());
        state.counters["newest"] = app.holdsNewest(folder);
        state.counters["start_ms"] = startMs;
        state.counters["longest_slice_ms"] = std::max(startMs, joining.longestMs());
        state.counters["longest_after_start_ms"] = joining.longestMs();
        state.counters["longest_after_start_cpu_ms"] = joining.longestCpuMs();
    }
}
BENCHMARK(BM_SyncJoinLongestSlice)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

// The app once it has joined the folder of 10,000 workflows, past the pause its own saves opened.
void joinAndSettle(JoiningApp& app)
{
    app.manager->startUp();
    StallMeter warmUp;
    warmUp.runUntil([&] { return app.workflowCount() == std::size_t(kWorkflows); }, std::chrono::seconds(120));
    warmUp.runFor(std::chrono::seconds(32));
}

// The record's device renames its workflow: a version made from the one the record held.
void renameInRecord(WorkflowRecord& record, const QString& name)
{
    record.jsonString.replace(QRegularExpression(QStringLiteral("\"Name\":\"[^\"]*\"")),
                              QStringLiteral("\"Name\":\"%1\"").arg(name));
    record.stamp.ms += 1000;
    record.lineage = record.lineage.value_or(WorkflowLineage{}).editedBy(record.author, record.stamp);
}

// The main loop while the folder is looked at again and merged and the workflow with that id is
// pulled under that name, then while the list is saved.
void measurePull(benchmark::State& state, JoiningApp& app, const QString& id, const QString& name)
{
    StallMeter meter;
    app.manager->syncSession().requestScan();
    meter.runUntil([&] {
        const TextActionSeqPtr workflow = app.manager->library().workflowWithId(id);
        return workflow && workflow->name() == name;
    }, std::chrono::seconds(120));
    meter.runFor(std::chrono::milliseconds(2500));
    state.counters["longest_slice_ms"] = meter.longestMs();
    state.counters["longest_slice_cpu_ms"] = meter.longestCpuMs();
}

// Another device renames one of the 10,000 workflows: its shard is read again, merged and pulled,
// and the list is saved.
void BM_SyncOneEditPullLongestSlice(benchmark::State& state)
{
    GeneratedFolder& folder = folderOf(1);
    JoiningApp app(folder.folder.path());
    joinAndSettle(app);
    const QString device = folder.devices.front();
    auto& [shard, records] = *folder.shards[device].begin();
    int edit = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("renamed %1").arg(++edit);
        renameInRecord(records.front(), name);
        folder.write(device, shard, records);
        measurePull(state, app, records.front().id, name);
    }
}
BENCHMARK(BM_SyncOneEditPullLongestSlice)->Unit(benchmark::kMillisecond)->Iterations(3);

// Another device renames 1,000 of the 10,000 workflows: its shards are read again, merged and
// pulled, and the list is saved.
void BM_SyncThousandEditsPullLongestSlice(benchmark::State& state)
{
    GeneratedFolder& folder = folderOf(1);
    JoiningApp app(folder.folder.path());
    joinAndSettle(app);
    const QString device = folder.devices.front();
    int round = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("edited in round %1").arg(++round);
        QString lastId;
        int edited = 0;
        for (auto& [shard, records] : folder.shards[device]) {
            for (std::size_t i = 0; i < records.size() && edited < 1000; i += 10, ++edited) {
                renameInRecord(records[i], name);
                lastId = records[i].id;
            }
            folder.write(device, shard, records);
        }
        measurePull(state, app, lastId, name);
    }
}
BENCHMARK(BM_SyncThousandEditsPullLongestSlice)->Unit(benchmark::kMillisecond)->Iterations(2);

// Processor time of this process, every thread counted, in milliseconds.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Turns the main loop as the window does, asleep between events, until done() holds (asked every
// 10 ms) or the limit has passed.
void runAsleep(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QEventLoop loop;
    QTimer asking;
    asking.setInterval(10);
    QObject::connect(&asking, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    asking.start();
    loop.exec();
}

// A device started with sync on over 10,000 workflows that the sync folder does not have.
struct UnpushedApp {
    QTemporaryDir syncFolder;
    JoiningApp app{syncFolder.path()};

    UnpushedApp()
    {
        ValueList list;
        for (int i = 0; i < kWorkflows; ++i)
            list.push_back(json::toValue(*json::parseText(workflowJson(i, 0))));
        app.manager->services().groupSuite->setValue(QStringLiteral("SavedWorkFlows"), list);
        app.manager->startUp();
    }
    bool isPushing() const { return app.manager->mirror().isPushing(); }
    qint64 logBytes() const
    {
        return QFileInfo(app.config.filePath(SyncSession::kDatabaseFileName.toString() + QStringLiteral("-wal"))).size();
    }
};

// The first push of 10,000 workflows, as a first start with sync on over a list that the sync
// folder does not have yet starts it: the push that gives each its row, the commits and the writes
// of the shards that follow. The longest turns of the main loop, turned as often as it goes, and
// the longest the mirror database's log grew and what is left of it 10 s after the push; then, in
// a second push with the loop asleep between events as the window's is, the processor time of the
// push and of the writes after it (every thread).
void BM_SyncPushWholeListLongestSlice(benchmark::State& state)
{
    for (auto _ : state) {
        {
            UnpushedApp unpushed;
            StallMeter().runFor(std::chrono::seconds(3));
            StallMeter meter;
            meter.measure([&] { unpushed.app.manager->mirror().updateDB(); });
            StallMeter waiting;
            waiting.runFor(WorkflowMirror::kPushDelay - std::chrono::milliseconds(100));
            state.counters["before_push_longest_slice_ms"] = waiting.longestMs();
            state.counters["before_push_longest_slice_cpu_ms"] = waiting.longestCpuMs();
            qint64 longestLog = 0;
            const auto logGrew = [&] { longestLog = std::max(longestLog, unpushed.logBytes()); };
            // The push 1.5 s after the request.
            meter.runUntil([&] { return unpushed.isPushing(); }, std::chrono::seconds(1));
            meter.runUntil([&] { logGrew(); return !unpushed.isPushing(); }, std::chrono::seconds(60));
            state.counters["push_longest_slice_ms"] = meter.longestMs();
            state.counters["push_longest_slice_cpu_ms"] = meter.longestCpuMs();
            // Then the writes of the shards, and the time after.
            StallMeter writing;
            writing.runUntil([&] { logGrew(); return false; }, std::chrono::seconds(10));
            state.counters["longest_log_mb"] = double(longestLog) / double(1 << 20);
            state.counters["log_mb_10s_after"] = double(unpushed.logBytes()) / double(1 << 20);
            MirrorStore* store = unpushed.app.manager->syncSession().store();
            state.counters["rows"] = double(store ? store->rows().size() : 0);
            state.counters["longest_slice_ms"] = std::max(meter.longestMs(), writing.longestMs());
            state.counters["longest_slice_cpu_ms"] = std::max(meter.longestCpuMs(), writing.longestCpuMs());
        }
        UnpushedApp unpushed;
        runAsleep([] { return false; }, std::chrono::seconds(3));
        unpushed.app.manager->mirror().updateDB();
        runAsleep([&] { return unpushed.isPushing(); }, std::chrono::seconds(3));
        const double cpu = processCpuMs();
        QElapsedTimer pushing;
        pushing.start();
        runAsleep([&] { return !unpushed.isPushing(); }, std::chrono::seconds(60));
        state.counters["push_ms"] = double(pushing.elapsed());
        state.counters["push_cpu_ms"] = processCpuMs() - cpu;
        runAsleep([] { return false; }, std::chrono::seconds(4));
        state.counters["push_and_writes_cpu_ms"] = processCpuMs() - cpu;
    }
}
BENCHMARK(BM_SyncPushWholeListLongestSlice)->Unit(benchmark::kMillisecond)->Iterations(1);

// The app over the settings files of a config folder that outlives it, as the window starts it.
struct AppOverFiles {
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
    std::shared_ptr<PlistSettingsSuite> standard;
    std::shared_ptr<PlistSettingsSuite> group;
    std::unique_ptr<AppManager> manager;

    AppOverFiles(const QString& config, const QString& syncFolder)
    {
        ensureApplication();
        PlistSettingsSuite::Options options;
        options.scheduler = scheduler.get();
        standard = std::make_shared<PlistSettingsSuite>(config + QStringLiteral("/standard.plist"), options);
        group = std::make_shared<PlistSettingsSuite>(config + QStringLiteral("/group.plist"), options);
        standard->setValue(QStringLiteral("iCloudSyncEnabled"), true);
        standard->setValue(QStringLiteral("SyncFolderPath"), syncFolder);
        manager = std::make_unique<AppManager>(syncingServices(standard, group, scheduler, config));
    }
    ~AppOverFiles()
    {
        manager->mirror().prepareForQuit();
        manager.reset();
        standard->synchronize();
        group->synchronize();
    }
};

// A start with sync on over 10,000 workflows that the mirror and the folder hold already: the
// start itself (one call), then the first pull 2 s later and the push 10 s after turning sync on,
// which compares every workflow once.
void BM_SyncStartUpLongestSlice(benchmark::State& state)
{
    QTemporaryDir config;
    QTemporaryDir syncFolder;
    {
        AppOverFiles first(config.path(), syncFolder.path());
        ValueList list;
        for (int i = 0; i < kWorkflows; ++i)
            list.push_back(json::toValue(*json::parseText(workflowJson(i, 0))));
        first.group->setValue(QStringLiteral("SavedWorkFlows"), list);
        first.group->setValue(QStringLiteral("Version"), QStringLiteral("1.0(1)"));
        first.manager->startUp();
        first.manager->mirror().updateDB();
        StallMeter().runFor(WorkflowMirror::kPushDelay + std::chrono::seconds(3));
    }
    for (auto _ : state) {
        AppOverFiles app(config.path(), syncFolder.path());
        StallMeter meter;
        meter.measure([&] { app.manager->startUp(); });
        state.counters["start_ms"] = meter.longestMs();
        state.counters["start_cpu_ms"] = meter.longestCpuMs();
        StallMeter after;
        after.runFor(WorkflowMirror::kPushAfterTurningOn + WorkflowMirror::kPushDelay + std::chrono::seconds(3));
        state.counters["workflows"] = double(app.manager->library().workflowsSeqArray().size());
        state.counters["longest_after_start_ms"] = after.longestMs();
        state.counters["longest_after_start_cpu_ms"] = after.longestCpuMs();
    }
}
BENCHMARK(BM_SyncStartUpLongestSlice)->Unit(benchmark::kMillisecond)->Iterations(2);

// A config folder as a kill left it right after a pull of 10,000 workflows, each edited on another
// device, recorded the versions it took: the mirror database as committed then, and the settings
// files as they were (image), or as they were once the save of the pulled list landed (written);
// and the sync folder, which holds the edits.
struct CrashedPull {
    GeneratedFolder folder{1, 1};
    QTemporaryDir image;
    QTemporaryDir written;

    CrashedPull()
    {
        QTemporaryDir live;
        {
            AppOverFiles joining(live.path(), folder.folder.path());
            joining.manager->startUp();
            StallMeter warmUp;
            warmUp.runUntil([&] { return joining.manager->library().workflowsSeqArray().size() == std::size_t(kWorkflows); },
                            std::chrono::seconds(120));
            warmUp.runFor(std::chrono::seconds(32));
        }
        const QString device = folder.devices.front();
        for (auto& [shard, records] : folder.shards[device]) {
            for (WorkflowRecord& record : records)
                renameInRecord(record, record.name + QStringLiteral(", edited"));
            folder.write(device, shard, records);
        }
        AppOverFiles pulling(live.path(), folder.folder.path());
        bool killed = false;
        pulling.manager->mirror().setPullStepObserver([&](WorkflowMirror::PullStep step) {
            if (step != WorkflowMirror::PullStep::awaitListWritten || std::exchange(killed, true))
                return;
            const QString database = SyncSession::kDatabaseFileName.toString();
            {
                QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("image"));
                copy.setDatabaseName(QDir(live.path()).filePath(database));
                QSqlQuery vacuum(copy);
                if (!copy.open() || !vacuum.prepare(QStringLiteral("VACUUM INTO ?")))
                    qFatal("The mirror database cannot be imaged");
                vacuum.bindValue(0, image.filePath(database));
                if (!vacuum.exec())
                    qFatal("The mirror database cannot be imaged");
            }
            QSqlDatabase::removeDatabase(QStringLiteral("image"));
            for (const char* name : {"standard.plist", "group.plist"})
                QFile::copy(QDir(live.path()).filePath(QLatin1String(name)), image.filePath(QLatin1String(name)));
        });
        pulling.manager->startUp();
        StallMeter waiting;
        waiting.runUntil([&] { return killed; }, std::chrono::seconds(120));
        if (!killed)
            qFatal("The pull never came to the write of the list");
        pulling.manager->mirror().setPullStepObserver({});
        waiting.runUntil([&] { return !pulling.manager->mirror().isPulling(); }, std::chrono::seconds(60));
        for (const QString& name : QDir(image.path()).entryList(QDir::Files))
            QFile::copy(name.endsWith(QLatin1String(".plist")) ? QDir(live.path()).filePath(name) : image.filePath(name),
                        written.filePath(name));
    }
};

// The start after a kill right after a pull of 10,000 edited workflows (CrashedPull), with sync on
// (first argument 1) or off (0), the settings file as the pull found it (second argument 0) or
// holding the pulled list (1), in which the versions held before are settled against the list as
// loaded: the start (one call), and with sync off the first edit after it; with sync on the longest
// turn of the main loop until the pull after the start took the edits again.
void BM_SyncSettleAfterCrashedPullLongestSlice(benchmark::State& state)
{
    static CrashedPull crashed;
    const bool syncOn = state.range(0) != 0;
    const QTemporaryDir& image = state.range(1) ? crashed.written : crashed.image;
    for (auto _ : state) {
        QTemporaryDir config;
        for (const QString& name : QDir(image.path()).entryList(QDir::Files))
            QFile::copy(image.filePath(name), config.filePath(name));
        AppOverFiles app(config.path(), crashed.folder.folder.path());
        app.standard->setValue(QStringLiteral("iCloudSyncEnabled"), syncOn);
        StallMeter starting;
        starting.measure([&] { app.manager->startUp(); });
        state.counters["start_ms"] = starting.longestMs();
        state.counters["start_cpu_ms"] = starting.longestCpuMs();
        const SequenceList& list = app.manager->library().workflowsSeqArray();
        state.counters["workflows"] = double(list.size());
        if (!syncOn) {
            StallMeter editing;
            editing.measure([&] {
                app.manager->library().editWorkflow(list.front(), [](TextActionSeq& w) { w.setDescription(QStringLiteral("edited")); });
            });
            state.counters["first_edit_ms"] = editing.longestMs();
            state.counters["first_edit_cpu_ms"] = editing.longestCpuMs();
            continue;
        }
        StallMeter after;
        after.runFor(WorkflowMirror::kFirstPullDelay + std::chrono::seconds(3));
        after.runUntil([&] { return !app.manager->mirror().isPulling(); }, std::chrono::seconds(60));
        const QString edited = QStringLiteral("\"Name\":\"Workflow 0, edited\"");
        state.counters["edits_taken"] = app.manager->library().workflowWithId(QStringLiteral("W0"))->toJSONString().contains(edited);
        state.counters["longest_after_start_ms"] = after.longestMs();
        state.counters["longest_after_start_cpu_ms"] = after.longestCpuMs();
    }
}
BENCHMARK(BM_SyncSettleAfterCrashedPullLongestSlice)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Bytes this process has handed to write() since it started, every thread counted (Linux).
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

// A key typed into the description of a workflow, as a user who never set a sync folder types it
// (150 ms apart): the time for the key (the edit, the list handed to its suite in memory, the note
// of the edit, and the checkpoints it leads to, which run here rather than on the sync thread so
// that they are counted), and the bytes written for it. Also the database and its log after
// 10,000 keys.
void BM_SyncKeystrokeNote(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir config;
    auto scheduler = std::make_shared<ManualScheduler>();
    auto standard = std::make_shared<MemorySettingsSuite>();
    auto group = std::make_shared<MemorySettingsSuite>();
    group->setValue(QStringLiteral("SavedWorkFlows"), ValueList{json::toValue(*json::parseText(workflowJson(0, 0)))});
    group->setValue(QStringLiteral("Version"), QStringLiteral("1.0(1)"));
    AppServices services = syncingServices(standard, group, scheduler, config.path());
    services.sync.inlineIo = true;
    AppManager manager(services);
    manager.startUp();
    scheduler->advance(std::chrono::seconds(5));
    const TextActionSeqPtr workflow = manager.library().workflowsSeqArray().front();
    QString description;
    const qint64 writtenBefore = bytesWritten();
    for (auto _ : state) {
        description += u'k';
        manager.library().editWorkflow(workflow, [&](TextActionSeq& w) { w.setDescription(description); });
        scheduler->advance(std::chrono::milliseconds(150));
    }
    const qint64 written = bytesWritten() - writtenBefore;
    state.counters["bytes_written_per_key"] = double(written) / double(state.iterations());
    const QString database = QDir(config.path()).filePath(SyncSession::kDatabaseFileName.toString());
    state.counters["database_and_log_bytes"]
        = double(QFileInfo(database).size() + QFileInfo(database + QStringLiteral("-wal")).size());
}
BENCHMARK(BM_SyncKeystrokeNote)->Unit(benchmark::kMicrosecond)->Iterations(10000);

// Peak resident memory of this process since resetPeakMemory(), in bytes (Linux).
void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

qint64 memoryFigure(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return 0;
}

// One shard of another device, written piece by piece so that making it takes no memory of its
// size: `records` records whose texts are `textBytes` each; with asWorkflows, each text is a
// workflow with one Replace Text action whose replacement takes most of it.
struct PeerShard {
    QTemporaryDir folder;
    QString device = newUuidString();
    QString relative;
    qint64 bytes = 0;

    PeerShard(int records, qint64 textBytes, bool asWorkflows = false)
    {
        relative = syncfolder::shardPath(device, QStringLiteral("A"));
        const QString path = syncfolder::treePath(folder.path()) + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QDir().mkpath(syncfolder::treePath(folder.path()) + QStringLiteral("/kv"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QStringLiteral(R"({"format":"quillery-workflows","version":1,"device":"%1","records":[)")
                       .arg(device)
                       .toUtf8());
        const QByteArray piece = QByteArray("lorem ipsum dolor sit amet ").repeated(2500);
        for (int r = 0; r < records; ++r) {
            // Row keys of shard A, in order.
            const QString row = QStringLiteral("A%1").arg(r, 7, 10, QLatin1Char('0')) + newUuidString().mid(8);
            file.write(QStringLiteral(R"(%1{"row":"%2","author":"%3","id":"W%4","name":"Workflow %4","date":1700000000000,"hidden":false,"jsonString":")")
                           .arg(r ? QStringLiteral(",") : QString(), row, device)
                           .arg(r)
                           .toUtf8());
            // Escaped as the text of a JSON string.
            if (asWorkflows)
                file.write(QStringLiteral(R"({\"Actions\":[{\"Id\":\"A%1\",\"Name\":\"Replace Text\",\"Type\":1,\"find\":\"lorem\",\"replace\":\")")
                               .arg(r)
                               .toUtf8());
            for (qint64 left = textBytes; left > 0; left -= piece.size())
                file.write(piece.constData(), std::min<qint64>(left, piece.size()));
            if (asWorkflows)
                file.write(QStringLiteral(R"(\"}],\"Id\":\"W%1\",\"Name\":\"Workflow %1\"})").arg(r).toUtf8());
            file.write(R"(","stamp":[1700000000000,0]})");
        }
        file.write("]}");
        bytes = file.size();
    }
};

// A device that reads one large shard of another device through its session, as the app does (the
// folder on the sync thread, the merge in turns of the main loop): the whole time until the file is
// taken, the peak memory above what the process held before, and the longest the main loop waited.
void runPeerShard(benchmark::State& state, int records, qint64 textBytes)
{
    ensureApplication();
    PeerShard shard(records, textBytes);
    for (auto _ : state) {
        QTemporaryDir config;
        auto standard = std::make_shared<MemorySettingsSuite>();
        standard->setValue(QString(SyncSession::kFolderPathKey.toString()), shard.folder.path());
        SyncOptions options;
        options.configFolder = config.path();
        SyncSession session(options, standard, std::make_shared<QtScheduler>());
        malloc_trim(0);
        const qint64 before = memoryFigure("VmRSS:");
        resetPeakMemory();
        QElapsedTimer whole;
        whole.start();
        // Opening the database is the session's start, not the shard's part.
        session.start();
        (void)session.store();
        StallMeter meter;
        meter.runUntil([&] { return session.store() && session.store()->knownFiles().count(shard.relative); },
                       std::chrono::seconds(300));
        state.counters["read_s"] = double(whole.elapsed()) / 1e3;
        state.counters["file_MB"] = double(shard.bytes) / 1e6;
        state.counters["peak_MB"] = double(memoryFigure("VmHWM:") - before) / 1e6;
        state.counters["longest_slice_ms"] = meter.longestMs();
        state.counters["longest_slice_cpu_ms"] = meter.longestCpuMs();
        state.counters["rows"] = double(session.store() ? session.store()->rows().size() : 0);
    }
}

// Checking one device's 10,000 records (~8 MB) on the sync thread: the whole-file reader (argument
// 0) beside the reader in pieces (1).
void BM_SyncShardReaders(benchmark::State& state)
{
    GeneratedFolder& folder = folderOf(1);
    QByteArray data;
    const QString device = folder.devices.front();
    std::vector<WorkflowRecord> records;
    for (const auto& [shard, held] : folder.shards[device])
        records.insert(records.end(), held.begin(), held.end());
    data = writeWorkflowShard(device, records);
    for (auto _ : state) {
        if (state.range(0))
            benchmark::DoNotOptimize(
                readWorkflowShard(WorkflowShardReader::memorySource(data), device, qsizetype(1) << 40));
        else
            benchmark::DoNotOptimize(readWorkflowShard(QByteArrayView(data), device));
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_SyncShardReaders)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The hash that tells a 16 MiB workflow's text from the version held, on the main thread at every
// push and pull of it: XXH3-128 (argument 0) beside the hash the mirror kept before (1).
void BM_SyncTextHash(benchmark::State& state)
{
    const QString text(qsizetype(16) << 20, u'\u00e9');
    for (auto _ : state)
        benchmark::DoNotOptimize(state.range(0) ? legacyTextHash(text) : textHash(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_SyncTextHash)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A shard just under the file limit holding one workflow of 250 MiB, which does not travel.
void BM_SyncPeerShardOneHugeRecord(benchmark::State& state) { runPeerShard(state, 1, qint64(250) << 20); }
BENCHMARK(BM_SyncPeerShardOneHugeRecord)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 200 MB of another device: 100,000 workflows of 2 KB.
void BM_SyncPeerShardManyRecords(benchmark::State& state) { runPeerShard(state, 100000, 2000); }
BENCHMARK(BM_SyncPeerShardManyRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One workflow of 15 MiB, which travels.
void BM_SyncPeerShardOneLargeRecord(benchmark::State& state) { runPeerShard(state, 1, qint64(15) << 20); }
BENCHMARK(BM_SyncPeerShardOneLargeRecord)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Eight workflows just under the record limit, which do travel.
void BM_SyncPeerShardLargestRecords(benchmark::State& state) { runPeerShard(state, 8, kLargestRecordText - 1000); }
BENCHMARK(BM_SyncPeerShardLargestRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A device joining a folder where another device wrote one workflow of 15 MiB: the record is
// merged, the workflow read into the list, the list saved and the text recorded as exchanged. The
// longest the main loop waited from the start of the join until all of that is done.
void BM_SyncPeerLargeWorkflowPull(benchmark::State& state)
{
    ensureApplication();
    PeerShard shard(1, qint64(15) << 20, true);
    for (auto _ : state) {
        JoiningApp app(shard.folder.path());
        app.manager->startUp();
        StallMeter meter;
        meter.runUntil([&] { return app.workflowCount() == 1; }, std::chrono::seconds(120));
        const bool pulled = app.workflowCount() == 1;
        meter.runFor(std::chrono::milliseconds(2500));
        state.counters["pulled"] = pulled;
        state.counters["longest_slice_ms"] = meter.longestMs();
        state.counters["longest_slice_cpu_ms"] = meter.longestCpuMs();
    }
}
BENCHMARK(BM_SyncPeerLargeWorkflowPull)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
