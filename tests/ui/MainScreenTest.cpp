#include "UiTestSupport.h"

#include "ui/components/PlainTextEdit.h"
#include "ui/components/ShareMenu.h"
#include "ui/main/BusyIndicator.h"
#include "ui/main/FootToolBar.h"
#include "ui/main/InputResultView.h"
#include "ui/main/InputView.h"
#include "ui/main/ProcessingDialog.h"
#include "ui/main/ResultAreaView.h"
#include "ui/main/SizedTextEditor.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillery {
namespace {

using test::FunctionAction;
using test::sequenceOf;
using test::wrapIn;

class MainScreen : public test::UiTest {
protected:
    MainScreen()
    {
        screen.resize(600, 700);
    }

    void show()
    {
        screen.show();
        QApplication::setActiveWindow(&screen);
        QApplication::processEvents();
    }

    // The screen's parts, by object name.
    template <class T>
    T* part(const char* name) const
    {
        return test::child<T>(&screen, name);
    }
    QAction* command(const char* name) const { return part<QAction>(name); }

    InputResultView screen{manager.screenContext()};
};

TEST_F(MainScreen, WithoutASequenceShowsTheCardThatOpensTheMenu)
{
    show();
    EXPECT_TRUE(part<QAbstractButton>("infoCard")->isVisible());
    EXPECT_EQ(part<QAbstractButton>("infoCard")->text(), InputResultView::kCardText);
    EXPECT_FALSE(part<ResultAreaView>("resultArea")->isVisible());
    EXPECT_FALSE(part<FootToolBar>("toolBar")->isVisible());
    QTest::mouseClick(part<QAbstractButton>("infoCard"), Qt::LeftButton);
    EXPECT_TRUE(manager.viewState().showMenu());

    activate(sequenceOf(QStringLiteral("Upper"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    EXPECT_FALSE(part<QAbstractButton>("infoCard")->isVisible());
    EXPECT_TRUE(part<ResultAreaView>("resultArea")->isVisible());
    EXPECT_TRUE(part<FootToolBar>("toolBar")->isVisible());
}

TEST_F(MainScreen, HeaderShowsTheNameAndTheBusyIndicatorUnlessMarkdownToHtml)
{
    show();
    activate(sequenceOf(QStringLiteral("My *workflow*"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    finishRuns();
    QApplication::processEvents();
    EXPECT_TRUE(part<QWidget>("header")->isVisible());
    EXPECT_EQ(part<QLabel>("headerName")->text(), QStringLiteral("My *workflow*"));
    EXPECT_TRUE(part<QLabel>("headerName")->font().bold());
    EXPECT_EQ(part<QLabel>("headerName")->font().pointSize(), 16);

    const QPoint namePlace = part<QLabel>("headerName")->pos();
    manager.runs().setLoadingResults(true);
    QApplication::processEvents();
    EXPECT_TRUE(part<BusyIndicator>("busyIndicator")->isVisible());
    EXPECT_EQ(part<QLabel>("headerName")->pos(), namePlace);
    manager.runs().setLoadingResults(false);
    QApplication::processEvents();
    EXPECT_FALSE(part<BusyIndicator>("busyIndicator")->isVisible());
    EXPECT_EQ(part<QLabel>("headerName")->pos(), namePlace);

    auto markdown = std::make_shared<FunctionAction>([](const QString& text) { return text; },
                                                     TextActionType::markdownToHtml);
    markdown->setEnabled(false);
    activate(sequenceOf(QStringLiteral("Docs"), {wrapIn(QStringLiteral("<"), QStringLiteral(">")), markdown}));
    EXPECT_FALSE(part<QWidget>("header")->isVisible());
}

TEST_F(MainScreen, CommandsMenuTextsOrderAndShortcuts)
{
    QStringList entries;
    for (QAction* action : part<QMenu>("commandsMenu")->actions())
        entries << (action->isSeparator() ? QStringLiteral("|") : action->text());
    EXPECT_EQ(entries, QStringList({"Replace Input with clipboard", "Replace Input with results", "Clear Input", "|",
                                    "Update results", "|", "Copy results", "Share", "|", "Import Workflows", "|",
                                    "Settings", "|", "Close Window", "Quit"}));
    const struct {
        const char* name;
        const char* text;
        QKeySequence shortcut;
    } shortcuts[] = {
        {"runNow", "Update results", QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {"copyResults", "Copy results", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        {"pasteClipboard", "Replace Input with clipboard", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)},
        {"importWorkflows", "Import Workflows", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"settings", "Settings", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"closeWindow", "Close Window", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"quit", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& entry : shortcuts) {
        QAction* action = command(entry.name);
        EXPECT_EQ(action->text(), QString::fromUtf8(entry.text));
        EXPECT_EQ(action->shortcut(), entry.shortcut) << entry.text;
    }
    EXPECT_TRUE(command("settings")->isEnabled());
}

TEST_F(MainScreen, CtrlQQuitsAndCtrlWClosesTheWindowFromAnywhereInIt)
{
    show();
    part<InputView>("input")->editor()->editor()->setFocus();
    auto* quit = screen.findChild<QAction*>(QStringLiteral("quit"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->menuRole(), QAction::QuitRole);
    QSignalSpy quitting(quit, &QAction::triggered);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitting.count(), 1);

    ASSERT_NE(screen.findChild<QAction*>(QStringLiteral("closeWindow")), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(screen.isVisible());
}

TEST_F(MainScreen, CommandsActOnTheState)
{
    manager.preferences().setLiveResults(false);
    activate(sequenceOf(QStringLiteral("Wrap"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    manager.runs().setInputString(QStringLiteral("text"));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QString());

    command("runNow")->trigger();
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("<text>"));

    command("copyResults")->trigger();
    EXPECT_EQ(pasteboard->text(), QStringLiteral("<text>"));
    pasteboard->setText(QStringLiteral("from the clipboard"));
    command("pasteClipboard")->trigger();
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("from the clipboard"));
    command("replaceInputWithResults")->trigger();
    scheduler->advance(std::chrono::milliseconds(0));
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("<text>"));

    command("clearInput")->trigger();
    EXPECT_EQ(manager.runs().inputString(), QString());
    EXPECT_TRUE(part<InputView>("input")->editor()->editor()->toPlainText().isEmpty());
}

TEST_F(MainScreen, TheProcessingNoticeShowsWhileAWebRequestRunsOverTheScreenOrTheFullScreenResult)
{
    show();
    QPlainTextEdit* input = part<InputView>("input")->editor()->editor();
    input->setFocus();
    EXPECT_FALSE(part<ProcessingDialog>("processingDialog")->isVisible());
    manager.runs().setLoadingWebResults(true);
    ProcessingDialog* notice = part<ProcessingDialog>("processingDialog");
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->window(), &screen);
    EXPECT_TRUE(notice->findChild<QLabel*>() && notice->findChild<QLabel*>()->text() == ProcessingDialog::kText);
    EXPECT_EQ(QApplication::focusWidget(), input);

    // Cancel and Esc cancel the requests; the notice waits for the end of the request.
    QTest::mouseClick(test::child<QAbstractButton>(notice, "cancel"), Qt::LeftButton);
    EXPECT_EQ(webTasks->cancels, 1);
    EXPECT_EQ(QApplication::focusWidget(), input);
    QTest::keyClick(input, Qt::Key_Escape);
    EXPECT_EQ(webTasks->cancels, 2);
    EXPECT_TRUE(notice->isVisible());

    // The full-screen result covers the screen: the notice shows over it, and comes back with it
    // closed.
    manager.viewState().setVewFullResultsScreen(true);
    QWidget* sheet = notice->window();
    ASSERT_NE(sheet, &screen);
    EXPECT_TRUE(notice->isVisible());
    QApplication::setActiveWindow(sheet);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    EXPECT_EQ(webTasks->cancels, 3);
    EXPECT_TRUE(sheet->isVisible()) << "Esc cancels rather than closes";
    manager.viewState().setVewFullResultsScreen(false);
    QApplication::processEvents();
    EXPECT_EQ(notice->window(), &screen);
    EXPECT_TRUE(notice->isVisible());

    manager.runs().setLoadingWebResults(false);
    EXPECT_FALSE(notice->isVisible());

    // A request that ends while the full-screen result is open leaves the notice with the screen,
    // not with the sheet, which goes once closed; the next request shows it again.
    manager.viewState().setVewFullResultsScreen(true);
    manager.runs().setLoadingWebResults(true);
    ASSERT_NE(notice->window(), &screen);
    manager.runs().setLoadingWebResults(false);
    manager.viewState().setVewFullResultsScreen(false);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(part<ProcessingDialog>("processingDialog"), notice);
    manager.runs().setLoadingWebResults(true);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->window(), &screen);
}

TEST_F(MainScreen, FirstShowRestoresTheSequenceAndALaterActivationLeavesItAlone)
{
    auto wrap = sequenceOf(QStringLiteral("Wrap"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))});
    wrap->setAllowToEdit(true);
    manager.library().setWorkflowsSeqArray({wrap});
    standard->setValue(Preferences::kActiveActionsSeqKey.toString(), Value(wrap->id()));

    show();
    EXPECT_EQ(manager.activeActionsSeq(), wrap);
    EXPECT_TRUE(manager.viewState().pushActive());
    const int cancels = webTasks->cancels;

    manager.viewState().setPushActive(false);
    manager.runs().setInputString(QStringLiteral("typed"));
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(webTasks->cancels, cancels);
    EXPECT_FALSE(manager.viewState().pushActive());
    EXPECT_EQ(manager.activeActionsSeq(), wrap);
}

TEST_F(MainScreen, ActivationFollowsTheStoredSyncSwitch)
{
    show();
    const QString key = Preferences::kICloudSyncEnabledKey.toString();
    standard->setValue(key, Value(true));
    screen.appBecameActive();
    EXPECT_TRUE(manager.preferences().iCloudSyncEnabled());
    standard->removeValue(key);
    screen.appBecameActive();
    EXPECT_FALSE(manager.preferences().iCloudSyncEnabled());
}


TEST_F(MainScreen, ImportsAChosenWorkflowFileWithNewIds)
{
    const QString path = dataFolder.filePath(QStringLiteral("import.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"workflows": [{"id": "kept-or-not", "Name": "Imported", "Actions": []}]})");
    file.close();

    fileAnswers.push_back(path);
    command("importWorkflows")->trigger();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].mode, FileChooserRequest::Mode::Open);
    EXPECT_EQ(fileRequests[0].filter, QStringLiteral("Text or JSON (*.txt *.json);;All files (*)"));
    // The file is read on a worker.
    processUntil([&] { return !alerts->open.empty(); });
    ASSERT_EQ(manager.library().workflowsSeqArray().size(), 1u);
    EXPECT_EQ(manager.library().workflowsSeqArray()[0]->name(), QStringLiteral("Imported"));
    EXPECT_NE(manager.library().workflowsSeqArray()[0]->id(), QStringLiteral("kept-or-not"));
    ASSERT_EQ(alerts->open.size(), 1u);
    EXPECT_EQ(alerts->open[0].message, QStringLiteral("Import completed successfully"));

    // Cancelled: nothing is read.
    command("importWorkflows")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(manager.library().workflowsSeqArray().size(), 1u);
    EXPECT_EQ(alerts->open.size(), 1u);
}

TEST_F(MainScreen, InputGoesOneWayAndProgramLoadsComeBack)
{
    show();
    InputView* input = part<InputView>("input");
    QPlainTextEdit* editor = input->editor()->editor();
    const QLabel* placeholder = test::child<QLabel>(input, "placeholder");
    // The placeholder: on the empty input, focused or not, as the editor is at the start.
    editor->clearFocus();
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->text(), InputResultView::kPlaceholder);
    EXPECT_EQ(placeholder->font().pointSize(), InputView::kPlaceholderFontSize);
    EXPECT_TRUE(placeholder->testAttribute(Qt::WA_TransparentForMouseEvents));
    editor->setFocus();
    EXPECT_TRUE(placeholder->isVisible());
    // Gone at the first character, back once the input is empty again.
    QTest::keyClicks(editor, QStringLiteral("a"));
    EXPECT_FALSE(placeholder->isVisible());
    QTest::keyClicks(editor, QStringLiteral("b"));
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("ab"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_FALSE(placeholder->isVisible());
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(manager.runs().inputString(), QString());
    EXPECT_TRUE(placeholder->isVisible());
    editor->clearFocus();
    EXPECT_TRUE(placeholder->isVisible());

    // The program's own change is loaded, a large one in chunks.
    QString large;
    while (large.size() < 300 * 1024)
        large += QStringLiteral("a line of the input\n");
    manager.runs().setInputString(large);
    EXPECT_EQ(input->editor()->mode(), SizedTextEditor::Mode::chunked);
    processUntil([&] { return !input->editor()->isLoading(); });
    EXPECT_EQ(editor->toPlainText(), large);
    EXPECT_EQ(manager.runs().inputString(), large);
}

// Each replacement of the input is one edit of the editor's own history: Ctrl+Z brings the typed
// text back, saved and run, and Ctrl+Shift+Z the replacement; Ctrl+Z reaches the input also from
// where Clear Input leaves the focus.
TEST_F(MainScreen, ReplacingTheInputIsUndoneAndRedoneInTheEditor)
{
    show();
    activate(sequenceOf(QStringLiteral("Wrap"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    pasteboard->setText(QStringLiteral("clipped"));
    QPlainTextEdit* editor = part<InputView>("input")->editor()->editor();
    const auto saved = [&] { return standard->stringValue(Preferences::kSavedInputStringKey.toString()); };
    struct Case {
        const char* command;
        QString replacement;
    };
    const Case cases[] = {
        {"clearInput", QString()},
        {"replaceInputWithResults", QStringLiteral("<typed>")},
        {"pasteClipboard", QStringLiteral("clipped")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("typed"));
        finishRuns();
        ASSERT_EQ(manager.runs().resultString(), QStringLiteral("<typed>"));

        command(c.command)->trigger();
        scheduler->advance(std::chrono::milliseconds(0));
        finishRuns();
        ASSERT_EQ(editor->toPlainText(), c.replacement);
        EXPECT_EQ(saved(), c.replacement);

        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &screen, Qt::Key_Z, Qt::ControlModifier);
        finishRuns();
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("typed"));
        EXPECT_EQ(manager.runs().inputString(), QStringLiteral("typed"));
        EXPECT_EQ(saved(), QStringLiteral("typed"));
        EXPECT_EQ(manager.runs().resultString(), QStringLiteral("<typed>"));

        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(editor->toPlainText(), c.replacement);
        EXPECT_EQ(manager.runs().inputString(), c.replacement);
        EXPECT_EQ(saved(), c.replacement);
    }
}

// A replacement or a paste of any size is one step of the input's history: Ctrl+Z brings back the
// text it replaced, exactly, a large one in chunks.
TEST_F(MainScreen, LargeReplacementsAndPastesAreUndone)
{
    show();
    activate(sequenceOf(QStringLiteral("Wrap"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    SizedTextEditor* sized = part<InputView>("input")->editor();
    PlainTextEdit* editor = sized->editor();
    const auto loaded = [&] { processUntil([&] { return !sized->isLoading(); }); };
    const auto saved = [&] { return standard->stringValue(Preferences::kSavedInputStringKey.toString()); };

    QString large;
    while (large.size() < 1'500'000)
        large += QStringLiteral("a line of the input\r\n");
    large.resize(1'500'000);
    manager.runs().setInputString(large);
    loaded();
    command("clearInput")->trigger();
    scheduler->advance(std::chrono::milliseconds(0));
    finishRuns();
    ASSERT_TRUE(manager.runs().inputString().isEmpty());
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    loaded();
    scheduler->advance(RunController::kInputDebounce);
    // Saved and run once the runs hold their own copy of the input, made on a worker.
    processUntil([&] { return saved() == large; });
    finishRuns();
    EXPECT_EQ(manager.runs().inputString().size(), large.size());
    EXPECT_TRUE(manager.runs().inputString() == large);
    EXPECT_TRUE(editor->value() == large);
    EXPECT_TRUE(saved() == large);

    const QString lines = QStringLiteral("one\r\ntwo\nthree");
    manager.runs().setInputString(lines);
    const QString pasted(204'800, u'p');
    QApplication::clipboard()->setText(pasted);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    loaded();
    ASSERT_TRUE(manager.runs().inputString() == pasted);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    loaded();
    EXPECT_EQ(manager.runs().inputString(), lines);
    EXPECT_EQ(editor->value(), lines);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    loaded();
    EXPECT_TRUE(manager.runs().inputString() == pasted);
}

// A large paste into a large input comes into the editor alone, in chunks, between the text around
// it, which stays as the editor shows it; so do its undo and redo. The cursor ends after it. A line
// of any length comes in exactly, whether into an empty input or into a long line: the editor shows
// it in pieces of its own, which the text lacks, one row each, unwrapped, even where the input held
// only short lines and the paste went in at once. What the user types while a load runs (the
// input's own, a paste's, an undo's, a redo's) lands where the load leaves the cursor, or after a
// click meanwhile, where the user clicked.
TEST_F(MainScreen, ALargePasteLoadsOnlyWhatItBringsIn)
{
    show();
    SizedTextEditor* sized = part<InputView>("input")->editor();
    PlainTextEdit* editor = sized->editor();
    const auto loaded = [&] { processUntil([&] { return !sized->isLoading(); }); };
    const auto linesOf = [](const QString& line, qsizetype size) {
        QString text;
        while (text.size() < size)
            text += line;
        return text;
    };
    // One line with surrogate pairs and combining marks where pieces would be cut.
    const auto oneLine = [](qsizetype size) {
        QString line(size, u'w');
        const qsizetype piece = SizedTextEditor::kLongestParagraph;
        for (qsizetype at = piece - 1; at + piece + 3 < size; at += 3 * piece) {
            line.replace(at, 2, QStringLiteral("\U0001F600"));
            for (qsizetype mark = 1; mark <= 3; ++mark)
                line[at + piece + mark] = QChar(0x0301);
        }
        return line;
    };
    // Lines of 22 units, 21 positions in the editor, which holds a CR LF as one.
    const QString lines = linesOf(QStringLiteral("the input's own line\r\n"), 400'000);
    const QString longLine = QString(300'000, u'l') + QStringLiteral("\r\n") + lines;
    const QString shortLines = QStringLiteral("a short line\r\nand another\n");
    const struct {
        const char* what;
        QString input;
        // Where the paste goes, in the text and in the editor.
        qsizetype at;
        int editorAt;
        QString pasted;
        // Where the paste leaves a line longer than the wrapped ones.
        bool unwrapped;
        // A place shown while an undo reloads the input, in the text and in the editor; none when
        // the undo takes the paste out at once.
        qsizetype clicked;
        int editorClicked;
    } rows[] = {
        // 20,000 lines of 15 units, 14 positions, at the start of line 9,000.
        {"lines into lines", lines, 22 * 9'000, 21 * 9'000, linesOf(QStringLiteral("a pasted line\r\n"), 300'000),
         false, 22 * 3 + 4, 21 * 3 + 4},
        {"one line into an empty input", QString(), 0, 0, oneLine(1024 * 1024 + 5), true, -1, -1},
        {"one line into a long line", longLine, 1'000, 1'000, oneLine(700'001), true, 10, 10},
        {"one line in at once into a long line", longLine, 5'000, 5'000, oneLine(SizedTextEditor::kAtOnceLimit - 7),
         true, -1, -1},
        {"one line in at once into an empty input", QString(), 0, 0, oneLine(90'000), true, -1, -1},
        {"one line in at once into short lines", shortLines, 16, 15, oneLine(90'000), true, -1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        editor->setFocus();
        manager.runs().setInputString(row.input);
        // Typed while the input loads: at its start, where a new text leaves the cursor.
        EXPECT_EQ(sized->isLoading(), row.input.size() > SizedTextEditor::kAtOnceLimit);
        QTest::keyClicks(editor, QStringLiteral("st"));
        loaded();
        ASSERT_TRUE(editor->value() == QStringLiteral("st") + row.input);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(editor->value() == row.input);
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(row.editorAt);
        editor->setTextCursor(cursor);
        QApplication::clipboard()->setText(row.pasted);

        qsizetype added = 0;
        qsizetype removed = 0;
        const QMetaObject::Connection counting = QObject::connect(
            editor->document(), &QTextDocument::contentsChange, editor, [&](int, int charsRemoved, int charsAdded) {
                added += charsAdded;
                removed += charsRemoved;
            });
        // A key, and what is typed while the load it begins runs.
        const auto step = [&](Qt::Key pressed, Qt::KeyboardModifiers modifiers, const QString& typed,
                              const QString& expected) {
            added = 0;
            removed = 0;
            QTest::keyClick(editor, pressed, modifiers);
            QTest::keyClicks(editor, typed);
            loaded();
            EXPECT_TRUE(editor->value() == expected);
            EXPECT_TRUE(editor->documentShowsValue());
            EXPECT_TRUE(manager.runs().inputString() == expected);
        };
        const qsizetype pasteEnd = row.at + row.pasted.size();
        const QString withPaste = QString(row.input).insert(row.at, row.pasted);
        // Typed during the paste's load: after the paste, where it leaves the cursor.
        step(Qt::Key_V, Qt::ControlModifier, QStringLiteral("ab"), QString(withPaste).insert(pasteEnd, QStringLiteral("ab")));
        // Qt counts a closing paragraph break in some changes; the pieces' breaks are the editor's.
        EXPECT_LE(added, row.pasted.size() + 100);
        EXPECT_LE(removed, 100);
        EXPECT_EQ(editor->lineWrapMode() == QPlainTextEdit::NoWrap, row.unwrapped);
        if (row.unwrapped) {
            // A row for each piece of the pasted line.
            const QTextBlock first = editor->document()->findBlock(row.editorAt);
            const QTextBlock last = editor->document()->findBlock(row.editorAt + int(row.pasted.size()));
            ASSERT_GE(last.blockNumber() - first.blockNumber(), row.pasted.size() / SizedTextEditor::kLongestParagraph - 1);
            for (QTextBlock block = first; block.isValid() && block != last.next(); block = block.next()) {
                editor->document()->documentLayout()->blockBoundingRect(block);
                EXPECT_EQ(block.layout()->lineCount(), 1) << "paragraph " << block.blockNumber();
            }
        }
        step(Qt::Key_Z, Qt::ControlModifier, QString(), withPaste);
        step(Qt::Key_Z, Qt::ControlModifier, QString(), row.input);
        if (row.pasted.size() > SizedTextEditor::kAtOnceLimit && !row.input.isEmpty()) {
            // Too large to take out of the document, whose buffer would keep it: the input is shown
            // anew.
            EXPECT_GT(removed, row.pasted.size());
            EXPECT_LE(added, row.input.size() + 100);
        } else {
            EXPECT_LE(added, 100);
        }
        // Typed during the redo's load: after what it brings back.
        step(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("cd"),
             QString(withPaste).insert(pasteEnd, QStringLiteral("cd")));
        EXPECT_LE(added, row.pasted.size() + 100);
        EXPECT_LE(removed, 100);
        step(Qt::Key_Z, Qt::ControlModifier, QString(), withPaste);
        // Typed during the undo's reload: where the paste was.
        step(Qt::Key_Z, Qt::ControlModifier, QStringLiteral("ef"), QString(row.input).insert(row.at, QStringLiteral("ef")));
        QObject::disconnect(counting);
        if (row.clicked < 0)
            continue;
        // A click on a shown line during the undo's reload, then typing: at the click.
        const QString typedBefore = editor->value();
        step(Qt::Key_V, Qt::ControlModifier, QString(), QString(typedBefore).insert(row.at + 2, row.pasted));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(sized->isLoading());
        QTextCursor shown(editor->document());
        shown.setPosition(row.editorClicked);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, editor->cursorRect(shown).center());
        QTest::keyClicks(editor, QStringLiteral("gh"));
        ASSERT_TRUE(sized->isLoading());
        loaded();
        EXPECT_TRUE(editor->value() == QString(typedBefore).insert(row.clicked, QStringLiteral("gh")));
        EXPECT_TRUE(editor->documentShowsValue());
    }
}

// A window that starts with a large saved input takes keys while it loads it: they land at its
// start, where the cursor is once the input is in, and nothing typed is lost.
TEST_F(MainScreen, KeysTypedWhileTheSavedInputLoadsLandAtItsStart)
{
    QString saved;
    while (saved.size() < 3 * SizedTextEditor::kChunkedLimit)
        saved += QStringLiteral("a saved line of the input\n");
    manager.runs().setInputString(saved);
    InputView started(manager.screenContext(), QString());
    started.resize(500, 400);
    started.show();
    SizedTextEditor* sized = started.editor();
    ASSERT_TRUE(sized->isLoading());
    sized->setFocus();
    QTest::keyClicks(sized->editor(), QStringLiteral("new "));
    QApplication::processEvents();
    ASSERT_TRUE(sized->isLoading());
    QTest::keyClick(sized->editor(), Qt::Key_Return);
    // Some 50 chunks, one per turn of the event loop: many seconds on a busy machine.
    processUntil([&] { return !sized->isLoading(); }, [&] { return qint64(sized->editor()->document()->characterCount()); });
    const QString expected = QStringLiteral("new \n") + saved;
    EXPECT_TRUE(sized->text() == expected);
    EXPECT_TRUE(manager.runs().inputString() == expected);
    EXPECT_EQ(sized->editor()->textCursor().position(), 5);
}

// Typing in a long input copies nothing whole: while the user types, the runs hold no share of the
// editor's text (each keystroke would copy it), and once typing pauses they hold a copy of their
// own, made on a worker, which they run and save.
TEST_F(MainScreen, TypingInALongInputLeavesTheEditorsTextItsOwn)
{
    show();
    activate(sequenceOf(QStringLiteral("Wrap"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    PlainTextEdit* editor = part<InputView>("input")->editor()->editor();
    const auto saved = [&] { return standard->stringValue(Preferences::kSavedInputStringKey.toString()); };
    const QString input(RunController::kLongInputThreshold + 100, u'l');
    manager.runs().setInputString(input);
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("a"));
    EXPECT_TRUE(editor->value().isDetached());
    EXPECT_EQ(manager.runs().inputString(), input + u'a');

    scheduler->advance(RunController::kInputDebounce);
    processUntil([&] { return saved() == input + u'a'; });
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), u'<' + input + QStringLiteral("a>"));
    EXPECT_NE(manager.runs().inputString().constData(), editor->value().constData());
    EXPECT_TRUE(editor->value().isDetached());

    QTest::keyClicks(editor, QStringLiteral("b"));
    EXPECT_TRUE(editor->value().isDetached());
    EXPECT_EQ(manager.runs().inputString(), input + QStringLiteral("ab"));
    EXPECT_EQ(saved(), input + u'a');

    // Typing while the worker copies the paused input: the copy, older than the typing, is dropped.
    scheduler->advance(RunController::kInputDebounce);
    QTest::keyClicks(editor, QStringLiteral("c"));
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    finishRuns();
    EXPECT_EQ(manager.runs().inputString(), input + QStringLiteral("abc"));
    EXPECT_EQ(saved(), input + u'a');
    scheduler->advance(RunController::kInputDebounce);
    processUntil([&] { return saved() == input + QStringLiteral("abc"); });
    EXPECT_EQ(manager.runs().inputString(), input + QStringLiteral("abc"));
}

TEST_F(MainScreen, ToolBarButtonsCallTheState)
{
    activate(sequenceOf(QStringLiteral("Wrap"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    manager.preferences().setLiveResults(false);
    manager.runs().setInputString(QStringLiteral("x"));
    FootToolBar* bar = part<FootToolBar>("toolBar");
    EXPECT_TRUE(bar->fullScreenButton()->isEnabled());
    QTest::mouseClick(bar->runButton(), Qt::LeftButton);
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("<x>"));
    QTest::mouseClick(bar->copyButton(), Qt::LeftButton);
    EXPECT_EQ(pasteboard->text(), QStringLiteral("<x>"));
    QTest::mouseClick(bar->replaceInputButton(), Qt::LeftButton);
    scheduler->advance(std::chrono::milliseconds(0));
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("<x>"));
    for (QToolButton* button : {bar->fullScreenButton(), bar->replaceInputButton(), bar->runButton(), bar->shareButton(),
                                bar->copyButton()}) {
        EXPECT_FALSE(button->toolTip().isEmpty());
        EXPECT_EQ(button->accessibleName(), button->toolTip());
        EXPECT_FALSE(button->icon().isNull());
    }
}


TEST_F(MainScreen, TabIsACharacterInTheInput)
{
    show();
    QPlainTextEdit* input = part<InputView>("input")->editor()->editor();
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(input->toPlainText(), QStringLiteral("\t"));
    EXPECT_TRUE(input->hasFocus());
    // Shift+Tab (as X delivers it) types nothing and leaves it.
    QTest::keyClick(input, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(input->hasFocus());
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("\t"));
}


TEST_F(MainScreen, ShareOpensTheScreensOwnMenuForTheResultOrNothing)
{
    show();
    auto speech = std::make_shared<FunctionAction>([](const QString&) { return QString(); }, TextActionType::textToSpeech);
    activate(sequenceOf(QStringLiteral("Speak"), {speech}));
    finishRuns();
    // A speech result without its audio file: nothing to share.
    command("share")->trigger();
    EXPECT_EQ(screen.findChild<ShareMenu*>(QStringLiteral("commandsShareMenu")), nullptr);

    activate(sequenceOf(QStringLiteral("Wrap"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    finishRuns();
    manager.runs().setResultString(QStringLiteral("shared text"));
    command("share")->trigger();
    ShareMenu* menu = screen.findChild<ShareMenu*>(QStringLiteral("commandsShareMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->item().kind, ShareItem::Kind::Text);
    EXPECT_EQ(menu->item().text, QStringLiteral("shared text"));
    // The tool bar's menu is another one.
    EXPECT_NE(test::child<ShareMenu>(part<FootToolBar>("toolBar"), "shareMenu"), menu);
    menu->close();
    QApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
}

} // namespace
} // namespace quillery
