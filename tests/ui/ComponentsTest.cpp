/*
 * Widget tests for shared UI pieces: a page stack with a back button, a host that opens
 * window-modal dialogs from boolean properties, size-derived layout properties, the keyboard
 * frame, editors bound to the stored font size, a file chooser that a script can answer, a masked
 * secret field and the main window's geometry restore. Each test builds its widgets locally,
 * drives them with Qt's test helpers or direct calls, and checks the visible state. Where a test
 * checks that a widget was freed, it first delivers the posted DeferredDelete events, which
 * processEvents alone does not run. The file-chooser script is process-wide, so each test that
 * sets it clears it again.
 */
#include "UiTestSupport.h"

#include "ui/components/FileChooser.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/NavigationStack.h"
#include "ui/components/ResponsiveView.h"
#include "ui/components/SecretField.h"
#include "ui/components/SheetHost.h"
#include "ui/main/KeybordManager.h"
#include "ui/window/MainWindow.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <optional>

using namespace quillery;
using namespace quillery::test;

// Four pages are pushed. The back button is hidden on the root and otherwise shows the title of
// the page below the current one, so with the untitled third page below "Fourth" it reads "Back".
// Alt+Left and a click each pop one page, from 4 to 3 to 2, popToRoot leaves 1, and the root
// cannot be popped.
TEST(NavigationStack, TheBackButtonCarriesThePreviousTitleAndAltLeftGoesBack)
{
    QMainWindow window;
    auto* stack = new NavigationStack;
    window.setCentralWidget(stack);
    window.show();
    stack->push(new QLabel(QStringLiteral("root")), QStringLiteral("Workflows"));
    QToolButton* back = child<QToolButton>(stack->bar(), "back");
    EXPECT_FALSE(back->isVisible());
    EXPECT_EQ(stack->bar()->title(), "Workflows");

    auto* trailing = new QToolButton;
    // A QPointer turns null when its page is deleted, which is how the end of the test sees that
    // the popped page was freed.
    QPointer<QWidget> editor = new QLabel(QStringLiteral("editor"));
    stack->push(editor, QStringLiteral("Clean Up"), trailing);
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(stack->currentPage(), editor);
    EXPECT_EQ(stack->bar()->title(), "Clean Up");
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->text(), "Workflows");
    EXPECT_TRUE(trailing->isVisible());

    stack->push(new QLabel, QString());
    stack->push(new QLabel, QStringLiteral("Fourth"));
    EXPECT_EQ(back->text(), "Back") << "an untitled page is still a way back";

    // The window is made active and the button focused so that the synthesized Alt+Left reaches a
    // focused widget in the active window.
    QApplication::setActiveWindow(&window);
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(stack->depth(), 3);
    back->click();
    EXPECT_EQ(stack->depth(), 2);
    stack->popToRoot();
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_FALSE(stack->pop()) << "the root stays";
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull()) << "popped pages are deleted";
}

namespace {
// A bare object with one bool property. Because the property is declared MEMBER with NOTIFY,
// setProperty changes the field and emits showSettingsChanged, which gives SheetHost a change it
// can follow by property name.
class Flags : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showSettings MEMBER showSettings_ NOTIFY showSettingsChanged)
public:
    bool showSettings_ = false;
signals:
    void showSettingsChanged();
};
} // namespace

TEST(SheetHost, AFlagOpensItsDialogWindowModalAndTheDialogClosingClearsIt)
{
    QMainWindow window;
    window.show();
    Flags flags;
    SheetHost host(&window);
    QPushButton opener;
    QAction action;
    // A button and an action can both be bound to the same flag; they stay disabled while no sheet
    // is registered for it, and registering one enables them.
    host.bindControl(&opener, &flags, "showSettings");
    host.bindControl(&action, &flags, "showSettings");
    EXPECT_FALSE(opener.isEnabled());
    EXPECT_FALSE(action.isEnabled());

    // Raising the flag before any sheet is registered opens nothing, and lowering it again leaves
    // the host with no dialog to close.
    flags.setProperty("showSettings", true);
    EXPECT_EQ(host.dialog(&flags, "showSettings"), nullptr) << "no dialog registered yet";
    flags.setProperty("showSettings", false);

    // made counts factory calls. A fresh dialog is built each time the flag turns true after
    // registration, so the two openings below make 2 and the earlier unregistered raise makes
    // none.
    int made = 0;
    host.registerSheet(&flags, "showSettings", [&made](QWidget* parent) {
        ++made;
        return new QDialog(parent);
    });
    EXPECT_TRUE(opener.isEnabled());
    EXPECT_TRUE(action.isEnabled());

    flags.setProperty("showSettings", true);
    QDialog* dialog = host.dialog(&flags, "showSettings");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The dialog is parented to the host's window and is window-modal, so it blocks that window
    // only.
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &window);
    // Escape rejects the dialog; the host then writes false back to the flag and forgets the
    // dialog, so the lookup returns null.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(flags.property("showSettings").toBool());
    EXPECT_EQ(host.dialog(&flags, "showSettings"), nullptr);

    flags.setProperty("showSettings", true);
    ASSERT_NE(host.dialog(&flags, "showSettings"), nullptr);
    // Lowering the flag from outside closes the open dialog in the same way.
    flags.setProperty("showSettings", false);
    EXPECT_EQ(host.dialog(&flags, "showSettings"), nullptr) << "clearing the flag closes the dialog";
    EXPECT_EQ(made, 2);
}

// Properties::of sets isLandscape when the width exceeds the height and isiPad when the width is
// at least 800, whatever the height. So 799x500 is landscape but not a pad, 800x500 is both,
// 600x800 is neither though its height is 800, and 900x900 is a pad but not landscape.
TEST(ResponsiveView, PadIdiomFromEightHundredPixelsAndSquareIsNotLandscape)
{
    struct Case {
        QSize size;
        bool landscape, pad;
    };
    for (const Case& c : {Case{{600, 800}, false, false}, Case{{799, 500}, true, false}, Case{{800, 500}, true, true},
                          Case{{900, 900}, false, true}, Case{{1200, 700}, true, true}}) {
        const Properties properties = Properties::of(c.size, false);
        EXPECT_EQ(properties.isLandscape, c.landscape) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(properties.isiPad, c.pad) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(properties.size, c.size);
    }
    // A view that is resized and shown emits propertiesChanged with the Properties of its size;
    // the last emission, for 1200x700, reports a pad.
    ResponsiveView view;
    QSignalSpy changed(&view, &ResponsiveView::propertiesChanged);
    view.resize(1200, 700);
    view.show();
    QApplication::processEvents();
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_TRUE(changed.last().at(0).value<Properties>().isiPad);
}

// The manager is a process-wide singleton, so the test expects it to start with no keyboard shown.
// adjustForKeyboard with a frame marks the keyboard visible. willHide stores a frame that is
// present but null, zero wide and zero high, rather than clearing the optional, and a null frame
// counts as hidden.
TEST(KeybordManager, AHiddenKeyboardIsTheZeroFrame)
{
    KeybordManager& keyboard = KeybordManager::shared();
    EXPECT_FALSE(keyboard.isKeyboardVisible());
    keyboard.adjustForKeyboard(QRectF(0, 400, 800, 300));
    EXPECT_TRUE(keyboard.isKeyboardVisible());
    keyboard.willHide();
    ASSERT_TRUE(keyboard.keyboardFrame().has_value());
    EXPECT_TRUE(keyboard.keyboardFrame()->isNull());
    EXPECT_FALSE(keyboard.isKeyboardVisible());
}

// The editor follows the bound font size but draws it clamped to 6 through 200 points: 16 stays
// 16, 999912 draws at 200, and 0 and -3 draw at 6. The preference still returns the stored number
// unchanged.
TEST_F(UiTest, EditorsDrawAtTheStoredSizeClampedAndKeepTheStoredValue)
{
    MyTextEditor editor(manager.preferences().bindableFontSize());
    QSignalSpy edited(&editor, &MyTextEditor::textEdited);
    for (const auto& [stored, drawn] : {std::pair{16, 16}, {999912, 200}, {0, 6}, {-3, 6}, {200, 200}}) {
        manager.preferences().setFontSize(stored);
        EXPECT_EQ(editor.font().pointSize(), drawn) << stored;
        EXPECT_EQ(manager.preferences().fontSize(), stored);
    }
    // Only typing emits textEdited; setText is a programmatic change and emits nothing.
    editor.setText(QStringLiteral("set"));
    EXPECT_TRUE(edited.isEmpty()) << "setting the text is no edit";
    editor.show();
    editor.setFocus();
    // The editor must be shown and focused for the synthesized key to be typed into it.
    QTest::keyClicks(&editor, QStringLiteral("!"));
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_TRUE(edited.last().at(0).toString().contains(u'!'));
}


// A run without spaces too long to wrap by words (a pasted token, an imported prompt) makes the
// editor break lines anywhere, which Qt lays out in linear time; text of words wraps by words again.
TEST_F(UiTest, EditorsBreakARunTooLongForWordWrappingAnywhere)
{
    MyTextEditor editor(manager.preferences().bindableFontSize());
    editor.show();
    // 20,000 identical characters with no space, so word wrapping has no break point.
    const QString token(20'000, u'x');
    struct Step {
        const char* what;
        std::function<void()> act;
        QTextOption::WrapMode mode;
    };
    // The steps run in order on one editor. Each sets the text in a different way, and the
    // expected mode depends on the text now in the editor, not on the step before.
    for (const Step& step : {
             Step{"words", [&] { editor.setText(QStringLiteral("Translate the input text")); },
                  QTextOption::WrapAtWordBoundaryOrAnywhere},
             Step{"a token set", [&] { editor.setText(token); }, QTextOption::WrapAnywhere},
             Step{"words set", [&] { editor.setText(QStringLiteral("Fix the grammar")); },
                  QTextOption::WrapAtWordBoundaryOrAnywhere},
             Step{"a token pasted",
                  [&] {
                      // The paste goes through the system clipboard, so the editor's paste path is
                      // checked as well as setText.
                      QGuiApplication::clipboard()->setText(token);
                      editor.paste();
                  },
                  QTextOption::WrapAnywhere},
             Step{"the token deleted",
                  [&] {
                      // Select-all followed by Delete leaves the editor empty, and empty text
                      // wraps by words again.
                      editor.selectAll();
                      QTest::keyClick(&editor, Qt::Key_Delete);
                  },
                  QTextOption::WrapAtWordBoundaryOrAnywhere},
         }) {
        step.act();
        EXPECT_EQ(editor.wordWrapMode(), step.mode) << step.what;
    }
}

// The request's folder is used only when it exists: an empty folder and a path under the temporary
// folder that was never created both fall back to the home folder.
TEST(FileChooser, TheDialogOpensInTheGivenFolderElseInTheHomeFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // If the working folder were the home folder, a fallback to the working folder could not be
    // told apart from a fallback to home.
    ASSERT_NE(QDir::currentPath(), QDir::homePath()) << "the working folder must differ for this to tell";
    for (const auto& [given, expected] : {std::pair{QString(), QDir::homePath()}, std::pair{folder.path(), folder.path()},
                                          std::pair{folder.filePath(QStringLiteral("gone")), QDir::homePath()}}) {
        FileChooserRequest request;
        request.mode = FileChooserRequest::Mode::Folder;
        request.directory = given;
        // With a null parent the dialog is a top-level widget, so it is found among the
        // application's visible top-level widgets.
        FileChooser::choose(nullptr, request, [](const std::optional<QString>&) {});
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible())
                dialog = shown;
        ASSERT_NE(dialog, nullptr);
        // Both sides go through canonicalPath, so a temporary folder reached through a symbolic
        // link still compares equal.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(expected).canonicalPath()) << given.toStdString();
        // Rejecting hides this round's dialog, so the next round finds only its own.
        dialog->reject();
        QApplication::processEvents();
    }
}

// An answer that comes once the widget that asked is gone (with its screen) goes nowhere, from the
// dialog as from a script; while the widget lives, it comes.
TEST(FileChooser, AnswersOnlyWhileTheAskingWidgetLives)
{
    QWidget window;
    // There are four rounds: the answer comes from a script or from the dialog, and the asking
    // widget is either deleted before the answer is delivered or kept.
    for (const bool scripted : {false, true}) {
        for (const bool gone : {false, true}) {
            SCOPED_TRACE(std::string(scripted ? "scripted" : "dialog") + (gone ? ", gone" : ", there"));
            if (scripted)
                FileChooser::setScript([](const FileChooserRequest&) { return std::optional(QStringLiteral("/x")); });
            auto* asking = new QWidget(&window);
            bool answered = false;
            // answered is set by any call of the callback, including the call for a rejected
            // dialog.
            FileChooser::choose(asking, {}, [&](const std::optional<QString>&) { answered = true; });
            auto* dialog = window.findChild<QFileDialog*>();
            EXPECT_EQ(dialog == nullptr, scripted);
            if (gone)
                delete asking;
            if (dialog)
                dialog->reject();
            // Answers arrive only once events run, by which time the asking widget may be gone; in
            // that case the callback must not run.
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(answered, !gone);
            // The asking widget is removed in every round, so the next round's findChild finds
            // only that round's dialog.
            if (!gone)
                delete asking;
            // An empty script brings the dialog back for the next round and for later tests.
            FileChooser::setScript({});
        }
    }
}

// The field keeps a secret of 100,003 characters whole. It hides the secret while masked, refuses
// to copy it while masked, and shows it in full only while revealed.
TEST(SecretField, MaskedUntilRevealedAndKeptWhole)
{
    SecretField field;
    const QString secret = QStringLiteral("sk-") + QString(100'000, u'k');
    field.setText(secret);
    EXPECT_EQ(field.text(), secret) << "a long secret is not cut";
    EXPECT_FALSE(field.isRevealed());
    EXPECT_FALSE(field.displayText().contains(u'k'));

    // Masked, it cannot be copied out.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    field.selectAll();
    field.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    QSignalSpy revealed(&field, &SecretField::revealedChanged);
    // The reveal toggle is found by its object name.
    QAction* reveal = child<QAction>(&field, "revealSecret");
    ASSERT_NE(reveal, nullptr);
    reveal->trigger();
    EXPECT_TRUE(field.isRevealed());
    EXPECT_EQ(field.displayText(), secret);
    // The sensitive-data input hint stays set even while the secret is shown.
    EXPECT_TRUE(field.inputMethodHints().testFlag(Qt::ImhSensitiveData));
    reveal->trigger();
    EXPECT_FALSE(field.isRevealed());
    EXPECT_FALSE(field.displayText().contains(u'k'));
    // Each trigger toggles the state and emits revealedChanged once, so two triggers give two
    // signals.
    EXPECT_EQ(revealed.count(), 2);
}

// Asked for a file to open, the dialog answers a folder the user opens, so that the caller can say
// it cannot be read, instead of going into it and staying open with nothing said.
TEST(FileChooserDialog, AFolderOpenedWhereAFileIsAskedForIsTheAnswer)
{
    QTemporaryDir directory;
    ASSERT_TRUE(QDir(directory.path()).mkdir(QStringLiteral("folder")));
    QWidget window;
    // Opens the chooser on the window in the given mode, steps the dialog into the temporary
    // folder, selects the subfolder and accepts. The outer optional is empty when the callback
    // never ran; the inner one holds the answered path.
    const auto answerTo = [&](FileChooserRequest::Mode mode) {
        std::optional<std::optional<QString>> answered;
        FileChooserRequest request;
        request.mode = mode;
        request.title = QStringLiteral("Import Workflows");
        FileChooser::choose(&window, request, [&](const std::optional<QString>& path) { answered = path; });
        auto* dialog = window.findChild<QFileDialog*>();
        EXPECT_TRUE(dialog);
        if (!dialog)
            return answered;
        dialog->setDirectory(directory.path());
        dialog->selectFile(QStringLiteral("folder"));
        // What the Open button and Enter in the name field do.
        QMetaObject::invokeMethod(dialog, "accept");
        // An accept that only entered the folder leaves the dialog open; rejecting it keeps
        // findChild from finding this dialog on the next call.
        if (!answered)
            dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return answered;
    };
    const QString folder = QDir(directory.path()).filePath(QStringLiteral("folder"));
    // Both an Open request and a Folder request answer with the folder's path.
    EXPECT_EQ(answerTo(FileChooserRequest::Mode::Open), std::optional<std::optional<QString>>(folder));
    EXPECT_EQ(answerTo(FileChooserRequest::Mode::Folder), std::optional<std::optional<QString>>(folder));
}

TEST(MainWindow, OpensFittedToTheScreenAndComesBackOnlyInsideOne)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Builds a real window, sets its geometry and state, and returns what saveGeometry writes, so
    // each case restores data in the window's own format.
    const auto savedFrom = [](const QRect& geometry, Qt::WindowStates state) {
        MainWindow window;
        window.setGeometry(geometry);
        window.setWindowState(state);
        return window.saveGeometry();
    };
    const struct {
        const char* what;
        QByteArray saved;
        std::optional<QRect> kept; // nothing: fitted to the screen
        bool maximised;
    } cases[] = {
        {"nothing saved", {}, std::nullopt, false},
        {"unreadable", QByteArray("not a geometry"), std::nullopt, false},
        {"from a larger screen, off this one", savedFrom(QRect(3000, 2000, 2200, 1440), {}), std::nullopt, false},
        {"inside this screen", savedFrom(QRect(40, 50, 500, 400), {}), QRect(40, 50, 500, 400), false},
        {"maximised", savedFrom(QRect(40, 50, 500, 400), Qt::WindowMaximized), std::nullopt, true},
    };
    // Nothing saved, unreadable bytes, or saved data that puts the window off this screen all give
    // a window fitted inside the available area. A geometry inside the screen is restored exactly,
    // and a maximised state is restored as maximised, with its size left unchecked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindow window;
        EXPECT_EQ(window.windowTitle(), "Quillery");
        EXPECT_FALSE(window.windowIcon().isNull());
        window.restoreSavedGeometry(c.saved);
        EXPECT_EQ(window.isMaximized(), c.maximised);
        if (c.kept) {
            EXPECT_EQ(window.geometry(), *c.kept);
        } else if (!c.maximised) {
            EXPECT_TRUE(available.contains(window.geometry())) << window.geometry().x() << "," << window.geometry().y()
                                                                << " " << window.width() << "x" << window.height();
        }
    }

    // Small enough for an 800 × 450 screen with a panel and the window's title bar.
    MainWindow window;
    // Qt raises a resize below the minimum size up to that minimum, so resizing to 100x100 reveals
    // the minimum, which must fit 800 wide and 450 less 80 pixels high.
    window.resize(100, 100);
    EXPECT_LE(window.width(), 800);
    EXPECT_LE(window.height(), 450 - 80);
}

#include "ComponentsTest.moc"
