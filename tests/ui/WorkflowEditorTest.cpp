/*
 * Tests the workflow editor view, from the outside, through a fixture that builds one workflow,
 * stores it as the only saved workflow, opens an editor on it and waits until every row exists.
 * The helpers read the same order in three places: the model, the rows shown and the
 * "SavedWorkFlows" setting. A test can then check that an edit reached all three, and that
 * cancelled or refused edits reached none. Runs are counted by the generation of the run
 * identifier. Time and alerts go through the base fixture's `scheduler`, which the tests advance
 * by hand, and `alerts`, which lists open alerts and presses their buttons. The tests cover the
 * empty state, the bar and menus, runs, the options sheet, the description box, row commands,
 * drags, panels, focus drawing and the read-only mode used when storage is full.
 */
#include "UiTestSupport.h"

#include "app/SettingsSaveAlerts.h"
#include "engine/ActionFactory.h"
#include "ui/editor/ActionRowView.h"
#include "ui/editor/ActionSeqDetailView.h"
#include "ui/editor/ChooseActionPopover.h"
#include "ui/editor/ChooseActionSheet.h"
#include "ui/editor/ChooseActionView.h"
#include "ui/editor/DemoDragRelocateView.h"
#include "ui/editor/DescriptionEditor.h"
#include "ui/editor/DragRelocateDelegate.h"
#include "ui/components/NoticeBar.h"
#include "ui/panels/OptionsPanelFactory.h"
#include "ui/panels/words/ReplaceStringActionPanelView.h"
#include "ui/sheets/WorkflowOptionsView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillery {
namespace {

using namespace std::chrono_literals;
using test::actionsNamed;
using test::FunctionAction;
using test::namesOf;

// The editor of a workflow in the saved list, shown and active. Runs are counted by the run
// identifier, which every started run renews.
class WorkflowEditor : public test::UiTest {
protected:
    // Builds a workflow named "Flow" with one action per character of `names`, so "ABC" gives
    // actions A, B and C. Only an editable workflow goes into the library, where it replaces the
    // whole saved list and is written at once. That starting save means a test that checks saving
    // must call forgetSave first. A non-editable workflow is kept out of the library and stands
    // for a built-in sequence.
    TextActionSeqPtr addWorkflow(const QString& names, bool editable = true)
    {
        auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("Flow"));
        workflow->setAllowToEdit(editable);
        workflow->setActionsArray(actionsNamed(names));
        if (editable) {
            manager.library().setWorkflowsSeqArray({workflow});
            manager.library().saveWorkFlowsToUserDefaults(false);
        }
        return workflow;
    }

    ActionSeqDetailView& open(const TextActionSeqPtr& sequence)
    {
        // The new editor is built before the old one is released, so the previous editor lives
        // until this assignment ends.
        editor = std::make_unique<ActionSeqDetailView>(manager.screenContext(), sequence);
        // A fixed size gives the rows a width to wrap and fit to, which the width and height
        // checks below depend on.
        editor->resize(420, 640);
        editor->show();
        waitForAllRows();
        QApplication::processEvents();
        // Lets the runs started by the editor appearing finish before the test goes on.
        finishRuns();
        return *editor;
    }

    // Rows are made over several turns of the event loop, more of them on a slow build.
    void waitForAllRows() const
    {
        // There is no limit on the wait: it returns only once the list reports every row made.
        while (!list()->hasAllRows())
            QApplication::processEvents();
    }

    ActionRowView* row(const QString& name) const
    {
        // Linear search that returns the first row with this name, or null. After a "duplicate"
        // two rows share a name, and this returns the upper one.
        for (ActionRowView* row : list()->rows())
            if (row->action()->name() == name)
                return row;
        return nullptr;
    }

    QString shownOrder() const
    {
        // Concatenates the one-character names in row order, e.g. rows A, B, C give "ABC", so the
        // result compares directly with namesOf and savedOrder.
        QString names;
        for (ActionRowView* row : list()->rows())
            names += row->action()->name();
        return names;
    }

    // The names of the first saved workflow's actions.
    QString savedOrder() const
    {
        const std::optional<Value> saved = group->value(QStringLiteral("SavedWorkFlows"));
        // Missing or empty data returns a marker string rather than failing, so a failed
        // comparison prints a readable reason.
        if (!saved || !saved->asList() || saved->asList()->empty())
            return QStringLiteral("(nothing saved)");
        const Dictionary* workflow = saved->asList()->front().asDictionary();
        // A default iterator stands in when there is no dictionary; the next check tests
        // `workflow` before the iterator is compared.
        const auto actions = workflow ? workflow->find(QStringLiteral("Actions")) : Dictionary::const_iterator();
        if (!workflow || actions == workflow->end() || !actions->second.asList())
            return QStringLiteral("(no actions)");
        QString names;
        for (const Value& action : *actions->second.asList())
            names += stringValue(*action.asDictionary(), QStringLiteral("Name")).value_or(QString());
        return names;
    }

    // Removing the setting makes saved() true only if something writes the workflows after this
    // point.
    void forgetSave() { group->removeValue(QStringLiteral("SavedWorkFlows")); }
    bool saved() const { return group->contains(QStringLiteral("SavedWorkFlows")); }
    // Each started run renews the identifier, so the difference between two readings is the number
    // of runs started between them.
    quint64 runs() const { return manager.runs().runIdentifier().generation(); }

    // The list is found anew on each call, so it follows whichever editor `editor` now holds.
    DemoDragRelocateView* list() const { return editor->findChild<DemoDragRelocateView*>(); }
    // Null on a sequence that cannot be edited.
    QToolButton* addButton() const { return editor->findChild<QToolButton*>("addButton"); }
    // Null while the row is folded, because folding deletes the panel.
    static QWidget* panelOf(const ActionRowView* row) { return row->findChild<QWidget*>("optionsPanel"); }
    static QGraphicsOpacityEffect* opacityOf(ActionRowView* row)
    {
        // Null when the row has no opacity effect, which the tests take as a row that is not
        // faded.
        return qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
    }
    static bool highlighted(const ActionRowView* row)
    {
        const QWidget* highlight = row->findChild<QWidget*>("highlight");
        // The highlight counts only when it both exists and is not hidden.
        return highlight && !highlight->isHidden();
    }

    // Replaced on each open; destroying it removes the editor's child widgets with it.
    std::unique_ptr<ActionSeqDetailView> editor;
};

TEST_F(WorkflowEditor, ShowsTheEmptyStateUntilThereAreActions)
{
    // An empty string gives a workflow with no actions.
    auto workflow = addWorkflow(QString());
    open(workflow);
    ASSERT_TRUE(editor->showsEmptyState());
    EXPECT_EQ(test::child<QPushButton>(editor.get(), "emptyStateButton")->text(), ActionSeqDetailView::kEmptyStateText);
    // The empty-state button is expected to request the popover and anchor it at the add button,
    // as the add button itself does.
    QSignalSpy popover(editor.get(), &ActionSeqDetailView::chooseActionRequested);
    QTest::mouseClick(test::child<QPushButton>(editor.get(), "emptyStateButton"), Qt::LeftButton);
    ASSERT_EQ(popover.size(), 1);
    EXPECT_EQ(popover[0][0].value<QWidget*>(), addButton());

    // Changing the model directly, without reopening, must be enough for the editor to leave the
    // empty state.
    workflow->setActionsArray(actionsNamed(QStringLiteral("A")));
    EXPECT_FALSE(editor->showsEmptyState());
    EXPECT_EQ(shownOrder(), QStringLiteral("A"));
    // Deleting the last action goes through the alert; once "Delete" is pressed, the empty state
    // must come back.
    row(QStringLiteral("A"))->askToDelete();
    alerts->press(QStringLiteral("Delete"));
    EXPECT_TRUE(editor->showsEmptyState());
}

TEST_F(WorkflowEditor, TheBarAndTheMenusFollowWhetherTheSequenceIsEditable)
{
    auto workflow = addWorkflow(QStringLiteral("AB"));
    open(workflow);
    // The three bar buttons are expected to share a 24 by 24 icon size.
    for (QToolButton* button : {addButton(), test::child<QToolButton>(editor.get(), "detailsButton"), test::child<QToolButton>(editor.get(), "runButton")}) {
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->iconSize(), QSize(24, 24));
    }
    EXPECT_EQ(addButton()->toolTip(), ActionSeqDetailView::kAddHelp);
    EXPECT_EQ(test::child<QToolButton>(editor.get(), "detailsButton")->toolTip(), ActionSeqDetailView::kDetailsHelp);
    EXPECT_EQ(test::child<QToolButton>(editor.get(), "runButton")->toolTip(), ActionSeqDetailView::kRunHelp);
    QStringList entries;
    for (QAction* entry : editor->menuButton()->menu()->actions())
        entries << (entry->isSeparator() ? QStringLiteral("|") : entry->text());
    EXPECT_EQ(entries, (QStringList{ActionSeqDetailView::kEditDetails, ActionSeqDetailView::kRename,
                                    ActionSeqDetailView::kDuplicate, ActionSeqDetailView::kAddAction,
                                    QStringLiteral("|"), ActionSeqDetailView::kDelete}));
    EXPECT_NE(row(QStringLiteral("A"))->findChild<QToolButton*>("menuButton"), nullptr);

    QSignalSpy sheet(editor.get(), &ActionSeqDetailView::chooseActionSheetRequested);
    QSignalSpy popover(editor.get(), &ActionSeqDetailView::chooseActionRequested);
    // The bar's add button requests the popover, while the menu's "addAction" entry requests the
    // sheet; each spy must count exactly one request.
    QTest::mouseClick(addButton(), Qt::LeftButton);
    test::child<QAction>(editor.get(), "addAction")->trigger();
    EXPECT_EQ(sheet.size(), 1);
    EXPECT_NE(editor->findChild<ChooseActionSheet*>(), nullptr);
    ASSERT_EQ(popover.size(), 1);
    EXPECT_EQ(popover[0][0].value<QWidget*>(), addButton());

    // "Delete" asks first.
    test::child<QAction>(editor.get(), "delete")->trigger();
    // Advancing by zero runs the steps the scheduler holds for now, which is when the alert is
    // expected to open. The workflow must still be in the library, because no answer has been
    // given.
    scheduler->advance(0ms);
    ASSERT_EQ(alerts->open.size(), 1u);
    EXPECT_EQ(alerts->open.back().title, QStringLiteral("Delete Workflow"));
    EXPECT_EQ(manager.library().workflowsSeqArray().size(), 1u);

    // A non-editable sequence keeps only the run button. Its menu offers only "create workflow",
    // and its rows have neither a menu button nor a menu.
    auto single = addWorkflow(QStringLiteral("S"), false);
    open(single);
    EXPECT_EQ(addButton(), nullptr);
    EXPECT_EQ(editor->findChild<QToolButton*>("detailsButton"), nullptr);
    EXPECT_NE(test::child<QToolButton>(editor.get(), "runButton"), nullptr);
    ASSERT_EQ(editor->menuButton()->menu()->actions().size(), 1);
    EXPECT_EQ(editor->menuButton()->menu()->actions().front()->text(), ActionSeqDetailView::kCreateWorkflow);
    EXPECT_EQ(row(QStringLiteral("S"))->findChild<QToolButton*>("menuButton"), nullptr);
    EXPECT_EQ(row(QStringLiteral("S"))->menu(), nullptr);
}

TEST_F(WorkflowEditor, AppearingSelectsTheSequenceAndRunsLive)
{
    auto workflow = addWorkflow(QStringLiteral("AB"));
    // Read before open, so the count includes the run started by the editor appearing.
    const quint64 before = runs();
    open(workflow);
    EXPECT_EQ(manager.selectedActionsSeq(), workflow);
    EXPECT_EQ(manager.activeActionsSeq(), workflow);
    // Appearing selects the sequence, makes it active and starts exactly one run.
    EXPECT_EQ(runs(), before + 1);
}

TEST_F(WorkflowEditor, PlayRunsEvenWithoutLiveResultsAndClosesTheMenu)
{
    // With live results off, appearing may start no run. The play button must still start exactly
    // one, and it must also hide the menu.
    manager.preferences().setLiveResults(false);
    open(addWorkflow(QStringLiteral("A")));
    manager.viewState().setShowMenu(true);
    const quint64 before = runs();
    QTest::mouseClick(test::child<QToolButton>(editor.get(), "runButton"), Qt::LeftButton);
    EXPECT_EQ(runs(), before + 1);
    EXPECT_FALSE(manager.viewState().showMenu());
}

TEST_F(WorkflowEditor, TheOptionsSheetSaysWhyItCannotEdit)
{
    // Nothing is active at the start of a test, so the message asks for a workflow.
    EXPECT_EQ(ActionSeqDetailView::optionsSheetMessage(manager.screenContext()), QStringLiteral("Please choose a workflow."));
    auto single = addWorkflow(QStringLiteral("S"), false);
    manager.setActiveActionsSeq(single);
    // A non-editable active sequence gets a line saying so, above the same request.
    EXPECT_EQ(ActionSeqDetailView::optionsSheetMessage(manager.screenContext()),
              QStringLiteral("You cannot edit actions!\nPlease choose a workflow."));
    manager.setActiveActionsSeq(addWorkflow(QStringLiteral("A")));
    // An empty message means the sheet can edit the active workflow.
    EXPECT_EQ(ActionSeqDetailView::optionsSheetMessage(manager.screenContext()), QString());

    // An editable workflow gets its options sheet.
    open(manager.activeActionsSeq());
    // The menu's "editDetails" entry is enabled for an editable workflow, and the details button
    // opens a WorkflowOptionsView as the "optionsSheet" dialog.
    EXPECT_TRUE(test::child<QAction>(editor.get(), "editDetails")->isEnabled());
    QTest::mouseClick(test::child<QToolButton>(editor.get(), "detailsButton"), Qt::LeftButton);
    EXPECT_NE(qobject_cast<WorkflowOptionsView*>(test::child<QDialog>(editor.get(), "optionsSheet")), nullptr);
    // Rejecting the dialog must also clear the editor's visibility flag, or the sheet would stay
    // marked as shown.
    test::child<QDialog>(editor.get(), "optionsSheet")->reject();
    EXPECT_FALSE(editor->isOptionsViewVisible());

    // For a non-editable sequence the sheet still opens, but it only shows the kNotEditable label.
    open(single);
    editor->setOptionsViewVisible(true);
    ASSERT_NE(test::child<QDialog>(editor.get(), "optionsSheet"), nullptr);
    EXPECT_EQ(test::child<QDialog>(editor.get(), "optionsSheet")->findChild<QLabel*>()->text(), ActionSeqDetailView::kNotEditable);
    test::child<QDialog>(editor.get(), "optionsSheet")->reject();
    EXPECT_FALSE(editor->isOptionsViewVisible());
}

TEST_F(WorkflowEditor, TheNavigationTitleFollowsRenames)
{
    auto workflow = addWorkflow(QStringLiteral("A"));
    open(workflow);
    EXPECT_EQ(editor->title(), QStringLiteral("Flow"));
    QSignalSpy titles(editor.get(), &ActionSeqDetailView::titleChanged);
    // A rename through the library must reach the open editor and emit titleChanged once, not once
    // per property touched.
    manager.library().editWorkflow(workflow, [](TextActionSeq& edited) { edited.setName(QStringLiteral("Renamed")); });
    EXPECT_EQ(editor->title(), QStringLiteral("Renamed"));
    EXPECT_EQ(titles.size(), 1);
}

TEST_F(WorkflowEditor, TheDescriptionBoxSavesEachEditAndStartsNoRun)
{
    auto workflow = addWorkflow(QStringLiteral("A"));
    open(workflow);
    // The box stays hidden until the workflow asks for its description to be always visible.
    EXPECT_FALSE(test::child<QGroupBox>(list(), "descriptionBox")->isVisible());

    manager.library().editWorkflow(workflow, [](TextActionSeq& edited) { edited.setIsDescriptionAlwaysVisible(true); });
    ASSERT_TRUE(test::child<QGroupBox>(list(), "descriptionBox")->isVisible());
    DescriptionEditor* box = list()->findChild<DescriptionEditor*>();
    EXPECT_EQ(box->placeholderText(), QStringLiteral("Write a short description of the workflow"));
    // The height with one line of placeholder is the reference for the growth checks.
    const int oneLine = box->height();

    // Runs left from the visibility change are finished so they do not count against the typing
    // below.
    finishRuns();
    forgetSave();
    QSignalSpy announced(&manager.library(), &WorkflowLibrary::workflowChanged);
    const quint64 before = runs();
    // Two keystrokes give two workflowChanged signals and a save, so each edit is announced and
    // written as it is typed.
    QTest::keyClicks(box, QStringLiteral("Hi"));
    EXPECT_EQ(workflow->description(), QStringLiteral("Hi"));
    EXPECT_EQ(announced.size(), 2);
    EXPECT_TRUE(saved());
    // A whole second passes without a new run, so description edits are not expected to start one.
    scheduler->advance(1s);
    EXPECT_EQ(runs(), before);

    // It grows with the lines the text wraps to, up to three.
    box->setPlainText(QStringLiteral("A description that is much too long to fit on a single line of the box, as it goes on and on and on"));
    QApplication::processEvents();
    // On failure the width is printed, since wrapping depends on it.
    EXPECT_GT(box->height(), oneLine) << box->width();
    box->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    // Five lines must be taller than two, and a sixth must leave the height unchanged, so growth
    // stops at three lines.
    EXPECT_GT(box->height(), oneLine * 2);
    const int threeLines = box->height();
    box->appendPlainText(QStringLiteral("6"));
    EXPECT_EQ(box->height(), threeLines);
}

// Each entry of a row's menu runs its editing command on the row's action (the commands' rules are
// tested with the commands); "Delete" once its alert is answered.
TEST_F(WorkflowEditor, TheRowMenuRunsTheEditingCommands)
{
    // Each case gives the menu entry's object name, the row it is opened on, the expected order,
    // and the alert button to press, if any. For example, "moveToTop" on C of "ABC" gives "CAB",
    // and "duplicate" on A gives "ABCA" with the copy at the end.
    const struct {
        const char* entry;
        const char* row;
        const char* order;
        const char* answer = nullptr;
    } entries[] = {{"toggleEnabled", "B", "ABC"},  {"moveUp", "B", "BAC"},    {"moveDown", "A", "BAC"},
                   {"moveToTop", "C", "CAB"},      {"moveToBottom", "A", "BCA"}, {"duplicate", "A", "ABCA"},
                   {"delete", "B", "AC", "Delete"}};
    for (const auto& operation : entries) {
        SCOPED_TRACE(operation.entry);
        // Each case starts from a fresh workflow and editor, so earlier cases do not change its
        // order.
        auto workflow = addWorkflow(QStringLiteral("ABC"));
        open(workflow);
        forgetSave();
        QAction* entry = test::child<QAction>(row(QString::fromUtf8(operation.row))->menu(), operation.entry);
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        // Only "delete" waits for an answer; without the press its order would stay "ABC".
        if (operation.answer)
            alerts->press(QString::fromUtf8(operation.answer));
        EXPECT_EQ(namesOf(workflow->actionsArray()), QString::fromUtf8(operation.order));
        // Rows may be rebuilt after a change, so the shown order is read only once they are all
        // back.
        waitForAllRows();
        EXPECT_EQ(shownOrder(), QString::fromUtf8(operation.order));
        EXPECT_EQ(savedOrder(), QString::fromUtf8(operation.order));
    }
}

// Deleting an action asks first, naming it; Cancel keeps it, unsaved.
TEST_F(WorkflowEditor, DeletingAnActionAsksFirst)
{
    auto workflow = addWorkflow(QStringLiteral("ABC"));
    open(workflow);
    forgetSave();
    // The entry is kept so it can be triggered again below, after the actions change.
    QAction* remove = test::child<QAction>(row(QStringLiteral("B"))->menu(), "delete");
    remove->trigger();
    ASSERT_EQ(alerts->open.size(), 1u);
    const Alert& alert = alerts->open.back();
    EXPECT_EQ(alert.title, QStringLiteral("Delete Action"));
    // The message names the action between curly quotes on its own line, e.g. action B gives a
    // second line reading B inside curly quotes.
    EXPECT_EQ(alert.message, QStringLiteral("Are you sure you want to delete action?\n\u201CB\u201D"));
    ASSERT_EQ(alert.buttons.size(), 2u);
    // Delete comes first as the destructive button and Cancel second.
    EXPECT_EQ(alert.buttons[0].role, AlertButtonRole::Destructive);
    EXPECT_EQ(alert.buttons[1].role, AlertButtonRole::Cancel);
    alerts->press(QStringLiteral("Cancel"));
    EXPECT_EQ(namesOf(workflow->actionsArray()), QStringLiteral("ABC"));
    // A cancelled delete must not even write the unchanged list.
    EXPECT_FALSE(saved());

    // Gone meanwhile (sync, another window): Delete then changes nothing.
    remove->trigger();
    // The whole list is replaced while the alert is open, so the action the alert asked about no
    // longer exists.
    workflow->setActionsArray(actionsNamed(QStringLiteral("XY")));
    alerts->press(QStringLiteral("Delete"));
    // Pressing "Delete" then removes nothing, not even whatever now holds B's old position, and
    // nothing is saved.
    EXPECT_EQ(namesOf(workflow->actionsArray()), QStringLiteral("XY"));
    EXPECT_FALSE(saved());
}

TEST_F(WorkflowEditor, TheRowMenuOffersOnlyTheMovesThatMoveTheRow)
{
    open(addWorkflow(QStringLiteral("ABC")));
    const struct {
        const char* row;
        bool higher;
        bool lower;
    } rows[] = {{"A", false, true}, {"B", true, true}, {"C", true, false}};
    for (const auto& shown : rows) {
        QMenu* menu = row(QString::fromUtf8(shown.row))->menu();
        // The enabled states are set when the menu is about to show, so the signal is emitted by
        // hand before reading them.
        emit menu->aboutToShow();
        for (const char* entry : {"moveUp", "moveToTop"})
            EXPECT_EQ(test::child<QAction>(menu, entry)->isEnabled(), shown.higher) << shown.row << " " << entry;
        for (const char* entry : {"moveDown", "moveToBottom"})
            EXPECT_EQ(test::child<QAction>(menu, entry)->isEnabled(), shown.lower) << shown.row << " " << entry;
    }
}

TEST_F(WorkflowEditor, ADisabledRowSaysSoAndFades)
{
    auto workflow = addWorkflow(QStringLiteral("AB"));
    open(workflow);
    ActionRowView* b = row(QStringLiteral("B"));
    QAction* toggle = test::child<QAction>(b->menu(), "toggleEnabled");
    // The entry's text reads "disable" while the action is enabled and flips after each toggle.
    EXPECT_EQ(toggle->text(), ActionRowView::kDisable);
    toggle->trigger();
    EXPECT_FALSE(workflow->actionsArray()[1]->enabled());
    EXPECT_EQ(test::child<QLabel>(b, "name")->text(), QStringLiteral("B (Disabled)"));
    ASSERT_NE(opacityOf(b), nullptr);
    EXPECT_TRUE(opacityOf(b)->isEnabled());
    // A disabled row shows " (Disabled)" after its name and is drawn at 60 percent opacity.
    EXPECT_DOUBLE_EQ(opacityOf(b)->opacity(), 0.6);
    EXPECT_EQ(toggle->text(), ActionRowView::kEnable);
    toggle->trigger();
    EXPECT_EQ(test::child<QLabel>(b, "name")->text(), QStringLiteral("B"));
    // Enabling removes the effect entirely, rather than setting it back to full opacity.
    EXPECT_EQ(opacityOf(b), nullptr);
    // Rows are kept per action: the same row after a move.
    row(QStringLiteral("A"))->moveDown();
    EXPECT_EQ(list()->rows().front(), b);
}

// The row's own menu runs while the action leaves: by the row's own "Delete", or by sync while the
// menu is open. The row stays alive until its menu closes, and an operation on a gone action does
// nothing.
TEST_F(WorkflowEditor, ARowOutlivesItsOwnMenu)
{
    auto workflow = addWorkflow(QStringLiteral("AB"));
    open(workflow);
    QPointer<ActionRowView> b = row(QStringLiteral("B"));
    // The lambda is queued with zero delay, so it runs while openMenu is showing the menu. Using
    // `b` as the receiver drops the call if the row is gone.
    QTimer::singleShot(0, b, [&] {
        test::child<QAction>(b->menu(), "delete")->trigger();
        alerts->press(QStringLiteral("Delete"));
        // Once deleted, the row is retired but still alive, since its menu is still running.
        EXPECT_TRUE(b->isRetired());
        b->menu()->close();
    });
    b->openMenu();
    // After the menu closes the row object still exists, though its action is no longer listed.
    ASSERT_TRUE(b);
    EXPECT_EQ(shownOrder(), QStringLiteral("A"));
    // Flushing deferred deletions is what finally destroys the retired row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(b);

    QPointer<ActionRowView> a = row(QStringLiteral("A"));
    forgetSave();
    QTimer::singleShot(0, a, [&] {
        // The lambda replaces the actions while A's menu is open, as a sync would. A's move and
        // delete then act on an action that is gone.
        workflow->setActionsArray(actionsNamed(QStringLiteral("XY")));
        test::child<QAction>(a->menu(), "moveToBottom")->trigger();
        test::child<QAction>(a->menu(), "delete")->trigger();
        a->menu()->close();
    });
    a->openMenu();
    // Neither entry changes the new list or writes it, and the stale row is deleted once its menu
    // closes.
    EXPECT_EQ(namesOf(workflow->actionsArray()), QStringLiteral("XY"));
    waitForAllRows();
    EXPECT_EQ(shownOrder(), QStringLiteral("XY"));
    EXPECT_FALSE(saved());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(a);
}

TEST_F(WorkflowEditor, TheMenuKeyOpensAFocusedRowsMenu)
{
    open(addWorkflow(QStringLiteral("AB")));
    ActionRowView* b = row(QStringLiteral("B"));
    QWidget* shown = nullptr;
    // Records the popup opened by the key event and closes it, so the test can go on.
    QTimer::singleShot(0, b, [&] {
        shown = QApplication::activePopupWidget();
        if (shown)
            shown->close();
    });
    // A keyboard context-menu event on the disclosure button stands for the menu key. It must open
    // the row's own menu.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, b->rect().center(), b->mapToGlobal(b->rect().center()));
    QApplication::sendEvent(test::child<QToolButton>(b, "disclosure"), &key);
    EXPECT_EQ(shown, b->menu());
}

// Hundreds of actions with a very long name: the rows all come, none wider than the list.
TEST_F(WorkflowEditor, ALongImportedWorkflowFitsTheList)
{
    auto workflow = addWorkflow(QString());
    // Three hundred actions all named "x", so rows are reached by index rather than by row().
    ActionList actions = actionsNamed(QString(300, u'x'));
    // Only the eighth action gets a 20000-character name, which tests that one long name cannot
    // widen its row or the drop target.
    actions[7]->setName(QString(20000, u'W'));
    workflow->setActionsArray(actions);
    open(workflow);
    ASSERT_EQ(list()->rows().size(), 300u);
    const int visibleWidth = list()->findChild<QScrollArea*>()->viewport()->width();
    EXPECT_LE(test::child<QWidget>(list(), "dropTarget")->width(), visibleWidth);
    EXPECT_LE(list()->rows()[7]->width(), visibleWidth);

    // A drag near the bottom edge scrolls the list down, near the top back up.
    QScrollBar* bar = list()->findChild<QScrollArea*>()->verticalScrollBar();
    QWidget* viewport = list()->findChild<QScrollArea*>()->viewport();
    QMimeData own;
    // A payload of the list's own type lets the list take the drag, whatever its content. The
    // unchanged order at the end shows that only scrolling happened.
    own.setData(DragRelocateDelegate::kMimeType, QByteArray("gone"));
    // Maps a height within the viewport to the drop target's coordinates, 10 points from its left
    // edge.
    const auto at = [&](int y) { return test::child<QWidget>(list(), "dropTarget")->mapFrom(viewport, QPoint(10, y)); };
    // Entering 5 points above the viewport's bottom must scroll down from the top, so the value
    // rises above 0.
    QDragEnterEvent enter(at(viewport->height() - 5), Qt::MoveAction, &own, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(test::child<QWidget>(list(), "dropTarget"), &enter);
    const int scrolled = bar->value();
    EXPECT_GT(scrolled, 0);
    // Moving 5 points below its top must then scroll back up.
    QDragMoveEvent move(at(5), Qt::MoveAction, &own, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(test::child<QWidget>(list(), "dropTarget"), &move);
    EXPECT_LT(bar->value(), scrolled);
    EXPECT_EQ(namesOf(workflow->actionsArray()), namesOf(actions));
}

// Dragging the third of 1 2 3 4 5 over the rows named, in order.
struct DragCase {
    // `entered` lists the rows entered one after another, one character each, and `order` is the
    // order expected at the end.
    const char* entered;
    const char* order;
};

// Runs the drag test once for each DragCase given below.
class DragMoves : public WorkflowEditor, public testing::WithParamInterface<DragCase> {};

TEST_P(DragMoves, PlaceTheDraggedActionAtEachRowEntered)
{
    auto workflow = addWorkflow(QStringLiteral("12345"));
    open(workflow);
    DragRelocateDelegate& drag = list()->dragDelegate();
    // The third action, named "3", is dragged.
    drag.dragStarted(workflow->actionsArray()[2]);
    for (const char* target = GetParam().entered; *target; ++target) {
        forgetSave();
        const quint64 before = runs();
        // Each entry moves the dragged action to the entered row's place and saves at once, and
        // the saved list matches the model. A run must follow within 500 ms.
        EXPECT_TRUE(drag.entered(row(QString(QChar(*target)))->action()));
        EXPECT_TRUE(saved());
        EXPECT_EQ(savedOrder(), namesOf(workflow->actionsArray()));
        scheduler->advance(500ms);
        EXPECT_EQ(runs(), before + 1);
    }
    EXPECT_EQ(namesOf(workflow->actionsArray()), QString::fromUtf8(GetParam().order));
    EXPECT_EQ(shownOrder(), QString::fromUtf8(GetParam().order));

    // Over its own row nothing changes.
    forgetSave();
    // Entering the dragged action's own row returns false and neither moves nor saves anything.
    EXPECT_FALSE(drag.entered(row(QStringLiteral("3"))->action()));
    EXPECT_FALSE(saved());
    EXPECT_EQ(namesOf(workflow->actionsArray()), QString::fromUtf8(GetParam().order));
}

INSTANTIATE_TEST_SUITE_P(OneToFive, DragMoves,
                         testing::Values(DragCase{"1", "31245"}, DragCase{"5", "12453"}, DragCase{"21", "31245"}));

TEST_F(WorkflowEditor, TheHighlightEndsByItsTimerOrAtTheDrop)
{
    auto workflow = addWorkflow(QStringLiteral("12345"));
    open(workflow);
    DragRelocateDelegate& drag = list()->dragDelegate();
    ActionRowView* three = row(QStringLiteral("3"));
    drag.dragStarted(three->action());
    drag.entered(row(QStringLiteral("1"))->action());
    // The highlight marks the dragged row, not the row entered.
    EXPECT_TRUE(highlighted(three));
    EXPECT_FALSE(highlighted(row(QStringLiteral("1"))));
    scheduler->advance(1500ms);
    // After 1500 ms the highlight is renewed by a new entry. It still shows 499 ms later and is
    // gone at 500 ms, so it lasts 500 ms from the last entry.
    drag.entered(row(QStringLiteral("4"))->action());
    scheduler->advance(499ms);
    EXPECT_TRUE(highlighted(three));
    scheduler->advance(1ms);
    EXPECT_FALSE(highlighted(three));

    // A drag that ends outside the list leaves the highlight to its timer.
    drag.entered(row(QStringLiteral("5"))->action());
    drag.dragEnded();
    // Ending the drag clears the current action but leaves the highlight shown until its timer
    // ends it.
    EXPECT_EQ(drag.current(), nullptr);
    EXPECT_TRUE(highlighted(three));
    scheduler->advance(2s);
    EXPECT_FALSE(highlighted(three));

    drag.dragStarted(three->action());
    drag.entered(row(QStringLiteral("1"))->action());
    // A drop ends the highlight at once and clears both the dragged action and the view state's
    // dragging action.
    EXPECT_TRUE(drag.dropped());
    EXPECT_FALSE(highlighted(three));
    EXPECT_EQ(manager.viewState().draggingAction(), nullptr);
    EXPECT_EQ(drag.current(), nullptr);
}

TEST_F(WorkflowEditor, TheListTakesOnlyItsOwnDrags)
{
    auto workflow = addWorkflow(QStringLiteral("123"));
    open(workflow);
    QWidget* target = test::child<QWidget>(list(), "dropTarget");
    ActionRowView* one = row(QStringLiteral("1"));
    const QPoint overOne = one->mapTo(target, one->rect().center());
    // A drag of action 3 is already started, so only the event's data decides whether the list
    // takes it.
    list()->dragDelegate().dragStarted(row(QStringLiteral("3"))->action());

    QMimeData text;
    text.setText(QStringLiteral("3"));
    // Plain text, even text naming an action, is refused, and the order stays "123".
    QDragEnterEvent foreign(overOne, Qt::MoveAction | Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &foreign);
    EXPECT_FALSE(foreign.isAccepted());
    EXPECT_EQ(namesOf(workflow->actionsArray()), QStringLiteral("123"));

    QMimeData own;
    // The list's own type carrying action 3's id is accepted. Entering over row 1 already moves 3
    // to the top, giving "312" before any drop.
    own.setData(DragRelocateDelegate::kMimeType, workflow->actionsArray()[2]->id().toUtf8());
    QDragEnterEvent enter(overOne, Qt::MoveAction, &own, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(namesOf(workflow->actionsArray()), QStringLiteral("312"));
    QDropEvent drop(overOne, Qt::MoveAction, &own, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The drop is accepted and clears the view state's dragging action.
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(manager.viewState().draggingAction(), nullptr);
}

TEST_F(WorkflowEditor, FoldingARowCreatesAndDeletesItsPanel)
{
    int made = 0;
    // The scoped factory replaces the panel factory for this test and counts the panels made. Each
    // one is a label owned by the given parent.
    ScopedOptionsPanelFactory fake([&](TextAction&, const ScreenContext&, QWidget* parent) {
        ++made;
        return new QLabel(QStringLiteral("panel"), parent);
    });
    auto workflow = addWorkflow(QStringLiteral("AB"));
    workflow->actionsArray()[0]->setShowDetails(false);
    workflow->actionsArray()[1]->setShowDetails(false);
    open(workflow);
    // Folded rows make no panel while the editor opens.
    EXPECT_EQ(made, 0);
    ActionRowView* a = row(QStringLiteral("A"));
    forgetSave();
    QTest::mouseClick(test::child<QToolButton>(a, "disclosure"), Qt::LeftButton);
    EXPECT_EQ(made, 1);
    QPointer<QWidget> panel = panelOf(a);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    // Space on the focused disclosure button folds the row too. The panel leaves the row at once
    // but is deleted only when deferred deletions run.
    QTest::keyClick(test::child<QToolButton>(a, "disclosure"), Qt::Key_Space);
    EXPECT_EQ(panelOf(a), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
    // Folding and unfolding write nothing, and no second panel is made.
    EXPECT_FALSE(saved());
    EXPECT_EQ(made, 1);
}

// The disclosure arrow keeps its arrow when focused from the keyboard, at one and at two device
// pixels a point: a ring in the highlight colour goes round it, never over it.
TEST_F(WorkflowEditor, TheFocusedDisclosureShowsItsArrowInsideARing)
{
    auto workflow = addWorkflow(QStringLiteral("A"));
    open(workflow);
    auto* disclosure = test::child<QToolButton>(row(QStringLiteral("A")), "disclosure");
    // The window must be active, and marked as changed by the keyboard, for the focus to be drawn
    // as keyboard focus.
    QApplication::setActiveWindow(disclosure->window());
    disclosure->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    disclosure->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(disclosure->hasFocus());
    const QColor ring = disclosure->palette().color(QPalette::Highlight);
    for (const qreal ratio : {1.0, 2.0}) {
        // The picture is sized in device pixels and marked with the ratio, so the button is drawn
        // as on a screen of that density.
        QImage picture(disclosure->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        disclosure->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        // Colours count as near when the red, green and blue differences add up to less than 40.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
        };
        // This grey is the colour the arrow is compared with.
        const QColor arrow(142, 142, 147);
        int ringPixels = 0;
        int arrowPixels = 0;
        // The inner area excludes a 4-point band at the edges, which is where the ring is looked
        // for. For example, a 40 by 40 picture at ratio 2 leaves an inner square from 8 to 31.
        const QRect inner = QRect(QPoint(0, 0), picture.size()).adjusted(int(4 * ratio), int(4 * ratio), int(-4 * ratio),
                                                                         int(-4 * ratio));
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                if (pixel.alpha() < 60) // the arrow's lines are thin and smoothed
                    continue;
                if (!inner.contains(x, y) && near(pixel, ring))
                    ++ringPixels;
                if (inner.contains(x, y) && near(pixel, arrow))
                    ++arrowPixels;
            }
        }
        // The thresholds scale with the ratio: more than 20 ring pixels at ratio 1 and more than
        // 40 at ratio 2.
        EXPECT_GT(ringPixels, 20 * ratio) << "at " << ratio;
        EXPECT_GT(arrowPixels, 5 * ratio) << "at " << ratio;
    }
}

TEST_F(WorkflowEditor, KindsWithoutOptionsShowTheNotice)
{
    auto workflow = addWorkflow(QString());
    // removeLineBreaks stands for a kind with no options, and replaceString for a kind with its
    // own panel.
    workflow->setActionsArray({makeAction(TextActionType::removeLineBreaks), makeAction(TextActionType::replaceString)});
    open(workflow);
    ActionRowView* plain = list()->rows()[0];
    EXPECT_EQ(panelOf(plain), nullptr);
    // Unfolding a kind with no options gives a notice panel rather than no panel.
    plain->toggleDetails();
    ASSERT_NE(qobject_cast<ActionWithNoOptionsPanelView*>(panelOf(plain)), nullptr);
    EXPECT_EQ(panelOf(plain)->findChild<QLabel*>()->text(), QStringLiteral("No options for this action"));
    // The replaceString row already has its own panel class without being unfolded.
    EXPECT_NE(qobject_cast<ReplaceStringActionPanelView*>(panelOf(list()->rows()[1])), nullptr);
}

// While the saved workflows take more than their settings file can hold, the editor of one of them
// is read-only under a notice that says why: its options panels are disabled, its description takes
// no typing, its details sheet's form is disabled, and the commands that would be refused are
// disabled where they start (an action's menu, the kinds to add). Once room is made, all of it takes
// edits again; an edit that does not fit the room left is undone as it is typed. A built-in
// sequence, stored nowhere, is never held back.
TEST_F(WorkflowEditor, AWorkflowWhoseListCannotBeSavedIsShownReadOnly)
{
    auto workflow = addWorkflow(QString());
    // One action with its panel open, a visible description, and an icon: each of these is checked
    // in read-only mode below.
    workflow->setActionsArray({makeAction(TextActionType::replaceString)});
    workflow->actionsArray()[0]->setShowDetails(true);
    workflow->setIsDescriptionAlwaysVisible(true);
    workflow->setIcon(QStringLiteral("doc"));
    manager.setActiveActionsSeq(workflow);
    open(workflow);
    // Setting the room to -1 and measuring it puts the library in the state where its saved list
    // does not fit.
    group->setStorageRoom(-1);
    manager.library().measureStorage();
    // The sheet shows the workflow's icon without writing it back.
    editor->setOptionsViewVisible(true);
    // Opening the sheet while full must raise no alert, which shows it wrote nothing.
    EXPECT_TRUE(alerts->open.empty());
    const QWidget* sheet = test::child<QDialog>(editor.get(), "optionsSheet");
    DescriptionEditor* description = list()->findChild<DescriptionEditor*>();
    const auto expectReadOnly = [&](bool readOnly) {
        // The cast gives both items the same type for the initializer list. The notice must show
        // in the editor and in the sheet alike.
        for (const QWidget* view : {static_cast<const QWidget*>(editor.get()), sheet}) {
            const auto* notice = test::child<NoticeBar>(view, "storageFullNotice");
            EXPECT_EQ(notice->isVisible(), readOnly);
            EXPECT_EQ(notice->notice(), readOnly ? SettingsSaveAlerts::fullFileReason() : QString());
        }
        EXPECT_EQ(panelOf(list()->rows()[0])->isEnabled(), !readOnly);
        EXPECT_EQ(description->isReadOnly(), readOnly);
        EXPECT_EQ(test::child<QWidget>(sheet, "nameField")->isEnabled(), !readOnly);
        QMenu* menu = list()->rows()[0]->menu();
        // The menu's states are refreshed by its aboutToShow, as the user opening it would.
        emit menu->aboutToShow();
        for (const char* entry : {"toggleEnabled", "duplicate", "delete"})
            EXPECT_EQ(test::child<QAction>(menu, entry)->isEnabled(), !readOnly) << entry;
        // A fresh chooser, reset, reads the current storage state. While read-only, picking a kind
        // in it must not add an action.
        ChooseActionView kinds(manager.screenContext());
        kinds.reset();
        EXPECT_EQ(test::child<QListWidget>(&kinds, "kinds")->isEnabled(), !readOnly);
        EXPECT_EQ(test::child<NoticeBar>(&kinds, "storageFullNotice")->notice(),
                  readOnly ? SettingsSaveAlerts::fullFileReason() : QString());
        if (readOnly) {
            kinds.pick(TextActionType::trimLines);
            EXPECT_EQ(workflow->actionsArray().size(), 1u);
        }
    };
    expectReadOnly(true);
    // Typing into the read-only box changes nothing and opens no alert.
    QTest::keyClicks(description, QStringLiteral("Hi"));
    EXPECT_EQ(workflow->description(), QString());
    EXPECT_TRUE(alerts->open.empty());

    // A save while the list is full, as a deletion's, measures the room again. With one byte of
    // room the first letter typed fits and the second does not: it is undone, and told.
    group->setStorageRoom(1);
    // With one byte of room, this save measures again and must clear every read-only state.
    manager.library().saveWorkFlowsToUserDefaults(false);
    expectReadOnly(false);
    description->setFocus();
    QTest::keyClicks(description, QStringLiteral("Hi"));
    QApplication::processEvents();
    // Only "H" fits. The "i" is undone both in the model and in the box, and one alert reports the
    // room left for the settings file.
    EXPECT_EQ(workflow->description(), QStringLiteral("H"));
    EXPECT_EQ(description->value(), QStringLiteral("H"));
    ASSERT_EQ(alerts->open.size(), 1u);
    EXPECT_EQ(alerts->open.back().message, SettingsSaveAlerts::noRoomAlert(group->filePath(), 1).message);
    alerts->press(QStringLiteral("OK"));

    // Storage is made full again before the built-in sequence is opened. The built-in editor must
    // hide the notice and keep its panel enabled.
    group->setStorageRoom(-1);
    manager.library().measureStorage();
    test::child<QDialog>(editor.get(), "optionsSheet")->reject();
    auto builtIn = addWorkflow(QString(), false);
    builtIn->setActionsArray({makeAction(TextActionType::replaceString)});
    builtIn->actionsArray()[0]->setShowDetails(true);
    open(builtIn);
    EXPECT_TRUE(test::child<NoticeBar>(editor.get(), "storageFullNotice")->isHidden());
    EXPECT_TRUE(panelOf(list()->rows()[0])->isEnabled());
}

} // namespace
} // namespace quillery
