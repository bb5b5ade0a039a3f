// The window as a desktop user meets it: the keyboard in the searches, popups that stay on the
// screen, titles that fit.

#include "UiTestSupport.h"

#include "app/WorkflowListModel.h"
#include "engine/ActionFactory.h"
#include "ui/components/AppIconChoice.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/ScreenPlacement.h"
#include "ui/editor/ActionRowView.h"
#include "ui/editor/ActionSeqDetailView.h"
#include "ui/editor/ChooseActionPopover.h"
#include "ui/editor/ChooseActionSheet.h"
#include "ui/editor/ChooseActionView.h"
#include "ui/editor/DemoDragRelocateView.h"
#include "ui/components/ShareMenu.h"
#include "ui/components/SheetHost.h"
#include "ui/library/ActionsAndWorkFlowsSeqListView.h"
#include "ui/library/SeqListView.h"
#include "ui/library/WishViewSheetView.h"
#include "ui/main/BaseView.h"
#include "ui/main/FootToolBar.h"
#include "ui/main/InputResultView.h"
#include "ui/main/InputView.h"
#include "ui/main/SizedTextEditor.h"
#include "ui/main/MenuContent.h"
#include "ui/main/ResultAreaView.h"
#include "ui/sheets/SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QSignalSpy>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace quillery {
namespace {

// The fixture keeps one root window, rebuilt by showRoot, and helpers that load workflows, open an
// editor and read the lists' highlights.
class Desktop : public test::UiTest {
protected:
    // Replaces the library's workflows with editable ones of the given names, in order, and
    // returns the first, so callers pass at least one name.
    TextActionSeqPtr addWorkflows(std::initializer_list<const char*> names)
    {
        SequenceList workflows;
        for (const char* name : names) {
            auto workflow = std::make_shared<TextActionSeq>(QString::fromUtf8(name));
            workflow->setAllowToEdit(true);
            workflows.push_back(workflow);
        }
        manager.library().setWorkflowsSeqArray(workflows);
        return workflows.front();
    }

    // Builds a fresh root window at the given width and 700 high, destroying the previous one. It
    // makes the window active and runs events so that layout and focus settle. The tests use 600
    // for the narrow layout and 1200 for the wide one.
    void showRoot(int width)
    {
        root = std::make_unique<BaseView>(manager.screenContext());
        root->resize(width, 700);
        root->show();
        QApplication::setActiveWindow(root.get());
        QApplication::processEvents();
    }

    // The workflow alone in the list, active, its run done, and its editor opened in a wide window.
    void openEditorOf(const TextActionSeqPtr& workflow)
    {
        manager.library().setWorkflowsSeqArray({workflow});
        activate(workflow);
        finishRuns();
        showRoot(1200);
        root->findChild<ActionsAndWorkFlowsSeqListView*>()->openEditor(workflow);
    }

    // The names of the rows the window's lists highlight.
    QStringList highlightedNames() const
    {
        // Collects the selected rows of every sequence list in the window, so a highlight in any
        // list shows up.
        QStringList names;
        for (const SeqListView* view : root->findChildren<SeqListView*>())
            for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
                names << index.data(WorkflowListModel::NameRole).toString();
        return names;
    }

    // Owned by the fixture, so each showRoot or root.reset destroys the previous window.
    std::unique_ptr<BaseView> root;
};

struct ChooseCase {
    const char* query;
    bool adds; // the query's first match
};

// "sort" and "SORT" both match, so matching ignores case; "zzqx" matches nothing; the empty query
// shows the full list with nothing highlighted. ChooseActionView::kindsFor gives the expected
// matches to compare against.
TEST_F(Desktop, EnterInTheChooseActionSheetAddsTheHighlightedMatchOrNothing)
{
    const TextActionSeqPtr workflow = addWorkflows({"W"});
    manager.setSelectedworkflowSeq(workflow);
    finishRuns();
    QWidget window;
    window.resize(600, 700);
    auto* anchor = new QToolButton(&window);
    window.show();
    QApplication::setActiveWindow(&window);

    for (const ChooseCase& c : {ChooseCase{"sort", true}, ChooseCase{"SORT", true}, ChooseCase{"zzqx", false},
                                ChooseCase{"", false}}) {
        const QString query = QString::fromUtf8(c.query);
        // A QPointer, because the sheet may be deleted once it has added an action.
        QPointer<ChooseActionSheet> sheet = ChooseActionSheet::open(manager.screenContext(), anchor);
        QApplication::processEvents();
        auto* search = test::child<QLineEdit>(sheet, "search");
        QTest::keyClicks(search, query);
        const std::vector<TextActionType> matches = ChooseActionView::kindsFor(query);
        const QList<QListWidgetItem*> highlighted = test::child<QListWidget>(sheet, "kinds")->selectedItems();
        // A search highlights its first match as it is typed; the full list highlights nothing.
        ASSERT_EQ(highlighted.size(), query.isEmpty() || matches.empty() ? 0 : 1) << c.query;
        if (!highlighted.isEmpty()) {
            EXPECT_EQ(highlighted.front()->text(), displayName(matches.front()));
        }

        // Enter adds exactly one action, of the first match's kind, and the sheet is either closed
        // or deleted.
        const std::size_t before = workflow->actionsArray().size();
        QTest::keyClick(search, Qt::Key_Return);
        QApplication::processEvents();
        if (c.adds) {
            ASSERT_EQ(workflow->actionsArray().size(), before + 1) << c.query;
            EXPECT_EQ(workflow->actionsArray().back()->type(), matches.front());
            EXPECT_TRUE(!sheet || !sheet->isVisible());
        } else {
            // Nothing to add: the sheet stays open, Enter is not its Cancel.
            EXPECT_EQ(workflow->actionsArray().size(), before) << c.query;
            ASSERT_TRUE(sheet && sheet->isVisible()) << c.query;
            // Rejecting closes the sheet that Enter left open before the next query runs.
            sheet->reject();
        }
        finishRuns();
    }
}

struct ListSearchCase {
    const char* query;
    const char* opens; // nullptr: nothing
};

// Searches over four workflows. "gam" matches only "GAMMA ray". "ta" matches "Beta" and "delta"
// and opens "Beta", the first in list order. "zz" matches nothing. Each query runs on both the
// narrow and the wide window.
TEST_F(Desktop, CtrlFThenEnterOpensTheOnlyOrFirstMatchOfTheListSearch)
{
    addWorkflows({"alpha test", "Beta", "GAMMA ray", "delta"});
    manager.setActiveSeqType(SeqType::workFlow);
    for (const int width : {600, 1200}) {
        for (const ListSearchCase& c : {ListSearchCase{"gam", "GAMMA ray"}, ListSearchCase{"ta", "Beta"},
                                        ListSearchCase{"zz", nullptr}}) {
            // Each round starts with a new window and no selection, so an opened editor can only
            // come from the Enter.
            showRoot(width);
            manager.setSelectedworkflowSeq(nullptr);
            QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
            // The search has the focus from anywhere, on the narrow layout with the menu opened.
            auto* search = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(search, nullptr) << width;
            EXPECT_TRUE(test::child<MenuContent>(root.get(), "menu")->isAncestorOf(search));
            // Ctrl+F opens the menu on the narrow layout, under 800 wide, and leaves it as it was
            // on the wide layout.
            EXPECT_EQ(manager.viewState().showMenu(), width < 800);
            QTest::keyClicks(search, QString::fromUtf8(c.query));
            QTest::keyClick(search, Qt::Key_Return);
            QApplication::processEvents();
            QPointer<ActionSeqDetailView> editor = root->findChild<ActionSeqDetailView*>();
            if (c.opens) {
                ASSERT_NE(editor, nullptr) << c.query;
                ASSERT_NE(manager.activeActionsSeq(), nullptr);
                EXPECT_EQ(manager.activeActionsSeq()->name(), QString::fromUtf8(c.opens));
                // Ctrl+F in the editor goes back to the list and its search.
                QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
                QApplication::processEvents();
                EXPECT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
                EXPECT_TRUE(!editor || !editor->isVisible()); // popped, and deleted later
            } else {
                EXPECT_EQ(editor, nullptr) << c.query;
            }
            // The window is destroyed and the menu flag cleared, so the next round starts with the
            // menu closed.
            root.reset();
            manager.viewState().setShowMenu(false);
        }
    }
}

// The selected workflow is highlighted as soon as the window shows. The highlight follows a new
// selection, and no selection highlights nothing.
TEST_F(Desktop, TheActiveSequenceIsHighlightedInItsListFromTheStart)
{
    addWorkflows({"alpha test", "Beta"});
    manager.setSelectedworkflowSeq(manager.library().workflowsSeqArray()[1]);
    manager.setActiveSeqType(SeqType::workFlow);
    showRoot(1200);
    EXPECT_EQ(highlightedNames(), QStringList{"Beta"});

    manager.setSelectedworkflowSeq(manager.library().workflowsSeqArray()[0]);
    EXPECT_EQ(highlightedNames(), QStringList{"alpha test"});
    manager.setSelectedworkflowSeq(nullptr);
    EXPECT_EQ(highlightedNames(), QStringList());
}

struct PlacementCase {
    const char* what;
    QRect anchor;
    QRect expected;
};

// A 305x600 popup in a window spanning x 100 to 1299 and y 50 to 849, on a 1400x900 screen. It is
// centred horizontally on the anchor and kept inside the window; the expected values measure
// vertical room to the screen's edges. For an anchor at 600,100 of 40x30 the centre x is 619, so x
// is 619 - 152 = 467 and y is the anchor's bottom plus one, 130. At y 400 there are 470 pixels
// below and 400 above, so the popup goes below, shrunk to 470 high.
TEST(PopupPlacement, BelowTheAnchorElseAboveInsideTheWindowAndTheScreen)
{
    const QRect screen(0, 0, 1400, 900);
    const QRect window(100, 50, 1200, 800);
    const QSize wanted(305, 600);
    for (const PlacementCase& c : {
             PlacementCase{"room below: centred under it", QRect(600, 100, 40, 30), QRect(467, 130, 305, 600)},
             PlacementCase{"too little room below: above it", QRect(600, 700, 40, 30), QRect(467, 100, 305, 600)},
             PlacementCase{"little room on either side: the larger, shrunk", QRect(600, 400, 40, 30),
                           QRect(467, 430, 305, 470)},
             PlacementCase{"at the window's left edge: inside the window", QRect(105, 100, 30, 30),
                           QRect(100, 130, 305, 600)},
             PlacementCase{"at the window's right edge: inside the window", QRect(1280, 100, 20, 30),
                           QRect(995, 130, 305, 600)},
             PlacementCase{"anchor off the screen: on the screen", QRect(-200, 950, 30, 30),
                           QRect(100, 300, 305, 600)},
         }) {
        const QRect placed = popupGeometry(wanted, c.anchor, window, screen);
        EXPECT_EQ(placed, c.expected) << c.what;
        EXPECT_TRUE(screen.contains(placed)) << c.what;
    }
    // A window narrower than the popup: centred on the anchor, inside the screen.
    EXPECT_EQ(popupGeometry(wanted, QRect(20, 100, 30, 30), QRect(0, 0, 200, 800), screen),
              QRect(0, 130, 305, 600));
}

struct DropDownCase {
    const char* what;
    QRect window;
    QRect button;
    QPoint expected; // where the menu goes
};

// The 250x400 menu is aligned with the button's left edge when it fits inside the window, else
// with the button's right edge, else moved inside the window. A menu wider than the window stays
// under the right edge, and every result is kept on the screen. It moves above the button when it
// would pass the window's bottom and there is room above.
TEST(PopupPlacement, ADropDownFollowsItsButtonsLeftElseRightEdgeInsideTheWindow)
{
    const QRect screen(0, 0, 1400, 900);
    const QSize menu(250, 400);
    const QRect window(100, 50, 1000, 800);
    for (const DropDownCase& c : {
             DropDownCase{"room: under the button's left edge", window, QRect(500, 60, 38, 44), QPoint(500, 104)},
             DropDownCase{"past the window's right edge: under its right edge", window, QRect(1050, 60, 38, 44),
                          QPoint(1088 - 250, 104)},
             DropDownCase{"neither edge fits: inside the window", QRect(100, 50, 260, 800), QRect(200, 60, 38, 44),
                          QPoint(100, 104)},
             DropDownCase{"wider than the window: under the right edge", QRect(100, 50, 200, 800),
                          QRect(250, 60, 38, 44), QPoint(288 - 250, 104)},
             DropDownCase{"window partly off the screen: on the screen", QRect(1200, 50, 600, 800),
                          QRect(1700, 60, 38, 44), QPoint(1400 - 250, 104)},
             DropDownCase{"past the window's bottom: above the button", QRect(100, 50, 1000, 600),
                          QRect(500, 600, 38, 44), QPoint(500, 600 - 400)},
             DropDownCase{"no room above either: below it", QRect(100, 50, 1000, 600), QRect(500, 300, 38, 44),
                          QPoint(500, 344)},
         }) {
        // Qt has placed it under the button, kept on the screen only.
        const QRect placed(QPoint(std::min(c.button.left(), screen.right() + 1 - menu.width()), c.button.bottom() + 1),
                           menu);
        // For a button at x 1050, 38 wide, a left-aligned menu would pass the window's right edge
        // at 1099, so it ends under the button's right edge: 1088 - 250 = 838. Above a button at y
        // 300 the menu would start at -100, over the window's top at 50, so it stays below at 344.
        EXPECT_EQ(dropDownGeometry(placed, c.button, c.window, screen), QRect(c.expected, menu)) << c.what;
    }
}

// A window filling the available screen area, with an anchor 60 pixels above its bottom, leaves no
// room below. The popover is therefore expected to end one pixel above the anchor, at its fixed
// width, inside the available area.
TEST_F(Desktop, TheChooseActionPopoverOpensInsideTheScreenAboveALowAnchor)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(available);
    auto* anchor = new QToolButton(&window);
    anchor->setGeometry(window.width() / 2, window.height() - 60, 30, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    ASSERT_GE(window.width(), 800); // the popover, not the sheet

    QPointer<QWidget> popover = ChooseActionPopover::open(manager.screenContext(), anchor);
    ASSERT_TRUE(qobject_cast<ChooseActionPopover*>(popover));
    const QRect placed = popover->geometry();
    const QRect anchorRect(anchor->mapToGlobal(QPoint()), anchor->size());
    EXPECT_TRUE(available.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                            << placed.height();
    EXPECT_EQ(placed.bottom(), anchorRect.top() - 1);
    EXPECT_EQ(placed.width(), ChooseActionPopover::kSize.width());
    popover->close();
}

// A long workflow name in the editor's title is cut to fit and ends in the ellipsis character
// U+2026. The text before the ellipsis is a prefix of the name, it fits the label's contents, the
// label is narrower than the menu, and the tooltip carries the whole name.
TEST_F(Desktop, TheEditorTitleEndsInAnEllipsisWithTheWholeNameAsTooltip)
{
    const QString name = QStringLiteral("Markdown Table from CSV, then trimmed, numbered and sorted by date");
    const TextActionSeqPtr workflow = addWorkflows({"short"});
    manager.library().editWorkflow(workflow, [&](TextActionSeq& w) { w.setName(name); });
    manager.setActiveSeqType(SeqType::workFlow);
    showRoot(1200);
    manager.setSelectedworkflowSeq(workflow);
    manager.viewState().setPushActive(true);
    QApplication::processEvents();

    // Several labels are named "title", so the one showing this workflow is picked by its full
    // text.
    const ElidedLabel* title = nullptr;
    for (const ElidedLabel* label : root->findChildren<ElidedLabel*>(QStringLiteral("title")))
        if (label->text() == name)
            title = label;
    ASSERT_NE(title, nullptr);
    const QString shown = title->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->contentsRect().width());
    EXPECT_LT(title->width(), BaseView::kMenuWidth);
    EXPECT_EQ(title->toolTip(), name);
}

// menuWidth reads the sidebar's width as the splitter's first pane plus its handle; drag presses,
// moves and releases the mouse on that handle.
TEST_F(Desktop, TheDraggedSidebarWidthIsKeptWithinItsLimitsAndRemembered)
{
    const auto menuWidth = [this] {
        auto* splitter = test::child<QSplitter>(root.get(), "sidebarSplitter");
        return splitter->sizes().front() + splitter->handleWidth();
    };
    const auto drag = [this](int by) {
        QSplitterHandle* handle = test::child<QSplitter>(root.get(), "sidebarSplitter")->handle(1);
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(by, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(by, 0));
        QApplication::processEvents();
    };

    showRoot(1200);
    EXPECT_EQ(menuWidth(), BaseView::kMenuWidth);
    drag(300);
    // The drag's first pixels go to the divider's grab area.
    const int dragged = menuWidth();
    EXPECT_NEAR(dragged, BaseView::kMenuWidth + 300, 3);
    // The dragged width is written to the settings under the menu-width key as soon as the drag
    // ends.
    EXPECT_EQ(standard->integerValue(BaseView::kMenuWidthKey.toString()), dragged);

    // The next window starts with it; a narrower window keeps room for the main screen.
    showRoot(1200);
    EXPECT_EQ(menuWidth(), dragged);
    // At 900 wide the main screen keeps its minimum, so the menu shrinks to 900 -
    // kMinimumMainWidth; widening the window again restores the remembered width.
    root->resize(900, 700);
    EXPECT_EQ(menuWidth(), 900 - BaseView::kMinimumMainWidth);
    root->resize(1200, 700);
    EXPECT_EQ(menuWidth(), dragged);

    // Neither side can be dragged away.
    drag(-1000);
    EXPECT_EQ(menuWidth(), BaseView::kMinimumMenuWidth);
    drag(2000);
    EXPECT_EQ(menuWidth(), 1200 - BaseView::kMinimumMainWidth);

    // The narrow layout slides the menu in at its own width.
    showRoot(600);
    // On the narrow layout the menu slides in at the default width, not at the dragged one.
    manager.viewState().setShowMenu(true);
    EXPECT_EQ(menuWidth(), BaseView::kMenuWidth);
}

// The window opens with the focus in the input, not in the menu's search, so that the first keys
// a user types land there.
TEST_F(Desktop, TheInputHasTheFocusAtStart)
{
    // On both layouts, the first keys typed after showing land in the input and reach the run's
    // input string, which is then cleared for the next round.
    for (const int width : {600, 1200}) {
        SCOPED_TRACE(width);
        showRoot(width);
        QPlainTextEdit* input = root->findChild<InputView*>()->findChild<QPlainTextEdit*>();
        EXPECT_EQ(QApplication::focusWidget(), input);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
        EXPECT_EQ(manager.runs().inputString(), QStringLiteral("typed"));
        manager.runs().setInputString(QString());
    }
}

// After a command replaced the input from the side panel, the input has the focus and the first
// Ctrl+Z takes the replacement back.
TEST_F(Desktop, ReplacingTheInputFromTheMenuFocusesTheInputForUndo)
{
    addWorkflows({"W"});
    // The clipboard gets a known text for the command that replaces the input with it.
    pasteboard->setText(QStringLiteral("clipped"));
    showRoot(1200);
    QPlainTextEdit* input = root->findChild<InputView*>()->findChild<QPlainTextEdit*>();
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Clear Input", [&] { test::child<QAction>(root.get(), "clearInput")->trigger(); }},
        {"Replace Input with clipboard", [&] { test::child<QAction>(root.get(), "pasteClipboard")->trigger(); }},
        {"Replace Input with results", [&] { test::child<QAction>(root.get(), "replaceInputWithResults")->trigger(); }},
        {"the tool bar's Replace Input", [&] { root->findChild<FootToolBar*>()->replaceInputButton()->click(); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        // Each round types fresh text into the input, then moves the focus to the menu's search so
        // that the command giving the focus back can be seen.
        input->setFocus();
        input->selectAll();
        QTest::keyClicks(input, QStringLiteral("some text"));
        root->findChild<MenuContent*>()->focusSearch();
        ASSERT_FALSE(input->hasFocus());
        command();
        // Advancing the fixture's scheduler by zero runs anything queued with no delay before the
        // focus is checked.
        scheduler->advance(std::chrono::milliseconds(0));
        EXPECT_TRUE(input->hasFocus());
        // A single Ctrl+Z restores the typed text, so each replacement is one undo step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(manager.runs().inputString(), QStringLiteral("some text"));
    }
}

// Ctrl+Q quits from the window and from every sheet or dialog over it, though they block it.
TEST_F(Desktop, CtrlQQuitsOverEverySheet)
{
    // Opens four sheets over the window in turn, three through view-state flags and one directly,
    // and presses Ctrl+Q in each. The quit action must trigger once per press, and once more from
    // the window itself.
    showRoot(1200);
    QSignalSpy quitting(test::child<QAction>(root.get(), "quit"), &QAction::triggered);
    // Looks up the dialog that the window's SheetHost opened for a view-state flag.
    const auto sheet = [&](const char* flag) {
        return test::child<SheetHost>(root.get(), "sheets")->dialog(&manager.viewState(), flag);
    };
    const std::pair<const char*, std::function<QDialog*()>> sheets[] = {
        {"settings", [&] { manager.viewState().setOpenSettingOnStart(true); return sheet("openSettingOnStart"); }},
        {"what's new", [&] { manager.viewState().setOpenIntroScreen(true); return sheet("openIntroScreen"); }},
        {"full-screen result", [&] { manager.viewState().setVewFullResultsScreen(true); return sheet("vewFullResultsScreen"); }},
        {"choose action", [&] { return ChooseActionSheet::open(manager.screenContext(), root.get()); }},
    };
    int quits = 0;
    for (const auto& [name, open] : sheets) {
        SCOPED_TRACE(name);
        QPointer<QDialog> shown = open();
        ASSERT_TRUE(shown && shown->isVisible());
        QApplication::setActiveWindow(shown);
        QApplication::processEvents();
        // The key goes to the focused widget, or to the sheet when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown.data(), Qt::Key_Q,
                        Qt::ControlModifier);
        EXPECT_EQ(quitting.count(), ++quits);
        shown->close();
        QApplication::processEvents();
    }
    QApplication::setActiveWindow(root.get());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : root.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitting.count(), ++quits);
}

TEST_F(Desktop, CtrlTabMovesOnFromEveryControl)
{
    // The workflow is made active so that the window has more controls to step through.
    activate(test::sequenceOf(QStringLiteral("Wrap"), {test::wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    showRoot(1200);
    QPlainTextEdit* input = root->findChild<InputView*>()->findChild<QPlainTextEdit*>();
    input->setFocus();
    QSet<QWidget*> visited;
    // Twelve Ctrl+Tab presses: each must move the focus, and together they must reach at least six
    // different widgets.
    for (int press = 0; press < 12; ++press) {
        QWidget* before = QApplication::focusWidget();
        ASSERT_NE(before, nullptr);
        visited.insert(before);
        QTest::keyClick(before, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_NE(QApplication::focusWidget(), before) << "stuck on " << before->metaObject()->className() << " "
                                                       << before->accessibleName().toStdString();
    }
    EXPECT_GE(visited.size(), 6);
    // And back.
    QWidget* before = QApplication::focusWidget();
    QTest::keyClick(before, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), before);
}

// The controls of the window by where they sit, for the Ctrl+Tab tables.
struct WindowStops {
    QWidget* menuBack;
    QWidget* firstDisclosure;
    QWidget* secondDisclosure;
    // The focusable fields of the first row's options panel, in focus-chain order.
    std::vector<QWidget*> panelFields;
    QWidget* addButton;
    QWidget* commands;
    QWidget* sideMenuButton;
    QWidget* input;
    QWidget* result;
    QWidget* toolBar;
};

struct AreaCase {
    // Both from and to are keys of the test's map of named controls; backwards selects
    // Ctrl+Shift+Tab.
    const char* from;
    bool backwards;
    const char* to;
};

// Ctrl+Tab goes from any control of an area (an options panel's field as much as the editor's
// first row) to the first control of the next area: the menu's bar, the workflow editor, the
// editor's bar, then the main screen's bar, input, result and tool bar; Ctrl+Shift+Tab goes back.
// Tab still steps field by field.
TEST_F(Desktop, CtrlTabMovesBetweenTheWindowsAreas)
{
    auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("Tidy"));
    workflow->setAllowToEdit(true);
    const TextActionPtr replace = makeAction(TextActionType::replaceString);
    const TextActionPtr join = makeAction(TextActionType::removeLineBreaks);
    workflow->setActionsArray({replace, join});
    // Only the first row shows its details, so its options panel has fields while the second row
    // offers just its disclosure button.
    replace->setShowDetails(true);
    manager.library().setWorkflowsSeqArray({workflow});
    activate(workflow);
    showRoot(1200);
    root->findChild<ActionsAndWorkFlowsSeqListView*>()->openEditor(workflow);
    QApplication::processEvents();

    auto* editor = root->findChild<ActionSeqDetailView*>();
    ASSERT_NE(editor, nullptr);
    const auto rowOf = [editor](const TextActionPtr& action) {
        for (ActionRowView* row : editor->findChildren<ActionRowView*>())
            if (row->action() == action)
                return row;
        throw std::runtime_error("no row");
    };
    auto* toolBar = test::child<FootToolBar>(root.get(), "toolBar");
    // The tool bar's stop is its full-screen button when that is enabled, else its replace-input
    // button.
    WindowStops stops{
        test::child<QToolButton>(test::child<QWidget>(root.get(), "menuStack"), "back"),
        test::child<QToolButton>(rowOf(replace), "disclosure"),
        test::child<QToolButton>(rowOf(join), "disclosure"),
        {},
        test::child<QToolButton>(editor, "addButton"),
        test::child<InputResultView>(root.get(), "inputResult")->commandsButton(),
        test::child<QToolButton>(root.get(), "sideMenuButton"),
        root->findChild<InputView*>()->editor()->editor(),
        test::child<ResultAreaView>(root.get(), "resultArea")->textEditor()->editor(),
        toolBar->fullScreenButton()->isEnabled() ? static_cast<QWidget*>(toolBar->fullScreenButton())
                                                 : toolBar->replaceInputButton(),
    };
    QWidget* panel = test::child<QWidget>(rowOf(replace), "optionsPanel");
    // Walks the whole focus chain from the root back to the root, keeping the panel's visible,
    // enabled, Tab-focusable widgets in chain order.
    for (QWidget* at = root->nextInFocusChain(); at != root.get(); at = at->nextInFocusChain())
        if (panel->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled())
            stops.panelFields.push_back(at);
    // At least two fields are needed: the first and last must differ, and Tab is checked from the
    // first field to the second.
    ASSERT_GE(stops.panelFields.size(), 2u);

    const std::map<std::string, QWidget*> named = {
        {"menu back", stops.menuBack},           {"first disclosure", stops.firstDisclosure},
        {"second disclosure", stops.secondDisclosure}, {"first field", stops.panelFields.front()},
        {"last field", stops.panelFields.back()}, {"add", stops.addButton},
        {"commands", stops.commands},            {"input", stops.input},
        {"result", stops.result},                {"tool bar", stops.toolBar},
    };
    // From anywhere in the editor, either disclosure button or either panel field, Ctrl+Tab goes
    // to the add button, and from the tool bar it wraps to the menu's back button. Backwards, the
    // last field goes to the menu's back button, and the menu's back button wraps to the tool bar.
    const AreaCase cases[] = {
        {"menu back", false, "first disclosure"},
        {"first disclosure", false, "add"},
        {"first field", false, "add"},
        {"last field", false, "add"},
        {"second disclosure", false, "add"},
        {"add", false, "commands"},
        {"commands", false, "input"},
        {"input", false, "result"},
        {"result", false, "tool bar"},
        {"tool bar", false, "menu back"},
        {"last field", true, "menu back"},
        {"add", true, "first disclosure"},
        {"input", true, "commands"},
        {"commands", true, "add"},
        {"menu back", true, "tool bar"},
    };
    // Cleared first, so the check after the loop shows that Ctrl+Tab set it and made the focus
    // frame visible.
    root->setAttribute(Qt::WA_KeyboardFocusChange, false);
    for (const AreaCase& area : cases) {
        QWidget* from = named.at(area.from);
        from->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(from->hasFocus()) << area.from;
        QTest::keyClick(from, Qt::Key_Tab, area.backwards ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), named.at(area.to))
            << (area.backwards ? "Ctrl+Shift+Tab" : "Ctrl+Tab") << " from " << area.from << " to " << area.to << ", not "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
    EXPECT_TRUE(root->testAttribute(Qt::WA_KeyboardFocusChange)); // the focus shows
    // As X delivers the backward key.
    stops.input->setFocus();
    // Key_Backtab with Ctrl+Shift must move back just as Ctrl+Shift+Tab does.
    QTest::keyClick(stops.input, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), stops.commands);

    // Tab: field by field, the focus shown.
    stops.panelFields.front()->setFocus(Qt::OtherFocusReason);
    // Cleared again, so plain Tab is seen to set it too.
    root->setAttribute(Qt::WA_KeyboardFocusChange, false);
    QTest::keyClick(stops.panelFields.front(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), stops.panelFields[1]);
    EXPECT_TRUE(root->testAttribute(Qt::WA_KeyboardFocusChange));

    // On the narrow window the menu slid away is no stop.
    root->resize(600, 700);
    manager.viewState().setShowMenu(false);
    QApplication::processEvents();
    for (const auto& [from, backwards, to] : {std::tuple{stops.toolBar, false, stops.commands},
                                              std::tuple{stops.sideMenuButton, true, stops.toolBar}}) {
        from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), to)
            << (backwards ? "back" : "on") << " to " << QApplication::focusWidget()->metaObject()->className() << " "
            << QApplication::focusWidget()->accessibleName().toStdString();
    }
}

// In the form fields of the sheets and panels Tab passes the focus on to the next control and
// Shift+Tab brings it back, neither changing the text (only the window's input takes Tab as text).
TEST_F(Desktop, TabAndShiftTabPassTheFormFieldsWithoutTypingInThem)
{
    // A workflow with a description and two actions whose panels are open, so each kind of
    // multi-line field has a control after it.
    auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("Form"));
    workflow->setAllowToEdit(true);
    workflow->setDescription(QStringLiteral("A description"));
    const TextActionPtr chat = makeAction(TextActionType::chatGPT);
    const TextActionPtr insert = makeAction(TextActionType::incertText);
    workflow->setActionsArray({chat, insert});
    for (const TextActionPtr& action : {chat, insert})
        action->setShowDetails(true);
    openEditorOf(workflow);
    QApplication::processEvents();
    auto* editor = root->findChild<ActionSeqDetailView*>();
    ASSERT_NE(editor, nullptr);
    const auto panelOf = [editor](const TextActionPtr& action) -> QWidget* {
        for (ActionRowView* row : editor->findChildren<ActionRowView*>())
            if (row->action() == action)
                return test::child<QWidget>(row, "optionsPanel");
        throw std::runtime_error("no row");
    };
    const auto sheet = [&](const char* flag) {
        return test::child<SheetHost>(root.get(), "sheets")->dialog(&manager.viewState(), flag);
    };
    using Stops = std::pair<PlainTextEdit*, QWidget*>; // the field and the control after it
    // Each entry opens a sheet or finds a panel, and returns a multi-line field together with the
    // control that Tab should reach from it.
    const std::pair<const char*, std::function<Stops()>> fields[] = {
        {"Settings' font preview",
         [&] {
             manager.viewState().setOpenSettingOnStart(true);
             QDialog* settings = sheet("openSettingOnStart");
             return Stops{test::child<MyTextEditor>(settings, "fontSizePreview"),
                          test::child<QToolButton>(settings, AppIconChoice::names().front().toUtf8().constData())};
         }},
        {"the workflow's description in its details",
         [&] {
             editor->setOptionsViewVisible(true);
             auto* details = test::child<QDialog>(editor, "optionsSheet");
             return Stops{test::child<MyTextEditor>(details, "descriptionEditor"),
                          test::child<QCheckBox>(details, "descriptionAlwaysVisible")};
         }},
        {"an AI prompt",
         [&] {
             QWidget* panel = panelOf(chat);
             return Stops{test::child<MyTextEditor>(panel, "Prompt"), test::child<QComboBox>(panel, "Model")};
         }},
        {"the full-screen result",
         [&] {
             manager.viewState().setVewFullResultsScreen(true);
             QDialog* full = sheet("vewFullResultsScreen");
             return Stops{test::child<ResultAreaView>(full, "resultArea")->textEditor()->editor(),
                          test::child<FootToolBar>(full, "toolBar")->fullScreenButton()};
         }},
        {"Insert Text's text",
         [&] {
             QWidget* panel = panelOf(insert);
             return Stops{test::child<MyTextEditor>(panel, "InsetText"), test::child<QComboBox>(panel, "InsertType")};
         }},
    };
    for (const auto& [name, open] : fields) {
        SCOPED_TRACE(name);
        const auto [field, next] = open();
        // The field's own window is made active, because some fields live in sheets rather than in
        // the root.
        QWidget* window = field->window();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(field->hasFocus());
        ASSERT_TRUE(next->isVisible() && next->isEnabled());
        // The text is kept so it can be checked afterwards that neither key typed a tab into the
        // field.
        const QString text = field->value();
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << "Tab went to " << QApplication::focusWidget()->metaObject()->className() << " "
            << QApplication::focusWidget()->objectName().toStdString();
        // Shift+Tab as X delivers it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->value(), text);
        // Sheets are closed after their round; the root stays open for the panels' rounds.
        if (window != root.get())
            window->close();
        QApplication::processEvents();
    }
    // Tabbing through the description editor left the stored description unchanged.
    EXPECT_EQ(workflow->description(), QStringLiteral("A description"));
}

// Tab goes from the first control of the settings to the last through every one, top to bottom,
// the page scrolling to each; Shift+Tab goes back the same way, and on to the bar's Done.
TEST_F(Desktop, TabGoesThroughEveryControlOfTheSettingsAndThePageFollows)
{
    showRoot(1200);
    manager.viewState().setOpenSettingOnStart(true);
    QDialog* settings = test::child<SheetHost>(root.get(), "sheets")->dialog(&manager.viewState(), "openSettingOnStart");
    ASSERT_NE(settings, nullptr);
    QApplication::setActiveWindow(settings);
    QApplication::processEvents();
    auto* form = test::child<QScrollArea>(settings, "settingsForm");
    // A page that fits without scrolling could not show the page following the focus.
    ASSERT_GT(form->verticalScrollBar()->maximum(), 0) << "the page does not scroll";
    // Every control of the page; of a group of buttons of which one is chosen (the app icons), the
    // chosen one, as of radio buttons (the arrow keys move in the group).
    QSet<QWidget*> controls;
    // The expected stops are every visible, enabled, Tab-focusable widget of the page that does
    // not pass its focus on. Of an exclusive button group only the checked button counts, as with
    // radio buttons.
    for (QWidget* widget : form->widget()->findChildren<QWidget*>()) {
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled()
            && !widget->focusProxy() && !(button && button->group() && button->group()->exclusive() && !button->isChecked()))
            controls.insert(widget);
    }
    QWidget* first = test::child<QCheckBox>(settings, "autoLoadClipboard");
    QWidget* last = test::child<QPushButton>(settings, "doneBottom");
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->hasFocus());

    std::vector<QWidget*> visited{first};
    int lowest = 0;
    // The loop stops at the last control, or after twice as many presses as there are controls, so
    // a cycle cannot hang it.
    while (visited.back() != last && visited.size() <= 2 * std::size_t(controls.size())) {
        QTest::keyClick(visited.back(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        visited.push_back(focused);
        const std::string name = std::string(focused->metaObject()->className()) + " " + focused->objectName().toStdString();
        // Each control reached must lie wholly inside the viewport, and its centre must not lie
        // above any control reached before it.
        const QRect shown(focused->mapTo(form->viewport(), QPoint(0, 0)), focused->size());
        EXPECT_TRUE(form->viewport()->rect().contains(shown)) << name << " out of sight";
        const int middle = focused->mapTo(form->widget(), focused->rect().center()).y();
        EXPECT_GE(middle, lowest) << name << " above the control before it";
        lowest = std::max(lowest, middle);
    }
    ASSERT_EQ(visited.back(), last) << "stuck on " << visited.back()->metaObject()->className() << " "
                                    << visited.back()->objectName().toStdString();
    // Tab reaches every expected control and nothing else.
    EXPECT_EQ(QSet<QWidget*>(visited.begin(), visited.end()), controls);
    // Shift+Tab retraces the forward path exactly in reverse.
    for (auto before = visited.rbegin() + 1; before != visited.rend(); ++before) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), *before)
            << "Shift+Tab " << (before - visited.rbegin()) << " times: " << QApplication::focusWidget()->metaObject()->className()
            << " " << QApplication::focusWidget()->objectName().toStdString() << " for " << (*before)->objectName().toStdString();
    }
    // Round through the bar's Done, with no stop between that shows nothing.
    QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), test::child<QPushButton>(settings, "done"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), last);
    EXPECT_TRUE(form->viewport()->rect().contains(QRect(last->mapTo(form->viewport(), QPoint(0, 0)), last->size())))
        << "the page did not follow the focus from the bar";
    // The sample takes no text, typed or tabbed.
    auto* preview = test::child<MyTextEditor>(settings, "fontSizePreview");
    preview->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(preview, QStringLiteral("x"));
    EXPECT_EQ(preview->text(), SettingsView::kDemoText);
}

// However the editor's rows were made (a long workflow's over several turns of the event loop, one
// added, removed, moved or opened), Tab goes from Back to the workflow menu, through the rows from
// top to bottom, each row's controls together, to the bottom bar.
TEST_F(Desktop, TheEditorsTabOrderIsTheMenuThenTheRowsInOrderThenTheBar)
{
    // Fifteen actions cycle through five kinds. Every fourth one, at 3, 7 and 11, has its details
    // closed, so the rows differ in their controls.
    const TextActionType kinds[] = {TextActionType::replaceString, TextActionType::incertText, TextActionType::addPrefix,
                                    TextActionType::chatGPT, TextActionType::convertCase};
    auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("Long"));
    workflow->setAllowToEdit(true);
    ActionList actions;
    for (int at = 0; at < 15; ++at) {
        actions.push_back(makeAction(kinds[at % std::size(kinds)]));
        actions.back()->setShowDetails(at % 4 != 3);
    }
    workflow->setActionsArray(actions);
    openEditorOf(workflow);
    auto* editor = root->findChild<ActionSeqDetailView*>();
    ASSERT_NE(editor, nullptr);
    auto* list = editor->findChild<DemoDragRelocateView*>();
    // A workflow this long has its rows built over several turns of the event loop. The test
    // requires that, then waits until all rows exist.
    ASSERT_FALSE(list->hasAllRows()) << "the rows were all made at once";
    while (!list->hasAllRows())
        QApplication::processEvents();
    QWidget* menu = editor->menuButton();
    QWidget* bar = test::child<QWidget>(editor, "bottomBar");
    QWidget* back = test::child<QToolButton>(test::child<QWidget>(root.get(), "menuStack"), "back");

    // Numbers each control by its part of the editor: 0 for the menu button, 1 for other editor
    // controls such as the description, 2 plus the action's place for a row's control, and 2 plus
    // the action count for the bottom bar. Walking the focus chain from the menu button, the parts
    // must stay together and never decrease, and every row must appear.
    const auto expectInOrder = [&](const char* after) {
        SCOPED_TRACE(after);
        QApplication::processEvents(); // rows that left are gone
        const ActionList now = workflow->actionsArray();
        // 0 the menu, 1 the description, then each row by its action's place, then the bar.
        const auto partOf = [&](QWidget* control) -> std::optional<std::size_t> {
            if (control == menu)
                return 0;
            for (QWidget* at = control; at && at != editor; at = at->parentWidget()) {
                if (auto* row = qobject_cast<ActionRowView*>(at))
                    return 2 + std::size_t(std::find(now.begin(), now.end(), row->action()) - now.begin());
                if (at == bar)
                    return 2 + now.size();
            }
            return editor->isAncestorOf(control) ? std::optional<std::size_t>(1) : std::nullopt;
        };
        // The number of focusable editor controls in the editor's window. The walk may collect one
        // more than this, so a chain that runs on past the editor is caught.
        std::size_t controls = 1;
        for (QWidget* widget : editor->findChildren<QWidget*>())
            if (widget->focusPolicy() != Qt::NoFocus && widget->window() == editor->window())
                ++controls;
        std::vector<std::size_t> parts;
        for (QWidget* at = menu; parts.size() <= controls; at = at->nextInFocusChain()) {
            if (at->focusPolicy() == Qt::NoFocus)
                continue;
            const std::optional<std::size_t> part = partOf(at);
            // A control outside the editor ends the walk.
            if (!part)
                break;
            parts.push_back(*part);
        }
        EXPECT_EQ(parts.size(), controls) << "the editor's controls are not together in the chain";
        // The first visible, focusable control after the menu's back button must be the editor's
        // menu button.
        QWidget* afterBack = back->nextInFocusChain();
        while (afterBack->focusPolicy() == Qt::NoFocus || !afterBack->isVisible())
            afterBack = afterBack->nextInFocusChain();
        EXPECT_EQ(afterBack, menu) << "Back is followed by " << afterBack->metaObject()->className();
        EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end()));
        for (std::size_t row = 0; row < now.size(); ++row)
            EXPECT_NE(std::find(parts.begin(), parts.end(), 2 + row), parts.end()) << "row " << row;
    };
    expectInOrder("opened");
    WorkflowEditing& editing = manager.editing();
    // The order is checked again after each change made through WorkflowEditing: an action added,
    // the sixth removed, the last moved to the top, and the first closed row opened.
    editing.addAction(workflow, makeAction(TextActionType::replaceString));
    expectInOrder("one added");
    ASSERT_TRUE(editing.removeAction(workflow, workflow->actionsArray()[5]->id()));
    expectInOrder("one removed");
    ASSERT_TRUE(editing.moveActionToTop(workflow, workflow->actionsArray().back()->id()));
    expectInOrder("one moved");
    for (ActionRowView* row : list->rows())
        if (!row->action()->showDetails()) {
            row->toggleDetails();
            break;
        }
    expectInOrder("one opened");
}

TEST_F(Desktop, AnExportedWorkflowIsOfferedUnderItsName)
{
    // The name's colon and slash each become a hyphen in the offered file name, "Tidy-
    // Pasted-Text.json", while the file written is named workflow.json.
    const TextActionSeqPtr workflow = addWorkflows({"Tidy: Pasted/Text"});
    showRoot(1200);
    auto* list = root->findChild<ActionsAndWorkFlowsSeqListView*>();
    list->exportWorkflow(workflow, root->mapToGlobal(QPoint(20, 20)));
    const ShareMenu* menu = nullptr;
    // Of the share menus under the list, the one offering a file is taken.
    for (const ShareMenu* candidate : list->findChildren<ShareMenu*>())
        if (candidate->item().kind == ShareItem::Kind::File)
            menu = candidate;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->item().fileName, QStringLiteral("Tidy- Pasted-Text.json"));
    EXPECT_TRUE(menu->item().filePath.endsWith(QStringLiteral("/workflow.json")));
}

// With a project page, the sheet shows a link label that holds the page. Without one, the link is
// hidden, and the text differs and does not say "Tell us".
TEST(RequestSheet, OffersTheProjectPageOrPromisesNoWayToTell)
{
    const QString page = QStringLiteral("https://example.org/quillery/requests");
    WishViewSheetView withPage(nullptr, page);
    EXPECT_TRUE(test::child<QLabel>(&withPage, "link")->isVisibleTo(&withPage));
    EXPECT_TRUE(test::child<QLabel>(&withPage, "link")->text().contains(page));

    WishViewSheetView without(nullptr, QString());
    EXPECT_FALSE(test::child<QLabel>(&without, "link")->isVisibleTo(&without));
    const QString text = test::child<QLabel>(&without, "text")->text();
    EXPECT_FALSE(text.contains(QStringLiteral("Tell us"))) << text.toStdString();
    EXPECT_NE(test::child<QLabel>(&withPage, "text")->text(), text);
}

// A paste of more than three times the editor's at-once limit is inserted over several event-loop
// turns, yet the edited signal reports the final text once, straight away.
TEST_F(Desktop, ALargePasteComesInChunksAsTheUsersEditWithTheCursorAfterIt)
{
    SizedTextEditor editor(false);
    editor.resize(600, 400);
    editor.show();
    editor.setText(QStringLiteral("head tail"));
    QSignalSpy edited(&editor, &SizedTextEditor::edited);
    QTextCursor at(editor.editor()->document());
    // The selection covers positions 5 to 6, the "t" of "tail", which the paste replaces.
    at.setPosition(5);
    at.setPosition(6, QTextCursor::KeepAnchor); // "t" replaced
    editor.editor()->setTextCursor(at);

    QString pasted;
    // The pasted unit is 20 characters mixing CR LF, CR, the paragraph separator and LF, repeated
    // past three times the limit.
    while (pasted.size() <= 3 * SizedTextEditor::kAtOnceLimit)
        pasted += QStringLiteral("one\r\ntwo\rthree\u2029four\n");
    QApplication::clipboard()->setText(pasted);
    editor.editor()->paste();
    EXPECT_TRUE(editor.isLoading()); // not at once
    // Exactly as pasted, line breaks and all.
    const QString expected = QStringLiteral("head ") + pasted + QStringLiteral("ail");
    // A single edited signal already carries the final text while chunks are still loading.
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.front().front().toString(), expected);
    while (editor.isLoading())
        QApplication::processEvents();
    EXPECT_EQ(editor.text(), expected);
    // The cursor after the paste, each CR LF one position of the document.
    EXPECT_EQ(editor.editor()->textCursor().position(), 5 + pasted.size() - pasted.count(QStringLiteral("\r\n")));
    // The editor is not left read-only once loading ends.
    EXPECT_FALSE(editor.editor()->isReadOnly());

    // Undone, in one step.
    editor.editor()->undoEdit();
    EXPECT_EQ(editor.text(), QStringLiteral("head tail"));
    EXPECT_EQ(edited.last().front().toString(), QStringLiteral("head tail"));

    // A paste under the limit is inserted at once, with its line breaks unchanged.
    SizedTextEditor small(false);
    QApplication::clipboard()->setText(QStringLiteral("one\r\ntwo\rthree\u2029four\n"));
    small.editor()->paste();
    EXPECT_EQ(small.text(), QStringLiteral("one\r\ntwo\rthree\u2029four\n"));
}

// Long lines are unwrapped, and unshaped unless a script Qt would leave unshaped needs it (Arabic
// here, given or typed; Devanagari Qt shapes anyway).
TEST(LongLines, AreShownUnwrappedAndUnshapedInTheGivenFont)
{
    // A line one character longer than kLongestWrappedLine turns wrapping off. Text with such a
    // line is drawn without shaping unless it contains Arabic, while Devanagari text keeps
    // no-shaping. The given 23-point size is kept in every case.
    SizedTextEditor editor(false);
    QFont font = editor.editor()->font();
    font.setPointSize(23);
    editor.setTextFont(font);
    const QString longLine(SizedTextEditor::kLongestWrappedLine + 1, u'a');
    const QString arabic = QStringLiteral("\u0644\u0627\u0645");
    const QString devanagari = QStringLiteral("\u0915\u094D\u0937\u093F");
    struct Case {
        QString text;
        bool longLines;
        bool unshaped;
    };
    const Case cases[] = {
        {longLine, true, true},
        {QStringLiteral("short\nlines") + arabic, false, false},
        {longLine + u'\n' + devanagari, true, true},
        {arabic + longLine, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        editor.setText(c.text);
        EXPECT_EQ(editor.editor()->lineWrapMode() == QPlainTextEdit::NoWrap, c.longLines);
        EXPECT_EQ(editor.editor()->font().styleStrategy() == QFont::PreferNoShaping, c.unshaped);
        EXPECT_EQ(editor.editor()->font().pointSize(), 23);
    }
    // A font given later keeps the choice.
    editor.setText(longLine);
    font.setPointSize(17);
    editor.setTextFont(font);
    EXPECT_EQ(editor.editor()->font().pointSize(), 17);
    EXPECT_EQ(editor.editor()->font().styleStrategy(), QFont::PreferNoShaping);
    // Typed Latin keeps it; typed Arabic has the text shaped again.
    editor.editor()->moveCursor(QTextCursor::End);
    // Typing Latin keeps no-shaping; typing Arabic switches the font back to default shaping and
    // keeps the 17-point size.
    editor.editor()->insertPlainText(QStringLiteral("b"));
    EXPECT_EQ(editor.editor()->font().styleStrategy(), QFont::PreferNoShaping);
    editor.editor()->insertPlainText(arabic);
    EXPECT_EQ(editor.text(), longLine + u'b' + arabic);
    EXPECT_EQ(editor.editor()->font().styleStrategy(), QFont::PreferDefault);
    EXPECT_EQ(editor.editor()->font().pointSize(), 17);
}

} // namespace
} // namespace quillery
