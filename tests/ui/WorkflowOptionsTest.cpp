/*
 * Drives the workflow options sheet with simulated clicks and keystrokes, then checks what reaches
 * the stored workflow. The fixture stores workflows A, B and C in the manager's library and opens
 * the sheet on one of them. Each test finds child widgets by object name and reads back three
 * things: the workflow, the sheet's getters, and two counters (a spy on the library's
 * workflowsSaved signal and the run generation). The expected counts pin down the contract: each
 * edit is written and run once, an untouched sheet writes nothing, and the sheet closes when its
 * workflow leaves the list.
 */
#include "UiTestSupport.h"

#include "ui/components/Appearance.h"
#include "ui/components/ColorTable.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/TextField.h"
#include "ui/pickers/ColorSwatchView.h"
#include "ui/pickers/SymbolCatalogue.h"
#include "ui/pickers/SymbolIcon.h"
#include "ui/pickers/SymbolsPicker.h"
#include "ui/sheets/WorkflowOptionsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillery {
namespace {

// Saved workflows A (a favourite), B and C, the sheet open on one of them over a window.
class WorkflowOptions : public test::UiTest {
protected:
    WorkflowOptions()
    {
        SequenceList workflows;
        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            auto workflow = std::make_shared<TextActionSeq>(name);
            workflow->setAllowToEdit(true);
            workflow->setIcon(WorkflowOptionsView::kInitialIcon);
            workflow->setColor(WorkflowOptionsView::kInitialColor);
            workflows.push_back(workflow);
        }
        // Only A is a favourite, so the favourite test can check where C lands relative to it.
        workflows[0]->setIsFavorite(true);
        manager.library().setWorkflowsSeqArray(workflows);
        window.resize(500, 700);
        window.show();
    }

    // The icon test sets a two-symbol source; clearing it here keeps later tests from seeing that
    // list.
    ~WorkflowOptions() override { SymbolCatalogue::setSource({}); }

    // This reads the library's current order on each call, so after a reorder or removal the same
    // row can hold a different workflow.
    TextActionSeqPtr workflow(int row) const { return manager.library().workflowsSeqArray()[std::size_t(row)]; }

    WorkflowOptionsView& open(const TextActionSeqPtr& edited)
    {
        activate(edited);
        finishRuns();
        sheet = new WorkflowOptionsView(manager.screenContext(), edited, WorkflowOptionsView::kInitialColor,
                                        WorkflowOptionsView::kPlaceholder, &window);
        // With delete-on-close, a closed sheet is destroyed and the QPointer member then reads
        // null; the closing test accepts either that or a hidden sheet.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QApplication::processEvents();
        return *sheet;
    }

    // A click on the box itself.
    static void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

    // Tests compare this generation before and after an edit; for example, typing "xy" is expected
    // to raise it by 2.
    quint64 runs() const { return manager.runs().runIdentifier().generation(); }

    template <class T>
    T* part(const char* name) const
    {
        // The widget is looked up by object name under the sheet, so renaming a widget breaks
        // these lookups.
        return test::child<T>(sheet.data(), name);
    }

    QWidget window;
    QPointer<WorkflowOptionsView> sheet;
    // The spy is built before the constructor body stores the list, so any save made there would
    // be counted; the first test asserts zero right after open.
    QSignalSpy saves{&manager.library(), &WorkflowLibrary::workflowsSaved};
};

TEST_F(WorkflowOptions, EachKeystrokeSavesOnceAndRunsOnce)
{
    open(workflow(1));
    ASSERT_EQ(saves.count(), 0);
    const quint64 before = runs();
    auto* name = part<QLineEdit>("nameField");
    // End puts the cursor after "B", so "xy" gives "Bxy"; each of the two keystrokes is expected
    // to write and run once, hence 2 saves and before + 2.
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClicks(name, QStringLiteral("xy"));
    EXPECT_EQ(workflow(1)->name(), QStringLiteral("Bxy"));
    EXPECT_EQ(saves.count(), 2);
    EXPECT_EQ(runs(), before + 2);
    EXPECT_EQ(part<QLabel>("titleLabel")->text(), QStringLiteral("Bxy"));

    auto* description = part<MyTextEditor>("descriptionEditor");
    EXPECT_EQ(description->placeholderText(), WorkflowOptionsView::kPlaceholder);
    // Focusing the editor clears the placeholder that open passed in as kPlaceholder.
    description->setFocus();
    EXPECT_TRUE(description->placeholderText().isEmpty());
    QTest::keyClicks(description, QStringLiteral("d"));
    EXPECT_EQ(workflow(1)->description(), QStringLiteral("d"));
    EXPECT_EQ(saves.count(), 3);
    EXPECT_EQ(runs(), before + 3);
    tick(part<QCheckBox>("descriptionAlwaysVisible"));
    EXPECT_TRUE(workflow(1)->isDescriptionAlwaysVisible());
    EXPECT_EQ(saves.count(), 4);
}

// The sheet shows the workflow's own icon and colour in place of the initial ones; opening and
// closing it with nothing changed saves nothing, whatever those are.
TEST_F(WorkflowOptions, OpeningAndClosingWithNothingChangedWritesNothing)
{
    // The cases pair symbol and colour names used elsewhere in these tests with an empty colour
    // and with unknown names, so an unknown value must also be shown and left as stored.
    const struct {
        const char* icon;
        const char* color;
    } cases[] = {{"star.fill", "gray"}, {"pencil", "gray"}, {"pencil", ""}, {"no.such.symbol", "no such colour"}};
    for (const auto& c : cases) {
        workflow(2)->setIcon(QString::fromUtf8(c.icon));
        workflow(2)->setColor(QString::fromUtf8(c.color));
        // The count and the group's change stamp are taken after the setters, so only what opening
        // and rejecting the sheet does is measured.
        saves.clear();
        const quint64 stamp = group->changeStamp();
        open(workflow(2));
        // Shown and stored unchanged.
        EXPECT_EQ(sheet->icon(), QString::fromUtf8(c.icon));
        EXPECT_EQ(sheet->colorSelection(), QString::fromUtf8(c.color));
        EXPECT_EQ(workflow(2)->icon(), QString::fromUtf8(c.icon));
        EXPECT_EQ(workflow(2)->color(), QString::fromUtf8(c.color));
        sheet->reject();
        QApplication::processEvents();
        EXPECT_EQ(saves.count(), 0) << c.icon << " " << c.color;
        EXPECT_EQ(group->changeStamp(), stamp) << c.icon << " " << c.color;
    }

    // A huge name with line breaks is kept whole and shown by its start; an edit keeps all of it.
    const QString huge = QString(50'000, u'n') + QStringLiteral("\nsecond line\r\n") + QString(50'000, u'm');
    workflow(2)->setName(huge);
    open(workflow(2));
    auto* name = part<TextField>("nameField");
    EXPECT_EQ(name->value(), huge);
    // text() shows only the first TextField::kLongestShownValue characters, while value() and the
    // stored name keep all 100,014 (50,000 + 14 + 50,000).
    EXPECT_EQ(name->text(), huge.first(TextField::kLongestShownValue));
    EXPECT_EQ(workflow(2)->name(), huge);
    // Home moves to the start of the whole value, so the written name is "!" followed by all of
    // huge, not just the shown prefix.
    QTest::keyClick(name, Qt::Key_Home);
    QTest::keyClicks(name, QStringLiteral("!"));
    EXPECT_EQ(workflow(2)->name(), u'!' + huge);
}

TEST_F(WorkflowOptions, ApplyToClearsThePatternAndAnUnbalancedGroupTurnsRed)
{
    workflow(1)->setRunToLinesType(RunToLinesType::regex);
    // An invalid pattern stored earlier shows unchanged, in the normal colour, and is not written.
    workflow(1)->setFilterText(QStringLiteral("a("));
    open(workflow(1));
    auto* applyTo = part<QComboBox>("applyTo");
    auto* field = part<QLineEdit>("filterField");
    const QColor normal = Appearance::isDark() ? QColor(Qt::white) : QColor(Qt::black);
    EXPECT_EQ(applyTo->currentText(), QStringLiteral("Match to regex"));
    EXPECT_EQ(part<QLabel>("filterLabel")->text(), WorkflowOptionsView::kRegexLabel);
    EXPECT_EQ(field->text(), QStringLiteral("a("));
    // The loaded "a(" has an unclosed group yet counts as valid: validity and the red colour
    // follow typing in the field, not what was loaded.
    EXPECT_TRUE(sheet->isValidRegEx());
    EXPECT_EQ(field->palette().color(QPalette::Text), normal);
    EXPECT_EQ(saves.count(), 0);

    saves.clear();
    // QComboBox emits activated only on a user choice, not on setCurrentIndex, so the test emits
    // it itself; the index cast assumes the items follow the enum order.
    applyTo->setCurrentIndex(int(RunToLinesType::startingWithText));
    emit applyTo->activated(int(RunToLinesType::startingWithText));
    EXPECT_EQ(workflow(1)->runToLinesType(), RunToLinesType::startingWithText);
    // Changing the kind clears the stored pattern and the field, and the change costs one save.
    EXPECT_EQ(workflow(1)->filterText(), QString());
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(part<QLabel>("filterLabel")->text(), WorkflowOptionsView::kTextLabel);
    EXPECT_EQ(saves.count(), 1);

    applyTo->setCurrentIndex(int(RunToLinesType::regex));
    emit applyTo->activated(int(RunToLinesType::regex));
    // The field was emptied by the earlier switch, so this types "(" alone: an unbalanced group,
    // shown red.
    QTest::keyClicks(field, QStringLiteral("("));
    EXPECT_FALSE(sheet->isValidRegEx());
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::red));
    // Stored all the same.
    EXPECT_EQ(workflow(1)->filterText(), QStringLiteral("("));
    // The field now holds "()", a balanced empty group, so it is valid and drawn in the normal
    // colour again.
    QTest::keyClicks(field, QStringLiteral(")"));
    EXPECT_TRUE(sheet->isValidRegEx());
    EXPECT_EQ(field->palette().color(QPalette::Text), normal);

    applyTo->setCurrentIndex(int(RunToLinesType::allLines));
    emit applyTo->activated(int(RunToLinesType::allLines));
    // All lines needs no pattern, so the field is hidden within the sheet.
    EXPECT_FALSE(field->isVisibleTo(sheet));
}

TEST_F(WorkflowOptions, FavouriteOnGoesFirstAndOffGoesBehindTheOtherFavourites)
{
    const TextActionSeqPtr c = workflow(2);
    open(c);
    auto* favorite = part<QCheckBox>("favorite");
    // Turning C on moves it to row 0, ahead of A; this one click is expected to give two saves.
    tick(favorite);
    EXPECT_TRUE(c->isFavorite());
    EXPECT_EQ(workflow(0), c);
    EXPECT_EQ(saves.count(), 2);

    saves.clear();
    tick(favorite);
    EXPECT_FALSE(c->isFavorite());
    // Behind A, the one favourite left.
    EXPECT_EQ(workflow(1), c);
    // Turning it off puts C directly after A, the only other favourite, so it lands in row 1.
    EXPECT_EQ(workflow(0)->name(), QStringLiteral("A"));
    EXPECT_EQ(saves.count(), 2);
}

TEST_F(WorkflowOptions, OnlyANewColourInsideACircleIsWritten)
{
    open(workflow(1));
    auto* swatches = part<ColorSwatchView>("colorSwatches");
    // The gray swatch is expected to write nothing, as only a new colour is written.
    QTest::mouseClick(swatches, Qt::LeftButton, {}, swatches->swatchRect(QStringLiteral("gray")).center());
    EXPECT_EQ(saves.count(), 0);
    // The inset around a circle takes no click.
    const QRect red = swatches->swatchRect(QStringLiteral("red"));
    // One pixel in from the rect's corner lies outside the round swatch, so this click is ignored.
    QTest::mouseClick(swatches, Qt::LeftButton, {}, red.topLeft() + QPoint(1, 1));
    EXPECT_EQ(saves.count(), 0);
    QTest::mouseClick(swatches, Qt::LeftButton, {}, red.center());
    EXPECT_EQ(workflow(1)->color(), QStringLiteral("red"));
    EXPECT_EQ(sheet->colorSelection(), QStringLiteral("red"));
    EXPECT_EQ(saves.count(), 1);
}

TEST_F(WorkflowOptions, TheIconButtonOpensThePickerAndAPickIsWritten)
{
    // A two-symbol source keeps the picker small; the fixture's destructor clears it again.
    SymbolCatalogue::setSource([] { return QStringList{QStringLiteral("pencil"), QStringLiteral("star.fill")}; });
    open(workflow(1));
    auto* button = part<QAbstractButton>("iconButton");
    EXPECT_EQ(button->toolTip(), WorkflowOptionsView::kChooseIcon);
    EXPECT_EQ(button->size(), QSize(27, 27));
    QTest::mouseClick(button, Qt::LeftButton);
    auto* picker = sheet->findChild<SymbolsPicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->windowTitle(), WorkflowOptionsView::kChooseIcon);
    // Only the cell named pencil is clicked; the pick writes, saves once and hides the picker.
    for (SymbolIcon* cell : picker->findChildren<SymbolIcon*>())
        if (cell->symbolName() == QStringLiteral("pencil"))
            QTest::mouseClick(cell, Qt::LeftButton);
    EXPECT_EQ(workflow(1)->icon(), QStringLiteral("pencil"));
    EXPECT_EQ(saves.count(), 1);
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(WorkflowOptions, TheSheetClosesWhenItsWorkflowLeavesTheList)
{
    const TextActionSeqPtr b = workflow(1);
    open(b);
    // As a merge from the sync folder removes it.
    manager.library().removeAllWithIdUnsaved(b->id());
    QApplication::processEvents();
    // Either the sheet was deleted on close, leaving the QPointer null, or it still exists but is
    // hidden.
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());

    // A list replaced without it closes the sheet as well, and nothing is written to the old copy.
    open(workflow(1));
    // With B removed, row 1 now holds C, which the reopened sheet edits.
    const TextActionSeqPtr c = workflow(1);
    saves.clear();
    // The new list holds only A, so C's sheet must close without a save and C keeps its name.
    manager.library().setWorkflowsSeqArray({workflow(0)});
    QApplication::processEvents();
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(c->name(), QStringLiteral("C"));
}

} // namespace
} // namespace quillery
