/*
 * Tests the panels of three character-style actions through the shared PanelTest fixture: each
 * test adds an action, shows its panel and finds widgets by object name. A choice in a picker must
 * reach the action's dictionary and be counted as exactly one run and one save, while showing a
 * panel alone counts neither. The case panel also shows or hides its word-list row according to
 * the chosen case.
 */
#include "PanelTestSupport.h"

#include "actions/characters/TextActionConvertCase.h"
#include "actions/characters/TextActionQuotesConverter.h"
#include "actions/characters/TextActionSpecialTransformations.h"
#include "engine/FlagStore.h"
#include "ui/panels/characters/ConvertActionPanelView.h"

#include <QDialog>
#include <QTest>
#include <QToolButton>

namespace quillery {
namespace {

using StylePanels = test::PanelTest;

TEST_F(StylePanels, ANewStyleActionShowsTheCircledLetters)
{
    const auto action = addAction<TextActionSpecialTransformations>();
    auto* picker = test::child<QComboBox>(show(*action), "TransformationType");
    EXPECT_EQ(picker->currentIndex(), int(SpecialTransformationsType::circleLetters));
    test::choose(picker, int(SpecialTransformationsType::gothic));
    // Besides the name of the choice, this pins the integer that the dictionary stores for gothic,
    // so a reordered enum fails here.
    EXPECT_EQ(action->toDictionary().at(QStringLiteral("TransformationType")).toInteger(), 11);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(saves, 1);
}

// Showing clears the action's badge and the kind's stored flag, and neither runs nor saves;
// choosing then goes through the shared steps.
TEST_F(StylePanels, ShowingTheQuotesPanelClearsTheNewMarksOnly)
{
    const auto action = addAction<TextActionQuotesConverter>();
    action->setIsNew(true);
    FlagStore::current()->setFlag(TextActionQuotesConverter::kNewBadge.key(), true);
    // The counters are zeroed after the badge and flag are set, so the zero checks below measure
    // what showing did and nothing else.
    resetCounts();
    auto* picker = test::child<QComboBox>(show(*action), "Conversion");
    EXPECT_FALSE(action->isNew());
    EXPECT_FALSE(TextActionQuotesConverter::isQuotesConverterActionNew());
    EXPECT_EQ(picker->currentText(), QStringLiteral("to Curly"));
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(saves, 0);
    test::choose(picker, int(QuotesConverterType::toStraight));
    EXPECT_EQ(action->toDictionary().at(QStringLiteral("Conversion")).toInteger(), 1);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(saves, 1);
}

// The word-list button stands only under title case and opens the sheet without an edit.
TEST_F(StylePanels, TheWordListButtonOnlyForTitleCase)
{
    const auto action = addAction<TextActionConvertCase>();
    auto* panel = show<ConvertActionPanelView>(*action);
    auto* picker = test::child<QComboBox>(panel, "CaseType");
    EXPECT_EQ(picker->width(), 150);
    EXPECT_EQ(test::shownRows(panel), QStringList{"CaseTypeRow"});
    test::choose(picker, int(ConvertCaseType::titleCase));
    EXPECT_EQ(test::shownRows(panel), QStringList({"CaseTypeRow", "WordListRow"}));
    auto* button = test::child<QToolButton>(panel, "CapitalizationDictionary");
    EXPECT_EQ(button->toolTip(), QStringLiteral("Capitalization Dictionary"));
    // The one save counted below came from choosing title case, so opening and accepting the sheet
    // must add no save of its own.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(panel->showingSheet());
    ASSERT_NE(panel->sheet(), nullptr);
    panel->sheet()->accept();
    EXPECT_FALSE(panel->showingSheet());
    EXPECT_EQ(saves, 1);
    // Leaving title case hides the word-list row again, so the row tracks the current case both
    // ways.
    test::choose(picker, int(ConvertCaseType::sentenceCase));
    EXPECT_EQ(test::shownRows(panel), QStringList{"CaseTypeRow"});
}

} // namespace
} // namespace quillery
