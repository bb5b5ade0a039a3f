/*
 * Checks ConfinedFolder, which reaches the entries of one opened folder by single names only and
 * refuses to pass through links, FIFOs or the wrong kind of entry. Writes make a temporary file
 * and rename it into place, so the tests snapshot a second folder before and after, list what
 * remains under the name, and check owner-only permissions. Reads go through readRegularFile,
 * which reports an outcome, a problem text and the bytes. The FIFOs made here must never see a
 * reader.
 */
#include "platform/ConfinedFolder.h"
#include "platform/RegularFile.h"

#include "tests/support/Fifo.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace quillery;

// Another program may put anything under the name of a file the app writes there. The write
// replaces a link, never what it leads to, and never waits on a FIFO; a folder stays and the write
// is refused. Nothing outside changes, and no temporary file is left behind.
TEST(ConfinedFolder, AWriteReplacesWhatStandsUnderTheNameButNeverGoesThroughIt)
{
    const QByteArray outsideBytes = "outside, untouched";
    struct Case {
        const char* what;
        // Sets up the entry under the name before the folder is opened, returning false if that
        // setup failed.
        std::function<bool(const QString& at, const QString& outside)> make;
        bool written;
    };
    // The dangling link points at a name that does not exist outside; the later snapshot shows the
    // write did not create it.
    const Case cases[] = {
        {"nothing", [](const QString&, const QString&) { return true; }, true},
        {"an older file", [](const QString& at, const QString&) { return test::writeFileBytes(at, "old"); }, true},
        {"a link to a file outside",
         [](const QString& at, const QString& outside) { return QFile::link(outside + QStringLiteral("/file"), at); },
         true},
        {"a link to a folder outside",
         [](const QString& at, const QString& outside) { return QFile::link(outside + QStringLiteral("/folder"), at); },
         true},
        {"a dangling link",
         [](const QString& at, const QString& outside) { return QFile::link(outside + QStringLiteral("/new"), at); },
         true},
        {"a folder", [](const QString& at, const QString&) { return QDir().mkdir(at); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        QTemporaryDir outside;
        ASSERT_TRUE(test::writeFileBytes(outside.filePath(QStringLiteral("file")), outsideBytes));
        ASSERT_TRUE(QDir().mkdir(outside.filePath(QStringLiteral("folder"))));
        const QString at = folder.filePath(QStringLiteral("own.json"));
        ASSERT_TRUE(c.make(at, outside.path()));
        // Taken after setup, so only changes made by the write itself can show.
        const std::map<QString, QByteArray> outsideBefore = test::folderSnapshot(outside.path());

        const ConfinedFolder confined = ConfinedFolder::open(folder.path());
        ASSERT_TRUE(confined);
        QString problem;
        const std::optional<FolderEntry> written = confined.writeFile(u"own.json", "new bytes", &problem);

        EXPECT_EQ(test::folderSnapshot(outside.path()), outsideBefore);
        // own.json is the only name left, so no temporary file remains whether the write succeeded
        // or was refused.
        EXPECT_EQ(confined.names(), QStringList{QStringLiteral("own.json")});
        if (c.written) {
            ASSERT_TRUE(written) << problem.toStdString();
            const FolderEntry found = confined.entry(u"own.json");
            EXPECT_EQ(found.kind, FolderEntry::Kind::file);
            // The entry writeFile returns must match a fresh look at the name.
            EXPECT_EQ(found.size, written->size);
            EXPECT_EQ(found.modifiedMs, written->modifiedMs);
            EXPECT_EQ(test::fileBytes(at), "new bytes");
            // Under the mask, only owner read and write may be set.
            EXPECT_EQ(QFileInfo(at).permissions() & QFileDevice::Permissions::fromInt(0x7077),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(problem, QStringLiteral("a folder stands in its place"));
            EXPECT_EQ(confined.entry(u"own.json").kind, FolderEntry::Kind::folder);
        }
    }

    // A FIFO is replaced unopened.
    QTemporaryDir folder;
    // Opening a FIFO for writing blocks until a reader appears, so a write that opened it would
    // hang this test.
    const test::Fifo fifo(folder.filePath(QStringLiteral("own.json")));
    ASSERT_TRUE(fifo.made());
    const ConfinedFolder confined = ConfinedFolder::open(folder.path());
    EXPECT_TRUE(confined.writeFile(u"own.json", "new bytes"));
    EXPECT_EQ(confined.entry(u"own.json").kind, FolderEntry::Kind::file);
    EXPECT_FALSE(fifo.readerSeen());
}

TEST(ConfinedFolder, FoldersAndFilesAreReachedOnlyUnderTheirOwnNames)
{
    QTemporaryDir folder;
    QTemporaryDir outside;
    ASSERT_TRUE(test::writeFileBytes(outside.filePath(QStringLiteral("file")), "outside"));
    // Links to a folder and a file outside sit beside a real file, folder and FIFO, so each opener
    // meets every kind.
    ASSERT_TRUE(QFile::link(outside.path(), folder.filePath(QStringLiteral("linkedFolder"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("file")), folder.filePath(QStringLiteral("linkedFile"))));
    ASSERT_TRUE(test::writeFileBytes(folder.filePath(QStringLiteral("file")), "inside"));
    ASSERT_TRUE(QDir().mkdir(folder.filePath(QStringLiteral("folder"))));
    const test::Fifo fifo(folder.filePath(QStringLiteral("fifo")));
    ASSERT_TRUE(fifo.made());
    const ConfinedFolder confined = ConfinedFolder::open(folder.path());
    ASSERT_TRUE(confined);

    struct FolderCase {
        const char16_t* name;
        bool opened;
        const char* problem;
    };
    const FolderCase folders[] = {
        {u"folder", true, ""},
        {u"missing", false, ""},
        {u"linkedFolder", false, "not a folder but a link"},
        {u"file", false, "not a folder but a regular file"},
        {u"fifo", false, "not a folder but a FIFO"},
        {u"..", false, "not a single name"},
        {u"folder/..", false, "not a single name"},
        {u"", false, "not a single name"},
    };
    for (const FolderCase& c : folders) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        // Preset to a sentinel, which shows folder() always sets problem, leaving it empty on
        // success and when no entry has the name.
        QString problem = QStringLiteral("unset");
        EXPECT_EQ(bool(confined.folder(QStringView(c.name), &problem)), c.opened);
        EXPECT_EQ(problem, QString::fromUtf8(c.problem));
    }
    // A folder made is owner-only; one there is opened as it is.
    EXPECT_TRUE(confined.makeFolder(u"made").makeFolder(u"below"));
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("made"))).permissions() & QFileDevice::Permissions::fromInt(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("made/below"))).isDir());
    QString problem;
    // An existing link is refused rather than followed, even though it leads to a folder.
    EXPECT_FALSE(confined.makeFolder(u"linkedFolder", &problem));
    EXPECT_EQ(problem, QStringLiteral("not a folder but a link"));

    struct FileCase {
        const char16_t* name;
        FolderEntry::Kind kind;
        RegularFileRead::Outcome outcome;
        const char* problem;
    };
    const FileCase files[] = {
        {u"file", FolderEntry::Kind::file, RegularFileRead::Outcome::Read, ""},
        {u"missing", FolderEntry::Kind::absent, RegularFileRead::Outcome::Absent, ""},
        {u"linkedFile", FolderEntry::Kind::link, RegularFileRead::Outcome::Refused, "not a regular file but a link"},
        {u"folder", FolderEntry::Kind::folder, RegularFileRead::Outcome::Refused, "not a regular file but a folder"},
        {u"fifo", FolderEntry::Kind::fifo, RegularFileRead::Outcome::Refused, "not a regular file but a FIFO"},
    };
    for (const FileCase& c : files) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        EXPECT_EQ(confined.entry(QStringView(c.name)).kind, c.kind);
        // Every refusal names the kind found; only the regular file is read, and its bytes come
        // back whole.
        const RegularFileRead read = readRegularFile(confined, QStringView(c.name), 1 << 20);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.problem, QString::fromUtf8(c.problem));
        EXPECT_EQ(read.bytes, c.outcome == RegularFileRead::Outcome::Read ? QByteArray("inside") : QByteArray());
    }
    EXPECT_FALSE(fifo.readerSeen());
    // names() lists every entry, links and the FIFO included, in sorted order.
    EXPECT_EQ(confined.names(), (QStringList{QStringLiteral("fifo"), QStringLiteral("file"), QStringLiteral("folder"),
                                             QStringLiteral("linkedFile"), QStringLiteral("linkedFolder"),
                                             QStringLiteral("made")}));
}

// What a crash between making a write's temporary file and its rename leaves is known by its name
// and removed as a file only: a link of that name goes, never what it leads to, and a folder stays.
TEST(ConfinedFolder, ALeftoverTemporaryFileIsKnownByItsNameAndRemovedAsAFileOnly)
{
    // A temporary name is a dot, the target, a dot, and one to 13 lowercase base-36 digits;
    // anything else maps to an empty target. The split is at the last dot, so ".A.json.0" names
    // A.json and ".x.y" names x.
    const struct {
        const char* name;
        const char* target;
    } names[] = {
        {".0.json.3k9z1x0a2b4c7", "0.json"}, {".A.json.0", "A.json"}, {".x.y", "x"},
        {".0.json.3k9z1x0a2b4c7d", ""}, // longer than a 64-bit number in base 36
        {".0.json.ABC", ""}, {".0.json.", ""}, {"0.json.abc", ""}, {"..abc", ""}, {".abc", ""}, {".0.json.a-b", ""},
    };
    for (const auto& n : names)
        EXPECT_EQ(ConfinedFolder::temporaryTarget(QString::fromLatin1(n.name)), QLatin1String(n.target)) << n.name;

    QTemporaryDir root;
    QTemporaryDir outside;
    ASSERT_TRUE(test::writeFileBytes(outside.filePath(QStringLiteral("kept")), "outside"));
    const ConfinedFolder folder = ConfinedFolder::open(root.path());
    // Writing 0.json first puts a real file beside the leftovers, and the final listing shows it
    // kept.
    ASSERT_TRUE(folder.writeFile(QStringLiteral("0.json"), "written"));
    // The name a write would use, left by a crash.
    ASSERT_TRUE(test::writeFileBytes(root.filePath(QStringLiteral(".0.json.abc")), "half"));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("kept")), root.filePath(QStringLiteral(".1.json.abc"))));
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral(".2.json.abc")));
    QString problem;
    EXPECT_TRUE(folder.removeFile(QStringLiteral(".0.json.abc"), &problem));
    // A second removal of the same name finds nothing and fails, yet leaves problem empty: absence
    // gets no problem text.
    EXPECT_FALSE(folder.removeFile(QStringLiteral(".0.json.abc"), &problem));
    EXPECT_TRUE(problem.isEmpty());
    // A link under a temporary name is refused with the same text a read gives, and the file it
    // leads to keeps its bytes.
    EXPECT_FALSE(folder.removeFile(QStringLiteral(".1.json.abc"), &problem));
    EXPECT_EQ(problem, notARegularFile(FolderEntry::Kind::link));
    EXPECT_FALSE(folder.removeFile(QStringLiteral(".2.json.abc"), &problem));
    // Only the regular leftover is gone; the link, the folder and 0.json stay.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral(".1.json.abc"), QStringLiteral(".2.json.abc"), QStringLiteral("0.json")}));
    EXPECT_EQ(test::fileBytes(outside.filePath(QStringLiteral("kept"))), "outside");
}
