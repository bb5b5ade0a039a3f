// Three devices on sync folders of their own, between which a courier carries each device's files
// when told to, as a file-sync tool does: a test chooses what arrives where and when, and which
// files are held back. Each keeps its list in a settings file of the suite the program uses, whose
// saves land a second after a change. Every scenario runs with D's clock right, 10 s and a minute
// behind, and an hour ahead.

#include "SyncDevice.h"

#include "base/Uuid.h"
#include "sync/SyncFolder.h"
#include "sync/SyncSession.h"
#include "sync/TextHash.h"
#include "tests/support/BoundSocket.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <array>
#include <functional>
#include <map>
#include <string>

using namespace quillery;
using namespace quillery::test;
using namespace std::chrono_literals;

namespace {

const QString kNumbered = QStringLiteral("S-NUMBERED");
// A device none of the three is, whose files arrive written by hand.
const QString kStranger = QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000EE");

// The workflows shipped with the app, with fixed ids, on every device.
const char kShipped[] = R"({"workflows":[{"Id":"S-NUMBERED","Name":"Numbered List"},{"Id":"S-SORTED","Name":"Sort"}]})";

class World {
public:
    explicit World(qint64 skewMs) : skewMs_(skewMs)
    {
        QFile file(resources_.filePath(QStringLiteral("workflows.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kShipped) > 0);
        file.close();
        // What the user keeps outside the sync folders, which sync must never change.
        EXPECT_TRUE(test::writeFileBytes(outside_.filePath(QStringLiteral("notes.txt")), "the user's own notes"));
        outsideBefore = test::folderSnapshot(outside_.path());
        for (const char* name : {"A", "B", "D"})
            EXPECT_TRUE(QDir(root_.path()).mkpath(QLatin1String(name)));
        a = start(QStringLiteral("A"), 0, true, idOf('A'));
        b = start(QStringLiteral("B"), 0, true, idOf('B'));
        d = start(QStringLiteral("D"), skewMs, true, idOf('D'));
        exchange();
    }

    // The id each of the three starts with.
    static QString idOf(char device) { return QStringLiteral("0000000%1-0000-4000-8000-00000000000%1").arg(QLatin1Char(device)); }

    // A device on the folder under name that starts now, by A's clock (the right one), its own clock
    // off by skewMs; its copies carry its computer's name (by default the folder's).
    std::unique_ptr<Device> start(const QString& name, qint64 skewMs, bool syncOn = true, const QString& id = QString(),
                                  const QString& computer = QString())
    {
        return std::make_unique<Device>(root_.filePath(name), syncOn, resources_.filePath(QStringLiteral("workflows.json")),
                                        (a ? a->wallMs : kStartMs) + skewMs, computer.isEmpty() ? name : computer, id, true);
    }
    std::vector<Device*> devices() const { return {a.get(), b.get(), d.get()}; }

    // Lets time pass on every device alike.
    void wait(std::chrono::milliseconds by = 100s) { settle(devices(), by); }
    // The same while one device is not running.
    void waitWithout(const Device& stopped, std::chrono::milliseconds by = 100s)
    {
        std::vector<Device*> running = devices();
        std::erase(running, &stopped);
        settle(running, by);
    }
    // B or D as a new device, on a folder of its own that holds nothing yet, with sync on or not yet,
    // under a chosen id or one of its own, and a chosen computer name or its folder's.
    void replace(std::unique_ptr<Device>& device, bool syncOn = true, const QString& id = QString(),
                 const QString& computer = QString())
    {
        const QString name = &device == &b ? QStringLiteral("B") : QStringLiteral("D");
        device.reset();
        ASSERT_TRUE(QDir(root_.filePath(name)).removeRecursively());
        ASSERT_TRUE(QDir(root_.path()).mkpath(name));
        device = start(name, &device == &d ? skewMs_ : 0, syncOn, id, computer);
    }

    // Carries what from has written in its own folder, its workflow shards and key-value file,
    // into to's folder; nothing while either folder's tree is away.
    void deliver(Device& from, Device& to)
    {
        const QString fromTree = syncfolder::treePath(folderOf(from));
        const QString toTree = syncfolder::treePath(folderOf(to));
        if (!QFileInfo(fromTree).isDir() || !QFileInfo(toTree).isDir())
            return;
        const QString device = from.manager->syncSession().deviceId();
        QStringList files{syncfolder::keyValuePath(device)};
        QDirIterator shards(fromTree + QStringLiteral("/workflows/") + device, {QStringLiteral("*.json")}, QDir::Files);
        while (shards.hasNext())
            files << QDir(fromTree).relativeFilePath(shards.next());
        for (const QString& relative : files) {
            // Only what the device wrote: a link or anything else placed at its names stays behind.
            const QFileInfo found(fromTree + u'/' + relative);
            QFile source(found.filePath());
            if (found.isSymLink() || !found.isFile() || !source.open(QIODevice::ReadOnly))
                continue;
            QDir(toTree).mkpath(QFileInfo(relative).path());
            QSaveFile target(toTree + u'/' + relative);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write(source.readAll());
            ASSERT_TRUE(target.commit());
        }
    }
    // Every device's files to every other device, and time for each to take them in, until all
    // have settled.
    void exchange()
    {
        for (int round = 0; round < 3; ++round) {
            for (Device* from : devices()) {
                for (Device* to : devices()) {
                    if (from != to)
                        deliver(*from, *to);
                }
            }
            wait();
        }
    }

    // A shard of kStranger's with these records arrives in every device's folder.
    void arriveFromElsewhere(const std::vector<WorkflowRecord>& records)
    {
        for (Device* device : devices()) {
            const QString path = treeOf(*device) + u'/' + syncfolder::shardPath(kStranger, QStringLiteral("0"));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            ASSERT_TRUE(test::writeFileBytes(path, writeWorkflowShard(kStranger, records)));
        }
    }
    // kStranger's record of a new workflow, its own edit stamped at.
    static WorkflowRecord fromAfar(const Stamp& at)
    {
        return {newUuidString(), kStranger, QStringLiteral("S-AFAR"), QStringLiteral("From afar"), kStartMs, false,
                QStringLiteral(R"({"Id":"S-AFAR","Name":"From afar"})"), at, WorkflowLineage{}.editedBy(kStranger, at)};
    }

    // Where killPulling() ends a device's program: as the first pull that starts while armed comes
    // to step, or once it has ended (no step); with afterForget, right after the first commit of
    // its database that leaves none of the versions held before kept, where that comes first.
    struct KillPoint {
        std::optional<WorkflowMirror::PullStep> step;
        bool afterForget = false;
    };
    // The settings file at the kill: as the saves that landed left it, the same after a save that
    // landed right before the kill, or with every save failing from before the pull, as while
    // another process holds the file.
    enum class ListFile { asSaved, savedJustBefore, writesRefused };

    // What killPulling() left: the settings file, and whether the kill came right after a commit
    // that forgot the versions held before.
    struct Killed {
        std::optional<QByteArray> file;
        bool afterForget = false;
    };
    // Ends the program of a device as kill -9 would, at the point given; the other devices go on
    // meanwhile. What is left is the mirror database as committed then and the settings file as it
    // was then, and the user has seen the alerts shown until then. The device is started again,
    // with sync on or off.
    Killed killPulling(std::unique_ptr<Device>& device, KillPoint at, ListFile file, const std::function<bool()>& armed,
                       bool syncOnAtStart = true)
    {
        const QTemporaryDir image;
        const QString imaged = image.filePath(QStringLiteral("image.sqlite"));
        Killed left;
        bool pulling = false;
        bool killed = false;
        bool heldBefore = false;
        std::size_t alertsShown = 0;
        const auto kill = [&] {
            if (file == ListFile::savedJustBefore) {
                EXPECT_TRUE(device->listFile->flush());
            }
            imageDatabase(*device, imaged);
            left.file = device->listFileImage();
            alertsShown = device->alerts->open.size();
            killed = true;
        };
        if (file == ListFile::writesRefused)
            device->refuseListFileWrites(true);
        device->manager->mirror().setPullStepObserver([&](WorkflowMirror::PullStep step) {
            if (killed)
                return;
            if (step == WorkflowMirror::PullStep::measureRoom && !pulling && armed())
                pulling = true;
            if (pulling && step == at.step)
                kill();
        });
        MirrorStore* store = device->manager->syncSession().store();
        if (at.afterForget) {
            store->setCommitObserver([&] {
                if (killed || !pulling)
                    return;
                if (store->hasPreviousHeldVersions()) {
                    heldBefore = true;
                } else if (heldBefore) {
                    left.afterForget = true;
                    kill();
                }
            });
        }
        Device* running = device.get();
        for (int turn = 0; turn < 2000 && !killed; ++turn) {
            for (Device* each : devices()) {
                each->advance(100ms);
                if (!at.step && pulling && !killed && !running->manager->mirror().isPulling())
                    kill();
                if (killed)
                    break;
            }
        }
        store->setCommitObserver({});
        device->manager->mirror().setPullStepObserver({});
        if (!killed) {
            ADD_FAILURE() << "the pull never came to the kill";
        } else {
            // The rest of the turn the kill came in ran on: what it showed, nobody saw.
            std::vector<Alert>& shown = device->alerts->open;
            shown.erase(shown.begin() + std::ptrdiff_t(alertsShown), shown.end());
            startFromImage(*device, imaged, left.file, syncOnAtStart);
        }
        return left;
    }
    // What a kill -9 of the device would leave of its database now, what another connection reads:
    // what is committed. Copied to imaged.
    static void imageDatabase(const Device& device, const QString& imaged)
    {
        const QString database = device.config.filePath(SyncSession::kDatabaseFileName.toString());
        const QString connection = QStringLiteral("image of ") + database;
        {
            QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            copy.setDatabaseName(database);
            QSqlQuery vacuum(copy);
            EXPECT_TRUE(copy.open() && vacuum.prepare(QStringLiteral("VACUUM INTO ?")));
            vacuum.bindValue(0, imaged);
            EXPECT_TRUE(vacuum.exec()) << vacuum.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    // The killed device starts again, with sync on or off, from the database imaged and the
    // settings file as listFile holds it; its saves land again.
    static void startFromImage(Device& device, const QString& imaged, const std::optional<QByteArray>& listFile,
                               bool syncOn = true)
    {
        device.endAsKilled(listFile);
        device.refuseListFileWrites(false);
        const QString database = device.config.filePath(SyncSession::kDatabaseFileName.toString());
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(database + QLatin1String(suffix));
        ASSERT_TRUE(QFile::copy(imaged, database));
        device.standard->setValue(QStringLiteral("iCloudSyncEnabled"), syncOn);
        device.restart();
    }
    // The device is killed now, and started again.
    static void killNow(Device& device)
    {
        const QTemporaryDir image;
        const QString imaged = image.filePath(QStringLiteral("image.sqlite"));
        imageDatabase(device, imaged);
        startFromImage(device, imaged, device.listFileImage(), device.manager->preferences().iCloudSyncEnabled());
    }
    // Whether the device's database holds a version of the workflow with that description.
    static bool holdsInDatabase(const Device& device, const QString& id, const QString& description)
    {
        const std::vector<MirrorRow> rows = device.manager->syncSession().store()->rowsWithId(id).value_or(std::vector<MirrorRow>{});
        return std::any_of(rows.begin(), rows.end(), [&](const MirrorRow& row) { return row.jsonString.contains(description); });
    }

    // The tree of the device's folder goes away (an unmounted share) and comes back.
    void unmount(Device& device) { ASSERT_TRUE(QDir().rename(treeOf(device), treeOf(device) + QStringLiteral(".away"))); }
    void mount(Device& device) { ASSERT_TRUE(QDir().rename(treeOf(device) + QStringLiteral(".away"), treeOf(device))); }

    static QString folderOf(const Device& device)
    {
        return device.standard->stringValue(QStringLiteral("SyncFolderPath")).value_or(QString());
    }
    static QString treeOf(const Device& device) { return syncfolder::treePath(folderOf(device)); }

    static constexpr qint64 kStartMs = 1'800'000'000'000;
    qint64 skewMs_;
    QTemporaryDir outside_;
    std::map<QString, QByteArray> outsideBefore;
    std::unique_ptr<test::BoundSocket> socket;
    QTemporaryDir root_;
    QTemporaryDir resources_;
    std::unique_ptr<Device> a, b, d;
};

// A device's list as names and descriptions, the order left aside.
std::map<QString, QString> contents(const Device& device)
{
    std::map<QString, QString> result;
    for (const TextActionSeqPtr& workflow : device.manager->library().workflowsSeqArray()) {
        EXPECT_FALSE(result.count(workflow->name())) << "two workflows named " << workflow->name().toStdString();
        result[workflow->name()] = workflow->description();
    }
    return result;
}

// The alerts that tell of edits kept as copies.
QStringList copiesTold(const Device& device)
{
    QStringList told;
    for (const Alert& alert : device.alerts->open) {
        if (alert.title == QStringLiteral("Sync Problem") && alert.message.contains(QStringLiteral(": kept as")))
            told << alert.message;
    }
    return told;
}

struct Expected {
    // Name to description, on every device.
    std::map<QString, QString> workflows;
    // The device that tells of a copy ("A", "B", "D"), and the copy it names.
    QString toldOn;
    QString copy;
    // Files skipped in the folders, each told once; none: as many as there were.
    std::optional<int> skipped = 0;
    // Other devices that tell of a copy, and the copy each names.
    std::map<QString, QString> alsoTold = {};
    // What else must hold of the folders once all have settled.
    std::function<void(const World&)> folders = {};
    // The alerts that tell of a clock, per device: each once, holding the text given.
    std::map<QString, QStringList> clockTold = {};
};

const std::map<QString, QString> kUntouched{{QStringLiteral("Numbered List"), QString()}, {QStringLiteral("Sort"), QString()}};

std::map<QString, QString> with(std::map<QString, QString> workflows, const QString& name, const QString& description)
{
    workflows[name] = description;
    return workflows;
}

struct Scenario {
    std::string what;
    std::function<void(World&)> run;
    std::function<Expected(qint64 skewMs)> expected;
    // Rows that set D's clock themselves run with it right only.
    bool everySkew = true;
};

// The alerts that tell of a clock.
QStringList clocksTold(const Device& device)
{
    QStringList told;
    for (const Alert& alert : device.alerts->open) {
        if (alert.title == QStringLiteral("Sync Problem") && alert.message.contains(QStringLiteral("clock")))
            told << alert.message;
    }
    return told;
}

constexpr qint64 kDayMs = 24 * 3600'000;
const QString kSorted = QStringLiteral("S-SORTED");

// D's clock runs ahead by aheadMs while D's user edits Numbered List; every computer reads the
// others' files (told on both sides), then D's clock is set right.
void editAhead(World& w, qint64 aheadMs)
{
    w.d->wallMs += aheadMs;
    w.d->describe(kNumbered, QStringLiteral("on D, ahead"));
    w.exchange();
    w.d->wallMs -= aheadMs;
}

// What a computer is told of another's clock ahead of its own, and of its own clock ahead of others'.
QString clockOfAhead(const char* computer, const char* lead)
{
    return QStringLiteral("The clock of \u201C%1\u201D is about %2 ahead of this computer's clock. Until it is right, a workflow "
                          "changed on both keeps %1's change and the other as a copy.")
        .arg(QLatin1String(computer), QLatin1String(lead));
}
QString ownClockAhead(const char* lead, const char* computers)
{
    return QStringLiteral("This computer's clock is about %1 ahead of the clock of %2: check its date and time.")
        .arg(QLatin1String(lead), QString::fromUtf8(computers));
}
// What every computer is told while D's clock is two days ahead.
const std::map<QString, QStringList> kDAheadTold{{QStringLiteral("A"), {clockOfAhead("D", "2 days")}},
                                                 {QStringLiteral("B"), {clockOfAhead("D", "2 days")}},
                                                 {QStringLiteral("D"), {ownClockAhead("2 days", "\u201CA\u201D, \u201CB\u201D")}}};
// expected, where D's clock ran two days ahead: every computer is told so.
Expected toldOfDAhead(Expected expected)
{
    expected.clockTold = kDAheadTold;
    return expected;
}

// The ids of the computers whose clocks the device's key-value file, as it last wrote it, names
// ahead of its own, joined by spaces.
std::string namedAhead(const Device& device)
{
    const QString id = device.manager->syncSession().deviceId();
    QFile file(World::treeOf(device) + u'/' + syncfolder::keyValuePath(id));
    DeviceNote note;
    EXPECT_TRUE(file.open(QIODevice::ReadOnly) && readKeyValueFile(file.readAll(), id, &note));
    QStringList named;
    for (const auto& [ahead, lead] : note.clocksAhead)
        named << ahead;
    return named.join(u' ').toStdString();
}

// Every computer's Numbered List has this description.
void expectEverywhere(const World& w, const QString& description)
{
    for (Device* device : w.devices())
        EXPECT_EQ(device->workflow(kNumbered)->description(), description) << device->manager->syncSession().deviceName().toStdString();
}

// The custom case-word list set as the settings sheet sets it.
void setCaseWords(Device& device, const QString& words)
{
    ASSERT_TRUE(device.manager->takeCustomCaseWords(words, false));
    device.manager->setICloud_CustomCaseWords_List(words);
}

void expectCaseWordsEverywhere(const World& w, const QString& words)
{
    for (Device* device : w.devices())
        EXPECT_EQ(device->manager->preferences().customCaseWordsList(), words) << device->manager->syncSession().deviceName().toStdString();
}

// The copy of Numbered List that a device keeps of its own edit.
QString copyFrom(const char* device) { return QStringLiteral("Numbered List (copy from %1)").arg(QLatin1String(device)); }
// The same where the first name is taken, or another computer has the same name: with the start of
// the id it started with (World::idOf()).
QString distinctCopyFrom(const char* computer, char device)
{
    return QStringLiteral("Numbered List (copy from %1, %2)").arg(QLatin1String(computer), World::idOf(device).left(8));
}

// A workflow every device imports from one file, with its id.
const QString kImported = QStringLiteral("I-IMPORTED");
const char kImportedFile[] = R"({"workflows":[{"Id":"I-IMPORTED","Name":"Imported"}]})";

void importFile(Device& device) { device.manager->library().importWorkflows(QString::fromLatin1(kImportedFile), true); }

// Enough workflows that pushing them takes many turns of the main loop.
constexpr int kManyImported = 3000;

// A file of count workflows, "Imported 1" to "Imported count", imported as a user imports a file:
// under ids of their own.
void importMany(Device& device, int count)
{
    QStringList workflows;
    for (int i = 1; i <= count; ++i)
        workflows << QStringLiteral(R"({"Id":"I-%1","Name":"Imported %1"})").arg(i);
    device.manager->library().importWorkflows(QStringLiteral(R"({"workflows":[%1]})").arg(workflows.join(u',')), false);
}

enum class SyncWas { neverOn, offForAWhile };
enum class Elsewhere { shippedUntouched, importedUntouched, deleted };

// B's user edits a workflow while B's sync is off (B new, sync never on yet; or on, then off for a
// while), under an id sorting before or after every other device's, then turns sync on. Elsewhere
// the workflow stays as shipped or imported, or A deletes it.
Scenario editWithSyncOff(SyncWas was, bool idSortsFirst, Elsewhere elsewhere)
{
    const QString id = idSortsFirst ? QStringLiteral("00000000-0000-4000-8000-000000000000")
                                    : QStringLiteral("FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
    const bool imported = elsewhere == Elsewhere::importedUntouched;
    const QString edited = imported ? kImported : kNumbered;
    const std::string what = std::string("a: B edits with sync ") + (was == SyncWas::neverOn ? "never on" : "off for a while")
        + ", its id sorting " + (idSortsFirst ? "first" : "last") + ", against "
        + (elsewhere == Elsewhere::deleted ? "a deletion" : imported ? "an untouched import" : "an untouched shipped workflow");
    const auto run = [=](World& w) {
        if (was == SyncWas::offForAWhile) {
            w.replace(w.b, true, id);
            if (imported) {
                for (Device* device : w.devices())
                    importFile(*device);
            }
            w.exchange();
            w.b->manager->preferences().setICloudSyncEnabled(false);
        } else {
            if (imported) {
                importFile(*w.a);
                importFile(*w.d);
            }
            w.replace(w.b, false, id);
            if (imported)
                importFile(*w.b);
        }
        w.wait(5s);
        if (elsewhere == Elsewhere::deleted)
            w.a->manager->library().removeWorkflow(kNumbered);
        w.exchange();
        w.b->describe(edited, QStringLiteral("on B"));
        w.wait(10s);
        w.b->manager->preferences().setICloudSyncEnabled(true);
    };
    const auto expected = [=](qint64) {
        if (elsewhere == Elsewhere::deleted)
            return Expected{{{QStringLiteral("Sort"), QString()}, {copyFrom("B"), QStringLiteral("on B")}},
                            QStringLiteral("B"),
                            copyFrom("B")};
        std::map<QString, QString> workflows = kUntouched;
        workflows[imported ? QStringLiteral("Imported") : QStringLiteral("Numbered List")] = QStringLiteral("on B");
        return Expected{workflows, {}, {}};
    };
    return {what, run, expected};
}

// A, B and D edit Numbered List apart, 5 s and then 2 s after each other; their files then arrive
// in the order given, each device's at the other two.
Scenario threeEditsApart(const std::array<char, 3>& order)
{
    const std::string what = std::string("d: three edits made apart, files arriving from ") + order[0] + ", " + order[1]
        + ", " + order[2];
    const auto run = [=](World& w) {
        w.a->describe(kNumbered, QStringLiteral("on A"));
        w.wait(5s);
        w.b->describe(kNumbered, QStringLiteral("on B"));
        w.wait(2s);
        w.d->describe(kNumbered, QStringLiteral("on D"));
        w.wait(10s);
        const std::map<char, Device*> byName{{'A', w.a.get()}, {'B', w.b.get()}, {'D', w.d.get()}};
        for (const char from : order) {
            for (Device* to : w.devices()) {
                if (to != byName.at(from))
                    w.deliver(*byName.at(from), *to);
            }
            w.wait();
        }
    };
    const auto expected = [](qint64 skew) {
        // D's edit came 2 s after B's: the newest unless D's clock is behind.
        const bool dNewest = skew >= 0;
        const char* first = "A";
        const char* second = dNewest ? "B" : "D";
        std::map<QString, QString> workflows = kUntouched;
        workflows[QStringLiteral("Numbered List")] = dNewest ? QStringLiteral("on D") : QStringLiteral("on B");
        workflows[copyFrom(first)] = QStringLiteral("on %1").arg(QLatin1String(first));
        workflows[copyFrom(second)] = QStringLiteral("on %1").arg(QLatin1String(second));
        return Expected{workflows, QLatin1String(first), copyFrom(first), 0, {{QLatin1String(second), copyFrom(second)}}};
    };
    return {what, run, expected};
}

// B edits Numbered List, every computer takes that, and B edits it again; B's files reach A.
void editOnBTwice(World& w)
{
    w.b->describe(kNumbered, QStringLiteral("on B, first"));
    w.exchange();
    w.b->describe(kNumbered, QStringLiteral("on B, second"));
    w.wait(5s);
    w.deliver(*w.b, *w.a);
}

// What the mark of the list in a device's settings file holds, where it is the mark of the database
// of that identity.
std::optional<quint64> listMarkIn(const std::optional<QByteArray>& file, const QString& identity)
{
    const QString mark = QStringLiteral("<key>%1</key>").arg(WorkflowMirror::kListMarkKey);
    const qsizetype at = file ? file->indexOf(mark.toLatin1()) : -1;
    if (at < 0)
        return std::nullopt;
    const QRegularExpression value(QStringLiteral(R"(^\s*<string>(\S+) (\d+)</string>)"));
    const QRegularExpressionMatch found = value.match(QString::fromLatin1(file->mid(at + mark.size(), 200)));
    if (!found.hasMatch() || found.captured(1) != identity)
        return std::nullopt;
    return found.captured(2).toULongLong();
}

// A takes B's second edit of Numbered List and is killed before it forgot the version it held
// before, its settings file holding the list with B's edit or still the one before; it starts with
// sync off, its user edits what it shows, or deletes it, and turns sync on. What A's user changed is
// made from the version A showed: from B's edit it replaces it; from the one before it stands
// apart from B's edit, which B keeps as a copy.
Scenario editAfterAKilledPullWithSyncOff(bool fileHeldThePull, bool deletes)
{
    const std::string what = std::string("A is killed once it pulled B's edit, its settings file ")
        + (fileHeldThePull ? "holding it" : "not yet holding it") + "; A starts with sync off, and its user "
        + (deletes ? "deletes" : "edits") + " what A shows";
    const auto run = [=](World& w) {
        editOnBTwice(w);
        w.killPulling(w.a, {WorkflowMirror::PullStep::awaitListWritten},
                      fileHeldThePull ? World::ListFile::savedJustBefore : World::ListFile::asSaved,
                      [&w] { return World::holdsInDatabase(*w.a, kNumbered, QStringLiteral("on B, second")); }, false);
        ASSERT_EQ(w.a->workflow(kNumbered)->description(),
                  fileHeldThePull ? QStringLiteral("on B, second") : QStringLiteral("on B, first"));
        if (deletes)
            w.a->manager->library().removeWorkflow(kNumbered);
        else
            w.a->describe(kNumbered, QStringLiteral("on A, sync off"));
        w.wait(10s);
        w.a->manager->preferences().setICloudSyncEnabled(true);
    };
    const auto expected = [=](qint64) {
        std::map<QString, QString> workflows = kUntouched;
        if (deletes)
            workflows.erase(QStringLiteral("Numbered List"));
        else
            workflows[QStringLiteral("Numbered List")] = QStringLiteral("on A, sync off");
        if (fileHeldThePull)
            return Expected{workflows, {}, {}};
        workflows[copyFrom("B")] = QStringLiteral("on B, second");
        return Expected{workflows, QStringLiteral("B"), copyFrom("B")};
    };
    return {what, run, expected};
}

// A's user edits Numbered List while A's settings file refuses saves, as while another process
// holds it, for longer than local saves hold pulls back; the edit goes out, and B edits later, from
// it or apart from it. A pulls B's edit and is killed, the file holding neither: the text it holds
// is the one A held before both, which gives way to B's edit, and A's edit made apart stays as the
// copy A kept.
Scenario pullWhileSavesRefused(bool fromA)
{
    const std::string what = std::string("A's edit goes out while its settings file refuses saves, B edits ")
        + (fromA ? "on top of it" : "apart from it") + ", and A is killed once it pulled that, the file holding neither";
    const auto run = [=](World& w) {
        w.a->refuseListFileWrites(true);
        w.a->describe(kNumbered, QStringLiteral("on A"));
        w.wait(5s);
        if (fromA) {
            w.deliver(*w.a, *w.b);
            w.wait(SyncSession::kPollInterval + 5s);
            ASSERT_EQ(w.b->workflow(kNumbered)->description(), QStringLiteral("on A"));
        }
        w.b->describe(kNumbered, QStringLiteral("on B"));
        w.wait(5s);
        w.deliver(*w.b, *w.a);
        w.wait(WorkflowMirror::kPauseLength + SyncSession::kPollInterval);
        ASSERT_EQ(w.a->workflow(kNumbered)->description(), QStringLiteral("on B"));
        const std::optional<QByteArray> file = w.a->listFileImage();
        ASSERT_TRUE(file && !file->contains("on A") && !file->contains("on B"));
        World::killNow(*w.a);
    };
    const auto expected = [=](qint64) {
        const std::map<QString, QString> workflows = with(kUntouched, QStringLiteral("Numbered List"), QStringLiteral("on B"));
        if (fromA)
            return Expected{workflows, {}, {}};
        return Expected{with(workflows, copyFrom("A"), QStringLiteral("on A")), QStringLiteral("A"), copyFrom("A")};
    };
    return {what, run, expected};
}

// How A ends once its pull kept its edit as a copy, or as the pull that keeps it starts
// (copyKeptByAKilledPull()).
enum class AfterTheCopy { killed, killedStartingWithSyncOff, killedWhileEditingSort, killedSavesLanding, killedBeforeThePull };

// A's user edits Numbered List and the edit goes out; B's user edits it apart, later. A's pull takes
// B's edit and keeps A's as a copy, and A is killed before any push after it, the settings file as it
// is then: refusing saves from before A's edit on, as while another process holds it, with A killed
// right after the pull's commits and started with sync on, or off until its user turns it on; the
// same with A's user editing Sort every half second from the pull's end until just before the push
// those edits put off, A then killed (Sort's edits, neither saved nor pushed, go with A); or holding
// A's edit, as saves land, with A killed right after the pull's commits. Or A is killed as that pull
// starts, the file refusing saves. A's edit stays as the one copy, told once.
Scenario copyKeptByAKilledPull(AfterTheCopy after)
{
    const char* const whats[] = {"right after the pull's commits", "right after the pull's commits, starting with sync off",
                                 "while its user keeps editing Sort after the pull", "right after the pull's commits",
                                 "as the pull starts"};
    const bool refused = after != AfterTheCopy::killedSavesLanding;
    const std::string what = std::string("A keeps its edit as a copy, its settings file ")
        + (refused ? "refusing saves" : "saving") + ", and A is killed " + whats[int(after)];
    const auto run = [=](World& w) {
        if (refused)
            w.a->refuseListFileWrites(true);
        w.a->describe(kNumbered, QStringLiteral("on A"));
        w.wait(5s);
        w.b->describe(kNumbered, QStringLiteral("on B"));
        w.wait(5s);
        w.deliver(*w.b, *w.a);
        // Merged while A's pulls wait for its push window to end: the pull after it keeps the copy.
        w.a->manager->syncSession().requestScan();
        w.wait(1s);
        const auto tookB = [&w] { return World::holdsInDatabase(*w.a, kNumbered, QStringLiteral("on B")); };
        ASSERT_TRUE(tookB() && w.a->manager->mirror().pauseWorkflowUpdatesFromDB());
        if (after == AfterTheCopy::killedWhileEditingSort) {
            const auto copyShown = [&w] { return contents(*w.a).count(copyFrom("A")) == 1; };
            for (int turn = 0; turn < 2000 && !(copyShown() && !w.a->manager->mirror().isPulling()); ++turn)
                w.wait(100ms);
            ASSERT_TRUE(copyShown());
            for (int edit = 1; edit <= 8; ++edit) {
                w.a->describe(kSorted, QStringLiteral("on A, %1").arg(edit));
                w.wait(500ms);
            }
            // No push ran since.
            ASSERT_FALSE(World::holdsInDatabase(*w.a, kSorted, QStringLiteral("on A")));
            World::killNow(*w.a);
            return;
        }
        const WorkflowMirror::PullStep step = after == AfterTheCopy::killedBeforeThePull ? WorkflowMirror::PullStep::measureRoom
                                                                                          : WorkflowMirror::PullStep::awaitListWritten;
        const World::Killed left
            = w.killPulling(w.a, {step}, World::ListFile::asSaved, tookB, after != AfterTheCopy::killedStartingWithSyncOff);
        ASSERT_TRUE(left.file && left.file->contains("on A") != refused && !left.file->contains("copy from"));
        if (after == AfterTheCopy::killedStartingWithSyncOff) {
            w.wait(10s);
            w.a->manager->preferences().setICloudSyncEnabled(true);
        }
    };
    const auto expected = [](qint64) {
        return Expected{with(with(kUntouched, QStringLiteral("Numbered List"), QStringLiteral("on B")), copyFrom("A"),
                             QStringLiteral("on A")),
                        QStringLiteral("A"), copyFrom("A")};
    };
    return {what, run, expected};
}

// D edits Numbered List, its clock firstLeadHours ahead, then edits it again two days ahead, and its
// clock is set right; B then edits it. Each edit is made from the version before it, on every
// computer, at every clock: its stamp is its identity, given once and never again.
Scenario dEditsThenTwoDaysAhead(int firstLeadHours)
{
    const std::string first = firstLeadHours ? std::to_string(firstLeadHours) + " h ahead" : "right";
    const std::string what = "D edits, its clock " + first + ", then two days ahead, then it is set right: D's later edit stays";
    const auto run = [=](World& w) {
        const qint64 leadMs = qint64(firstLeadHours) * 3600'000;
        w.d->wallMs += leadMs;
        w.d->describe(kNumbered, QStringLiteral("on D, ") + QString::fromStdString(first));
        w.exchange();
        w.d->wallMs -= leadMs;
        editAhead(w, 2 * kDayMs);
        w.exchange();
        expectEverywhere(w, QStringLiteral("on D, ahead"));
        w.b->describe(kNumbered, QStringLiteral("on B, after"));
    };
    const auto expected = [](qint64) {
        return toldOfDAhead({with(kUntouched, QStringLiteral("Numbered List"), QStringLiteral("on B, after")), {}, {}, std::nullopt});
    };
    return {what, run, expected, false};
}

} // namespace

TEST(SyncScenarios, NoEditIsLostAndNoCopyAppearsThatNobodyMade)
{
    const QString numbered = QStringLiteral("Numbered List");
    // The block that zeroed both lanes of the hash held versions were told by before, and the
    // description of row e's edit, which places it in the workflow's text.
    const QString zeroing = QString::fromUtf16(u"\u67C5\u1656\uEB2F\u27D4\uEB4F\u27D4\uAE3D\uC2B2");
    QString editedBeforeTheBlock;
    const Scenario scenarios[] = {
        {"no edits anywhere", [](World&) {}, [](qint64) { return Expected{kUntouched, {}, {}}; }},
        {"an edit on one device only",
         [](World& w) { w.d->describe(kNumbered, QStringLiteral("on D")); },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on D")), {}, {}}; }},
        {"edits made apart on two devices: the newer keeps the name, the other is a copy",
         [](World& w) {
             w.d->describe(kNumbered, QStringLiteral("on D"));
             w.wait(5s);
             w.a->describe(kNumbered, QStringLiteral("on A"));
         },
         [&](qint64 skew) {
             // A's edit came 5 s after D's: the newer unless D's clock is far ahead.
             const bool aNewer = skew < 5000;
             const QString copy = copyFrom(aNewer ? "D" : "A");
             return Expected{with(with(kUntouched, numbered, aNewer ? QStringLiteral("on A") : QStringLiteral("on D")), copy,
                                  aNewer ? QStringLiteral("on D") : QStringLiteral("on A")),
                             aNewer ? QStringLiteral("D") : QStringLiteral("A"), copy};
         }},
        {"a: A edits a shipped workflow; D joins, pushes every workflow it holds, then A's files arrive",
         [](World& w) {
             w.a->describe(kNumbered, QStringLiteral("on A"));
             w.wait(5s);
             // D joins as a new device: its first files go out before A's come.
             w.replace(w.d);
             w.wait();
             w.deliver(*w.d, *w.a);
             w.deliver(*w.d, *w.b);
             w.deliver(*w.b, *w.d);
             w.wait();
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on A")), {}, {}}; }},
        {"b: D edits over three starts with its folder away; A edits later",
         [](World& w) {
             w.unmount(*w.d);
             for (const char* text : {"on D, 1", "on D, 2", "on D, 3"}) {
                 w.d->describe(kNumbered, QString::fromUtf8(text));
                 w.wait(10s);
                 w.d->restart();
             }
             w.wait(60s);
             w.a->describe(kNumbered, QStringLiteral("on A"));
             w.wait(10s);
             w.mount(*w.d);
         },
         [&](qint64 skew) {
             // D's last edit came about 70 s before A's.
             const bool aNewer = skew < 60'000;
             const QString copy = copyFrom(aNewer ? "D" : "A");
             return Expected{with(with(kUntouched, numbered, aNewer ? QStringLiteral("on A") : QStringLiteral("on D, 3")), copy,
                                  aNewer ? QStringLiteral("on D, 3") : QStringLiteral("on A")),
                             aNewer ? QStringLiteral("D") : QStringLiteral("A"), copy};
         }},
        {"c: D edits right after its start; nothing changed elsewhere since D's copy, B joined meanwhile",
         [](World& w) {
             // B joins as a new device, its folder empty: its rows for the workflows it holds are
             // new, and stamped later than D's clock reads when D edits, which sees them only after.
             w.replace(w.b);
             w.wait(20s);
             w.deliver(*w.b, *w.a);
             w.deliver(*w.a, *w.b);
             w.deliver(*w.d, *w.b);
             w.wait(20s);
             w.d->restart();
             w.d->wallMs += 100;
             w.d->describe(kNumbered, QStringLiteral("on D"));
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on D")), {}, {}}; }},
        {"d: D edits before its first read, pushes and quits; A edits on top of it; D starts again",
         [](World& w) {
             w.d->restart();
             w.d->describe(kNumbered, QStringLiteral("on D"));
             w.d->advance(1500ms);
             w.d->manager->mirror().prepareForQuit();
             w.d->advance(400ms);
             w.deliver(*w.d, *w.a);
             w.deliver(*w.d, *w.b);
             w.waitWithout(*w.d);
             w.a->describe(kNumbered, QStringLiteral("on A, after D"));
             w.wait(5s);
             w.d->restart();
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on A, after D")), {}, {}}; }},
        {"e: the copy's first name is taken",
         [](World& w) {
             w.a->add(copyFrom("A"));
             w.a->add(copyFrom("D"));
             w.exchange();
             w.d->describe(kNumbered, QStringLiteral("on D"));
             w.wait(5s);
             w.a->describe(kNumbered, QStringLiteral("on A"));
         },
         [&](qint64 skew) {
             const bool aNewer = skew < 5000;
             const QString copy = aNewer ? distinctCopyFrom("D", 'D') : distinctCopyFrom("A", 'A');
             std::map<QString, QString> workflows = with(with(kUntouched, copyFrom("A"), QString()), copyFrom("D"), QString());
             workflows[numbered] = aNewer ? QStringLiteral("on A") : QStringLiteral("on D");
             workflows[copy] = aNewer ? QStringLiteral("on D") : QStringLiteral("on A");
             return Expected{workflows, aNewer ? QStringLiteral("D") : QStringLiteral("A"), copy};
         }},
        {"two computers with one name keep copies of their edits made apart under names of their own",
         [](World& w) {
             w.replace(w.b, true, World::idOf('B'), QStringLiteral("Twin"));
             w.replace(w.d, true, World::idOf('D'), QStringLiteral("Twin"));
             w.exchange();
             w.b->describe(kNumbered, QStringLiteral("on B"));
             w.wait(5s);
             w.d->describe(kNumbered, QStringLiteral("on D"));
             w.wait(2s);
             w.a->describe(kNumbered, QStringLiteral("on A"));
         },
         [&](qint64 skew) {
             // A's edit came 2 s after D's: the newest unless D's clock is ahead.
             const bool aNewest = skew <= 0;
             std::map<QString, QString> workflows = kUntouched;
             workflows[numbered] = aNewest ? QStringLiteral("on A") : QStringLiteral("on D");
             workflows[distinctCopyFrom("Twin", 'B')] = QStringLiteral("on B");
             const QString second = aNewest ? distinctCopyFrom("Twin", 'D') : copyFrom("A");
             workflows[second] = aNewest ? QStringLiteral("on D") : QStringLiteral("on A");
             return Expected{workflows, QStringLiteral("B"), distinctCopyFrom("Twin", 'B'), 0,
                             {{aNewest ? QStringLiteral("D") : QStringLiteral("A"), second}}};
         }},
        {"f: links at D's own file names lead outside the folder",
         [](World& w) {
             const QString tree = World::treeOf(*w.d);
             const QString device = w.d->manager->syncSession().deviceId();
             const QString notes = w.outside_.filePath(QStringLiteral("notes.txt"));
             for (const QChar shard : QStringLiteral("0123456789ABCDEF")) {
                 const QString name = tree + u'/' + syncfolder::shardPath(device, QString(shard));
                 QFile::remove(name);
                 ASSERT_TRUE(QFile::link(notes, name));
             }
             QFile::remove(tree + u'/' + syncfolder::keyValuePath(device));
             ASSERT_TRUE(QFile::link(notes, tree + u'/' + syncfolder::keyValuePath(device)));
             w.d->describe(kNumbered, QStringLiteral("on D"));
         },
         // The links D has not written over yet are skipped, and told, when D reads its own files.
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on D")), {}, {}, std::nullopt}; }},
        {"g: what is no file at file names in D's folder is skipped and told once",
         [](World& w) {
             // The files of a device that never wrote there, at every kind of thing.
             const QString stranger = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000E");
             const QString tree = World::treeOf(*w.d);
             ASSERT_TRUE(QDir(tree).mkpath(QStringLiteral("workflows/") + stranger));
             ASSERT_EQ(::mkfifo(QFile::encodeName(tree + u'/' + syncfolder::shardPath(stranger, QStringLiteral("1"))).constData(), 0600), 0);
             ASSERT_TRUE(QFile::link(w.outside_.filePath(QStringLiteral("notes.txt")),
                                     tree + u'/' + syncfolder::shardPath(stranger, QStringLiteral("2"))));
             ASSERT_TRUE(QDir(tree).mkpath(syncfolder::shardPath(stranger, QStringLiteral("3"))));
             w.socket = std::make_unique<test::BoundSocket>(tree + u'/' + syncfolder::keyValuePath(stranger));
             ASSERT_TRUE(w.socket->bound());
             w.d->describe(kNumbered, QStringLiteral("on D"));
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on D")), {}, {}, 4}; }},
        {"an edit, a quick quit and a restart",
         [](World& w) {
             w.d->describe(kNumbered, QStringLiteral("on D"));
             w.d->advance(500ms);
             w.d->manager->mirror().prepareForQuit();
             w.d->restart();
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on D")), {}, {}}; }},
        {"A is killed right after a pull recorded B's edit in its database, before its settings file held it",
         [](World& w) {
             editOnBTwice(w);
             w.killPulling(w.a, {WorkflowMirror::PullStep::awaitListWritten}, World::ListFile::asSaved,
                           [&w] { return World::holdsInDatabase(*w.a, kNumbered, QStringLiteral("on B, second")); });
             // A's user sees the text A held before, until the pull takes B's edit again.
             EXPECT_EQ(w.a->workflow(kNumbered)->description(), QStringLiteral("on B, first"));
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on B, second")), {}, {}}; }},
        {"A's edit is pushed, and A is killed before its settings file held the list with it",
         [](World& w) {
             // Its saves fail from before the edit on, as while another process holds the file.
             w.a->refuseListFileWrites(true);
             w.a->describe(kNumbered, QStringLiteral("on A"));
             const QTemporaryDir image;
             const QString imaged = image.filePath(QStringLiteral("image.sqlite"));
             std::optional<QByteArray> file;
             // A probe every millisecond of A's: the push's commits are done, the list is not
             // known written yet (the version held before is kept).
             bool killed = false;
             std::function<void()> probe = [&] {
                 MirrorStore* store = w.a->manager->syncSession().store();
                 if (store && store->hasPreviousHeldVersions() && World::holdsInDatabase(*w.a, kNumbered, QStringLiteral("on A"))) {
                     World::imageDatabase(*w.a, imaged);
                     file = w.a->listFileImage();
                     killed = true;
                     return;
                 }
                 w.a->scheduler->schedule(1ms, probe);
             };
             w.a->scheduler->schedule(1ms, probe);
             for (int step = 0; step < 100 && !killed; ++step)
                 w.a->advance(100ms);
             if (!killed)
                 w.a->restart();
             ASSERT_TRUE(killed);
             ASSERT_TRUE(file && !file->contains("on A"));
             World::startFromImage(*w.a, imaged, file);
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on A")), {}, {}}; }},
        {"A's user edits twice while its settings file refuses saves, each edit goes out, and A is killed, the file holding neither",
         [](World& w) {
             w.a->refuseListFileWrites(true);
             w.a->describe(kNumbered, QStringLiteral("on A, 1"));
             w.wait(5s);
             w.a->describe(kNumbered, QStringLiteral("on A, 2"));
             w.wait(5s);
             ASSERT_TRUE(World::holdsInDatabase(*w.a, kNumbered, QStringLiteral("on A, 2")));
             const std::optional<QByteArray> file = w.a->listFileImage();
             ASSERT_TRUE(file && !file->contains("on A"));
             World::killNow(*w.a);
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on A, 2")), {}, {}}; }},
        pullWhileSavesRefused(true),
        pullWhileSavesRefused(false),
        copyKeptByAKilledPull(AfterTheCopy::killed),
        copyKeptByAKilledPull(AfterTheCopy::killedStartingWithSyncOff),
        copyKeptByAKilledPull(AfterTheCopy::killedWhileEditingSort),
        copyKeptByAKilledPull(AfterTheCopy::killedSavesLanding),
        copyKeptByAKilledPull(AfterTheCopy::killedBeforeThePull),
        {"A's user sets back the text A held before B's last edit, and A is killed before it goes out",
         [](World& w) {
             editOnBTwice(w);
             w.wait(SyncSession::kPollInterval + 5s);
             ASSERT_EQ(w.a->workflow(kNumbered)->description(), QStringLiteral("on B, second"));
             // Saved, and noted as an edit; its push would come 1.5 s later.
             w.a->describe(kNumbered, QStringLiteral("on B, first"));
             w.a->restart();
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on B, first")), {}, {}}; }},
        {"A's user sets back the text A held before B's edit while the save of A's pull waits, and A is killed once the file holds it",
         [](World& w) {
             const QString before = w.a->workflow(kNumbered)->toJSONString();
             w.b->describe(kNumbered, QStringLiteral("on B"));
             w.wait(5s);
             // A's saves fail from before the pull: the version A held before stays kept past it.
             w.a->refuseListFileWrites(true);
             w.deliver(*w.b, *w.a);
             w.wait(SyncSession::kPollInterval + 5s);
             ASSERT_EQ(w.a->workflow(kNumbered)->description(), QStringLiteral("on B"));
             ASSERT_TRUE(w.a->manager->syncSession().store()->hasPreviousHeldVersions());
             w.a->refuseListFileWrites(false);
             w.a->describe(kNumbered, QString());
             ASSERT_EQ(w.a->workflow(kNumbered)->toJSONString(), before);
             // A save lands, and A is killed before its push.
             ASSERT_TRUE(w.a->listFile->flush());
             World::killNow(*w.a);
         },
         [&](qint64) { return Expected{kUntouched, {}, {}}; }},
        {"A's push of Numbered List and a large import is cut short by turning sync off; with sync off A's user sets it back, "
         "A quits, starts and turns sync on",
         [](World& w) {
             w.b->describe(kNumbered, QStringLiteral("on B"));
             w.exchange();
             ASSERT_EQ(w.a->workflow(kNumbered)->description(), QStringLiteral("on B"));
             w.a->describe(kNumbered, QStringLiteral("on A"));
             importMany(*w.a, kManyImported);
             // A probe every millisecond of A's: right after the push's first slice, which holds
             // Numbered List, the first workflow, the user turns sync off.
             WorkflowMirror& mirror = w.a->manager->mirror();
             bool cut = false;
             std::function<void()> probe = [&] {
                 if (mirror.isPushing() && World::holdsInDatabase(*w.a, kNumbered, QStringLiteral("on A"))) {
                     w.a->manager->preferences().setICloudSyncEnabled(false);
                     cut = true;
                     return;
                 }
                 w.a->scheduler->schedule(1ms, probe);
             };
             w.a->scheduler->schedule(1ms, probe);
             for (int step = 0; step < 100 && !cut; ++step)
                 w.a->advance(100ms);
             if (!cut)
                 w.a->restart();
             ASSERT_TRUE(cut);
             w.a->advance(100ms);
             ASSERT_FALSE(w.a->manager->mirror().isPushing());
             w.a->describe(kNumbered, QStringLiteral("on B"));
             w.wait(5s);
             const std::optional<QByteArray> file = w.a->listFileImage();
             ASSERT_TRUE(file && file->contains("on B") && !file->contains("on A"));
             w.a->manager->mirror().prepareForQuit();
             w.a->restart();
             w.a->manager->preferences().setICloudSyncEnabled(true);
         },
         [&](qint64) {
             std::map<QString, QString> workflows = with(kUntouched, numbered, QStringLiteral("on B"));
             for (int i = 1; i <= kManyImported; ++i)
                 workflows[QStringLiteral("Imported %1").arg(i)] = QString();
             return Expected{workflows, {}, {}};
         },
         false},
        {"A's database is set aside as damaged and made anew, and A is killed once its next pull recorded B's edit, "
         "its settings file holding the old database's mark",
         [](World& w) {
             // A takes three edits of B's: the old database's marks go past the versions a new one keeps first.
             for (const char* text : {"on B, 1", "on B, 2", "on B, 3"}) {
                 w.b->describe(kNumbered, QString::fromUtf8(text));
                 w.exchange();
             }
             const QString old = w.a->manager->syncSession().store()->identity();
             ASSERT_TRUE(listMarkIn(w.a->listFileImage(), old));
             // Damaged while A is not running: the next start sets it aside and makes a new one.
             w.a->manager.reset();
             const QString database = w.a->config.filePath(SyncSession::kDatabaseFileName.toString());
             for (const char* suffix : {"-wal", "-shm"})
                 QFile::remove(database + QLatin1String(suffix));
             ASSERT_TRUE(test::writeFileBytes(database, QByteArray(4096, '\xA5')));
             w.a->restart();
             w.wait();
             const QString made = w.a->manager->syncSession().store()->identity();
             ASSERT_FALSE(made.isEmpty() || made == old);
             w.b->describe(kNumbered, QStringLiteral("on B, 4"));
             w.wait(5s);
             w.deliver(*w.b, *w.a);
             w.killPulling(w.a, {WorkflowMirror::PullStep::awaitListWritten}, World::ListFile::asSaved,
                           [&w] { return World::holdsInDatabase(*w.a, kNumbered, QStringLiteral("on B, 4")); });
             ASSERT_EQ(w.a->workflow(kNumbered)->description(), QStringLiteral("on B, 3"));
             // The file's mark, read as if it were the new database's, would name the version the
             // new one kept of "on B, 3".
             const std::optional<quint64> marked = listMarkIn(w.a->listFileImage(), old);
             ASSERT_TRUE(marked);
             ASSERT_GE(*marked, w.a->manager->syncSession().store()->previousHeldMark());
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on B, 4")), {}, {}}; }},
        editAfterAKilledPullWithSyncOff(true, false),
        editAfterAKilledPullWithSyncOff(true, true),
        editAfterAKilledPullWithSyncOff(false, false),
        editAfterAKilledPullWithSyncOff(false, true),
        {"A deletes, its sync off, the version D's edit was made from, while B builds on D's edit: B's edit is the one copy",
         [](World& w) {
             w.a->manager->preferences().setICloudSyncEnabled(false);
             w.d->describe(kNumbered, QStringLiteral("on D"));
             w.wait(5s);
             w.deliver(*w.d, *w.b);
             w.wait(SyncSession::kPollInterval + 5s);
             ASSERT_EQ(w.b->workflow(kNumbered)->description(), QStringLiteral("on D"));
             w.b->describe(kNumbered, QStringLiteral("on B, after D"));
             w.a->manager->library().removeWorkflow(kNumbered);
             w.a->manager->preferences().setICloudSyncEnabled(true);
             w.wait();
             // B's record and A's deletion reach D together.
             w.deliver(*w.b, *w.d);
             w.deliver(*w.a, *w.d);
             w.wait();
         },
         [&](qint64) {
             return Expected{{{QStringLiteral("Sort"), QString()}, {copyFrom("B"), QStringLiteral("on B, after D")}},
                             QStringLiteral("B"),
                             copyFrom("B")};
         }},
        {"B's own files go while its sync is off: nothing is written in its folder until sync is on again",
         [](World& w) {
             w.b->manager->preferences().setICloudSyncEnabled(false);
             const QString own = World::treeOf(*w.b) + QStringLiteral("/workflows/") + w.b->manager->syncSession().deviceId();
             ASSERT_TRUE(QDir(own).removeRecursively());
             w.b->describe(kNumbered, QStringLiteral("on B, sync off"));
             w.wait();
             w.b->restart();
             w.wait();
             EXPECT_FALSE(QFileInfo::exists(own));
             w.b->manager->preferences().setICloudSyncEnabled(true);
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on B, sync off")), {}, {}}; }},
        {"the upgrade of D's database from the second schema, the text it held of Numbered List gone since",
         [](World& w) {
             w.a->describe(kNumbered, QStringLiteral("on A, 1"));
             w.exchange();
             // D stops; A edits on top; D's database goes back to the second schema, its held
             // versions hashed as that schema did, of the texts D's list holds, but Numbered List's
             // of a text the database no longer has.
             std::map<QString, QString> texts;
             for (const TextActionSeqPtr& workflow : w.d->manager->library().workflowsSeqArray())
                 texts[workflow->id()] = workflow->toJSONString();
             texts[kNumbered] = QStringLiteral("a text since replaced");
             w.d->manager.reset();
             w.a->describe(kNumbered, QStringLiteral("on A, 2"));
             w.waitWithout(*w.d);
             {
                 QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
                 older.setDatabaseName(w.d->config.filePath(QStringLiteral("workflow-mirror.sqlite")));
                 ASSERT_TRUE(older.open());
                 for (const auto& [id, text] : texts) {
                     QSqlQuery update(older);
                     ASSERT_TRUE(update.prepare(QStringLiteral("UPDATE heldVersions SET textHash = ? WHERE id = ?")));
                     update.bindValue(0, legacyTextHash(text));
                     update.bindValue(1, id);
                     ASSERT_TRUE(update.exec());
                 }
                 ASSERT_TRUE(QSqlQuery(older).exec(QStringLiteral("PRAGMA user_version = 2")));
             }
             QSqlDatabase::removeDatabase(QStringLiteral("older"));
             w.d->restart();
         },
         // D's untouched text gives way: no copy, on no device.
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on A, 2")), {}, {}}; }},
        {"a deletion on B, its sync never on yet, of a workflow untouched elsewhere",
         [](World& w) {
             w.replace(w.b, false);
             w.wait(5s);
             w.b->manager->library().removeWorkflow(kNumbered);
             w.wait(10s);
             w.b->manager->preferences().setICloudSyncEnabled(true);
         },
         [&](qint64) { return Expected{{{QStringLiteral("Sort"), QString()}}, {}, {}}; }},
        {"a deletion on B while its sync is off, of a workflow A edits meanwhile",
         [](World& w) {
             w.b->manager->preferences().setICloudSyncEnabled(false);
             w.b->manager->library().removeWorkflow(kNumbered);
             w.wait(5s);
             w.a->describe(kNumbered, QStringLiteral("on A"));
             w.exchange();
             w.b->manager->preferences().setICloudSyncEnabled(true);
         },
         [&](qint64) {
             return Expected{{{QStringLiteral("Sort"), QString()}, {copyFrom("A"), QStringLiteral("on A")}},
                             QStringLiteral("A"),
                             copyFrom("A")};
         }},
        {"a deletion against an edit made apart from it",
         [](World& w) {
             w.a->manager->library().removeWorkflow(kNumbered);
             w.d->describe(kNumbered, QStringLiteral("on D"));
         },
         [&](qint64) {
             std::map<QString, QString> workflows{{QStringLiteral("Sort"), QString()}, {copyFrom("D"), QStringLiteral("on D")}};
             return Expected{workflows, QStringLiteral("D"), copyFrom("D")};
         }},
        editWithSyncOff(SyncWas::neverOn, true, Elsewhere::shippedUntouched),
        editWithSyncOff(SyncWas::neverOn, false, Elsewhere::shippedUntouched),
        editWithSyncOff(SyncWas::neverOn, true, Elsewhere::importedUntouched),
        editWithSyncOff(SyncWas::neverOn, false, Elsewhere::importedUntouched),
        editWithSyncOff(SyncWas::neverOn, true, Elsewhere::deleted),
        editWithSyncOff(SyncWas::neverOn, false, Elsewhere::deleted),
        editWithSyncOff(SyncWas::offForAWhile, true, Elsewhere::shippedUntouched),
        editWithSyncOff(SyncWas::offForAWhile, false, Elsewhere::shippedUntouched),
        editWithSyncOff(SyncWas::offForAWhile, true, Elsewhere::importedUntouched),
        editWithSyncOff(SyncWas::offForAWhile, false, Elsewhere::importedUntouched),
        editWithSyncOff(SyncWas::offForAWhile, true, Elsewhere::deleted),
        editWithSyncOff(SyncWas::offForAWhile, false, Elsewhere::deleted),
        threeEditsApart({'A', 'B', 'D'}),
        threeEditsApart({'A', 'D', 'B'}),
        threeEditsApart({'B', 'A', 'D'}),
        threeEditsApart({'B', 'D', 'A'}),
        threeEditsApart({'D', 'A', 'B'}),
        threeEditsApart({'D', 'B', 'A'}),
        {"a deletion of a version nobody edited since",
         [](World& w) {
             w.d->describe(kNumbered, QStringLiteral("on D"));
             w.exchange();
             w.a->manager->library().removeWorkflow(kNumbered);
         },
         [&](qint64) { return Expected{{{QStringLiteral("Sort"), QString()}}, {}, {}}; }},
        {"D's clock two days ahead, then set right: D's next edit reaches the others within a push",
         [](World& w) {
             editAhead(w, 2 * kDayMs);
             w.d->describe(kNumbered, QStringLiteral("on D, right"));
             w.d->restart();
             w.d->advance(WorkflowMirror::kPushDelay + 2s);
             w.deliver(*w.d, *w.a);
             w.deliver(*w.d, *w.b);
             w.waitWithout(*w.d, SyncSession::kPollInterval + 1s);
             EXPECT_EQ(w.a->workflow(kNumbered)->description(), QStringLiteral("on D, right"));
             EXPECT_EQ(w.b->workflow(kNumbered)->description(), QStringLiteral("on D, right"));
         },
         [&](qint64) { return toldOfDAhead({with(kUntouched, numbered, QStringLiteral("on D, right")), {}, {}, std::nullopt}); },
         false},
        {"D's clock two days ahead, then set right: an edit on A made apart from D's next one becomes the copy",
         [](World& w) {
             editAhead(w, 2 * kDayMs);
             w.d->describe(kNumbered, QStringLiteral("on D, right"));
             w.d->restart();
             w.wait(5s);
             // Made apart from D's, which stays stamped ahead as its clock's stamps stay until real
             // time catches up with them.
             w.a->describe(kNumbered, QStringLiteral("on A, later"));
         },
         [&](qint64) {
             return toldOfDAhead({with(with(kUntouched, numbered, QStringLiteral("on D, right")), copyFrom("A"), QStringLiteral("on A, later")),
                                  QStringLiteral("A"), copyFrom("A"), std::nullopt});
         },
         false},
        {"D's clock a year ahead, then set right: D's edit then reaches a computer joining later",
         [](World& w) {
             editAhead(w, 365 * kDayMs);
             w.d->restart();
             w.wait(10s);
             w.replace(w.b);
         },
         [&](qint64) {
             Expected expected{with(kUntouched, numbered, QStringLiteral("on D, ahead")), {}, {}, std::nullopt};
             expected.clockTold = {{QStringLiteral("A"), {clockOfAhead("D", "a year")}},
                                   {QStringLiteral("D"), {ownClockAhead("a year", "\u201CA\u201D, \u201CB\u201D")}}};
             return expected;
         },
         false},
        {"D's clock 23 h 58 min ahead, B's 20 min behind: A takes D's edit, not its clock, and B takes A's",
         [](World& w) {
             w.d->wallMs += kDayMs - 2 * 60'000;
             w.b->wallMs -= 20 * 60'000;
             w.d->describe(kNumbered, QStringLiteral("on D"));
             w.deliver(*w.d, *w.a);
             w.deliver(*w.d, *w.b);
             w.wait(SyncSession::kPollInterval + 1s);
             w.a->describe(kSorted, QStringLiteral("on A"));
         },
         // Only B finds D's clock more than a day ahead of its own.
         [&](qint64) {
             Expected expected{with(with(kUntouched, numbered, QStringLiteral("on D")), QStringLiteral("Sort"), QStringLiteral("on A")),
                               {}, {}, std::nullopt};
             expected.clockTold = {{QStringLiteral("B"), {clockOfAhead("D", "a day")}},
                                   {QStringLiteral("D"), {ownClockAhead("a day", "\u201CB\u201D")}}};
             return expected;
         },
         false},
        dEditsThenTwoDaysAhead(0),
        dEditsThenTwoDaysAhead(20),
        {"A and B two days ahead, A edits and B edits on top, both set right: D, right, holds B's, and A's next reaches all",
         [](World& w) {
             w.a->wallMs += 2 * kDayMs;
             w.b->wallMs += 2 * kDayMs;
             w.a->describe(kNumbered, QStringLiteral("on A, ahead"));
             w.exchange();
             w.b->describe(kNumbered, QStringLiteral("on B, ahead, after A"));
             w.exchange();
             w.a->wallMs -= 2 * kDayMs;
             w.b->wallMs -= 2 * kDayMs;
             w.exchange();
             expectEverywhere(w, QStringLiteral("on B, ahead, after A"));
             w.a->describe(kNumbered, QStringLiteral("on A, right"));
         },
         [&](qint64) {
             Expected expected{with(kUntouched, numbered, QStringLiteral("on A, right")), {}, {}, std::nullopt};
             // Set right, each finds the other's clock two days ahead, as it last read it, until the
             // other's file says it again.
             expected.clockTold = {{QStringLiteral("A"), {ownClockAhead("2 days", "\u201CD\u201D"), clockOfAhead("B", "2 days")}},
                                   {QStringLiteral("B"), {ownClockAhead("2 days", "\u201CD\u201D"), clockOfAhead("A", "2 days")}},
                                   {QStringLiteral("D"), {clockOfAhead("A", "2 days"), clockOfAhead("B", "2 days")}}};
             return expected;
         },
         false},
        {"A starts two days behind, then its clock is set right while it runs: within an exchange it names no clock ahead",
         [](World& w) {
             w.a->wallMs -= 2 * kDayMs;
             w.a->restart();
             w.exchange();
             ASSERT_EQ(namedAhead(*w.a), (World::idOf('B') + u' ' + World::idOf('D')).toStdString());
             ASSERT_EQ(clocksTold(*w.b).join(u'\n').toStdString(), ownClockAhead("2 days", "\u201CA\u201D").toStdString());
             w.a->wallMs += 2 * kDayMs;
             w.exchange();
             EXPECT_EQ(namedAhead(*w.a), "");
             // B, whose clock was right throughout, started again hears nothing of it.
             w.b->alerts->open.clear();
             w.b->restart();
         },
         [&](qint64) {
             Expected expected{kUntouched, {}, {}};
             expected.clockTold = {{QStringLiteral("A"), {clockOfAhead("B", "2 days"), clockOfAhead("D", "2 days")}},
                                   {QStringLiteral("D"), {ownClockAhead("2 days", "\u201CA\u201D")}}};
             return expected;
         },
         false},
        {"A's clock set two days back while it runs: found at the next exchange",
         [](World& w) { w.a->wallMs -= 2 * kDayMs; },
         [&](qint64) {
             Expected expected{kUntouched, {}, {}};
             expected.clockTold = {{QStringLiteral("A"), {clockOfAhead("B", "2 days"), clockOfAhead("D", "2 days")}},
                                   {QStringLiteral("B"), {ownClockAhead("2 days", "\u201CA\u201D")}},
                                   {QStringLiteral("D"), {ownClockAhead("2 days", "\u201CA\u201D")}}};
             return expected;
         },
         false},
        {"the case-word list set in turn on a clock 10 minutes ahead, a right one and one 3 hours behind: each later list stays",
         [](World& w) {
             w.d->wallMs += 10 * 60'000;
             w.b->wallMs -= 3 * 3600'000;
             setCaseWords(*w.d, QStringLiteral("NASA, on D"));
             w.exchange();
             expectCaseWordsEverywhere(w, QStringLiteral("NASA, on D"));
             setCaseWords(*w.a, QStringLiteral("NASA, on A"));
             w.exchange();
             expectCaseWordsEverywhere(w, QStringLiteral("NASA, on A"));
             setCaseWords(*w.b, QStringLiteral("NASA, on B"));
             w.exchange();
             expectCaseWordsEverywhere(w, QStringLiteral("NASA, on B"));
             setCaseWords(*w.d, QStringLiteral("NASA, on D again"));
         },
         [&](qint64) {
             Expected expected{kUntouched, {}, {}};
             expected.folders = [](const World& w) { expectCaseWordsEverywhere(w, QStringLiteral("NASA, on D again")); };
             return expected;
         },
         false},
        {"b: a peer's record whose lineage holds a stamp with no stamp after it (9999, counter 2^40)",
         [](World& w) {
             WorkflowRecord record = World::fromAfar({w.a->wallMs, 0});
             record.lineage->clock[QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000EF")] = {kLatestStampMs, kLargestStampCounter};
             w.arriveFromElsewhere({record});
             w.wait(60s);
             w.d->describe(kNumbered, QStringLiteral("on D"));
         },
         // Refused with its file on every device: no change could be stamped after it. D's edit
         // reaches every one.
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on D")), {}, {}, 3}; }},
        {"b: a peer's record a day ahead, with the largest counter readers take",
         [](World& w) {
             w.arriveFromElsewhere({World::fromAfar({w.a->wallMs + kToldClockLeadMs, kLargestStampCounter - 1})});
             w.wait(60s);
             // A and B have taken its record, not its stamp: A's edit is stamped by A's clock.
             w.a->describe(kNumbered, QStringLiteral("on A"));
         },
         // Taken everywhere; a device whose clock is behind finds the peer's stamps more than a day
         // ahead when it reads them, and says so once.
         [&](qint64 skew) {
             Expected expected{with(with(kUntouched, numbered, QStringLiteral("on A")), QStringLiteral("From afar"), QString()), {}, {}};
             if (skew <= -60'000)
                 expected.clockTold = {{QStringLiteral("D"), {clockOfAhead("0A1B2C3D", "a day")}}};
             return expected;
         }},
        {"c: a peer's shown record of a workflow without text, newer than every version",
         [](World& w) {
             std::vector<WorkflowRecord> records{World::fromAfar({w.a->wallMs, 0})};
             const std::optional<std::vector<MirrorRow>> rows = w.a->manager->syncSession().store()->rowsWithId(kNumbered);
             ASSERT_TRUE(rows && !rows->empty());
             for (const MirrorRow& row : *rows) {
                 const WorkflowLineage made = row.version.lineage.value_or(WorkflowLineage{}).editedBy(kStranger, {w.a->wallMs, 1});
                 records.push_back({row.rowKey, kStranger, row.id, row.name, row.dateMs, false, QString(), made.made, made});
             }
             w.arriveFromElsewhere(records);
             w.wait(60s);
             w.d->describe(kNumbered, QStringLiteral("on D"));
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, QStringLiteral("on D")), {}, {}, 3}; }},
        {"e: D edits a workflow before a block that zeroed the hash held versions were told by",
         [&](World& w) {
             // Where a description starts in the workflow's text: the block goes at an 8-unit boundary.
             w.d->describe(kNumbered, u'|' + zeroing);
             const qsizetype start = w.d->workflow(kNumbered)->toJSONString().indexOf(u'|' + zeroing);
             ASSERT_GE(start, 0);
             const QString pad((8 - (start + 5) % 8) % 8, u'.');
             w.d->describe(kNumbered, QStringLiteral("first") + pad + zeroing + QStringLiteral(" after"));
             w.exchange();
             const QString held = w.d->workflow(kNumbered)->toJSONString();
             editedBeforeTheBlock = QStringLiteral("again") + pad + zeroing + QStringLiteral(" after");
             w.d->describe(kNumbered, editedBeforeTheBlock);
             ASSERT_EQ(legacyTextHash(held), legacyTextHash(w.d->workflow(kNumbered)->toJSONString()));
         },
         [&](qint64) { return Expected{with(kUntouched, numbered, editedBeforeTheBlock), {}, {}}; }},
        {"g: temporary files a crash of D left in its own folders go at its next look, and only those",
         [](World& w) {
             const QString tree = World::treeOf(*w.d);
             const QString own = tree + QStringLiteral("/workflows/") + w.d->manager->syncSession().deviceId();
             const QString others = tree + QStringLiteral("/workflows/") + w.a->manager->syncSession().deviceId();
             for (const QString& path : {own + QStringLiteral("/.0.json.1x2y3z"), own + QStringLiteral("/.notes.txt.1x2y3z"),
                                         own + QStringLiteral("/.0.json.NOT"), others + QStringLiteral("/.0.json.1x2y3z"),
                                         tree + QStringLiteral("/kv/.") + w.d->manager->syncSession().deviceId()
                                             + QStringLiteral(".json.9q"),
                                         tree + QStringLiteral("/kv/.") + w.a->manager->syncSession().deviceId()
                                             + QStringLiteral(".json.9q")})
                 ASSERT_TRUE(test::writeFileBytes(path, "half written"));
             ASSERT_TRUE(QFile::link(w.outside_.filePath(QStringLiteral("notes.txt")), own + QStringLiteral("/.1.json.1x2y3z")));
             w.d->describe(kNumbered, QStringLiteral("on D"));
         },
         [&](qint64) {
             Expected expected{with(kUntouched, numbered, QStringLiteral("on D")), {}, {}};
             expected.folders = [](const World& w) {
                 const QString tree = World::treeOf(*w.d);
                 const QString d = w.d->manager->syncSession().deviceId();
                 const QString a = w.a->manager->syncSession().deviceId();
                 QStringList left;
                 QDirIterator found(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                    QDirIterator::Subdirectories);
                 while (found.hasNext()) {
                     const QString name = found.next();
                     if (found.fileName().startsWith(u'.'))
                         left << QDir(tree).relativeFilePath(name);
                 }
                 left.sort();
                 QStringList kept{QStringLiteral("kv/.") + a + QStringLiteral(".json.9q"),
                                            QStringLiteral("workflows/") + a + QStringLiteral("/.0.json.1x2y3z"),
                                            QStringLiteral("workflows/") + d + QStringLiteral("/.0.json.NOT"),
                                            QStringLiteral("workflows/") + d + QStringLiteral("/.1.json.1x2y3z"),
                                            QStringLiteral("workflows/") + d + QStringLiteral("/.notes.txt.1x2y3z")};
                 kept.sort();
                 EXPECT_EQ(left.join(u'\n').toStdString(), kept.join(u'\n').toStdString());
             };
             return expected;
         }},
    };
    for (const qint64 skew : {qint64(0), qint64(-10'000), qint64(-60'000), qint64(3600'000)}) {
        for (const auto& scenario : scenarios) {
            if (skew != 0 && !scenario.everySkew)
                continue;
            SCOPED_TRACE(testing::Message() << scenario.what << ", D's clock off by " << skew << " ms");
            World world(skew);
            const test::CapturedMessages problems("quillery.sync.problems");
            scenario.run(world);
            world.exchange();
            const Expected expected = scenario.expected(skew);
            EXPECT_EQ(test::folderSnapshot(world.outside_.path()), world.outsideBefore);
            const QStringList skipped = problems.lines().filter(QStringLiteral("Skipped in the sync folder"));
            if (expected.skipped) {
                EXPECT_EQ(skipped.size(), *expected.skipped) << skipped.join(u'\n').toStdString();
            }
            EXPECT_EQ(QSet<QString>(skipped.begin(), skipped.end()).size(), skipped.size());
            const std::map<QString, Device*> byName{{QStringLiteral("A"), world.a.get()},
                                                    {QStringLiteral("B"), world.b.get()},
                                                    {QStringLiteral("D"), world.d.get()}};
            for (const auto& [name, device] : byName) {
                SCOPED_TRACE(name.toStdString());
                EXPECT_EQ(contents(*device), expected.workflows);
                const QStringList told = copiesTold(*device);
                const auto alsoTold = expected.alsoTold.find(name);
                if (name == expected.toldOn || alsoTold != expected.alsoTold.end()) {
                    const QString copy = name == expected.toldOn ? expected.copy : alsoTold->second;
                    ASSERT_EQ(told.size(), 1);
                    EXPECT_TRUE(told.front().contains(u'\u201C' + copy + u'\u201D')) << told.front().toStdString();
                } else {
                    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
                }
                const QStringList clocks = clocksTold(*device);
                const QStringList wanted = expected.clockTold.count(name) ? expected.clockTold.at(name) : QStringList();
                EXPECT_EQ(clocks.size(), wanted.size()) << clocks.join(u'\n').toStdString();
                for (const QString& text : wanted)
                    EXPECT_EQ(clocks.filter(text).size(), 1) << text.toStdString() << " in " << clocks.join(u'\n').toStdString();
            }
            if (expected.folders)
                expected.folders(world);
            // One workflow per name, under the same id everywhere.
            for (const TextActionSeqPtr& workflow : world.a->manager->library().workflowsSeqArray()) {
                for (Device* device : world.devices())
                    EXPECT_TRUE(device->workflow(workflow->id())) << workflow->name().toStdString();
            }
        }
    }
}

// A is killed at each step of a pull that takes an edit, a new workflow and a deletion made on B,
// while an edit A's user made with sync off waits to go out; with the settings file as the saves
// left it or, once the pull handed the list over, after a save that landed just then; right after
// the versions held before are forgotten; and where no save lands. Whatever the point, every
// computer ends with every version, and nobody is told of a copy.
TEST(SyncScenarios, APullKilledAtAnyStepLosesNoVersion)
{
    using Step = WorkflowMirror::PullStep;
    using File = World::ListFile;
    const struct {
        World::KillPoint at;
        File file;
    } kills[] = {
        {{Step::measureRoom}, File::asSaved},
        {{Step::indexList}, File::asSaved},
        {{Step::pullWorkflows}, File::asSaved},
        {{Step::recordHeld}, File::asSaved},
        {{Step::saveList}, File::asSaved},
        {{Step::awaitListWritten}, File::asSaved},
        {{Step::awaitListWritten}, File::savedJustBefore},
        {{std::nullopt}, File::savedJustBefore},
        {{std::nullopt, true}, File::asSaved},
        {{std::nullopt, true}, File::writesRefused},
    };
    const char* const files[] = {"as saved", "saved just before", "never saved"};
    for (const auto& kill : kills) {
        SCOPED_TRACE(testing::Message() << "killed at step " << (kill.at.step ? int(*kill.at.step) : -1)
                                        << (kill.at.afterForget ? " or as the versions held before are forgotten" : "")
                                        << ", the settings file " << files[int(kill.file)]);
        World w(0);
        const QString gone = w.b->add(QStringLiteral("Gone"));
        w.b->describe(kNumbered, QStringLiteral("on B, first"));
        w.exchange();
        w.a->manager->preferences().setICloudSyncEnabled(false);
        w.a->describe(kSorted, QStringLiteral("on A, sync off"));
        w.b->describe(kNumbered, QStringLiteral("on B, second"));
        w.b->add(QStringLiteral("New on B"));
        w.b->manager->library().removeWorkflow(gone);
        w.wait(5s);
        w.deliver(*w.b, *w.a);
        w.a->manager->preferences().setICloudSyncEnabled(true);
        const std::optional<QByteArray> found = w.a->listFileImage();
        const World::Killed left = w.killPulling(
            w.a, kill.at, kill.file, [&w] { return World::holdsInDatabase(*w.a, kNumbered, QStringLiteral("on B, second")); });
        // Killed before a save of the pull's list could land, or with none landing, A starts with
        // the file as the pull found it; with saves landing, the versions held before go in the pull.
        if ((kill.at.step && kill.file == File::asSaved) || kill.file == File::writesRefused) {
            ASSERT_EQ(left.file, found);
        }
        if (kill.at.afterForget && kill.file == File::asSaved) {
            ASSERT_TRUE(left.afterForget);
        }
        w.exchange();
        const std::map<QString, QString> everyVersion{{QStringLiteral("Numbered List"), QStringLiteral("on B, second")},
                                                      {QStringLiteral("Sort"), QStringLiteral("on A, sync off")},
                                                      {QStringLiteral("New on B"), QString()}};
        for (Device* device : w.devices()) {
            SCOPED_TRACE(device->manager->syncSession().deviceName().toStdString());
            EXPECT_EQ(contents(*device), everyVersion);
            EXPECT_TRUE(copiesTold(*device).isEmpty()) << copiesTold(*device).join(u'\n').toStdString();
        }
    }
}
