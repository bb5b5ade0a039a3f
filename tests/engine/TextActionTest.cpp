#include "support/TestActions.h"

#include "engine/ActionFactory.h"
#include "engine/TextActionSeq.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quillery;

TEST(TextAction, FactoryMakesEveryKindUnderItsDisplayName)
{
    const QSet<int> withoutOptions = {7, 8, 10, 14, 15, 21, 25, 26, 34, 35, 36};
    for (TextActionType type : allTextActionTypes()) {
        const TextActionPtr action = makeAction(type);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->type(), type);
        EXPECT_EQ(action->name(), displayName(type));
        EXPECT_TRUE(action->enabled());
        EXPECT_FALSE(action->isNew() && !action->hasOptions());
        const bool hasOptions = !withoutOptions.contains(rawValue(type));
        EXPECT_EQ(action->hasOptions(), hasOptions) << rawValue(type);
        EXPECT_EQ(action->showDetails(), hasOptions) << rawValue(type);
    }
}

TEST(TextAction, IdsAreFreshUpperCaseUuids)
{
    const TextActionPtr a = makeAction(TextActionType::stats);
    const TextActionPtr b = makeAction(TextActionType::stats);
    EXPECT_NE(a->id(), b->id());
    EXPECT_EQ(a->id().size(), 36);
    EXPECT_EQ(a->id(), a->id().toUpper());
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
    EXPECT_FALSE(duplicate->isNew());
    EXPECT_FALSE(duplicate->optionsChanged());
}

TEST(TextAction, BaseTransformReturnsItsInput)
{
    TextAction action(TextActionType::stats, QStringLiteral("x"));
    RunIdentifier runs;
    const RunContext context(runs);
    EXPECT_EQ(action.transform(QString(), context), QString());
    EXPECT_EQ(action.transform(QStringLiteral("a\nb"), context), QStringLiteral("a\nb"));
}

TEST(TextAction, QRCodePutsItsMarkerInFront)
{
    RunIdentifier runs;
    const TextActionPtr action = makeAction(TextActionType::generateQRCode);
    EXPECT_EQ(action->transform(QStringLiteral("hello"), RunContext(runs)), QStringLiteral("[<_QR-Code_>]hello"));
    EXPECT_EQ(action->transform(QString(), RunContext(runs)), QStringLiteral("[<_QR-Code_>]"));
}

TEST(TextAction, SettersAnnounceOnlyChanges)
{
    const TextActionPtr action = makeAction(TextActionType::stats);
    int announcements = 0;
    QObject::connect(action.get(), &TextAction::enabledChanged, [&] { ++announcements; });
    QObject::connect(action.get(), &TextAction::nameChanged, [&] { ++announcements; });
    action->setEnabled(true);
    action->setName(action->name());
    EXPECT_EQ(announcements, 0);
    action->setEnabled(false);
    action->setName(QStringLiteral("other"));
    EXPECT_EQ(announcements, 2);
}
