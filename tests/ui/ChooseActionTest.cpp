/*
 * Tests the action chooser: ChooseActionView::kindsFor filtering and ordering, picking a kind by
 * keyboard or mouse, and ChooseActionPopover::open choosing a popover or a sheet by window width.
 * A pick appends to the selected workflow, starts a run, saves and emits finished, in that order.
 * The ChooseAction fixture reaches the view's search field and list through their object names. It
 * reads saved workflows back from the base fixture's settings group under "SavedWorkFlows". Each
 * test builds its own view on the shared manager's screen context.
 */
#include "UiTestSupport.h"

#include "engine/ActionFactory.h"
#include "ui/components/IconLibrary.h"
#include "ui/editor/ChooseActionPopover.h"
#include "ui/editor/ChooseActionSheet.h"
#include "ui/editor/ChooseActionView.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillery {
namespace {

// Maps each kind to its display name in the same order, so kindsFor results compare directly with
// QStringList literals.
QStringList names(const std::vector<TextActionType>& kinds)
{
    QStringList result;
    for (const TextActionType kind : kinds)
        result << displayName(kind);
    return result;
}

class ChooseAction : public test::UiTest {
protected:
    // The field and list are found by the object names "search" and "kinds", so renaming those
    // objects in the view breaks every test here.
    static QLineEdit* search(const ChooseActionView* view) { return test::child<QLineEdit>(view, "search"); }
    static QListWidget* kinds(const ChooseActionView* view) { return test::child<QListWidget>(view, "kinds"); }
    // The names in the list as it is shown.
    static QStringList shownNames(const ChooseActionView* view)
    {
        QStringList shown;
        // Reads the widget row by row, so the result reflects the current filter rather than the
        // full kind list.
        for (int row = 0; row < kinds(view)->count(); ++row)
            shown << kinds(view)->item(row)->text();
        return shown;
    }

    // Decodes the stored workflows and returns the action names of each one named workflowName,
    // concatenated in stored order. It returns an empty list if the key is missing or not a list,
    // and skips entries that are not dictionaries.
    QStringList savedActionNames(const QString& workflowName) const
    {
        QStringList result;
        const std::optional<Value> stored = group->value(QStringLiteral("SavedWorkFlows"));
        if (!stored || !stored->asList())
            return result;
        for (const Value& entry : *stored->asList()) {
            const Dictionary* dictionary = entry.asDictionary();
            if (!dictionary)
                continue;
            const TextActionSeqPtr workflow = TextActionSeq::fromDictionary(*dictionary);
            if (workflow->name() != workflowName)
                continue;
            for (const TextActionPtr& action : workflow->actionsArray())
                result << action->name();
        }
        return result;
    }
};

TEST_F(ChooseAction, ListsEveryKindByNameAndFiltersNameThenKeywords)
{
    // An empty query yields every kind, so the count must equal kTextActionTypeCount.
    const QStringList all = names(ChooseActionView::kindsFor(QString()));
    ASSERT_EQ(all.size(), kTextActionTypeCount);
    EXPECT_EQ(all.mid(0, 4), (QStringList{"AI Conversion", "Add Prefix", "Add Suffix", "Beautify HTML"}));
    // Order is by code point, so upper case sorts first: "CS" precedes "Ca" because 'S' is below
    // 'a', and "Text S" precedes "Text t" for the same reason.
    EXPECT_LT(all.indexOf("CSV to Markdown Table"), all.indexOf("Call Workflow"));
    EXPECT_LT(all.indexOf("Text Statistics"), all.indexOf("Text to Speech"));

    const QStringList deleting = {"Delete Characters", "Delete Lines", "Remove Duplicates", "Remove Empty Lines",
                                  "Remove Line Breaks", "Remove Multiple Spaces", "Strip HTML"};
    // Matching ignores case, and the expected list includes kinds such as "Strip HTML" whose names
    // lack "delete", so those match through keywords.
    for (const char* query : {"DELETE", "delete", "DeLeTe"})
        EXPECT_EQ(names(ChooseActionView::kindsFor(QString::fromUtf8(query))), deleting) << query;
    // A query that matches nothing gives an empty vector, not the full list.
    EXPECT_TRUE(ChooseActionView::kindsFor(QStringLiteral("zzqx")).empty());

    // The view shows the same, and an icon for every kind.
    ChooseActionView view(manager.screenContext());
    QTest::keyClicks(search(&view), QStringLiteral("DELETE"));
    EXPECT_EQ(shownNames(&view), deleting);
    // Every kind's iconFor name must resolve in IconLibrary, not only the kinds left after
    // filtering.
    for (const TextActionType kind : allTextActionTypes())
        EXPECT_FALSE(IconLibrary::icon(ChooseActionView::iconFor(kind)).isNull()) << displayName(kind).toStdString();
}

TEST_F(ChooseAction, APickAppendsThenRunsSavesAndCloses)
{
    // Two existing actions, the second disabled, so a pick must land at index 2 after them.
    auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("W"));
    workflow->setAllowToEdit(true);
    ActionList actions{makeAction(TextActionType::trimLines), makeAction(TextActionType::convertCase)};
    actions.back()->setEnabled(false);
    workflow->setActionsArray(actions);
    manager.library().setWorkflowsSeqArray({workflow});
    manager.setSelectedworkflowSeq(workflow);
    finishRuns();

    QStringList steps;
    QObject::connect(workflow.get(), &TextActionSeq::actionsArrayChanged, [&] { steps << "append"; });
    QObject::connect(&manager.runs(), &RunController::loadingResultsChanged, [&] {
        // Only the switch into loading counts as "run"; the later switch back would otherwise add
        // a second entry.
        if (manager.runs().loadingResults())
            steps << "run";
    });
    QObject::connect(&manager.library(), &WorkflowLibrary::workflowsSaved, [&] { steps << "save"; });

    ChooseActionView view(manager.screenContext());
    QObject::connect(&view, &ChooseActionView::finished, [&] { steps << "close"; });
    view.show();
    QApplication::setActiveWindow(&view);
    // reset clears the query and gives the field focus, which the keyboard steps below rely on.
    view.reset();
    EXPECT_TRUE(search(&view)->hasFocus());
    QTest::keyClicks(search(&view), QStringLiteral("prefix"));
    // Down moves focus from the field into the list, and Return then picks the current row, "Add
    // Prefix" under this filter.
    QTest::keyClick(search(&view), Qt::Key_Down);
    ASSERT_TRUE(kinds(&view)->hasFocus());
    QTest::keyClick(kinds(&view), Qt::Key_Return);
    // The order is part of the contract: the append happens before the run, and the save before
    // finished is emitted.
    EXPECT_EQ(steps, (QStringList{"append", "run", "save", "close"}));
    const ActionList after = workflow->actionsArray();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2]->type(), TextActionType::addPrefix);
    EXPECT_EQ(after[2]->name(), QStringLiteral("Add Prefix"));
    EXPECT_EQ(savedActionNames(QStringLiteral("W")).last(), QStringLiteral("Add Prefix"));
    finishRuns();

    // Reopening starts without the query; a click on a row picks it too.
    view.reset();
    EXPECT_EQ(search(&view)->text(), QString());
    EXPECT_EQ(kinds(&view)->count(), kTextActionTypeCount);
    QListWidgetItem* first = kinds(&view)->item(0);
    QTest::mouseClick(kinds(&view)->viewport(), Qt::LeftButton, {}, kinds(&view)->visualItemRect(first).center());
    // Row 0 is "AI Conversion" from the ordering above, and its type is chatGPT.
    EXPECT_EQ(workflow->actionsArray().back()->type(), TextActionType::chatGPT);
    finishRuns();

    // Cancel changes nothing.
    steps.clear();
    // After two picks the workflow holds four actions; Cancel emits only finished and leaves that
    // count unchanged.
    QTest::mouseClick(test::child<QPushButton>(&view, "cancel"), Qt::LeftButton);
    EXPECT_EQ(steps, QStringList{"close"});
    EXPECT_EQ(workflow->actionsArray().size(), 4u);
}

TEST_F(ChooseAction, WithoutAnActiveSequenceItStillSavesAndCloses)
{
    // With no selected workflow, pick has nothing to append to but must still write the workflows
    // and emit finished.
    ASSERT_EQ(manager.activeActionsSeq(), nullptr);
    bool closed = false;
    ChooseActionView view(manager.screenContext());
    QObject::connect(&view, &ChooseActionView::finished, [&] { closed = true; });
    view.pick(TextActionType::trimLines);
    EXPECT_TRUE(group->contains(QStringLiteral("SavedWorkFlows")));
    EXPECT_TRUE(closed);
}

// Parameterised by window width; 600 and 1200 fall on either side of the 800 threshold.
class ChooseActionWidths : public ChooseAction, public testing::WithParamInterface<int> {};

TEST_P(ChooseActionWidths, PopoverOnTheWideLayoutSheetOnTheNarrowOne)
{
    QWidget window;
    window.resize(GetParam(), 700);
    auto* anchor = new QToolButton(&window);
    anchor->move(400, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();

    QWidget* opened = ChooseActionPopover::open(manager.screenContext(), anchor);
    ASSERT_NE(opened, nullptr);
    ChooseActionView* view = nullptr;
    if (GetParam() >= 800) {
        auto* popover = qobject_cast<ChooseActionPopover*>(opened);
        ASSERT_NE(popover, nullptr);
        // 305 wide, at most 600 high where the screen has less room.
        EXPECT_EQ(popover->width(), 305);
        EXPECT_LE(popover->height(), 600);
        EXPECT_TRUE(popover->screen()->availableGeometry().contains(popover->geometry()));
        EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
        view = popover->findChild<ChooseActionView*>();
    } else {
        auto* sheet = qobject_cast<ChooseActionSheet*>(opened);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Choose action"));
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        view = sheet->findChild<ChooseActionView*>();
    }
    EXPECT_TRUE(opened->isVisible());
    // The field takes the focus as soon as the window is active.
    EXPECT_EQ(opened->focusWidget(), search(view));
    EXPECT_EQ(search(view)->placeholderText(), QStringLiteral("Search Text Actions"));
    // Esc closes it and changes nothing.
    QPointer<QWidget> guard(opened);
    QTest::keyClick(search(view), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!guard || !guard->isVisible());
    EXPECT_FALSE(group->contains(QStringLiteral("SavedWorkFlows")));

    // A click outside the popover closes it, and changes nothing either.
    if (GetParam() >= 800) {
        QPointer<QWidget> popover = ChooseActionPopover::open(manager.screenContext(), anchor);
        ASSERT_TRUE(popover && popover->isVisible());
        // (5, 5) lies in the window well away from the popover opened at the anchor at (400, 40),
        // so the click lands outside it.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
        EXPECT_TRUE(!popover || !popover->isVisible());
        EXPECT_FALSE(group->contains(QStringLiteral("SavedWorkFlows")));
    }
}

// Names the instances by width, e.g. "600px" and "1200px".
INSTANTIATE_TEST_SUITE_P(Widths, ChooseActionWidths, testing::Values(600, 1200),
                         [](const testing::TestParamInfo<int>& width) { return std::to_string(width.param) + "px"; });

} // namespace
} // namespace quillery
