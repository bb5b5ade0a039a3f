/*
 * Tests for the library list of actions and workflows. A fixture builds the built-in actions plus
 * four editable workflows with mixed-case names, shows a BaseView root, and finds the list's parts
 * by object name through test::child. Tests drive the list through the AppManager (active sequence
 * type, selection, view state) and through simulated keys and clicks. They then read back what the
 * filter models show, what the library holds and what was saved under "SavedWorkFlows". Alerts and
 * deferred work go through the fixture's alerts and scheduler: a command's alert usually opens
 * only after scheduler->advance, and alerts->press answers it. Two plain TEST cases check row
 * layout rules without a window.
 */
#include "UiTestSupport.h"

#include "app/WorkflowListModel.h"
#include "engine/ActionFactory.h"
#include "ui/components/ColorTable.h"
#include "ui/components/NavigationStack.h"
#include "ui/components/ShareMenu.h"
#include "ui/components/SheetHost.h"
#include "ui/components/UiLogging.h"
#include "ui/editor/ActionSeqDetailView.h"
#include "ui/library/ActionsAndWorkFlowsSeqListView.h"
#include "ui/library/IconTile.h"
#include "ui/library/SeqFilterModel.h"
#include "ui/library/SeqListView.h"
#include "ui/library/SeqRowDelegate.h"
#include "ui/library/TextActionItemView.h"
#include "ui/library/WishViewSheetView.h"
#include "ui/main/BaseView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string_view>

namespace quillery {
namespace {

using namespace std::chrono_literals;

// Every window the fixture shows has this height; only the width varies from test to test.
constexpr int kHeight = 700;

// The constructor runs before each test, so every test starts from the same library: the built-in
// action sequences and the workflows "alpha test", "Beta", "GAMMA ray", "delta" in that order.
// Tests that index workflowsSeqArray()[n] or expect a list of names after a delete or a move rely
// on that order.
class SeqList : public test::UiTest {
protected:
    SeqList()
    {
        // The built-in sequences come first so that the action list has rows; later tests pick
        // actionsSeqArray()[5] and look up trimLines by its built-in id.
        manager.buildActionSequences();
        SequenceList workflows;
        // The names differ in case so that searches can show case is ignored. Only "alpha test"
        // and "GAMMA ray" contain a blank, which the lone-blank query in the search test relies
        // on.
        for (const char* name : {"alpha test", "Beta", "GAMMA ray", "delta"}) {
            auto workflow = std::make_shared<TextActionSeq>(QString::fromUtf8(name));
            // Each workflow is marked editable; the edit-mode, rename and delete tests act on
            // these rows.
            workflow->setAllowToEdit(true);
            workflows.push_back(workflow);
        }
        // The four replace the library's workflows in one call, in the order of the loop.
        manager.library().setWorkflowsSeqArray(workflows);
    }

    // Each call builds a fresh BaseView and the unique_ptr destroys any earlier root, so a test
    // may call it again with another width, as the new-workflow test does in its loop. Making the
    // root the active window and processing events before returning lets focus checks and key
    // clicks work on a shown, laid-out window.
    void show(int width = 1200)
    {
        root = std::make_unique<BaseView>(manager.screenContext());
        root->resize(width, kHeight);
        root->show();
        QApplication::setActiveWindow(root.get());
        QApplication::processEvents();
    }

    // Both look their child up under root, so they need show() to have run first.
    ActionsAndWorkFlowsSeqListView& list() const { return *test::child<ActionsAndWorkFlowsSeqListView>(root.get(), "seqList"); }
    NavigationStack& stack() const { return *test::child<NavigationStack>(root.get(), "menuStack"); }

    // The list's parts, by object name.
    QLineEdit* searchField(SeqType type) const
    {
        // Each sequence type has its own search field, list view and filter model, told apart only
        // by object name; any type other than SeqType::action picks the workflow part.
        return test::child<QLineEdit>(&list(), type == SeqType::action ? "actionsSearch" : "workflowsSearch");
    }
    SeqListView* listView(SeqType type) const
    {
        return test::child<SeqListView>(&list(), type == SeqType::action ? "actionsList" : "workflowsList");
    }
    SeqFilterModel* filter(SeqType type) const
    {
        return test::child<SeqFilterModel>(&list(), type == SeqType::action ? "actionsFilter" : "workflowsFilter");
    }
    // The list's controls in the side menu's navigation bar.
    QToolButton* barButton(const char* name) const { return test::child<QToolButton>(&stack(), name); }
    // The share menu that an export opens is looked up under the list, not the side menu.
    ShareMenu* shareMenu() const { return test::child<ShareMenu>(&list(), "shareMenu"); }

    // Names are read through the filter model, so the result is what the current search leaves
    // visible, in display order, not what the library holds.
    QStringList shown(SeqType type) const
    {
        QStringList names;
        const SeqFilterModel* filter = this->filter(type);
        for (int row = 0; row < filter->rowCount(); ++row)
            names << filter->index(row, 0).data(WorkflowListModel::NameRole).toString();
        return names;
    }

    // The library's own order, whatever the search shows; delete and move expectations compare
    // against it.
    QStringList workflowNames() const
    {
        QStringList names;
        for (const TextActionSeqPtr& workflow : manager.library().workflowsSeqArray())
            names << workflow->name();
        return names;
    }

    // Decodes the persisted list: a missing key or a value that is not a list gives an empty
    // result, and entries that are not dictionaries are skipped. Tests compare it with
    // workflowNames() to show a deletion or a move was saved in the same order.
    QStringList savedNames() const
    {
        QStringList names;
        const std::optional<Value> stored = group->value(QStringLiteral("SavedWorkFlows"));
        if (stored && stored->asList()) {
            for (const Value& entry : *stored->asList()) {
                if (const Dictionary* dictionary = entry.asDictionary())
                    names << TextActionSeq::fromDictionary(*dictionary)->name();
            }
        }
        return names;
    }

    // Events are processed after the switch so that the tab bar, bar title and buttons have
    // followed the new type before a test checks them.
    void showWorkflows()
    {
        manager.setActiveSeqType(SeqType::workFlow);
        QApplication::processEvents();
    }

    // Clearing first makes each query replace the last one; keyClicks types one character at a
    // time, so the filter sees every keystroke as it would from a user.
    void typeQuery(SeqType type, const QString& query)
    {
        searchField(type)->clear();
        QTest::keyClicks(searchField(type), query);
    }

    // Texts in menu order; a separator contributes an empty string, which is why the workflow
    // menu's expected list contains "".
    QStringList menuEntries(QMenu* menu) const
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        return texts;
    }

    std::unique_ptr<BaseView> root;
};

// Traced over the four names: "ALPHA" finds only "alpha test" because case is ignored. " " finds
// the two names with a blank, and " alpha" finds none because no name has a blank before "alpha"
// and the query is not trimmed. "a" finds all four, Beta and delta included, and an empty query
// shows everything.
TEST_F(SeqList, SearchMatchesTheLowerCasedNameAsTyped)
{
    show();
    showWorkflows();
    struct Case {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        {"ALPHA", {"alpha test"}},
        {"gamma", {"GAMMA ray"}},
        {" ", {"alpha test", "GAMMA ray"}}, // a lone blank is a character to find
        {" alpha", {}},                     // not trimmed
        {"a", {"alpha test", "Beta", "GAMMA ray", "delta"}},
        {"", {"alpha test", "Beta", "GAMMA ray", "delta"}},
    };
    // typeQuery clears the field before each case, so the cases do not depend on one another; the
    // query is streamed into the failure message.
    for (const Case& c : cases) {
        typeQuery(SeqType::workFlow, QString::fromUtf8(c.query));
        EXPECT_EQ(shown(SeqType::workFlow), c.expected) << '"' << c.query << '"';
    }
    // Names only, in any script, on the built-in list too.
    EXPECT_TRUE(SeqFilterModel::matches(QStringLiteral("ΣΟΦΊΑ"), QStringLiteral("σοφ")));
    // "flowchart" is the glyph a workflow without an icon gets (see TileAndIconRules), so this
    // shows that the icon is not searched, only the name.
    EXPECT_FALSE(SeqFilterModel::matches(QStringLiteral("Beta"), QStringLiteral("flowchart")));
    manager.setActiveSeqType(SeqType::action);
    typeQuery(SeqType::action, QStringLiteral("TRIM"));
    // The action list filters the same way: "TRIM" leaves only the trimLines row, shown under its
    // display name.
    EXPECT_EQ(shown(SeqType::action), QStringList{displayName(TextActionType::trimLines)});
}

// Each list is given a query, and then the workflows are switched away from and back. Coming back
// clears that list's query and shows all four rows again.
TEST_F(SeqList, EachListComesIntoViewWithoutASearch)
{
    show();
    showWorkflows();
    typeQuery(SeqType::workFlow, QStringLiteral("beta"));
    manager.setActiveSeqType(SeqType::action);
    typeQuery(SeqType::action, QStringLiteral("trim"));
    showWorkflows();
    EXPECT_EQ(searchField(SeqType::workFlow)->text(), QString());
    EXPECT_EQ(shown(SeqType::workFlow).size(), 4);
    // The list out of view keeps its query until it comes back.
    EXPECT_EQ(searchField(SeqType::action)->text(), QStringLiteral("trim"));

    // Back from the editor.
    typeQuery(SeqType::workFlow, QStringLiteral("beta"));
    // openEditor pushes the editor page onto the side menu's stack, giving depth 2; popping it
    // brings the list back with its query cleared.
    list().openEditor(manager.library().workflowsSeqArray()[1]);
    ASSERT_EQ(stack().depth(), 2);
    stack().pop();
    EXPECT_EQ(searchField(SeqType::workFlow)->text(), QString());
    EXPECT_EQ(shown(SeqType::workFlow).size(), 4);

    // Ctrl+F finds the visible field.
    listView(SeqType::workFlow)->setFocus();
    // Ctrl+F is pressed on the list view, not on the field, and must move focus into the search
    // field of the visible list.
    QTest::keyClick(listView(SeqType::workFlow), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(searchField(SeqType::workFlow)->hasFocus());
}

// The same fixture run once per width given to INSTANTIATE_TEST_SUITE_P below.
class SeqListWidths : public SeqList, public testing::WithParamInterface<int> {};

TEST_P(SeqListWidths, TabBarFollowsTheSequenceTypeBothWays)
{
    show(GetParam());
    // With the two widths used, 600 is below 800 and expects a 48-pixel tab area, and 1200 expects
    // 45.
    const bool pad = GetParam() >= 800;
    EXPECT_EQ(test::child<QWidget>(&list(), "tabArea")->height(), pad ? 45 : 48);

    QTabBar* tabs = test::child<QTabBar>(&list(), "tabBar");
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Actions"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Workflows"));
    struct Case {
        SeqType type;
        int tab;
        const char* title;
        bool settings, edit;
    };
    // Each case sets the type through the manager and checks the tab, the bar title and the
    // buttons: settings shows only for actions, edit only for workflows, and create for both. The
    // case then clicks the other tab and checks that the manager's type changed, so the binding
    // works in both directions.
    for (const Case& c : {Case{SeqType::workFlow, 1, "Workflows", false, true}, Case{SeqType::action, 0, "Actions", true, false}}) {
        manager.setActiveSeqType(c.type);
        EXPECT_EQ(tabs->currentIndex(), c.tab);
        EXPECT_EQ(stack().bar()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(barButton("settingsButton")->isVisible(), c.settings) << c.title;
        EXPECT_EQ(barButton("editButton")->isVisible(), c.edit) << c.title;
        EXPECT_TRUE(barButton("createButton")->isVisible()) << c.title;
        // Clicking the other tab writes the type.
        const int other = 1 - c.tab;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(other).center());
        EXPECT_EQ(manager.activeSeqType(), other == 1 ? SeqType::workFlow : SeqType::action);
    }
    // The last click in the loop selected the Workflows tab, so these tooltips are those of the
    // workflow list.
    EXPECT_EQ(barButton("createButton")->toolTip(), QStringLiteral("Create new Workflow"));
    EXPECT_EQ(barButton("settingsButton")->toolTip(), QStringLiteral("Settings"));
    EXPECT_TRUE(barButton("settingsButton")->isEnabled());
    EXPECT_EQ(searchField(SeqType::action)->placeholderText(), QStringLiteral("Search Text Actions"));
    EXPECT_EQ(searchField(SeqType::workFlow)->placeholderText(), QStringLiteral("Search Quillerys"));

    // "plus" asks for a name.
    QTest::mouseClick(barButton("createButton"), Qt::LeftButton);
    // The create button opens exactly one alert, which asks for the new workflow's name.
    ASSERT_EQ(alerts->open.size(), 1u);
    EXPECT_EQ(alerts->open.back().title, QStringLiteral("New Workflow"));
}

// Each width's tests are named by the width with a "px" suffix, as in "600px".
INSTANTIATE_TEST_SUITE_P(Widths, SeqListWidths, testing::Values(600, 1200),
                         [](const testing::TestParamInfo<int>& width) { return std::to_string(width.param) + "px"; });

// From the table: with isNew set, kind 29 gets only "AI", kinds 45 and 46 get "New" then "AI", and
// kind 0 gets only "New". Without isNew, or without a kind at all, no badge shows.
TEST(ListRows, BadgesFollowTheKindWhileItIsNew)
{
    struct Case {
        std::optional<int> kind;
        bool isNew;
        QStringList badges;
    };
    const Case cases[] = {
        {29, true, {"AI"}},       {45, true, {"New", "AI"}}, {46, true, {"New", "AI"}},
        {0, true, {"New"}},       {29, false, {}},           {0, false, {}},
        {std::nullopt, true, {}}, // no action: no badge
    };
    // A fixed row rect, so the layout is computed without any view.
    const QRect row(0, 0, 290, 44);
    for (const Case& c : cases) {
        RowContent content{QStringLiteral("Name"), QStringLiteral("gear"), QString(), c.kind, c.isNew};
        const RowLayout layout = TextActionItemView::layout(content, row, QApplication::font(), false);
        QStringList texts;
        for (const RowBadge& badge : layout.badges)
            texts << badge.text;
        EXPECT_EQ(texts, c.badges) << c.kind.value_or(-1) << " " << c.isNew;
        // The placement and colour checks below need at least one badge.
        if (layout.badges.empty())
            continue;
        // At the trailing edge, side by side, after the name.
        EXPECT_LE(layout.text.right(), layout.badges.front().rect.left());
        EXPECT_LE(layout.badges.back().rect.right(), row.right());
        // "AI" badges use the "green2" colour and every other badge uses "blue", both looked up
        // with the same second argument.
        for (const RowBadge& badge : layout.badges)
            EXPECT_EQ(badge.background, ColorTable::color(badge.text == "AI" ? u"green2" : u"blue", false));
    }
}

// From the table: an empty icon and colour give the "flowchart" glyph on an indigo tile, and a
// known icon keeps its name with the given colour. An unknown symbol gives no glyph but keeps the
// indigo tile. In every case the tile is kSize square and the text starts right of it.
TEST(ListRows, TileAndIconRules)
{
    struct Case {
        const char* icon;
        const char* color;
        const char* glyph;
        QColor fill;
    };
    const Case cases[] = {
        {"", "", "flowchart", ColorTable::color(u"indigo", false)},
        {"gear", "red", "gear", ColorTable::color(u"red", false)},
        {"html", "green2", "html", ColorTable::color(u"green2", false)}, // an app image
        {"no.such.symbol", "", "", ColorTable::color(u"indigo", false)}, // no glyph, the tile stays
    };
    const QRect row(0, 0, 290, 44);
    for (const Case& c : cases) {
        RowContent content{QStringLiteral("W"), QString::fromUtf8(c.icon), QString::fromUtf8(c.color), {}, false};
        const RowLayout layout = WorkflowItemView::layout(content, row, QApplication::font(), false);
        EXPECT_EQ(layout.glyph, QString::fromUtf8(c.glyph)) << c.icon;
        EXPECT_EQ(layout.tileColor, c.fill) << c.icon;
        EXPECT_EQ(layout.tile.size(), QSize(IconTile::kSize, IconTile::kSize));
        EXPECT_GT(layout.text.left(), layout.tile.right());
    }

    // Names verbatim; elided only when they do not fit; anything draws.
    const QString longName = QString(200, QChar(u'語')) + QStringLiteral(" العربية");
    for (const QString& name : {QStringLiteral("&Open"), QString(), longName}) {
        RowContent content{name, QStringLiteral("no.such.symbol"), QStringLiteral("unknown"), 0, true};
        const RowLayout layout = TextActionItemView::layout(content, row, QApplication::font(), true);
        if (name != longName)
            EXPECT_EQ(layout.shownName, name);
        else
            EXPECT_TRUE(layout.shownName.endsWith(QChar(0x2026))) << layout.shownName.toStdString();
        // The paint call only has to complete for every name, including the empty and mixed-script
        // ones, with an unknown icon and colour.
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        TextActionItemView::paint(painter, layout, QApplication::palette());
    }
}

// Renaming "GAMMA ray" (index 2) must emit one dataChanged with both corners on row 2. Toggling
// the New flag on the first action of action sequence 5 must emit one on row 5, and that row's
// roles must already carry the new flag and the action's kind.
TEST_F(SeqList, ARenameRedrawsOneRowAndANewFlagItsActionRow)
{
    show();
    QSignalSpy workflowRows(filter(SeqType::workFlow), &QAbstractItemModel::dataChanged);
    manager.library().editWorkflow(manager.library().workflowsSeqArray()[2], [](TextActionSeq& w) { w.setName(QStringLiteral("Renamed")); });
    ASSERT_EQ(workflowRows.size(), 1);
    EXPECT_EQ(workflowRows[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(workflowRows[0][1].toModelIndex().row(), 2);

    QSignalSpy actionRows(filter(SeqType::action), &QAbstractItemModel::dataChanged);
    const TextActionSeqPtr sequence = manager.library().actionsSeqArray()[5];
    const TextActionPtr action = sequence->actionsArray().front();
    // The current value is negated so that the flag always changes, whatever it was before.
    action->setIsNew(!action->isNew());
    ASSERT_EQ(actionRows.size(), 1);
    EXPECT_EQ(actionRows[0][0].toModelIndex().row(), 5);
    EXPECT_EQ(actionRows[0][0].toModelIndex().data(WorkflowListModel::IsNewRole).toBool(), action->isNew());
    EXPECT_EQ(actionRows[0][0].toModelIndex().data(WorkflowListModel::FirstActionKindRole).toInt(), rawValue(action->type()));
}

// The action menu offers one entry, which opens the New Workflow alert. The workflow menu lists
// five entries with a separator at index 3, and each entry opens its own alert. The delete alert
// is left open and only the later "Delete" press removes the row.
TEST_F(SeqList, ContextMenusListTheirEntriesInOrderAndCallTheCommands)
{
    show();
    QMenu* actionMenu = list().openContextMenu(SeqType::action, 0, QPoint(10, 10));
    ASSERT_NE(actionMenu, nullptr);
    EXPECT_EQ(menuEntries(actionMenu), QStringList{"Create Workflow based on this action"});
    test::child<QAction>(actionMenu, "createWorkflow")->trigger();
    ASSERT_EQ(alerts->open.size(), 1u);
    EXPECT_EQ(alerts->open.back().title, QStringLiteral("New Workflow"));
    alerts->press(QStringLiteral("Cancel"));
    actionMenu->close();

    showWorkflows();
    struct Case {
        const char* entry;
        const char* alertTitle;
    };
    for (const Case c : {Case{"rename", "Rename Workflow"}, Case{"duplicate", "Duplicate Workflow"},
                         Case{"delete", "Delete Workflow"}}) {
        // The menu is reopened on row 1 ("Beta") for every entry, because each trigger is followed
        // by closing it.
        QMenu* menu = list().openContextMenu(SeqType::workFlow, 1, QPoint(10, 10));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menuEntries(menu), (QStringList{"Rename", "Duplicate", "Export to file", "", "Delete"}));
        EXPECT_TRUE(menu->actions()[3]->isSeparator());
        test::child<QAction>(menu, c.entry)->trigger();
        menu->close();
        // The entry's alert opens only once the scheduler runs pending zero-delay work, so the
        // count is taken after advancing.
        scheduler->advance(0ms);
        ASSERT_EQ(alerts->open.size(), 1u) << c.alertTitle;
        EXPECT_EQ(alerts->open.back().title, QString::fromUtf8(c.alertTitle));
        // The other alerts are cancelled so that the next iteration starts with none open; the
        // delete alert stays open for the press below.
        if (std::string_view(c.entry) != "delete")
            alerts->press(QStringLiteral("Cancel"));
    }
    // The deletion waits for the alert's "Delete".
    EXPECT_EQ(workflowNames().size(), 4);
    alerts->press(QStringLiteral("Delete"));
    EXPECT_EQ(workflowNames(), (QStringList{"alpha test", "GAMMA ray", "delta"}));
    // After the deletion three rows remain, so row 7 is out of range and no menu is made.
    EXPECT_EQ(list().openContextMenu(SeqType::workFlow, 7, QPoint()), nullptr);

    // Shift+F10 and the Menu key open the current row's menu.
    SeqListView* view = listView(SeqType::workFlow);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 0));
    // Shift+F10 must open the current row's menu as the active popup; the Menu key is imitated
    // next with a keyboard-reason context menu event at the origin.
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(menuEntries(popup).size(), 5);
    popup->close();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(view, &menuKey);
    popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(menuEntries(popup).first(), QStringLiteral("Rename"));
    popup->close();
}

// The edit button toggles editing, its text between "Done" and "Edit", and the view between
// InternalMove and NoDragDrop. Row deletes go through the "Delete Workflow" alert, and both
// deletes and moves are saved in library order.
TEST_F(SeqList, EditModeDeletesThroughTheAlertAndMovesSaveTheOrder)
{
    show();
    showWorkflows();
    SeqListView* view = listView(SeqType::workFlow);
    QTest::mouseClick(barButton("editButton"), Qt::LeftButton);
    ASSERT_TRUE(list().isEditing());
    EXPECT_EQ(barButton("editButton")->text(), QStringLiteral("Done"));
    EXPECT_EQ(view->dragDropMode(), QAbstractItemView::InternalMove);

    // The delete control of "Beta" asks first: Cancel keeps it, Delete deletes it.
    const auto minusOf = [&](int row) {
        // The click lands on the centre of the delete control inside row's visual rect; the
        // scheduler advance lets the alert open.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          SeqRowDelegate::deleteControlRect(view->visualRect(view->model()->index(row, 0))).center());
        scheduler->advance(0ms);
    };
    minusOf(1);
    ASSERT_EQ(alerts->open.size(), 1u);
    EXPECT_EQ(alerts->open.back().title, QStringLiteral("Delete Workflow"));
    alerts->press(QStringLiteral("Cancel"));
    EXPECT_EQ(workflowNames(), (QStringList{"alpha test", "Beta", "GAMMA ray", "delta"}));
    minusOf(1);
    alerts->press(QStringLiteral("Delete"));
    EXPECT_EQ(workflowNames(), (QStringList{"alpha test", "GAMMA ray", "delta"}));
    EXPECT_EQ(savedNames(), workflowNames());
    EXPECT_EQ(stack().depth(), 1); // the click did not open the row

    // The Delete key on the current row asks too; a row outside the list asks nothing.
    view->setFocus();
    // After Beta's deletion the rows are alpha test, GAMMA ray, delta, so row 2 is delta. The two
    // out-of-range requests ask nothing, so exactly one alert is open, from the Delete key.
    view->setCurrentIndex(view->model()->index(2, 0));
    QTest::keyClick(view, Qt::Key_Delete);
    list().requestDeleteDisplayedWorkflow(10);
    list().requestDeleteDisplayedWorkflow(-1);
    scheduler->advance(0ms);
    ASSERT_EQ(alerts->open.size(), 1u);
    alerts->press(QStringLiteral("Delete"));
    EXPECT_EQ(workflowNames(), (QStringList{"alpha test", "GAMMA ray"}));

    // Ctrl+Down moves the current row one place and saves.
    view->setCurrentIndex(view->model()->index(0, 0));
    // Ctrl+Down on row 0 swaps the first two rows and saves; Ctrl+Up then restores the order.
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(workflowNames(), (QStringList{"GAMMA ray", "alpha test"}));
    EXPECT_EQ(savedNames(), workflowNames());
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(workflowNames(), (QStringList{"alpha test", "GAMMA ray"}));

    // No moving while the list is narrowed.
    typeQuery(SeqType::workFlow, QStringLiteral("a"));
    EXPECT_EQ(view->dragDropMode(), QAbstractItemView::NoDragDrop);
    EXPECT_FALSE(list().moveDisplayedWorkflow(0, 1));
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(workflowNames(), (QStringList{"alpha test", "GAMMA ray"}));
    searchField(SeqType::workFlow)->clear();
    EXPECT_EQ(view->dragDropMode(), QAbstractItemView::InternalMove);

    QTest::mouseClick(barButton("editButton"), Qt::LeftButton);
    EXPECT_EQ(barButton("editButton")->text(), QStringLiteral("Edit"));
    EXPECT_EQ(view->dragDropMode(), QAbstractItemView::NoDragDrop);
}

// The workflows list by keyboard, at the narrow width where Esc also closes the menu: Delete on the
// current row and Backspace on a selected one ask first, and after a deletion the highlight is on
// the active workflow again; Esc clears the search, a second leaves the field for the list, and
// only a third closes the menu.
TEST_F(SeqList, KeyboardDeletesThroughTheAlertAndEscLeavesTheSearchStepByStep)
{
    // Width 600 is the narrow layout; the menu is shown and delta is made the active workflow
    // before anything is deleted.
    show(600);
    manager.viewState().setShowMenu(true);
    showWorkflows();
    activate(manager.library().workflowsSeqArray()[3]); // delta
    QApplication::processEvents();
    SeqListView* view = listView(SeqType::workFlow);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Delete);
    scheduler->advance(0ms);
    ASSERT_EQ(alerts->open.size(), 1u);
    alerts->press(QStringLiteral("Delete"));
    EXPECT_EQ(workflowNames(), (QStringList{"alpha test", "GAMMA ray", "delta"}));
    // Row 1 was Beta; after it goes, delta, the active workflow, sits at row 2, and the current
    // and selected row must land there rather than stay at row 1.
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_TRUE(view->selectionModel()->isSelected(view->currentIndex()));

    view->selectionModel()->clearSelection();
    // With the selection cleared Backspace asks nothing; once setCurrentIndex selects row 0 it
    // opens the alert.
    QTest::keyClick(view, Qt::Key_Backspace);
    scheduler->advance(0ms);
    EXPECT_TRUE(alerts->open.empty());
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Backspace);
    scheduler->advance(0ms);
    ASSERT_EQ(alerts->open.size(), 1u);
    EXPECT_EQ(alerts->open.back().title, QStringLiteral("Delete Workflow"));
    alerts->press(QStringLiteral("Cancel"));
    EXPECT_EQ(workflowNames().size(), 3);

    QLineEdit* search = searchField(SeqType::workFlow);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("gam"));
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(search->text(), QString());
    EXPECT_TRUE(search->hasFocus());
    EXPECT_TRUE(manager.viewState().showMenu());
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(manager.viewState().showMenu());
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(manager.viewState().showMenu());
}

// A plain Qt message handler gets no user data, so the capture target is a global; null means
// nothing is captured.
QStringList* capturedLines = nullptr;

// Keeps only messages of the "quillery.ui" category; all others are dropped while the handler is
// installed.
void captureUiLines(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (capturedLines && context.category && QByteArray(context.category) == "quillery.ui")
        *capturedLines << message;
}

// Exporting a workflow logs three lines, the file path between two rules, and opens the share menu
// on a file that exists. Saving a copy asks for a file with a workflow filter. When the Documents
// folder cannot be made, nothing is logged and no menu shows.
TEST_F(SeqList, ExportLogsTheAddressAndOffersTheFile)
{
    show();
    showWorkflows();
    QStringList lines;
    capturedLines = &lines;
    // lcUi() returns a const category, so the cast is needed to switch info messages on for the
    // capture and off again at the end.
    const_cast<QLoggingCategory&>(lcUi()).setEnabled(QtInfoMsg, true);
    const QtMessageHandler previous = qInstallMessageHandler(captureUiLines);

    QMenu* menu = list().openContextMenu(SeqType::workFlow, 0, QPoint(20, 20));
    ASSERT_NE(menu, nullptr);
    test::child<QAction>(menu, "export")->trigger();
    menu->close();
    const QString rule = QStringLiteral("=============================");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], rule);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("/Documents/workflow.json"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], rule);
    const ShareItem& item = shareMenu()->item();
    EXPECT_EQ(item.kind, ShareItem::Kind::File);
    EXPECT_TRUE(QFile::exists(item.filePath));
    QStringList entries;
    for (QAction* action : shareMenu()->actions()) {
        if (!action->isSeparator())
            entries << action->text();
    }
    EXPECT_EQ(entries, (QStringList{"Save a Copy…", "Open in Default App", "Copy"}));
    // Saved as a workflow file first, any file besides.
    test::child<QAction>(shareMenu(), "save")->trigger();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].filter, QStringLiteral("Workflow files (*.json);;All files (*)"));
    EXPECT_TRUE(fileRequests[0].suggestedName.endsWith(QStringLiteral(".json")));
    shareMenu()->close();

    // Nothing written: no lines, no menu.
    lines.clear();
    // A plain file put where the Documents folder would be makes the export unable to write there.
    QFile::remove(item.filePath);
    QDir(dataFolder.filePath(QStringLiteral("Documents"))).removeRecursively();
    QFile blocker(dataFolder.filePath(QStringLiteral("Documents")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    list().exportWorkflow(manager.library().workflowsSeqArray()[0], QPoint(20, 20));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(shareMenu()->isVisible());

    // The handler, the category and the pointer are restored in the reverse order of their set-up
    // above.
    qInstallMessageHandler(previous);
    const_cast<QLoggingCategory&>(lcUi()).setEnabled(QtInfoMsg, false);
    capturedLines = nullptr;
}

// Rows open the editor titled with the sequence's name and select that sequence: a click on an
// action row, or Return on a workflow row. A rename retitles the open editor. Setting pushActive
// replaces an open editor with the visible tab's selected sequence and is cleared again by Back.
// With nothing selected, nothing is pushed and the flag resets.
TEST_F(SeqList, RowsAndTheHiddenLinkOpenTheEditor)
{
    show();
    // A click on a row: the editor, titled with the name, selects its sequence.
    SeqListView* actionsView = listView(SeqType::action);
    const TextActionSeqPtr third = list().displayedSequence(SeqType::action, 2);
    QTest::mouseClick(actionsView->viewport(), Qt::LeftButton, {}, actionsView->visualRect(actionsView->model()->index(2, 0)).center());
    ASSERT_EQ(stack().depth(), 2);
    EXPECT_EQ(stack().bar()->title(), third->name());
    EXPECT_EQ(manager.selectedActionsSeq(), third);
    stack().pop();

    // Enter on a workflow; the title follows a rename.
    showWorkflows();
    SeqListView* view = listView(SeqType::workFlow);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(stack().depth(), 2);
    const TextActionSeqPtr beta = manager.library().workflowsSeqArray()[1];
    EXPECT_EQ(manager.selectedActionsSeq(), beta);
    manager.library().editWorkflow(beta, [](TextActionSeq& w) { w.setName(QStringLiteral("Beta 2")); });
    EXPECT_EQ(stack().bar()->title(), QStringLiteral("Beta 2"));
    stack().pop();

    // pushActive opens the selected sequence of the visible tab, popping an open editor first.
    const TextActionSeqPtr gamma = manager.library().workflowsSeqArray()[2];
    manager.setSelectedworkflowSeq(gamma);
    list().openEditor(manager.library().workflowsSeqArray()[0]);
    manager.viewState().setPushActive(true);
    ASSERT_EQ(stack().depth(), 2);
    EXPECT_EQ(stack().bar()->title(), gamma->name());
    stack().pop();
    EXPECT_FALSE(manager.viewState().pushActive()); // Back clears it

    manager.setActiveSeqType(SeqType::action);
    const TextActionSeqPtr trim = manager.library().actionSequenceWithId(builtInID(TextActionType::trimLines));
    manager.setSelectedActionsSeq(trim);
    manager.viewState().setPushActive(true);
    ASSERT_EQ(stack().depth(), 2);
    EXPECT_EQ(stack().bar()->title(), trim->name());
    stack().pop();

    // Nothing selected: nothing pushed, and the flag goes back.
    manager.setSelectedActionsSeq(nullptr);
    manager.viewState().setPushActive(true);
    EXPECT_EQ(stack().depth(), 1);
    EXPECT_FALSE(manager.viewState().pushActive());
    EXPECT_EQ(stack().currentPage(), &list());
}

// Deleting another workflow leaves the open editor in place. Deleting the workflow the editor
// shows pops it once a second of scheduled work and pending events have run.
TEST_F(SeqList, DeletingTheOpenWorkflowPopsTheEditor)
{
    show();
    showWorkflows();
    const TextActionSeqPtr delta = manager.library().workflowsSeqArray()[3];
    list().openEditor(delta);
    ASSERT_EQ(stack().depth(), 2);
    manager.library().deleteWorkflow(manager.library().workflowsSeqArray()[0]->id());
    scheduler->advance(0ms);
    EXPECT_EQ(stack().depth(), 2); // another workflow left
    manager.library().deleteWorkflow(delta->id());
    scheduler->advance(1s);
    QApplication::processEvents();
    EXPECT_EQ(stack().depth(), 1);
    EXPECT_EQ(stack().currentPage(), &list());
}

// "Create Workflow based on this action" in a built-in action's editor takes the menu back to the
// list, which now shows the workflows with the new copy highlighted; no editor opens. On a narrow
// window, where the menu covers the main screen, and on a wide one.
TEST_F(SeqList, ANewWorkflowFromAnActionsEditorShowsTheWorkflowsList)
{
    // For each width, show() builds a fresh root. The editor's "createWorkflow" action is
    // triggered and its alert answered "OK" with a name holding the width, so each pass creates a
    // distinct workflow, which is last in the library.
    const TextActionSeqPtr trim = manager.library().actionSequenceWithId(builtInID(TextActionType::trimLines));
    for (const int width : {500, 1200}) {
        SCOPED_TRACE(width);
        show(width);
        manager.viewState().setShowMenu(true);
        manager.setActiveSeqType(SeqType::action);
        list().openEditor(trim);
        ASSERT_EQ(stack().depth(), 2);
        test::child<QAction>(&stack(), "createWorkflow")->trigger();
        const QString name = QStringLiteral("Trimmed at %1").arg(width);
        alerts->press(QStringLiteral("OK"), name);
        scheduler->advance(1s);
        QApplication::processEvents();

        const TextActionSeqPtr created = manager.library().workflowsSeqArray().back();
        EXPECT_EQ(created->name(), name);
        EXPECT_EQ(stack().depth(), 1);
        EXPECT_EQ(stack().currentPage(), &list());
        EXPECT_EQ(stack().bar()->title(), QStringLiteral("Workflows"));
        EXPECT_FALSE(manager.viewState().pushActive());
        EXPECT_EQ(manager.selectedworkflowSeq(), created);
        EXPECT_EQ(manager.activeActionsSeq(), created);
        SeqListView* workflows = listView(SeqType::workFlow);
        EXPECT_TRUE(workflows->isVisible());
        EXPECT_EQ(workflows->currentIndex().data(WorkflowListModel::NameRole).toString(), name);
    }
}

// The request button opens the wish sheet, whose link label shows only when projectUrl() is not
// empty; "Done" closes the sheet again.
TEST_F(SeqList, RequestRowOpensTheRequestSheet)
{
    show();
    QTest::mouseClick(test::child<QPushButton>(&list(), "requestButton"), Qt::LeftButton);
    EXPECT_TRUE(list().isShowingWishView());
    auto* sheet = qobject_cast<WishViewSheetView*>(test::child<SheetHost>(&list(), "sheets")->dialog(&list(), "isShowingWishView"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The link shows only when the build names the project's page.
    EXPECT_EQ(test::child<QLabel>(sheet, "link")->isVisibleTo(sheet), !WishViewSheetView::projectUrl().isEmpty());
    EXPECT_EQ(test::child<QPushButton>(sheet, "done")->text(), QStringLiteral("Done"));
    QTest::mouseClick(test::child<QPushButton>(sheet, "done"), Qt::LeftButton);
    EXPECT_FALSE(list().isShowingWishView());
}

} // namespace
} // namespace quillery
