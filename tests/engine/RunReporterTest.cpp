/*
 * Tests RunReporter, which collects updates to actions and badge clearings made during a run, here
 * from several threads, and later applies them to a RunReportTarget in one applyTo call.
 * SameActions maps each action that ran to itself and supplies a memory flag store, so results are
 * read straight off the CountingAction objects and the store.
 */
#include "engine/FlagStore.h"
#include "engine/RunReporter.h"
#include "engine/TextAction.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace quillery;

namespace {

class CountingAction : public TextAction {
public:
    CountingAction() : TextAction(TextActionType::stats, QStringLiteral("count")) {}
    // Each applied update appends here, so the list shows which updates survived and in what
    // order.
    QStringList changes;
};

// Reports go to the action that ran, as for a run of the actions the views show.
class SameActions final : public RunReportTarget {
public:
    TextAction* shownAction(TextAction& ran) override { return &ran; }
    FlagStore& flags() override { return store; }
    MemoryFlagStore store;
};

// Every note goes through this one lambda, so for a given action a later note replaces an earlier
// one; an update from another lambda, like the "elsewhere" one below, is kept beside it.
void note(RunReporter& reporter, CountingAction& action, const QString& value)
{
    reporter.updateShownAction(action, [value](CountingAction& shown) { shown.changes << value; });
}

} // namespace

TEST(RunReporter, KeepsTheLastReportOfEachPlaceAndOneBadgeClearingPerKey)
{
    RunReporter reporter;
    CountingAction first;
    CountingAction second;
    first.setIsNew(true);
    // Many transforms on workers, as a run over many lines makes them.
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker) {
        workers.emplace_back([&] {
            for (int line = 0; line < 100; ++line) {
                note(reporter, first, QStringLiteral("line"));
                // Four hundred clearings of the same key must end in a single isNewChanged
                // announcement.
                reporter.clearNewBadge(first, QStringLiteral("isFirstNew"));
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    note(reporter, first, QStringLiteral("last"));
    note(reporter, second, QStringLiteral("other"));
    reporter.updateShownAction(first, [](CountingAction& shown) { shown.changes << QStringLiteral("elsewhere"); });

    SameActions target;
    int badgeAnnouncements = 0;
    QObject::connect(&first, &TextAction::isNewChanged, [&] { ++badgeAnnouncements; });
    reporter.applyTo(target);
    EXPECT_EQ(first.changes, (QStringList{QStringLiteral("last"), QStringLiteral("elsewhere")}));
    EXPECT_EQ(second.changes, QStringList{QStringLiteral("other")});
    EXPECT_FALSE(first.isNew());
    EXPECT_EQ(badgeAnnouncements, 1);
    // The default passed is true, so a false result means the clearing reached the store.
    EXPECT_FALSE(target.store.flag(QStringLiteral("isFirstNew"), true));

    // Applied once: a second application finds nothing.
    reporter.applyTo(target);
    EXPECT_EQ(first.changes.size(), 2);
}

TEST(RunReporter, AnActionGoneBeforeTheRunEndsStillClearsItsFlag)
{
    RunReporter reporter;
    {
        // The action is destroyed before applyTo; the clearing is held by its key, so it still
        // reaches the store.
        auto gone = std::make_unique<CountingAction>();
        note(reporter, *gone, QStringLiteral("lost"));
        reporter.clearNewBadge(*gone, QStringLiteral("isGoneNew"));
    }
    SameActions target;
    reporter.applyTo(target);
    EXPECT_FALSE(target.store.flag(QStringLiteral("isGoneNew"), true));
}
