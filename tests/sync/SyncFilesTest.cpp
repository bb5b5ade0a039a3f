#include "sync/HybridClock.h"
#include "sync/SyncFiles.h"

#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

using namespace quillery;

namespace {

const QString kDevice = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A");
const QString kOther = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000B");
const QString kRow = QStringLiteral("5F000000-0000-4000-8000-000000000001");
constexpr qint64 kNowMs = 1'800'000'000'000;
constexpr qint64 kDayMs = 86'400'000;

WorkflowRecord sampleRecord()
{
    return {kRow,
            kOther,
            QStringLiteral("W1"),
            QStringLiteral("Name \"quoted\" ü"),
            1700000000000,
            true,
            QStringLiteral("{\"Id\":\"W1\",\"Name\":\"x\\ny\"}"),
            {1700000000123, 7},
            WorkflowLineage{}.editedBy(kDevice, {1700000000001, 0}).editedBy(kOther, {1700000000100, 2})};
}

} // namespace

TEST(SyncFiles, RecordsAndEntriesSurviveTheirFiles)
{
    const std::vector<WorkflowRecord> records{sampleRecord()};
    const std::optional<std::vector<WorkflowRecord>> read = readWorkflowShard(writeWorkflowShard(kDevice, records), kDevice);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, records);
    // A record written before records carried lineages still reads, without one.
    WorkflowRecord older = sampleRecord();
    older.lineage.reset();
    EXPECT_EQ(readWorkflowShard(writeWorkflowShard(kDevice, {older}), kDevice), std::vector<WorkflowRecord>{older});

    const KeyValueEntries entries{
        {QStringLiteral("s"), {QVariant(QStringLiteral("text")), {1, 0}, false}},
        {QStringLiteral("i"), {QVariant(qint64(-5)), {2, 0}, false}},
        {QStringLiteral("d"), {QVariant(2.5), {3, 0}, false}},
        {QStringLiteral("b"), {QVariant(true), {4, 0}, false}},
        {QStringLiteral("data"), {QVariant(QByteArray("\x00\xff", 2)), {5, 0}, false}},
        {QStringLiteral("list"), {QVariant(QVariantList{QVariant(qint64(1)), QVariant(QStringLiteral("a"))}), {6, 0}, false}},
        {QStringLiteral("map"), {QVariant(QVariantMap{{QStringLiteral("k"), QVariant(false)}}), {7, 0}, false}},
        {QStringLiteral("gone"), {QVariant(), {8, 1}, true}},
        // A leading U+FEFF is part of a key, not a byte order mark.
        {QStringLiteral("\uFEFFkey"), {QVariant(QVariantMap{{QStringLiteral("\uFEFFk"), QVariant(true)}}), {9, 0}, false}},
    };
    const std::optional<KeyValueEntries> readEntries = readKeyValueFile(writeKeyValueFile(kDevice, entries), kDevice);
    ASSERT_TRUE(readEntries);
    EXPECT_EQ(*readEntries, entries);

    // What the file says of its device; a file that says nothing (written before) says it empty.
    const DeviceNote note{QStringLiteral("laptop é"), kNowMs, {{kOther, {kNowMs + 2 * kDayMs, 2 * kDayMs}}}, {}};
    DeviceNote said{QStringLiteral("stale"), {}, {}, {}};
    EXPECT_EQ(readKeyValueFile(writeKeyValueFile(kDevice, entries, note), kDevice, &said), entries);
    EXPECT_EQ(said, note);
    ASSERT_TRUE(readKeyValueFile(writeKeyValueFile(kDevice, entries), kDevice, &said));
    EXPECT_EQ(said, DeviceNote{});
    // The version before this one said which devices' files it refused for their clocks: read as
    // the leads it found, never written.
    const QByteArray saidBefore = QByteArray(writeKeyValueFile(kDevice, entries, note)).replace("clocksAhead", "refusedAhead");
    ASSERT_TRUE(readKeyValueFile(saidBefore, kDevice, &said));
    EXPECT_EQ(said, (DeviceNote{note.name, kNowMs, {}, note.clocksAhead}));
    ASSERT_TRUE(readKeyValueFile(writeKeyValueFile(kDevice, entries, said), kDevice, &said));
    EXPECT_EQ(said, (DeviceNote{note.name, kNowMs, {}, {}}));
}

TEST(SyncFiles, AnyFaultRefusesTheWholeFile)
{
    const QByteArray good = writeWorkflowShard(kDevice, {sampleRecord()});
    WorkflowRecord shown = sampleRecord();
    shown.hidden = false;
    shown.jsonString = QString();
    const struct {
        const char* what;
        QByteArray data;
        QString device;
    } cases[] = {
        {"another device's file", good, kOther},
        {"truncated", good.left(good.size() / 2), kDevice},
        {"newer version", QByteArray(good).replace("\"version\":1", "\"version\":2"), kDevice},
        {"another format", QByteArray(good).replace("quillery-workflows", "quillery-keyvalue"), kDevice},
        {"stamp beyond 9999", QByteArray(good).replace("[1700000000123,7]", "[253402300800000,7]"), kDevice},
        {"negative stamp", QByteArray(good).replace("[1700000000123,7]", "[-1,7]"), kDevice},
        {"counter at its bound", QByteArray(good).replace("[1700000000123,7]", "[1700000000123,1099511627776]"), kDevice},
        {"the last stamp, with none after it", QByteArray(good).replace("[1700000000123,7]", "[253402300799999,1099511627775]"), kDevice},
        {"lineage entry's counter at its bound", QByteArray(good).replace("=1700000000001.0", "=1700000000001.1099511627776"), kDevice},
        {"lineage entry at the last stamp", QByteArray(good).replace("=1700000000001.0", "=253402300799999.1099511627775"), kDevice},
        {"shown record without text", writeWorkflowShard(kDevice, {shown}), kDevice},
        {"stamp as text", QByteArray(good).replace("[1700000000123,7]", "[\"1\",7]"), kDevice},
        {"row key that is a path", QByteArray(good).replace(kRow.toUtf8(), "../../../../etc/passwd"), kDevice},
        {"hidden as number", QByteArray(good).replace("\"hidden\":true", "\"hidden\":1"), kDevice},
        {"records not a list", "{\"format\":\"quillery-workflows\",\"version\":1,\"device\":\"" + kDevice.toUtf8() + "\",\"records\":{}}", kDevice},
        {"not UTF-8", QByteArray(good).replace("ü", "\xff"), kDevice},
        {"lineage as a number", QByteArray(good).replace("\"lineage\":\"0A1B2C3D-0000-4000-8000-00000000000B", "\"lineage\":1,\"x\":\""), kDevice},
        {"lineage whose maker made nothing in it", QByteArray(good).replace("\"lineage\":\"0A1B2C3D-0000-4000-8000-00000000000B", "\"lineage\":\"0A1B2C3D-0000-4000-8000-00000000000C"), kDevice},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(readWorkflowShard(c.data, c.device)) << c.what;
    // However far ahead of the reader's clock, a stamp in range with a stamp after it is taken.
    EXPECT_TRUE(readWorkflowShard(QByteArray(good).replace("[1700000000123,7]", "[253402300799999,1099511627774]")
                                      .replace("=1700000000001.0", "=253402300799999.1099511627774"),
                                  kDevice));

    const QByteArray entries = writeKeyValueFile(kDevice, {{QStringLiteral("k"), {QVariant(QStringLiteral("v")), {1, 0}, false}}});
    EXPECT_FALSE(readKeyValueFile(QByteArray(entries).replace("\"string\"", "\"blob\""), kDevice));
    EXPECT_FALSE(readKeyValueFile(QByteArray(entries).replace("\"string\":\"v\"", "\"data\":\"not base64!\""), kDevice));
    EXPECT_FALSE(readKeyValueFile(entries, kOther));
    EXPECT_FALSE(readKeyValueFile(QByteArray(entries).replace("[1,0]", "[1,1099511627776]"), kDevice));
    EXPECT_FALSE(readKeyValueFile(QByteArray(entries).replace("[1,0]", "[253402300799999,1099511627775]"), kDevice));
    EXPECT_TRUE(readKeyValueFile(QByteArray(entries).replace("[1,0]", "[253402300799999,0]"), kDevice));
    const QByteArray noted = writeKeyValueFile(kDevice, {}, {QStringLiteral("n"), 5, {{kOther, {1, 86'400'001}}}, {}});
    for (const auto& [what, from, to] : {std::tuple{"a name not a text", "\"name\":\"n\"", "\"name\":1"},
                                         std::tuple{"a name too long", "\"name\":\"n\"", ""},
                                         std::tuple{"a clock before 1970", "\"clock\":5", "\"clock\":-5"},
                                         std::tuple{"a clock as text", "\"clock\":5", "\"clock\":\"5\""},
                                         std::tuple{"a lead of no device id", "0A1B2C3D-0000-4000-8000-00000000000B", "B"},
                                         std::tuple{"a lead not a day ahead", ",86400001]", ",86400000]"},
                                         std::tuple{"a lead of a stamp before 1970", "[1,", "[-1,"},
                                         std::tuple{"a lead not a pair", "[1,86400001]", "86400001"},
                                         std::tuple{"a lead of texts", "[1,86400001]", "[\"1\",\"86400001\"]"},
                                         std::tuple{"leads not an object", "{\"0A1B2C3D-0000-4000-8000-00000000000B\":[1,86400001]}", "[]"},
                                         std::tuple{"the older version's refusals not an object", "\"clocksAhead\":{\"0A1B2C3D-0000-4000-8000-00000000000B\":[1,86400001]}", "\"refusedAhead\":[]"}}) {
        const QByteArray longName = "\"name\":\"" + QByteArray(kLongestDeviceName + 1, 'n') + "\"";
        const QByteArray data = QByteArray(noted).replace(from, *to ? QByteArray(to) : longName);
        ASSERT_NE(data, noted) << what;
        EXPECT_FALSE(readKeyValueFile(data, kDevice)) << what;
    }
}

TEST(SyncFiles, ARecordTooLargeToTravelIsSkippedAndTheRestTaken)
{
    WorkflowRecord huge = sampleRecord();
    huge.row = QStringLiteral("5F000000-0000-4000-8000-000000000002");
    huge.jsonString = QString(kLargestRecordText + 1, u'x');
    const std::vector<WorkflowRecord> records{sampleRecord(), huge};
    const std::optional<std::vector<WorkflowRecord>> read = readWorkflowShard(writeWorkflowShard(kDevice, records), kDevice);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::vector<WorkflowRecord>{sampleRecord()});
}

TEST(SyncFiles, OnlyExactNamesAreTaken)
{
    EXPECT_TRUE(syncnames::isDeviceId(kDevice));
    EXPECT_TRUE(syncnames::isShardFileName(u"F.json"));
    EXPECT_TRUE(syncnames::isKeyValueFileName(QString(kDevice + QStringLiteral(".json"))));
    for (const char* name : {"f.json", "FF.json", "F.json.tmp", ".F.json", "F (conflicted copy).json", "F.JSON", "..", "/"})
        EXPECT_FALSE(syncnames::isShardFileName(QString::fromUtf8(name))) << name;
    for (const char* name : {"0a1b2c3d-0000-4000-8000-00000000000a", "0A1B2C3D-0000-4000-8000-00000000000", "..",
                             "0A1B2C3D/0000-4000-8000-00000000000A", "0A1B2C3D-0000-4000-8000-00000000000A "})
        EXPECT_FALSE(syncnames::isDeviceId(QString::fromUtf8(name))) << name;
}

// One version was made from another exactly when its clock covers the other's, whatever the stamps.
TEST(WorkflowLineage, OrdersVersionsByTheEditsTheyInclude)
{
    const WorkflowLineage given;
    const WorkflowLineage byDevice = given.editedBy(kDevice, {50, 0});
    // Made from byDevice on a clock that is behind.
    const WorkflowLineage onTop = byDevice.editedBy(kOther, {10, 0});
    const WorkflowLineage apart = given.editedBy(kOther, {60, 0});
    const WorkflowLineage again = onTop.editedBy(kDevice, {70, 0});
    const struct {
        const char* what;
        WorkflowLineage a, b;
        LineageOrder order;
    } cases[] = {
        {"two given versions", given, given, LineageOrder::same},
        {"an edit of the given version", byDevice, given, LineageOrder::after},
        {"the given version under an edit", given, byDevice, LineageOrder::before},
        {"an edit on top, stamped earlier", onTop, byDevice, LineageOrder::after},
        {"edits made apart", byDevice, apart, LineageOrder::apart},
        {"a later edit of one device against another's made apart", again, apart, LineageOrder::apart},
        {"two edits on top", again, byDevice, LineageOrder::after},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareLineages(c.a, c.b), c.order) << c.what;
}

TEST(WorkflowLineage, TheStoredFormReadsBackAndNothingElseReads)
{
    const WorkflowLineage made = WorkflowLineage{}.editedBy(kOther, {1700000000100, 2}).editedBy(kDevice, {1700000000200, 0});
    for (const WorkflowLineage& lineage : {WorkflowLineage{}, made})
        EXPECT_EQ(readLineage(writeLineage(lineage)), lineage) << writeLineage(lineage).toStdString();
    const auto form = [](const char* pattern, const QString& device = kDevice) {
        return QString::fromUtf8(pattern).arg(device, kOther);
    };
    for (const QString& text : {QString(), QStringLiteral("x"), QStringLiteral("- "), form("%1"), form("%1 %1=1.0 "),
                                // A given version that includes edits; a maker at another stamp than its entry.
                                form("- %1=1.0"), form("%2 %1=1.0 %2=2.0 x"),
                                // Out of order, repeated, lower-case, a leading zero, a counter out of range.
                                form("%1 %2=1.0 %1=2.0"), form("%1 %1=1.0 %1=2.0"), form("%1 %1=1.0", kDevice.toLower()), form("%1 %1=01.0"),
                                form("%1 %1=1.1099511627777"), form("%1 %1=1"), form("%1 %1=.1")})
        EXPECT_FALSE(readLineage(text)) << text.toStdString();
}

TEST(HybridClock, AChangeMadeAfterSeeingAnotherIsNewerWhateverTheWallClock)
{
    qint64 wall = 1000;
    HybridClock clock([&] { return wall; });
    EXPECT_EQ(clock.tick(), (Stamp{1000, 0}));
    EXPECT_EQ(clock.tick(), (Stamp{1000, 1}));
    // Another device's clock runs two minutes ahead.
    EXPECT_TRUE(clock.observe({1000 + 120000, 4}));
    EXPECT_EQ(clock.tick(), (Stamp{1000 + 120000, 5}));
    wall = 2000;
    EXPECT_EQ(clock.tick(), (Stamp{1000 + 120000, 6}));
    // Out of range stamps are not seen, nor those of a clock more than a few minutes ahead, which
    // would carry this device's stamps along.
    EXPECT_FALSE(clock.observe({kLatestStampMs + 1, 0}));
    EXPECT_FALSE(clock.observe({2000 + kLargestObservedLeadMs + 1, 0}));
    EXPECT_EQ(clock.last(), (Stamp{1000 + 120000, 6}));
    EXPECT_TRUE(clock.observe({2000 + kLargestObservedLeadMs, 0}));
}

// A change made after seeing another is stamped after it, however far ahead the other clock runs,
// yet the clock takes no lead for its other stamps, and never gives a stamp twice: neither when the
// wall clock reaches the stamps it gave ahead, nor after a start with what it kept.
TEST(HybridClock, AChangeIsStampedAfterWhatItReplacesAndNoStampComesTwice)
{
    qint64 wall = kNowMs;
    HybridClock clock([&] { return wall; });
    std::set<Stamp> given;
    const auto give = [&](const Stamp& stamp) {
        EXPECT_TRUE(given.insert(stamp).second) << stamp.ms << "." << stamp.counter;
        EXPECT_TRUE(isAcceptableStamp(stamp));
        return stamp;
    };
    const std::vector<Stamp> replaced{{kNowMs + 600'000, 5}, {kNowMs + 3 * 3600'000, 0}, {kNowMs + 2 * kDayMs, 5},
                                      {kNowMs + 2 * kDayMs, 5}, {kNowMs + 2 * kDayMs, 6}};
    for (const Stamp& other : replaced) {
        EXPECT_GT(give(clock.tickAfter(other)), other);
        EXPECT_LT(give(clock.tick()).ms, kNowMs + kLargestObservedLeadMs);
    }
    // A minute ahead: within what the clock takes, so it moves there.
    const Stamp near{kNowMs + 60'000, 3};
    EXPECT_EQ(give(clock.tickAfter(near)), (Stamp{near.ms, 4}));
    EXPECT_EQ(give(clock.tick()), (Stamp{near.ms, 5}));

    HybridClock started([&] { return wall; });
    started.restore(clock.last());
    for (const Stamp& ahead : clock.givenAhead())
        started.keepGiven(ahead);
    for (const Stamp& other : replaced) {
        for (const qint64 ms : {other.ms - 1, other.ms, other.ms + 1}) {
            wall = ms;
            for (int i = 0; i < 10; ++i)
                give(started.tick());
        }
    }
    EXPECT_TRUE(started.givenAhead().empty());
    // A stamp of its own found in its data: taken where the clock takes it, never given otherwise.
    wall = kNowMs + 3 * kDayMs;
    started.keepGiven({wall + 60'000, 0});
    started.keepGiven({wall + kDayMs, 2});
    EXPECT_EQ(started.tick(), (Stamp{wall + 60'000, 1}));
    wall += kDayMs;
    EXPECT_EQ(started.tick(), (Stamp{wall, 3}));
}

TEST(HybridClock, GivesOnlyStampsReadersTake)
{
    const qint64 wall = kNowMs;
    HybridClock clock([&] { return wall; });
    const qint64 limit = kNowMs + kLargestObservedLeadMs;
    // Further ahead than it takes, or with no counter left to tick past it: not taken.
    EXPECT_FALSE(clock.observe({limit + 1, 0}));
    EXPECT_FALSE(clock.observe({kLatestStampMs, kLargestStampCounter}));
    EXPECT_FALSE(clock.observe({limit, kLargestStampCounter}));
    EXPECT_EQ(clock.last(), Stamp{});
    // The largest it takes: the stamp it gives next, the wall clock standing still, is the next
    // millisecond's first.
    EXPECT_TRUE(clock.observe({limit, kLargestStampCounter - 1}));
    const Stamp next = clock.tick();
    EXPECT_EQ(next, (Stamp{limit + 1, 0}));
    EXPECT_EQ(clock.tickAfter({kLatestStampMs, kLargestStampCounter - 3}), (Stamp{kLatestStampMs, kLargestStampCounter - 2}));
    WorkflowRecord record = sampleRecord();
    record.stamp = next;
    record.lineage = WorkflowLineage{}.editedBy(kDevice, next);
    EXPECT_TRUE(readWorkflowShard(writeWorkflowShard(kDevice, {record}), kDevice));

    // A stamp this device gave itself is restored however far ahead, and the clock still moves on
    // from one whose counter is at its bound (an older version's).
    HybridClock restored([&] { return wall; });
    restored.restore({kLatestStampMs - 1, kLargestStampCounter});
    EXPECT_EQ(restored.tick(), (Stamp{kLatestStampMs, 0}));
    EXPECT_TRUE(isAcceptableStamp(restored.tick()));
}

// A change made after a stamp at the very end (only a damaged or crafted file holds one) gets a
// stamp readers take that was never given, on every later change too.
TEST(HybridClock, NoChangeGetsTheStampItReplacesNorOneGivenBefore)
{
    const struct {
        const char* what;
        Stamp replaced;
    } cases[] = {
        {"the last stamp readers take", {kLatestStampMs, kLargestStampCounter - 2}},
        {"the last stamp, which has none after it", {kLatestStampMs, kLargestStampCounter - 1}},
    };
    for (const auto& c : cases) {
        HybridClock clock([] { return kNowMs; });
        std::set<Stamp> given;
        for (int change = 0; change < 3; ++change) {
            const Stamp stamp = clock.tickAfter(c.replaced);
            EXPECT_NE(stamp, c.replaced) << c.what;
            EXPECT_TRUE(isAcceptableStamp(stamp)) << c.what;
            EXPECT_TRUE(given.insert(stamp).second) << c.what << ": " << stamp.ms << "." << stamp.counter;
        }
    }
}
