/*
 * Tests base TextAction behaviour through makeAction: ids are fresh 36-character upper-case UUIDs
 * and decide equality, a copy takes a new id along with the name, enabled state and options while
 * view state returns to the class defaults, the base transform returns its input, and setters emit
 * change signals only when a value really changes.
 */
#include "engine/ActionFactory.h"
#include "engine/RunContext.h"
#include "engine/TextAction.h"

#include <gtest/gtest.h>

using namespace quillery;

TEST(TextAction, IdsAreFreshUpperCaseUuids)
{
    const TextActionPtr a = makeAction(TextActionType::stats);
    const TextActionPtr b = makeAction(TextActionType::stats);
    EXPECT_NE(a->id(), b->id());
    EXPECT_EQ(a->id().size(), 36);
    EXPECT_EQ(a->id(), a->id().toUpper());
    // Equality follows the id alone: the same two actions compare equal once their ids match.
    EXPECT_FALSE(*a == *b);
    b->setId(a->id());
    EXPECT_TRUE(*a == *b);
}

TEST(TextAction, CopyCarriesNameEnabledAndHasOptionsOnly)
{
    const TextActionPtr source = makeAction(TextActionType::addPrefix);
    source->setName(QStringLiteral("My step"));
    source->setEnabled(false);
    source->setShowDetails(false);
    source->setIsNew(true);
    source->setOptionsChanged(true);

    const TextActionPtr duplicate = source->copy();
    EXPECT_NE(duplicate->id(), source->id());
    EXPECT_EQ(duplicate->type(), TextActionType::addPrefix);
    EXPECT_EQ(duplicate->name(), QStringLiteral("My step"));
    EXPECT_FALSE(duplicate->enabled());
    EXPECT_TRUE(duplicate->hasOptions());
    // The class defaults, not the source's.
    EXPECT_TRUE(duplicate->showDetails());
    // isNew and optionsChanged were set on the source but are not carried over.
    EXPECT_FALSE(duplicate->isNew());
    EXPECT_FALSE(duplicate->optionsChanged());
}

TEST(TextAction, BaseTransformReturnsItsInput)
{
    TextAction action(TextActionType::stats, QStringLiteral("x"));
    RunIdentifier runs;
    const RunContext context(runs);
    // An empty input gives an empty output.
    EXPECT_EQ(action.transform(QString(), context), QString());
    EXPECT_EQ(action.transform(QStringLiteral("a\nb"), context), QStringLiteral("a\nb"));
}

TEST(TextAction, SettersAnnounceOnlyChanges)
{
    const TextActionPtr action = makeAction(TextActionType::stats);
    int announcements = 0;
    QObject::connect(action.get(), &TextAction::enabledChanged, [&] { ++announcements; });
    QObject::connect(action.get(), &TextAction::nameChanged, [&] { ++announcements; });
    // A new action is already enabled and keeps its name, so neither call emits a signal.
    action->setEnabled(true);
    action->setName(action->name());
    EXPECT_EQ(announcements, 0);
    action->setEnabled(false);
    action->setName(QStringLiteral("other"));
    EXPECT_EQ(announcements, 2);
}
