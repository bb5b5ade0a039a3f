/*
 * Tests the share menu: which entries each kind of item offers, and what copy, save and open
 * produce through the fixture's clipboard, file chooser, URL handler and review scheduler. The
 * Sharing fixture shows one main window to anchor the popups and raises the usage count so that a
 * completed share can trigger a review request. Entries are chosen with real mouse clicks on their
 * geometry, then settle drains the queued events the menu posts. Two plain tests cover text
 * documents read as UTF-8 and the file names offered for saving.
 */
#include "UiTestSupport.h"

#include "UrlRecorder.h"

#include "app/InputDoument.h"
#include "ui/components/ShareMenu.h"

#include "app/AppStoreReview.h"
#include "base/Environment.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

using namespace quillery;
using namespace quillery::test;

namespace {

class Sharing : public UiTest {
protected:
    Sharing()
    {
        // A shown window gives mapToGlobal real coordinates for the popup position.
        window.resize(600, 400);
        window.show();
        // From the second start on the review prompt may be asked for.
        UsageDefaults::setNumberOfUsages(*standard, 5);
    }

    // The visible entry texts, in menu order, compared against each case's expected list.
    static QStringList titles(const QMenu& menu)
    {
        QStringList result;
        for (const QAction* action : menu.actions())
            result << action->text();
        return result;
    }

    // Chooses the entry of the open menu (copy, save or open) like a user: a click on it.
    static void choose(ShareMenu& menu, const char* entry)
    {
        // Clicks the centre of the entry's geometry, so the menu's own mouse handling triggers the
        // action.
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(child<QAction>(&menu, entry)).center());
    }

    void settle()
    {
        // Three rounds, so events queued while earlier events are handled get processed too.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    QMainWindow window;
};

} // namespace

TEST_F(Sharing, EachKindOffersItsItemsAndNothingOpensWithNothingToShare)
{
    ShareMenu menu(manager.services(), &window);
    const QPoint at = window.mapToGlobal(QPoint(20, 20));
    struct Case {
        ShareItem item;
        QStringList titles;
    };
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // A file item lists Copy last, unlike text and images.
    const Case cases[] = {
        {ShareItem::ofText(QStringLiteral("x")), {"Copy", "Save to File…", "Open in Default App"}},
        {ShareItem::ofImage(image), {"Copy Image", "Save as PNG…", "Open in Default App"}},
        {ShareItem::ofFile(QStringLiteral("/tmp/audio.mp3")), {"Save a Copy…", "Open in Default App", "Copy"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(menu.popupFor(c.item, at));
        EXPECT_EQ(titles(menu), c.titles);
        menu.hide();
        settle();
    }
    // An empty item or a null image has nothing to share: popupFor returns false and the menu
    // stays hidden.
    EXPECT_FALSE(menu.popupFor(ShareItem(), at));
    EXPECT_FALSE(menu.popupFor(ShareItem::ofImage(QImage()), at));
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(Sharing, CopiesTextAndImagesToTheClipboard)
{
    ShareMenu menu(manager.services(), &window);
    const QPoint at = window.mapToGlobal(QPoint(20, 20));
    ASSERT_TRUE(menu.popupFor(ShareItem::ofText(QStringLiteral("Crème brûlée\n")), at));
    choose(menu, "copy");
    settle();
    // Accented letters and the trailing newline must reach the clipboard unchanged.
    EXPECT_EQ(pasteboard->text(), "Crème brûlée\n");

    QImage image(10, 6, QImage::Format_ARGB32);
    image.fill(QColor(1, 2, 3));
    ASSERT_TRUE(menu.popupFor(ShareItem::ofImage(image), at));
    choose(menu, "copy");
    settle();
    // Converted so the pixel compare does not depend on the format the clipboard hands back.
    const QImage copied = pasteboard->image().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(copied.size(), image.size());
    EXPECT_EQ(copied.pixel(5, 3), image.pixel(5, 3));
}

TEST_F(Sharing, SavesThroughTheFileChooserAndAsksForTheReviewOncePerClose)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("saved.txt"));
    // The first save answers with the target path; the second gets std::nullopt, i.e. a cancel.
    fileAnswers = {target, std::nullopt};
    ShareMenu menu(manager.services(), &window);
    // As the screens do.
    QObject::connect(&menu, &ShareMenu::completed, &manager, &AppManager::requestReviewIfNeeded);
    QSignalSpy completed(&menu, &ShareMenu::completed);
    const QPoint at = window.mapToGlobal(QPoint(20, 20));

    ASSERT_TRUE(menu.popupFor(ShareItem::ofText(QStringLiteral("line one\nline two")), at));
    choose(menu, "save");
    settle();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].mode, FileChooserRequest::Mode::Save);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "line one\nline two");
    // One finished save emits completed once.
    EXPECT_EQ(completed.size(), 1);
    // The review check ran once: it stored when it asked, and the prompt comes a second later.
    EXPECT_EQ(UsageDefaults::lastReviewRequestedAt(*standard), Environment::current()->now());
    scheduler->advance(AppStoreReview::kPromptDelay);
    EXPECT_EQ(reviews->requests, 1);

    // A cancelled save and a menu closed with nothing chosen each end the share once more.
    ASSERT_TRUE(menu.popupFor(ShareItem::ofText(QStringLiteral("x")), at));
    choose(menu, "save");
    settle();
    ASSERT_TRUE(menu.popupFor(ShareItem::ofText(QStringLiteral("x")), at));
    QTest::keyClick(&menu, Qt::Key_Escape);
    settle();
    // 1 from the save, plus 1 from the cancelled save and 1 from Escape, gives 3.
    EXPECT_EQ(completed.size(), 3);
    // Escape never reaches the chooser, so only the two saves asked for a file.
    EXPECT_EQ(fileRequests.size(), 2u);
}

TEST_F(Sharing, OpenWritesIntoAPrivateCacheFolder)
{
    UrlRecorder recorder;
    // Sends file URLs to the recorder, so nothing opens for real.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    ShareMenu menu(manager.services(), &window);
    ASSERT_TRUE(menu.popupFor(ShareItem::ofText(QStringLiteral("to open")), window.mapToGlobal(QPoint(20, 20))));
    choose(menu, "open");
    settle();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(recorder.opened.size(), 1);
    const QFileInfo opened(recorder.opened.front().toLocalFile());
    EXPECT_EQ(opened.absolutePath(), ShareMenu::cacheFolder());
    // Masking with 0x0077 keeps the group and other bits; none may be set on the cache folder.
    EXPECT_EQ(QFileInfo(ShareMenu::cacheFolder()).permissions() & 0x0077, QFileDevice::Permissions());
    QFile file(opened.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "to open");
}

TEST(InputDoument, RoundTripsUtf8AndRefusesEverythingElse)
{
    QTemporaryDir folder;
    // The empty string must round-trip as well.
    for (const QString& text : {QStringLiteral("Grüße 😀\r\nzwei"), QString()}) {
        const QString path = folder.filePath(QStringLiteral("doc.txt"));
        ASSERT_TRUE(InputDoument{text}.writeFile(path));
        // The file size equals the UTF-8 byte count, so writing adds no byte order mark.
        EXPECT_EQ(QFileInfo(path).size(), text.toUtf8().size());
        const InputDoumentReadResult read = InputDoument::fromFile(path);
        ASSERT_FALSE(read.hasError());
        EXPECT_EQ(read.document().input, text);
    }
    // A leading UTF-8 byte order mark is dropped on reading.
    EXPECT_EQ(InputDoument::fromContents("\xEF\xBB\xBFtext").document().input, "text");
    // Three byte sequences that are not valid UTF-8; each must be refused as a corrupt file rather
    // than decoded loosely.
    for (const QByteArray& bad : {QByteArray("caf\xE9"), QByteArray("\xC0\xAF"), QByteArray("\xED\xA0\x80")}) {
        const InputDoumentReadResult read = InputDoument::fromContents(bad);
        ASSERT_TRUE(read.hasError());
        EXPECT_EQ(read.error(), DocumentError::fileReadCorruptFile);
    }
    // Reading a folder or a missing path must fail rather than yield an empty document.
    EXPECT_TRUE(InputDoument::fromFile(folder.path()).hasError()) << "a folder is no regular file";
    EXPECT_TRUE(InputDoument::fromFile(folder.filePath(QStringLiteral("missing"))).hasError());
}


TEST(ShareItems, FileNamesAreMadeSafeForEveryFileSystem)
{
    const QString fallback = QStringLiteral("workflow");
    const struct {
        QString stem;
        QString name;
    } cases[] = {
        {QStringLiteral("Markdown Table from CSV"), QStringLiteral("Markdown Table from CSV.json")},
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("a-b-c-d-e-f-g-h-i-j.json")},
        {QStringLiteral("two\nlines\tand  tabs"), QStringLiteral("two-lines-and tabs.json")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etc-passwd.json")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden.json")},
        {QStringLiteral("  "), QStringLiteral("workflow.json")},
        {QString(), QStringLiteral("workflow.json")},
        {QStringLiteral("Émoji 😀 ok"), QStringLiteral("Émoji 😀 ok.json")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareItem::safeFileName(c.stem, u".json", fallback), c.name) << c.stem.toStdString();

    // A long name is cut, never inside a character.
    const QString faces = QString(79, QLatin1Char('x')) + QStringLiteral("😀😀");
    const QString cut = ShareItem::safeFileName(faces, u".json", fallback);
    EXPECT_EQ(cut, QString(79, QLatin1Char('x')) + QStringLiteral(".json"));
}

TEST_F(Sharing, AFileIsSavedUnderTheNameItCarries)
{
    QTemporaryDir folder;
    const QString exported = folder.filePath(QStringLiteral("workflow.json"));
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();
    ShareMenu menu(manager.services(), &window);
    ASSERT_TRUE(menu.popupFor(ShareItem::ofFile(exported, QStringLiteral("My Flow.json")), window.mapToGlobal(QPoint(20, 20))));
    choose(menu, "save");
    settle();
    ASSERT_EQ(fileRequests.size(), 1u);
    // The suggested name is the one the item carries, not the temporary file's own name.
    EXPECT_EQ(fileRequests[0].suggestedName, QStringLiteral("My Flow.json"));
}
