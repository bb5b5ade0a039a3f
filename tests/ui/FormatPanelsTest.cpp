/*
 * Tests the settings panels of three format actions through the shared panel fixture. Each test
 * adds an action, shows its panel, finds widgets by object name and drives them with simulated
 * keys, clicks or picker choices. It then checks the action's options, its stored dictionary and
 * the fixture's run and save counts. Pinned widths, labels and defaults make any change to a
 * panel's layout or wording show up here.
 */
#include "PanelTestSupport.h"

#include "actions/formats/TextActionCSVtoMarkdown.h"
#include "actions/formats/TextActionJSONtoCSV.h"
#include "actions/formats/TextActionRemoveMarkdown.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace quillery {
namespace {

using FormatPanels = test::PanelTest;

// Typed "\t" is the run's business: the fields keep the backslash and the t, under both panels.
TEST_F(FormatPanels, DelimitersAreStoredAsTyped)
{
    const auto csv = addAction<TextActionCSVtoMarkdown>();
    QWidget* panel = show(*csv);
    auto* field = test::child<QLineEdit>(panel, "Delimiter");
    EXPECT_EQ(field->text(), QStringLiteral(","));
    EXPECT_EQ(field->width(), 55);
    EXPECT_TRUE(test::child<QCheckBox>(panel, "FirstAsHeader")->isChecked());
    EXPECT_EQ(test::child<QLabel>(panel, "DelimiterHint")->text(), QStringLiteral("For tab delimiter set \\t"));
    // Two keys are typed, a backslash and a t, so the option must hold those two characters and
    // not a tab.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("\\t"));
    EXPECT_EQ(csv->options().delimiter, QStringLiteral("\\t"));
    EXPECT_EQ(csv->toDictionary().at(QStringLiteral("Delimiter")).toString(), QStringLiteral("\\t"));
    // Two keystrokes were typed, and the test expects exactly as many runs and saves.
    EXPECT_EQ(runs(), 2);
    EXPECT_EQ(saves, 2);

    const auto json = addAction<TextActionJSONtoCSV>();
    panel = show(*json);
    field = test::child<QLineEdit>(panel, "Delimiter");
    // Selecting all and then typing replaces the default comma, just as clear() did for the first
    // panel.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("\\t"));
    EXPECT_EQ(json->options().delimiter, QStringLiteral("\\t"));
}

TEST_F(FormatPanels, TheDirectionLeavesTheDelimiterRowAndText)
{
    const auto action = addAction<TextActionJSONtoCSV>();
    QWidget* panel = show(*action);
    auto* picker = test::child<QComboBox>(panel, "Conversion");
    EXPECT_EQ(picker->currentText(), QStringLiteral("JSON to CSV"));
    EXPECT_EQ(picker->width(), 150);
    const QStringList rows{"ConversionRow", "DelimiterRow"};
    EXPECT_EQ(test::shownRows(panel), rows);
    // The choice is passed as the enum's integer value; the shown rows are then compared with the
    // same list as before the switch.
    test::choose(picker, int(JSONtoCSVType::toJson));
    EXPECT_EQ(action->options().conversion, JSONtoCSVType::toJson);
    EXPECT_EQ(test::shownRows(panel), rows);
    EXPECT_EQ(test::child<QLineEdit>(panel, "Delimiter")->text(), QStringLiteral(","));
    EXPECT_EQ(test::child<QLabel>(panel, "DelimiterHint")->text(), QStringLiteral("For tab delimiter set \\t"));
}

// Emphasis stands second in the panel though it is stored last; each switch writes only its own.
TEST_F(FormatPanels, MarkdownSwitchesInPanelOrder)
{
    const auto action = addAction<TextActionRemoveMarkdown>();
    QWidget* panel = show(*action);
    EXPECT_EQ(test::shownRows(panel),
              QStringList({"HeadersRow", "EmphasisRow", "ListsRow", "HorizontalRulesRow", "BlockQuoteRow", "CodeBlockRow"}));
    QStringList titles;
    // The switches are read in the order findChildren returns them, so the title list below also
    // checks their order.
    for (const QCheckBox* toggle : panel->findChildren<QCheckBox*>()) {
        EXPECT_TRUE(toggle->isChecked());
        titles << toggle->accessibleName();
    }
    EXPECT_EQ(titles, QStringList({"Remove Headers", "Remove Emphasis (bold, italic)", "Remove Lists",
                                   "Remove Horizontal Rules", "Remove Block Quote", "Remove Code Blocks"}));
    // onSave runs inside each save, so this checks that the option is already false by the time it
    // is saved.
    onSave = [&] { EXPECT_FALSE(action->options().emphasis); };
    QTest::mouseClick(test::child<QCheckBox>(panel, "Emphasis"), Qt::LeftButton);
    // A default options value with only emphasis turned off, so the comparison fails if the click
    // changed any other switch.
    TextActionRemoveMarkdownOptions expected;
    expected.emphasis = false;
    EXPECT_EQ(action->options(), expected);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(saves, 1);
}

} // namespace
} // namespace quillery
