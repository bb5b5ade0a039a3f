#include "PlistSettingsFixture.h"

#include "tests/support/BinaryPlists.h"

#include "base/FileDescriptor.h"
#include "platform/SettingsLocation.h"
#include "platform/plist/SettingsFile.h"
#include "platform/plist/StoredSize.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace quillery;
using namespace std::chrono_literals;
using quillery::test::fileBytes;
using quillery::test::PlistSettings;
using quillery::test::sampleWorkflow;
using quillery::test::writeFileBytes;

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
    // Data and dates read as the dictionaries that hold their elements.
    const auto withoutElements = [](Dictionary values) {
        for (const QString& key : {QStringLiteral("blob"), QStringLiteral("when")}) {
            EXPECT_TRUE(values[key].asDictionary()) << key.toStdString();
            values.erase(key);
        }
        return values;
    };
    EXPECT_EQ(withoutElements(open()->values()), expected);
    // The later writer picked up the earlier one's keys, and no removed key came back.
    EXPECT_EQ(withoutElements(other->values()), expected);
    // Values without a counterpart here stay in the file untouched.
    const QByteArray xml = fileBytes(path());
    EXPECT_TRUE(xml.contains("AAEC"));
    EXPECT_TRUE(xml.contains("<key>when</key>\n\t<date>2024-01-02T03:04:05Z</date>"));
}

// A save reads the file again only when another writer changed it, which it tells by more than the
// size: a file replaced with one of the same size and time, or written over in place, is read.
TEST_F(PlistSettings, ASaveTakesWhatAnotherWriterChangedThoughTheSizeStaysTheSame)
{
    const struct {
        const char* name;
        bool inPlace;
    } cases[] = {{"replaced, its time kept", false}, {"written over in place", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(plist("<key>shared</key><string>old</string>"));
        auto suite = open();
        suite->setValue(QStringLiteral("mine"), 1);
        ASSERT_TRUE(suite->flush());
        const QByteArray before = fileBytes(path());
        QByteArray theirs = before;
        theirs.replace("old", "new");
        ASSERT_EQ(theirs.size(), before.size());
        struct stat written {};
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &written), 0);
        if (c.inPlace) {
            ASSERT_TRUE(writeFileBytes(path(), theirs));
        } else {
            const QByteArray replacement = QFile::encodeName(path() + QStringLiteral(".new"));
            ASSERT_TRUE(writeFileBytes(QFile::decodeName(replacement), theirs));
            const struct timespec times[2] = {written.st_atim, written.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, replacement.constData(), times, 0), 0);
            ASSERT_EQ(::rename(replacement.constData(), QFile::encodeName(path()).constData()), 0);
        }
        suite->setValue(QStringLiteral("mine"), 2);
        ASSERT_TRUE(suite->flush());
        EXPECT_EQ(openReadOnly()->stringValue(QStringLiteral("shared")), QStringLiteral("new"));
        EXPECT_EQ(suite->stringValue(QStringLiteral("shared")), QStringLiteral("new"));
        EXPECT_EQ(openReadOnly()->integerValue(QStringLiteral("mine")), 2);
        QDir(folder()).removeRecursively();
    }
}

// Setting a key to what it holds is no change: nothing waits to be saved and no save writes.
TEST_F(PlistSettings, AValueSetToWhatItHoldsIsNoChange)
{
    writeFile(plist("<key>fontSize</key><integer>18</integer>"));
    auto suite = open();
    const auto entry = std::make_shared<const ListEntry>(Value(sampleWorkflow(QStringLiteral("A"))));
    const quint64 opened = suite->changeStamp();
    suite->setValue(QStringLiteral("fontSize"), 18);
    suite->removeValue(QStringLiteral("absent"));
    EXPECT_FALSE(suite->hasPendingChanges());
    EXPECT_EQ(suite->changeStamp(), opened);

    suite->setSharedList(QStringLiteral("SavedWorkFlows"), {entry});
    EXPECT_NE(suite->changeStamp(), opened);
    ASSERT_TRUE(suite->flush());
    const ino_t written = inode(path());
    const quint64 saved = suite->changeStamp();
    suite->setSharedList(QStringLiteral("SavedWorkFlows"), {entry});
    suite->setValue(QStringLiteral("fontSize"), 18);
    EXPECT_FALSE(suite->hasPendingChanges());
    EXPECT_EQ(suite->changeStamp(), saved);
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
    EXPECT_EQ(inode(path()), written);
}

// A list handed over with a merge goes onto what the file holds under its key at the save: the
// merge is given that value and what it gives is written. A value of another type there is first
// copied aside with its file, byte for byte, and told as a key that could not be read.
TEST_F(PlistSettings, AMergedListIsWrittenOntoWhatTheFileHoldsThen)
{
    struct Appending final : ListMerge {
        explicit Appending(std::shared_ptr<const ListEntry> entry) : mine(std::move(entry)) {}
        std::optional<SharedValueList> merged(const SharedValueList* inFile, QString*) override
        {
            SharedValueList list = inFile ? *inFile : SharedValueList();
            given.reset();
            if (inFile) {
                ValueList elements;
                for (const auto& element : *inFile)
                    elements.push_back(element->value());
                given = Value(std::move(elements));
            }
            list.push_back(mine);
            return list;
        }
        void written() override { ++writes; }
        Value changesToKeep() const override { return mine->value(); }
        std::shared_ptr<const ListEntry> mine;
        std::optional<Value> given;
        int writes = 0;
    };
    const auto mine = std::make_shared<const ListEntry>(Value(sampleWorkflow(QStringLiteral("mine"))));
    const QByteArray theirs = "<key>SavedWorkFlows</key><array><string>theirs</string></array>";
    const struct {
        const char* name;
        std::optional<QByteArray> file;
        std::optional<Value> given;
        Value written;
        bool copied;
    } cases[] = {
        {"no file", std::nullopt, std::nullopt, ValueList{mine->value()}, false},
        {"a list", plist(theirs), ValueList{QStringLiteral("theirs")}, ValueList{QStringLiteral("theirs"), mine->value()}, false},
        {"a text", plist("<key>SavedWorkFlows</key><string>x</string>"), std::nullopt, ValueList{mine->value()}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        if (c.file)
            writeFile(*c.file);
        auto suite = open();
        std::vector<SettingsSaveNotice> notices;
        suite->setSaveNoticeHandler([&](const SettingsSaveNotice& notice) { notices.push_back(notice); });
        const auto merge = std::make_shared<Appending>(mine);
        suite->setSharedList(QStringLiteral("SavedWorkFlows"), {mine}, merge);
        ASSERT_TRUE(suite->flush());
        EXPECT_EQ(merge->given, c.given);
        EXPECT_EQ(merge->writes, 1);
        EXPECT_EQ(openReadOnly()->value(QStringLiteral("SavedWorkFlows")), c.written);
        EXPECT_EQ(suite->value(QStringLiteral("SavedWorkFlows")), c.written);
        const QStringList copies = QDir(folder()).entryList({QStringLiteral("group.plist.corrupt-*")}, QDir::Files);
        ASSERT_EQ(copies.size(), c.copied ? 1 : 0);
        if (!c.copied)
            continue;
        EXPECT_EQ(fileBytes(folder() + u'/' + copies.front()), *c.file);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].kind, SettingsSaveNotice::Kind::Unreadable);
        const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->key, QStringLiteral("SavedWorkFlows"));
        EXPECT_EQ(report->keptAsidePath, folder() + u'/' + copies.front());
    }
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

// A file larger than the reader takes is never written: the save is refused and told, the file
// stays as it was, and the changes wait for a later one that fits.
TEST_F(PlistSettings, ASaveThatWouldPassTheReadLimitIsRefusedAndTold)
{
    constexpr qint64 kLimit = 4096;
    const auto openLimited = [&] {
        return std::make_unique<PlistSettingsSuite>(
            path(), PlistSettingsSuite::Options{.scheduler = &scheduler_, .maxFileSize = kLimit, .writeOnSchedulerThread = true});
    };
    auto suite = openLimited();
    std::vector<SettingsSaveNotice> notices;
    suite->setSaveNoticeHandler([&](const SettingsSaveNotice& notice) { notices.push_back(notice); });
    suite->setValue(QStringLiteral("small"), QStringLiteral("kept"));
    ASSERT_TRUE(suite->flush());
    const QByteArray before = fileBytes(path());
    const std::optional<qint64> room = suite->storageRoom();
    ASSERT_TRUE(room);
    EXPECT_EQ(*room, kLimit - before.size());

    const Value tooLarge = ValueList(2, QString(int(kLimit / 2), u'x'));
    // The estimate a caller checks first tells the same.
    EXPECT_GT(storedSizeOf(tooLarge, 1), *room);
    suite->setValue(QStringLiteral("large"), tooLarge);
    {
        test::CapturedMessages messages;
        EXPECT_FALSE(suite->flush());
        scheduler_.advance(PlistSettingsSuite::kMaxRetryDelay * 2);
    }
    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_TRUE(suite->hasPendingChanges());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().kind, SettingsSaveNotice::Kind::TooLarge);
    EXPECT_TRUE(notices.front().reason.contains(QStringLiteral("read back"))) << notices.front().reason.toStdString();
    EXPECT_EQ(notices.front().excess, -*suite->storageRoom());

    // A later change that makes it fit is saved with it, and the file reads back whole.
    const Value fits = ValueList(2, QString(int(kLimit / 4), u'x'));
    suite->setValue(QStringLiteral("large"), fits);
    EXPECT_TRUE(suite->flush());
    EXPECT_LE(fileBytes(path()).size(), kLimit);
    EXPECT_EQ(openLimited()->values(),
              (Dictionary{{QStringLiteral("small"), QStringLiteral("kept")}, {QStringLiteral("large"), fits}}));
    // The estimate of what a value adds is exact for such values.
    EXPECT_EQ(fileBytes(path()).size() - before.size(), storedSizeOf(fits, 1) + qint64(sizeof("\t<key>large</key>\n") - 1));
}

// What the room left counts: the changes not saved yet are counted as soon as they are made, so
// that a caller checking for room before a change does not take what an earlier one took.
TEST_F(PlistSettings, TheRoomLeftCountsTheChangesNotSavedYet)
{
    constexpr qint64 kLimit = 1024 * 1024;
    auto suite = std::make_unique<PlistSettingsSuite>(
        path(), PlistSettingsSuite::Options{.scheduler = &scheduler_, .maxFileSize = kLimit, .writeOnSchedulerThread = true});
    const auto entry = [](const QString& id) { return std::make_shared<const ListEntry>(Value(sampleWorkflow(id))); };
    const auto a = entry(QStringLiteral("A"));
    const auto b = entry(QStringLiteral("B"));
    const auto c = entry(QStringLiteral("C"));
    suite->setValue(QStringLiteral("text"), QStringLiteral("kept"));
    suite->setSharedList(QStringLiteral("SavedWorkFlows"), {a, b});
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a text", [&] { suite->setValue(QStringLiteral("text"), QString(1000, u'x')); }},
        {"a list's entries, most shared",
         [&] { suite->setSharedList(QStringLiteral("SavedWorkFlows"), {a, c, nullptr, entry(QStringLiteral("D"))}); }},
        {"a list read whole, then handed over again",
         [&] {
             (void)suite->value(QStringLiteral("SavedWorkFlows"));
             suite->setSharedList(QStringLiteral("SavedWorkFlows"), {b});
         }},
        {"a key removed and one added",
         [&] {
             suite->removeValue(QStringLiteral("text"));
             suite->setValue(QStringLiteral("list"), ValueList{1, QStringLiteral("two")});
         }},
        {"a key changed twice", [&] {
             suite->setValue(QStringLiteral("new"), QStringLiteral("first"));
             suite->setValue(QStringLiteral("new"), QString(300, u'y'));
         }},
        {"the list emptied", [&] { suite->setSharedList(QStringLiteral("SavedWorkFlows"), {}); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(suite->flush());
        change();
        const std::optional<qint64> pending = suite->storageRoom();
        ASSERT_TRUE(suite->flush());
        EXPECT_EQ(suite->storageRoom(), kLimit - fileBytes(path()).size());
        EXPECT_EQ(pending, suite->storageRoom());
    }
}

// The room left is what a save of the values would write, whatever form the file was read from: a
// binary file stores an equal text once, XML writes "&" as "&amp;" and a CR as "&#13;". A file
// whose own save would pass the limit is told at opening, and no change is saved until it fits.
TEST_F(PlistSettings, TheRoomLeftIsWhatASaveOfTheValuesWouldWrite)
{
    constexpr qint64 kLimit = 64 * 1024;
    const auto workflows = [](const QString& description, int count) {
        ValueList list;
        for (int i = 0; i < count; ++i) {
            Dictionary workflow = sampleWorkflow(QStringLiteral("W%1").arg(i));
            workflow.insert_or_assign(QStringLiteral("Description"), description);
            list.emplace_back(std::move(workflow));
        }
        return Dictionary{{QStringLiteral("SavedWorkFlows"), list}, {QStringLiteral("Version"), QStringLiteral("1")}};
    };
    const struct {
        const char* shape;
        QByteArray file;
    } cases[] = {
        {"binary, one text of 1,000 x named 40 times", test::binaryPlistOf(workflows(QString(1000, u'x'), 40))},
        {"binary, one text of 1,000 & named 20 times", test::binaryPlistOf(workflows(QString(1000, u'&'), 20))},
        {"XML written by this suite", {}},
        {"XML with raw CR LFs, as earlier versions wrote it",
         plist("<key>Version</key><string>1</string><key>k</key><string>" + QByteArray("a\r\n").repeated(5000) + "</string>")},
    };
    const auto openLimited = [&] {
        return std::make_unique<PlistSettingsSuite>(
            path(), PlistSettingsSuite::Options{.scheduler = &scheduler_, .maxFileSize = kLimit, .writeOnSchedulerThread = true});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        QDir(folder()).removeRecursively();
        if (c.file.isEmpty()) {
            auto writer = open();
            writer->setValue(QStringLiteral("Version"), QStringLiteral("1"));
            writer->setValue(QStringLiteral("k"), QStringLiteral("Tidy & <trim>\r\n").repeated(1000));
            ASSERT_TRUE(writer->flush());
        } else {
            writeFile(c.file);
        }
        const QByteArray file = fileBytes(path());
        // What a save writes, measured on a copy without the limit.
        const QString copy = folder() + QStringLiteral("/copy.plist");
        ASSERT_TRUE(writeFileBytes(copy, file));
        const Dictionary values = openAt(copy)->values();
        {
            // A key set and removed again: a save of the same values.
            auto unlimited = openAt(copy);
            unlimited->setValue(QStringLiteral("absent"), 1);
            unlimited->removeValue(QStringLiteral("absent"));
            ASSERT_TRUE(unlimited->flush());
        }
        const qint64 saved = fileBytes(copy).size();
        EXPECT_FALSE(fileBytes(copy).contains('\r'));

        std::vector<SettingsSaveNotice> notices;
        auto suite = openLimited();
        suite->setSaveNoticeHandler([&](const SettingsSaveNotice& notice) { notices.push_back(notice); });
        EXPECT_EQ(suite->storageRoom(), kLimit - saved);
        const bool fits = saved <= kLimit;
        if (fits) {
            EXPECT_TRUE(notices.empty());
        } else {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices.front().kind, SettingsSaveNotice::Kind::TooLarge);
            EXPECT_EQ(notices.front().excess, saved - kLimit);
        }

        // A change is saved when the file can take it; else it is refused, without a second
        // notice, and the file stays as it was.
        suite->setValue(QStringLiteral("Version"), QStringLiteral("2"));
        {
            test::CapturedMessages messages;
            EXPECT_EQ(suite->flush(), fits);
        }
        EXPECT_EQ(notices.size(), fits ? 0u : 1u);
        if (fits) {
            EXPECT_EQ(fileBytes(path()).size(), saved);
            Dictionary changed = values;
            changed.insert_or_assign(QStringLiteral("Version"), QStringLiteral("2"));
            EXPECT_EQ(openLimited()->values(), changed);
        } else {
            EXPECT_EQ(fileBytes(path()), file);
        }
    }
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
            path(), PlistSettingsSuite::Options{.scheduler = &scheduler_, .lockWait = 10ms, .writeOnSchedulerThread = true});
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

// Each start takes back the side file the last one left and each quit writes a new one holding
// its changes too: however often the program quits locked out, one side file stays.
TEST_F(PlistSettingsLockedOut, QuittingLockedOutAgainLeavesOneSideFile)
{
    for (int quit = 1; quit <= 3; ++quit) {
        auto suite = openImpatient();
        suite->setValue(QStringLiteral("quit %1").arg(quit), quit);
    }
    EXPECT_EQ(sideFiles().size(), 1);
    holder_.unlock();
    auto next = openImpatient();
    ASSERT_TRUE(next->flush());
    EXPECT_TRUE(sideFiles().isEmpty());
    for (int quit = 1; quit <= 3; ++quit)
        EXPECT_EQ(openReadOnly()->integerValue(QStringLiteral("quit %1").arg(quit)), quit);
}

// Quitting locked out twice within one millisecond names both side files alike: the second replaces
// the first and stays.
TEST_F(PlistSettingsLockedOut, ASideFileKeptAgainWithinTheSameMillisecondStays)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto suite = std::make_unique<PlistSettingsSuite>(
        path(), PlistSettingsSuite::Options{.lockWait = 10ms, .sideFileClock = [now] { return now; }});
    suite->setValue(QStringLiteral("first"), 1);
    ASSERT_TRUE(suite->saveBeforeQuit());
    const QStringList kept = sideFiles();
    ASSERT_EQ(kept.size(), 1);
    suite->setValue(QStringLiteral("second"), 2);
    ASSERT_TRUE(suite->saveBeforeQuit());
    EXPECT_EQ(sideFiles(), kept);

    holder_.unlock();
    auto reader = openReadOnly();
    EXPECT_EQ(reader->integerValue(QStringLiteral("first")), 1);
    EXPECT_EQ(reader->integerValue(QStringLiteral("second")), 2);
}

// The app's suites are never destroyed (the shared manager holds them to the end): quitting keeps
// what it cannot save by itself, and the next start takes it back. A suite that lives on keeps the
// changes pending, and no other start takes them back meanwhile: its next save writes them and
// removes the side file.
TEST_F(PlistSettingsLockedOut, QuittingKeepsWhatItCannotSaveThoughTheSuiteLivesOn)
{
    auto suite = openImpatient();
    suite->setValue(QStringLiteral("SavedInputString"), QStringLiteral("draft"));
    EXPECT_TRUE(suite->saveBeforeQuit());
    EXPECT_EQ(sideFiles().size(), 1);
    EXPECT_TRUE(suite->hasPendingChanges());
    EXPECT_EQ(openReadOnly()->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft"));
    suite.reset();
    EXPECT_EQ(sideFiles().size(), 1);

    holder_.unlock();
    auto next = openImpatient();
    EXPECT_EQ(next->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft"));
    EXPECT_TRUE(next->flush());
    EXPECT_TRUE(sideFiles().isEmpty());

    ASSERT_TRUE(holder_.tryLock(0));
    next->setValue(QStringLiteral("SavedInputString"), QStringLiteral("later"));
    EXPECT_TRUE(next->saveBeforeQuit());
    EXPECT_EQ(sideFiles().size(), 1);
    holder_.unlock();
    EXPECT_EQ(openImpatient()->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft"));
    EXPECT_TRUE(next->flush());
    EXPECT_TRUE(sideFiles().isEmpty());
    EXPECT_EQ(openReadOnly()->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("later"));
}

// Of the starts that find a side file, one takes it back; the others see its changes in the file
// once it saved them. One that took it back and was killed before it saved lets go of it with its
// process, and the next start takes it back.
TEST_F(PlistSettingsLockedOut, ASideFileIsTakenBackByOneStartOnly)
{
    const QString key = QStringLiteral("SavedInputString");
    openImpatient()->setValue(key, QStringLiteral("draft"));
    const QStringList sides = sideFiles();
    ASSERT_EQ(sides.size(), 1);
    holder_.unlock();
    {
        // The lock of a start that took it back, which goes with its process.
        const FileDescriptor claim(::open(QFile::encodeName(folder() + u'/' + sides.front()).constData(), O_RDONLY));
        ASSERT_EQ(::flock(claim.get(), LOCK_EX | LOCK_NB), 0);
        EXPECT_FALSE(openImpatient()->contains(key));
        EXPECT_TRUE(notices_.empty());
    }
    auto first = openImpatient();
    auto second = openImpatient();
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].kind, SettingsSaveNotice::Kind::Recovered);
    EXPECT_EQ(first->stringValue(key), QStringLiteral("draft"));
    EXPECT_FALSE(second->contains(key));
    EXPECT_FALSE(second->hasPendingChanges());
    EXPECT_TRUE(first->flush());
    EXPECT_TRUE(sideFiles().isEmpty());
    second->setValue(QStringLiteral("other"), 1);
    EXPECT_TRUE(second->flush());
    EXPECT_EQ(second->stringValue(key), QStringLiteral("draft"));
}

// A start that finds a side file while the suite whose changes it keeps saves them never takes it
// back: the suite lets go of it only once it is gone, and a start that opened it before that finds
// it gone once it has the lock. Saved again and again, with a start trying to claim it all along,
// and one that opened it before the save and claims it after (through the open file, which the
// folder no longer shows).
TEST_F(PlistSettingsLockedOut, ASideFileIsNeverClaimedAcrossTheSaveOfItsHolder)
{
    auto suite = openImpatient();
    for (int save = 0; save < 40; ++save) {
        SCOPED_TRACE(save);
        if (!holder_.isLocked()) {
            ASSERT_TRUE(holder_.tryLock(0));
        }
        suite->setValue(QStringLiteral("SavedInputString"), QStringLiteral("draft %1").arg(save));
        ASSERT_TRUE(suite->saveBeforeQuit());
        const QStringList sides = sideFiles();
        ASSERT_EQ(sides.size(), 1);
        const QString side = folder() + u'/' + sides.front();
        holder_.unlock();

        const FileDescriptor openedBefore(::open(QFile::encodeName(side).constData(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(openedBefore);
        std::atomic<bool> trying = false;
        std::atomic<bool> saved = false;
        std::atomic<int> claimedDuring = 0;
        std::thread start([&] {
            do {
                if (claimSideFile(side))
                    ++claimedDuring;
                trying = true;
            } while (!saved);
        });
        while (!trying)
            std::this_thread::yield();
        const bool flushed = suite->flush();
        saved = true;
        start.join();
        ASSERT_TRUE(flushed);
        ASSERT_TRUE(sideFiles().isEmpty());
        EXPECT_EQ(claimedDuring, 0);
        EXPECT_FALSE(claimSideFile(QStringLiteral("/proc/self/fd/%1").arg(openedBefore.get())));
    }
    EXPECT_EQ(openReadOnly()->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("draft 39"));
}

// Writes the list it holds and keeps one change of it in side files; runs duringSave once, from
// within the save that merges it.
struct KeptListMerge final : ListMerge {
    std::optional<SharedValueList> merged(const SharedValueList*, QString*) override
    {
        std::exchange(duringSave, [] {})();
        return list;
    }
    void written() override {}
    Value changesToKeep() const override { return Value(QStringLiteral("change")); }
    SharedValueList list;
    std::function<void()> duringSave = [] {};
};

// Changes of a list that a side file kept go with it only once a save wrote the list that took them
// back, though that list is handed over while another save is being written.
TEST_F(PlistSettingsLockedOut, ASideFileStaysUntilASaveWritesTheListThatTookItBack)
{
    const QString listKey = QStringLiteral("SavedWorkFlows");
    openImpatient()->setSharedList(listKey, {}, std::make_shared<KeptListMerge>());
    ASSERT_EQ(sideFiles().size(), 1);
    holder_.unlock();

    auto next = openImpatient();
    EXPECT_EQ(next->keptListChanges(listKey), std::vector<Value>{Value(QStringLiteral("change"))});
    const auto taking = std::make_shared<KeptListMerge>();
    taking->list = {std::make_shared<const ListEntry>(Value(QStringLiteral("taken back")))};
    const auto other = std::make_shared<KeptListMerge>();
    other->duringSave = [&] { next->setSharedList(listKey, taking->list, taking); };
    next->setSharedList(QStringLiteral("OtherList"), {}, other);
    EXPECT_TRUE(next->flush());
    EXPECT_EQ(sideFiles().size(), 1);
    EXPECT_TRUE(next->hasUnsavedChange(listKey));
    EXPECT_TRUE(next->flush());
    EXPECT_TRUE(sideFiles().isEmpty());
    EXPECT_EQ(openReadOnly()->value(listKey), Value(ValueList{QStringLiteral("taken back")}));
}

// Settings that a side file kept beside changes of a list, once saved while those still wait, are
// kept aside no longer: a later start never takes them back over what was saved since.
TEST_F(PlistSettingsLockedOut, SettingsSavedWhileChangesOfAListWaitAreNotTakenBackAgain)
{
    const QString listKey = QStringLiteral("SavedWorkFlows");
    const QString key = QStringLiteral("SavedInputString");
    {
        auto quitting = openImpatient();
        quitting->setValue(key, QStringLiteral("old"));
        quitting->setSharedList(listKey, {}, std::make_shared<KeptListMerge>());
    }
    holder_.unlock();
    {
        auto next = openImpatient();
        EXPECT_EQ(next->stringValue(key), QStringLiteral("old"));
        EXPECT_TRUE(next->flush());
        next->setValue(key, QStringLiteral("new"));
        EXPECT_TRUE(next->flush());
    }
    EXPECT_EQ(sideFiles().size(), 1);
    auto later = openImpatient();
    EXPECT_EQ(later->stringValue(key), QStringLiteral("new"));
    EXPECT_EQ(later->keptListChanges(listKey), std::vector<Value>{Value(QStringLiteral("change"))});
}

TEST_F(PlistSettings, QuittingTellsWhenChangesCanBeKeptNeitherWay)
{
    auto suite = open();
    suite->setValue(QStringLiteral("SavedInputString"), QStringLiteral("draft"));
    // A file where the settings folder should be: neither the settings nor a side file can be written.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder()).absolutePath()));
    ASSERT_TRUE(writeFileBytes(folder(), "not a folder"));
    test::CapturedMessages messages;
    EXPECT_FALSE(suite->saveBeforeQuit());
    EXPECT_TRUE(suite->hasPendingChanges());
}

// Delayed saves as the app makes them: the scheduler only hands them to the suite's writer thread.
class PlistSettingsWriter : public PlistSettingsLockedOut {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }
    std::unique_ptr<PlistSettingsSuite> openWriting(std::chrono::milliseconds lockWait)
    {
        return std::make_unique<PlistSettingsSuite>(path(), PlistSettingsSuite::Options{.scheduler = &scheduler_, .lockWait = lockWait});
    }
    static void waitUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_TRUE(condition());
    }
};

TEST_F(PlistSettingsWriter, WritesScheduledSavesOfSharedListsOnItsOwnThread)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    auto suite = openWriting(PlistSettingsSuite::kDefaultLockWait);
    const auto entry = std::make_shared<const ListEntry>(Value(sampleWorkflow(QStringLiteral("A"))));
    std::atomic<bool> madeOnMainThread = false;
    const auto made = std::make_shared<const ListEntry>([&] {
        madeOnMainThread = std::this_thread::get_id() == mainThread;
        return Value(sampleWorkflow(QStringLiteral("B")));
    });
    suite->setSharedList(QStringLiteral("SavedWorkFlows"), {entry, nullptr, made, entry});
    suite->setValue(QStringLiteral("Version"), QStringLiteral("1"));
    scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
    waitUntil([&] { return !suite->hasPendingChanges(); });
    EXPECT_FALSE(madeOnMainThread);
    const Value list(ValueList{entry->value(), sampleWorkflow(QStringLiteral("B")), entry->value()});
    EXPECT_EQ(suite->value(QStringLiteral("SavedWorkFlows")), list);
    EXPECT_EQ(openReadOnly()->values(), (Dictionary{{QStringLiteral("SavedWorkFlows"), list}, {QStringLiteral("Version"), QStringLiteral("1")}}));
}

// Quitting waits for the save being written, then writes what came after it; what still cannot be
// written goes into the side file, which the next start takes back.
TEST_F(PlistSettingsWriter, QuittingFinishesTheSaveInFlightOrKeepsItInTheSideFile)
{
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released);
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(holder_.tryLock(0));
        auto suite = openWriting(released ? 10s : 10ms);
        suite->setValue(QStringLiteral("first"), 1);
        // The writer takes this save and waits for the lock.
        scheduler_.advance(PlistSettingsSuite::kDefaultSaveDelay);
        suite->setValue(QStringLiteral("second"), 2);
        std::thread otherProcess([&] {
            if (released) {
                std::this_thread::sleep_for(100ms);
                holder_.unlock();
            }
        });
        EXPECT_TRUE(suite->saveBeforeQuit());
        otherProcess.join();
        // Kept in the side file, they stay pending here too.
        EXPECT_EQ(suite->hasPendingChanges(), !released);
        EXPECT_EQ(sideFiles().size(), released ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(path()), released);
        suite.reset();
        if (!released)
            holder_.unlock();
        auto next = openReadOnly();
        EXPECT_EQ(next->integerValue(QStringLiteral("first")), 1);
        EXPECT_EQ(next->integerValue(QStringLiteral("second")), 2);
    }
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
