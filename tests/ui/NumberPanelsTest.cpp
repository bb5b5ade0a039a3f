/*
 * Drives the Format Numbers and Reading Time option panels through their controls. The tests check
 * that each user edit lands in the action's options, and that each edit causes one run and one
 * save. They also check that linked controls follow each other. Each test adds an action with
 * addAction, shows its panel with show, and finds controls by object name with test::child. It
 * then reads the runs() and saves counts kept by the PanelTest fixture.
 */
#include "PanelTestSupport.h"

#include "actions/numbers/TextActionFormatNumbers.h"
#include "actions/words/TextActionReadingTime.h"
#include "ui/components/Stepper.h"
#include "ui/panels/IntegerField.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace quillery {
namespace {

using NumberPanels = test::PanelTest;

TEST_F(NumberPanels, FormatNumbersTakesMatchingSeparatorsAndAMinimumAboveTheMaximum)
{
    const auto action = addAction<TextActionFormatNumbers>();
    QWidget* panel = show(*action);
    auto* decimal = test::child<QComboBox>(panel, "DecimalSeparator");
    auto* grouping = test::child<QComboBox>(panel, "GroupingSeparator");
    // Both separator pickers start on their defaults, shown as padded text. The fraction digit
    // labels start on 0 and 3.
    EXPECT_EQ(decimal->currentText(), QStringLiteral("     .    "));
    EXPECT_EQ(grouping->currentText(), QStringLiteral("     ,    "));
    EXPECT_EQ(test::child<QLabel>(panel, "MinimumFractionDigitsValue")->text(), QStringLiteral("0"));
    EXPECT_EQ(test::child<QLabel>(panel, "MaximumFractionDigitsValue")->text(), QStringLiteral("3"));

    test::choose(decimal, int(NumberFormatSeparator::none));
    test::choose(grouping, int(NumberFormatSeparator::none));
    EXPECT_EQ(action->options().decimalSeparator, NumberFormatSeparator::none);
    EXPECT_EQ(action->options().groupingSeparator, NumberFormatSeparator::none);
    // Each of the two picks counts as one edit, with one run and one save apiece.
    EXPECT_EQ(runs(), 2);
    EXPECT_EQ(saves, 2);

    auto* minimum = test::child<Stepper>(panel, "MinimumFractionDigits");
    // Stepping down from 0 leaves the minimum at 0. The save count further down shows that this
    // step saved nothing.
    minimum->stepDown();
    EXPECT_EQ(action->options().minimumFractionDigits, 0);
    for (int step = 0; step < 4; ++step)
        minimum->stepUp();
    // The panel does not hold the minimum under the maximum. Four steps up reach 4 while the
    // maximum stays 3, and saves go from 2 to 6, one per step that moved.
    EXPECT_EQ(action->options().minimumFractionDigits, 4);
    EXPECT_EQ(action->options().maximumFractionDigits, 3);
    EXPECT_EQ(test::child<QLabel>(panel, "MinimumFractionDigitsValue")->text(), QStringLiteral("4"));
    EXPECT_EQ(saves, 6);
    EXPECT_EQ(test::child<QLineEdit>(panel, "NumberPrefix")->width(), 122);
}

TEST_F(NumberPanels, ReadingSpeedFromTheFieldPassesTheStepperAndTheStepperComesBack)
{
    const auto action = addAction<TextActionReadingTime>();
    QWidget* panel = show(*action);
    auto* field = test::child<IntegerField>(panel, "WordsPerMinute");
    auto* stepper = test::child<Stepper>(panel, "WordsPerMinuteStepper");
    // The field and its stepper start on the same speed, 238. One step down moves both to 237 with
    // one run and one save.
    EXPECT_EQ(field->text(), QStringLiteral("238"));
    stepper->stepDown();
    EXPECT_EQ(action->options().wordsPerMinute, 237);
    EXPECT_EQ(field->text(), QStringLiteral("237"));
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(saves, 1);

    field->setFocus();
    field->selectAll();
    // The typed speed commits on Return. The stepper then follows to 1500 even though, as the next
    // steps show, that lies above its range.
    QTest::keyClicks(field, QStringLiteral("1500"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(action->options().wordsPerMinute, 1500);
    EXPECT_EQ(stepper->value(), 1500);
    EXPECT_EQ(saves, 2);
    // Above its range the stepper stays put on a step up and snaps to its maximum, 1000, on a step
    // down. Only the snap saves, so the count goes from 2 to 3.
    stepper->stepUp();
    EXPECT_EQ(action->options().wordsPerMinute, 1500);
    stepper->stepDown();
    EXPECT_EQ(action->options().wordsPerMinute, 1000);
    EXPECT_EQ(saves, 3);
}

} // namespace
} // namespace quillery
