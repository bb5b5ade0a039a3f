/*
 * Checks two ordering panels. Picking Shuffle in Sort Lines must store the random order, and
 * Shuffle Text's switches must keep their values while hidden. Each user edit is expected to cause
 * one run and one save, counted by the PanelTest fixture.
 */
#include "PanelTestSupport.h"

#include "actions/lines/TextActionReorderLines.h"
#include "actions/words/TextActionShuffle.h"

#include <QCheckBox>
#include <QTest>

namespace quillery {
namespace {

using OrderPanels = test::PanelTest;

TEST_F(OrderPanels, ShuffleInSortLinesIsTheRandomOrder)
{
    const auto action = addAction<TextActionReorderLines>();
    QWidget* panel = show(*action);
    auto* picker = test::child<QComboBox>(panel, "ReorderType");
    EXPECT_EQ(picker->currentText(), QStringLiteral("Alphabetical"));
    // The entry is found by its text, so the test does not depend on where Shuffle sits in the
    // list.
    test::choose(picker, picker->findText(QStringLiteral("Shuffle")));
    EXPECT_EQ(action->options().reorderType, ReorderLinesType::random);
    // The random order is written to the dictionary under ReorderType as 3.
    EXPECT_EQ(action->toDictionary().at(QStringLiteral("ReorderType")).toInteger(), 3);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(saves, 1);
}

TEST_F(OrderPanels, HiddenShuffleSwitchesKeepTheirValues)
{
    const auto action = addAction<TextActionShuffle>();
    QWidget* panel = show(*action);
    auto* picker = test::child<QComboBox>(panel, "ShuffleType");
    auto* keepWords = test::child<QCheckBox>(panel, "KeepWords");
    // The type picker is 150 pixels wide, and both switches start checked.
    EXPECT_EQ(picker->width(), 150);
    EXPECT_TRUE(keepWords->isChecked());
    EXPECT_TRUE(test::child<QCheckBox>(panel, "SeparatedLines")->isChecked());
    // Three edits follow: unchecking Keep Words, switching to lines, and switching to characters.
    // The lines type hides every row but the picker's. The switches keep their values throughout,
    // so Keep Words stays off and Separated Lines stays on, with three runs and three saves.
    QTest::mouseClick(keepWords, Qt::LeftButton);
    test::choose(picker, int(TextActionShuffleType::lines));
    EXPECT_TRUE(test::shownRows(panel) == QStringList{"ShuffleTypeRow"});
    test::choose(picker, int(TextActionShuffleType::characters));
    EXPECT_FALSE(keepWords->isChecked());
    EXPECT_FALSE(action->options().keepWords);
    EXPECT_TRUE(action->options().separatedLines);
    EXPECT_EQ(runs(), 3);
    EXPECT_EQ(saves, 3);
}

} // namespace
} // namespace quillery
