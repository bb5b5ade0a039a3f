#include "PanelTestSupport.h"

#include "actions/characters/TextActionQuotesConverter.h"
#include "actions/characters/TextActionSpecialTransformations.h"
#include "engine/FlagStore.h"

namespace quillery {
namespace {

using StylePanels = test::PanelTest;

TEST_F(StylePanels, ANewStyleActionShowsTheCircledLetters)
{
    const auto action = addAction<TextActionSpecialTransformations>();
    auto* picker = test::child<QComboBox>(show(*action), "TransformationType");
    EXPECT_EQ(picker->currentIndex(), int(SpecialTransformationsType::circleLetters));
    test::choose(picker, int(SpecialTransformationsType::gothic));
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

} // namespace
} // namespace quillery
