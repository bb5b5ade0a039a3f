/*
 * Checks how the plist settings store treats its file on disk: the folder and file are kept
 * owner-only, unreadable content is moved to a ".corrupt-" copy and reported once, paths that are
 * not small regular files are refused, and each distinct bad content is kept only once. Each test
 * opens a store through the fixture and writes or damages the file directly. It then checks
 * storageState, takeCorruptFileReport, the bytes of the kept copy and what a fresh open reads
 * back. The first two looped tests wipe the folder before each case, so every case starts with
 * nothing on disk.
 */
#include "../PlistSettingsFixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace quillery;
using quillery::test::fileBytes;
using quillery::test::PlistSettings;
using quillery::test::sampleWorkflow;
using quillery::test::writeFileBytes;

TEST_F(PlistSettings, FolderAndFileAreOwnerOnly)
{
    auto suite = open();
    suite->setValue(QStringLiteral("k"), 1);
    ASSERT_TRUE(suite->flush());
    // mode() is compared as octal permission bits: 0700 gives the folder read, write and search to
    // the owner alone, and 0600 gives the file read and write to the owner alone.
    EXPECT_EQ(mode(folder()), mode_t(0700));
    EXPECT_EQ(mode(path()), mode_t(0600));

    // A file that another tool left readable by others is tightened by the next save.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
    // The new value gives the flush a change to save, and the file is expected to be back at 0600
    // after that save.
    suite->setValue(QStringLiteral("k"), 2);
    ASSERT_TRUE(suite->flush());
    EXPECT_EQ(mode(path()), mode_t(0600));
}

TEST_F(PlistSettings, UnreadableFileIsKeptAsideReportedOnceAndNeverOverwritten)
{
    // The cases are an empty file, a plist cut off after 120 bytes, a valid plist whose root is an
    // array and not a dictionary, and raw bytes. The explicit length of 22 keeps the leading NUL;
    // a C-string length would stop at it.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"truncated", plist("<key>SavedWorkFlows</key><array><dict><key>Id</key>").left(120)},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        {"garbage", QByteArray("\x00\xff not a property list", 22)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Kept copies and saved files from the previous case would otherwise change what open()
        // finds.
        QDir(folder()).removeRecursively();
        writeFile(bytes);
        // The recorder is made before open(), so the warning raised while reading the bad file is
        // counted.
        test::CapturedMessages messages;

        auto suite = open();
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Corrupt);
        EXPECT_TRUE(suite->values().empty());
        // The report is handed out once; the second take below must come back empty.
        const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->path, path());
        // The copy is named after the settings path plus a ".corrupt-" suffix and holds the
        // unreadable bytes unchanged. The original path no longer exists.
        EXPECT_TRUE(report->keptAsidePath.startsWith(path() + QStringLiteral(".corrupt-")));
        EXPECT_EQ(fileBytes(report->keptAsidePath), bytes);
        EXPECT_FALSE(QFileInfo::exists(path()));
        EXPECT_FALSE(suite->takeCorruptFileReport());
        EXPECT_EQ(messages.warningCount(), 1);

        // New settings start a new file; the kept copy stays as it was.
        suite->setValue(QStringLiteral("Version"), QStringLiteral("1.0"));
        ASSERT_TRUE(suite->flush());
        // A fresh open sees only the new key, so nothing from the damaged bytes reaches the new
        // file.
        EXPECT_EQ(open()->values(), (Dictionary{{QStringLiteral("Version"), QStringLiteral("1.0")}}));
        EXPECT_EQ(fileBytes(report->keptAsidePath), bytes);
    }
}

TEST_F(PlistSettings, PathThatIsNotASmallRegularFileIsRefusedWithoutReading)
{
    // Each case puts at path() something that must not be read: a link to an endless device, a
    // FIFO, whose open for reading blocks until a writer appears, a folder, and a sparse file. 300
    // << 20 is 314,572,800 bytes, above the 256 MB named in the case.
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
        // removeRecursively took the folder away, and every case creates its entry inside it.
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(make());
        test::CapturedMessages messages;
        auto suite = open();
        EXPECT_EQ(suite->storageState(), SettingsStorageState::Corrupt);
        const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
        ASSERT_TRUE(report);
        // Even a link, FIFO or folder is moved aside, and the report names where it went.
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
    // The saved file is overwritten behind the open suite's back.
    writeFile("<plist><dict><key>broken");

    suite->setValue(QStringLiteral("Version"), QStringLiteral("2"));
    // The save must find the damaged content and keep it aside before writing.
    ASSERT_TRUE(suite->flush());
    const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(fileBytes(report->keptAsidePath), QByteArray("<plist><dict><key>broken"));
    // Everything this suite knew is written again, nothing is lost.
    EXPECT_EQ(open()->values().size(), 2u);
}

// An unreadable file that comes back at every start (another tool puts it back, say) is kept once
// per content: the report names the copy already kept, and no kept copy is ever removed.
TEST_F(PlistSettings, AnUnreadableFileIsKeptOncePerContent)
{
    const QByteArray first = "<plist><dict><key>broken";
    const QByteArray second = "not a property list";
    // Lists the kept copies in the folder by their name pattern, sorted by name.
    const auto copies = [&] {
        return QDir(folder()).entryList({QStringLiteral("group.plist.corrupt-*")}, QDir::Files | QDir::Hidden, QDir::Name);
    };
    QStringList kept;
    // After each start, the folder must hold this many copies. The first content three times keeps
    // 1, the second content adds one for 2, and the first content again reuses its earlier copy,
    // so the count stays at 2.
    const struct {
        const QByteArray& bytes;
        int copies;
    } starts[] = {{first, 1}, {first, 1}, {first, 1}, {second, 2}, {second, 2}, {first, 2}};
    // Nothing is wiped between starts, so copies pile up across iterations.
    for (const auto& start : starts) {
        SCOPED_TRACE(start.bytes.toStdString());
        writeFile(start.bytes);
        test::CapturedMessages messages;
        auto suite = open();
        const std::optional<CorruptSettingsFile> report = suite->takeCorruptFileReport();
        ASSERT_TRUE(report);
        EXPECT_EQ(fileBytes(report->keptAsidePath), start.bytes);
        EXPECT_FALSE(QFileInfo::exists(path()));
        EXPECT_EQ(copies().size(), start.copies);
        // kept collects each distinct copy path; at the end there must be exactly two, holding
        // first and then second.
        if (!kept.contains(report->keptAsidePath))
            kept.append(report->keptAsidePath);
    }
    EXPECT_EQ(kept.size(), 2);
    EXPECT_EQ(fileBytes(kept[0]), first);
    EXPECT_EQ(fileBytes(kept[1]), second);
}
