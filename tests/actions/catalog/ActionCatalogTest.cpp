/*
 * Checks that makeAction builds an action for every type allTextActionTypes lists, enabled, with
 * that type and its display name, and that its option flags agree with two sets of raw type
 * values.
 */
#include "engine/ActionFactory.h"
#include "engine/TextAction.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quillery;

TEST(ActionCatalog, MakesEveryKindUnderItsDisplayName)
{
    // Raw values of the types whose actions report neither options nor details.
    const QSet<int> withoutOptions = {7, 8, 10, 14, 15, 21, 25, 26, 34, 35, 36};
    // Without options as well, yet their actions keep hasOptions and showDetails true.
    const QSet<int> flaggedWithOptions = {30, 40, 44};
    for (TextActionType type : allTextActionTypes()) {
        const TextActionPtr action = makeAction(type);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->type(), type);
        EXPECT_EQ(action->name(), displayName(type));
        EXPECT_TRUE(action->enabled());
        // A new action must have options.
        EXPECT_FALSE(action->isNew() && !action->hasOptions());
        const bool hasOptions = !withoutOptions.contains(rawValue(type));
        EXPECT_EQ(action->hasOptions(), hasOptions) << rawValue(type);
        EXPECT_EQ(action->showDetails(), hasOptions) << rawValue(type);
        // kindHasOptions is false for both sets; for raw 30 the action's hasOptions is true, yet
        // kindHasOptions is false.
        EXPECT_EQ(kindHasOptions(type), hasOptions && !flaggedWithOptions.contains(rawValue(type))) << rawValue(type);
    }
}
