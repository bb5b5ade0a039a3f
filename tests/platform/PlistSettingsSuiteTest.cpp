#include "PlatformTestSupport.h"

#include "platform/PlistSettingsSuite.h"
#include "platform/Scheduler.h"
#include "platform/SettingsLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <thread>

using namespace quillery;
using namespace std::chrono_literals;
using quillery::test::fileBytes;
using quillery::test::writeFileBytes;

namespace {

class PlistSettings : public testing::Test {
protected:
    QString folder() const { return directory_.path() + QStringLiteral("/config/quillery"); }
    QString path() const { return folder() + QStringLiteral("/group.plist"); }

    std::unique_ptr<PlistSettingsSuite> open() { return openAt(path()); }
    std::unique_ptr<PlistSettingsSuite> openAt(const QString& file)
    {
        return std::make_unique<PlistSettingsSuite>(file, PlistSettingsSuite::Options{.scheduler = &scheduler_});
    }
    std::unique_ptr<PlistSettingsSuite> openReadOnly()
    {
        return std::make_unique<PlistSettingsSuite>(path(), PlistSettingsSuite::Options{.readOnly = true});
    }
    // A settings file written by hand (or by another tool).
    void writeFile(const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(writeFileBytes(path(), bytes));
    }
    static QByteArray plist(const QByteArray& dictBody)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dictBody
               + "</dict>\n</plist>\n";
    }
    QStringList folderEntries() const
    {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    static ino_t inode(const QString& file)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
    }
    static mode_t mode(const QString& file)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
    }

    QTemporaryDir directory_;
    ManualScheduler scheduler_;
};

Dictionary sampleWorkflow(const QString& id)
{
    return {{QStringLiteral("Id"), id},
            {QStringLiteral("Name"), QStringLiteral("Tidy & <trim>")},
            {QStringLiteral("isFavorite"), true},
            {QStringLiteral("RunToLinesType"), 0},
            {QStringLiteral("Actions"),
             ValueList{Dictionary{{QStringLiteral("Type"), 3}, {QStringLiteral("Name"), QStringLiteral("Trim")}}}}};
}

// An XML property list whose key "k" holds `arrays` arrays nested in one another around a text.
QByteArray nestedXmlPlist(int arrays)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>" + QByteArray("<array>").repeated(arrays)
           + "<string>x</string>" + QByteArray("</array>").repeated(arrays) + "</dict></plist>";
}

// The same as a binary property list: object 0 is the root dictionary, 1 the key, 2… the arrays,
// each holding the next; the innermost holds a text, or with `cycle` the outermost array.
QByteArray nestedBinaryPlist(int arrays, bool cycle = false)
{
    const auto bigEndian = [](uint64_t value, int width) {
        QByteArray bytes;
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            bytes.append(char((value >> shift) & 0xFF));
        return bytes;
    };
    constexpr int kWidth = 4; // of offsets and object references
    QByteArray file = "bplist00";
    QList<qsizetype> offsets;
    offsets.append(file.size());
    file += "\xD1" + bigEndian(1, kWidth) + bigEndian(2, kWidth);
    offsets.append(file.size());
    file += "\x51k";
    for (int i = 0; i < arrays; ++i) {
        offsets.append(file.size());
        const uint64_t inner = cycle && i == arrays - 1 ? 2 : uint64_t(i) + 3;
        file += "\xA1" + bigEndian(inner, kWidth);
    }
    if (!cycle) {
        offsets.append(file.size());
        file += "\x51x";
    }
    const qsizetype table = file.size();
    for (qsizetype offset : offsets)
        file += bigEndian(uint64_t(offset), kWidth);
    file += QByteArray(6, '\0') + char(kWidth) + char(kWidth) + bigEndian(uint64_t(offsets.size()), 8)
            + bigEndian(0, 8) + bigEndian(uint64_t(table), 8);
    return file;
}

} // namespace

TEST_F(PlistSettings, EveryValueTypeRoundTripsThroughTheFile)
{
    const Dictionary stored{
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("zero"), 0},
        {QStringLiteral("negative"), qint64(-42)},
        {QStringLiteral("min"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("max"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("real"), 0.1},
        {QStringLiteral("wholeReal"), 3.0},
        {QStringLiteral("negativeReal"), -1.5e300},
        {QStringLiteral("text"), QStringLiteral("Grüße 👋 <a href=\"x\">&amp;</a> ]]>\r\n\ttab")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("list"), ValueList{1, QStringLiteral("two"), ValueList{false}, Dictionary{}}},
        {QStringLiteral("dictionary"), Dictionary{{QStringLiteral("nested key é"), qint64(-7)}}},
        {QStringLiteral("SavedWorkFlows"), ValueList{sampleWorkflow(QStringLiteral("A")), sampleWorkflow(QStringLiteral("B"))}},
    };
    {
        auto suite = open();
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Fresh);
        for (const auto& [key, value] : stored)
            suite->setValue(key, value);
        EXPECT_TRUE(suite->flush());
    }
    auto reopened = open();
    EXPECT_EQ(reopened->storageState(), SettingsStorageState::Loaded);
    // Value equality also compares the kinds: 3.0 stays a real, 0 an integer, false a Bool.
    EXPECT_EQ(reopened->values(), stored);

    // Property-list types that other tools read.
    const QByteArray xml = fileBytes(path());
    EXPECT_TRUE(xml.startsWith("<?xml"));
    EXPECT_TRUE(xml.contains("<key>min</key>\n\t<integer>-9223372036854775808</integer>"));
    EXPECT_TRUE(xml.contains("<key>yes</key>\n\t<true/>"));
    EXPECT_TRUE(xml.contains("<key>SavedWorkFlows</key>\n\t<array>\n\t\t<dict>"));
}

TEST_F(PlistSettings, NullCharacterIsStoredAsReplacementCharacterAndTheTextGoesOn)
{
    const QString withNull = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    const QString replaced = QStringLiteral("before\uFFFDafter");
    {
        auto suite = open();
        suite->setValue(QStringLiteral("text"), withNull);
        suite->setValue(withNull, Dictionary{{withNull, ValueList{withNull}}});
        EXPECT_TRUE(suite->flush());
    }
    const Dictionary expected{
        {QStringLiteral("text"), replaced},
        {replaced, Dictionary{{replaced, ValueList{replaced}}}},
    };
    EXPECT_EQ(open()->values(), expected);
}

TEST_F(PlistSettings, TypedGettersGiveThePlatformDefaults)
{
    writeFile(plist("<key>flag</key><true/><key>count</key><integer>-3</integer>"
                    "<key>real</key><real>4.0</real><key>text</key><string>12</string>"));
    auto suite = open();
    struct Case {
        const char* key;
        bool boolValue;
        qint64 integerValue;
        std::optional<QString> stringValue;
        bool contained;
    };
    const Case cases[] = {
        {"absent", false, 0, std::nullopt, false},
        {"flag", true, 0, std::nullopt, true},          // a Bool is not an integer
        {"count", false, -3, std::nullopt, true},       // nor an integer a Bool or a text
        {"real", false, 4, std::nullopt, true},         // an integral real reads as an integer
        {"text", false, 0, QStringLiteral("12"), true}, // a text is never converted
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        SCOPED_TRACE(c.key);
        EXPECT_EQ(suite->boolValue(key), c.boolValue);
        EXPECT_EQ(suite->integerValue(key), c.integerValue);
        EXPECT_EQ(suite->stringValue(key), c.stringValue);
        EXPECT_EQ(suite->contains(key), c.contained);
    }
}

TEST_F(PlistSettings, ABurstOfChangesIsOneWriteAfterTheDelay)
{
    auto suite = open();
    for (int i = 0; i < 50; ++i)
        suite->setValue(QStringLiteral("SavedInputString"), QString(i + 1, u'x'));
    suite->removeValue(QStringLiteral("nothing"));
    EXPECT_EQ(scheduler_.pendingCount(), 1u);

    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay - 1ms);
    EXPECT_FALSE(QFileInfo::exists(path()));
    scheduler_.advance(1ms);
    ASSERT_TRUE(QFileInfo::exists(path()));
    EXPECT_FALSE(suite->hasPendingChanges());
    EXPECT_EQ(open()->stringValue(QStringLiteral("SavedInputString")), QString(50, u'x'));

    // The next change starts a new delay.
    suite->setValue(QStringLiteral("fontSize"), 18);
    EXPECT_EQ(scheduler_.pendingCount(), 1u);
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
    EXPECT_EQ(open()->integerValue(QStringLiteral("fontSize")), 18);
}

TEST_F(PlistSettings, SynchronizeAndDestructionSaveAtOnce)
{
    auto suite = open();
    suite->setValue(QStringLiteral("LiveResults"), false);
    suite->synchronize();
    EXPECT_TRUE(open()->contains(QStringLiteral("LiveResults")));
    const ino_t written = inode(path());

    // The save that was scheduled finds nothing left to write.
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
    EXPECT_EQ(inode(path()), written);

    suite->setValue(QStringLiteral("launchCount"), 4);
    suite.reset();
    EXPECT_EQ(open()->integerValue(QStringLiteral("launchCount")), 4);
    // A save scheduled by a suite that is gone does nothing.
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
}

TEST_F(PlistSettings, FolderAndFileAreOwnerOnly)
{
    auto suite = open();
    suite->setValue(QStringLiteral("k"), 1);
    ASSERT_TRUE(suite->flush());
    EXPECT_EQ(mode(folder()), mode_t(0700));
    EXPECT_EQ(mode(path()), mode_t(0600));

    // A file that another tool left readable by others is tightened by the next save.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
    suite->setValue(QStringLiteral("k"), 2);
    ASSERT_TRUE(suite->flush());
    EXPECT_EQ(mode(path()), mode_t(0600));
}

TEST_F(PlistSettings, TwoSuitesOnOneFileKeepEachOthersChanges)
{
    writeFile(plist("<key>shared</key><string>old</string><key>removedByA</key><true/>"
                    "<key>blob</key><data>AAEC</data><key>when</key><date>2024-01-02T03:04:05Z</date>"));
    auto app = open();
    auto other = open();
    app->setValue(QStringLiteral("fromApp"), 1);
    app->removeValue(QStringLiteral("removedByA"));
    app->setValue(QStringLiteral("shared"), QStringLiteral("app"));
    other->setValue(QStringLiteral("fromOther"), 2);
    ASSERT_TRUE(app->flush());
    ASSERT_TRUE(other->flush());

    const Dictionary expected{{QStringLiteral("fromApp"), 1},
                              {QStringLiteral("fromOther"), 2},
                              {QStringLiteral("shared"), QStringLiteral("app")}};
    EXPECT_EQ(open()->values(), expected);
    // The later writer picked up the earlier one's keys, and no removed key came back.
    EXPECT_EQ(other->values(), expected);
    // Values without a counterpart here stay in the file untouched.
    const QByteArray xml = fileBytes(path());
    EXPECT_TRUE(xml.contains("<key>blob</key>"));
    EXPECT_TRUE(xml.contains("<key>when</key>"));
}

TEST_F(PlistSettings, ChangesFromManyThreadsAllReachTheFile)
{
    auto suite = open();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&suite, t] {
            for (int i = 0; i < 100; ++i) {
                suite->setValue(QStringLiteral("t%1-%2").arg(t).arg(i), i);
                suite->value(QStringLiteral("t0-0"));
                if (i % 10 == 0)
                    suite->synchronize();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    suite->synchronize();
    EXPECT_FALSE(suite->hasPendingChanges());
    EXPECT_EQ(open()->values().size(), 400u);
}

TEST_F(PlistSettings, UnreadableFileIsKeptAsideReportedOnceAndNeverOverwritten)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"truncated", plist("<key>SavedWorkFlows</key><array><dict><key>Id</key>").left(120)},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        {"garbage", QByteArray("\x00\xff not a property list", 22)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        QDir(folder()).removeRecursively();
        writeFile(bytes);
        test::CapturedMessages messages;

        auto suite = open();
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Corrupt);
        EXPECT_TRUE(suite->values().empty());
        const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->path, path());
        EXPECT_TRUE(report->keptAsidePath.startsWith(path() + QStringLiteral(".corrupt-")));
        EXPECT_EQ(fileBytes(report->keptAsidePath), bytes);
        EXPECT_FALSE(QFileInfo::exists(path()));
        EXPECT_FALSE(suite->takeCorruptFileReport());
        EXPECT_EQ(messages.warningCount(), 1);

        // New settings start a new file; the kept copy stays as it was.
        suite->setValue(QStringLiteral("Version"), QStringLiteral("1.0"));
        ASSERT_TRUE(suite->flush());
        EXPECT_EQ(open()->values(), (Dictionary{{QStringLiteral("Version"), QStringLiteral("1.0")}}));
        EXPECT_EQ(fileBytes(report->keptAsidePath), bytes);
    }
}

// The library recurses once per level: a deep file would overflow the stack on every start.
TEST_F(PlistSettings, FileNestedTooDeeplyIsRefusedBeforeParsing)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool readable;
    } cases[] = {
        {"XML, 511 arrays in the root", nestedXmlPlist(511), true},
        {"XML, 512 arrays in the root", nestedXmlPlist(512), false},
        {"XML, 200000 arrays", nestedXmlPlist(200000), false},
        {"binary, 511 arrays in the root", nestedBinaryPlist(511), true},
        {"binary, 512 arrays in the root", nestedBinaryPlist(512), false},
        {"binary, 100000 arrays", nestedBinaryPlist(100000), false},
        {"binary, an array that holds itself", nestedBinaryPlist(3, true), false},
    };
    for (const auto& [name, bytes, readable] : cases) {
        SCOPED_TRACE(name);
        QDir(folder()).removeRecursively();
        writeFile(bytes);
        test::CapturedMessages messages;
        auto suite = open();
        if (readable) {
            EXPECT_EQ(suite->storageState(), SettingsStorageState::Loaded);
            EXPECT_TRUE(suite->contains(QStringLiteral("k")));
            continue;
        }
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Corrupt);
        const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
        ASSERT_TRUE(report);
        EXPECT_EQ(fileBytes(report->keptAsidePath), bytes);
        EXPECT_FALSE(QFileInfo::exists(path()));
    }
}

// A device, a FIFO or a huge file in the settings file's place must neither hang the open nor be
// read without end.
TEST_F(PlistSettings, PathThatIsNotASmallRegularFileIsRefusedWithoutReading)
{
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"link to /dev/zero", [&] { return QFile::link(QStringLiteral("/dev/zero"), path()); }},
        {"FIFO", [&] { return ::mkfifo(QFile::encodeName(path()).constData(), 0600) == 0; }},
        {"folder", [&] { return QDir().mkdir(path()); }},
        {"sparse file over 256 MB",
         [&] { return writeFileBytes(path(), {}) && ::truncate(QFile::encodeName(path()).constData(), 300 << 20) == 0; }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(make());
        test::CapturedMessages messages;
        auto suite = open();
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Corrupt);
        const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
        ASSERT_TRUE(report);
        EXPECT_FALSE(report->keptAsidePath.isEmpty());
        suite->setValue(QStringLiteral("Version"), QStringLiteral("1.0"));
        ASSERT_TRUE(suite->flush());
        EXPECT_EQ(open()->values(), (Dictionary{{QStringLiteral("Version"), QStringLiteral("1.0")}}));
    }
}

TEST_F(PlistSettings, FileThatBecomesUnreadableIsKeptAsideBeforeTheNextSave)
{
    auto suite = open();
    suite->setValue(QStringLiteral("SavedWorkFlows"), ValueList{sampleWorkflow(QStringLiteral("A"))});
    ASSERT_TRUE(suite->flush());
    writeFile("<plist><dict><key>broken");

    suite->setValue(QStringLiteral("Version"), QStringLiteral("2"));
    ASSERT_TRUE(suite->flush());
    const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(fileBytes(report->keptAsidePath), QByteArray("<plist><dict><key>broken"));
    // Everything this suite knew is written again, nothing is lost.
    EXPECT_EQ(open()->values().size(), 2u);
}

TEST_F(PlistSettings, ReadOnlySuiteWritesNothing)
{
    writeFile(plist("<key>SavedWorkFlows</key><array/><key>apiKey</key><string>k</string>"));
    const QByteArray before = fileBytes(path());
    const QDateTime modified = QFileInfo(path()).lastModified();
    {
        auto suite = openReadOnly();
        EXPECT_TRUE(suite->isReadOnly());
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Loaded);
        suite->setValue(QStringLiteral("SavedWorkFlows"), ValueList{1});
        suite->removeValue(QStringLiteral("apiKey"));
        // Changes are visible in memory only.
        EXPECT_EQ(suite->value(QStringLiteral("SavedWorkFlows")), Value(ValueList{1}));
        EXPECT_FALSE(suite->contains(QStringLiteral("apiKey")));
        suite->synchronize();
        EXPECT_TRUE(suite->flush());
    }
    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_EQ(QFileInfo(path()).lastModified(), modified);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("group.plist")});

    // An unreadable file is reported but not moved.
    writeFile("broken");
    auto suite = openReadOnly();
    EXPECT_EQ(suite->storageState(), SettingsStorageState::Corrupt);
    const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->keptAsidePath.isEmpty());
    EXPECT_EQ(fileBytes(path()), QByteArray("broken"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("group.plist")});

    // Nor does it create a folder that is missing.
    QDir(folder()).removeRecursively();
    openReadOnly()->setValue(QStringLiteral("k"), 1);
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

// Another writer holds the lock (stopped mid-save, say): nothing may be lost, nothing is written
// under its feet.
class PlistSettingsLockedOut : public PlistSettings {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(holder_.tryLock(0));
    }
    std::unique_ptr<PlistSettingsSuite> openImpatient()
    {
        auto suite = std::make_unique<PlistSettingsSuite>(
            path(), PlistSettingsSuite::Options{.scheduler = &scheduler_, .lockWait = 10ms});
        suite->setSaveNoticeHandler([this](const SettingsSaveNotice& notice) { notices_.push_back(notice); });
        return suite;
    }
    QStringList sideFiles() const
    {
        return QDir(folder()).entryList({QStringLiteral("group.plist.pending-*")}, QDir::Files | QDir::Hidden);
    }

    QLockFile holder_{path() + QStringLiteral(".lock")};
    std::vector<SettingsSaveNotice> notices_;
};

TEST_F(PlistSettingsLockedOut, ChangesWaitAndAreRetriedWithGrowingDelaysUntilTheLockIsFree)
{
    auto suite = openImpatient();
    suite->setValue(QStringLiteral("fontSize"), 18);
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
    EXPECT_TRUE(suite->hasPendingChanges());
    EXPECT_FALSE(QFileInfo::exists(path()));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].kind, SettingsSaveNotice::Kind::Deferred);
    EXPECT_EQ(notices_[0].path, path());

    // Retries after 1 s, then 2 s more, then 4 s more; the user is told once.
    scheduler_.advance(1s);
    scheduler_.advance(2s);
    EXPECT_TRUE(suite->hasPendingChanges());
    EXPECT_EQ(scheduler_.pendingCount(), 1u);
    scheduler_.advance(4s - 1ms);
    holder_.unlock();
    scheduler_.advance(1ms);
    EXPECT_FALSE(suite->hasPendingChanges());
    EXPECT_EQ(openReadOnly()->integerValue(QStringLiteral("fontSize")), 18);
    EXPECT_EQ(notices_.size(), 1u);
    EXPECT_EQ(scheduler_.pendingCount(), 0u);

    // A new run of failures is told again.
    ASSERT_TRUE(holder_.tryLock(0));
    suite->setValue(QStringLiteral("fontSize"), 20);
    EXPECT_FALSE(suite->flush());
    EXPECT_EQ(notices_.size(), 2u);
}

TEST_F(PlistSettingsLockedOut, ChangesStillLockedOutAtQuitAreTakenBackByTheNextStart)
{
    writeFile(plist("<key>gone</key><string>x</string><key>kept</key><integer>1</integer>"));
    {
        auto suite = openImpatient();
        suite->setValue(QStringLiteral("SavedInputString"), QStringLiteral("draft"));
        suite->removeValue(QStringLiteral("gone"));
    }
    const QStringList sides = sideFiles();
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(mode(folder() + u'/' + sides.front()), mode_t(0600));

    // A reader sees the changes at once and leaves the side file alone.
    {
        auto reader = openReadOnly();
        EXPECT_EQ(reader->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft"));
        EXPECT_FALSE(reader->contains(QStringLiteral("gone")));
    }
    EXPECT_EQ(sideFiles(), sides);

    // The next start takes them back, says so, and saves them once the lock is free.
    holder_.unlock();
    notices_.clear();
    auto next = openImpatient();
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].kind, SettingsSaveNotice::Kind::Recovered);
    EXPECT_EQ(next->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft"));
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
    EXPECT_FALSE(next->hasPendingChanges());
    EXPECT_TRUE(sideFiles().isEmpty());
    auto reader = openReadOnly();
    EXPECT_EQ(reader->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft"));
    EXPECT_FALSE(reader->contains(QStringLiteral("gone")));
    EXPECT_EQ(reader->integerValue(QStringLiteral("kept")), 1);
}

TEST(SettingsLocation, FollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QString home = QDir::homePath() + QStringLiteral("/.config/quillery");
    const std::pair<const char*, QString> cases[] = {
        {"/tmp/xdg", QStringLiteral("/tmp/xdg/quillery")},
        {"/tmp/xdg/", QStringLiteral("/tmp/xdg/quillery")},
        {"", home},
        {"relative/dir", home}, // only absolute paths count
    };
    for (const auto& [value, folder] : cases) {
        SCOPED_TRACE(value);
        qputenv("XDG_CONFIG_HOME", value);
        const SettingsLocation location = SettingsLocation::fromEnvironment();
        EXPECT_EQ(location.folder, folder);
        EXPECT_EQ(location.standardSuitePath(), folder + QStringLiteral("/standard.plist"));
        EXPECT_EQ(location.groupSuitePath(), folder + QStringLiteral("/group.plist"));
    }
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}
