#include "sync/StampRenumbering.h"

#include <gtest/gtest.h>

using namespace quillery;

namespace {

const QString kA = QStringLiteral("A");
const QString kB = QStringLiteral("B");
constexpr qint64 kWall = 1'800'000'000'000;
constexpr qint64 kDay = kLargestStampLeadMs;

} // namespace

// The stamps a clock gave more than a day ahead are given again where readers take them, in their
// order: records and key-value entries after the present and after those that stay, edits right
// after the last edit that stays; nothing within the bound moves.
TEST(StampRenumbering, GivesTheStampsBeyondTheBoundAgainInOrder)
{
    const struct {
        const char* what;
        std::set<Stamp> records;
        std::set<Stamp> edits;
        std::map<Stamp, Stamp> renumberedRecords;
        std::map<Stamp, Stamp> renumberedEdits;
        Stamp latest;
    } cases[] = {
        {"nothing beyond the bound", {{kWall - 5, 0}, {kWall + kDay, 3}}, {{kWall - 9, 0}}, {}, {}, {kWall + kDay, 3}},
        {"two days ahead",
         {{kWall - 5, 0}, {kWall + 2 * kDay, 1}, {kWall + 2 * kDay + 7, 0}},
         {{kWall - 9, 0}, {kWall + 2 * kDay, 0}, {kWall + 2 * kDay + 5, 2}},
         {{{kWall + 2 * kDay, 1}, {kWall, 1}}, {{kWall + 2 * kDay + 7, 0}, {kWall, 2}}},
         {{{kWall + 2 * kDay, 0}, {kWall - 9, 1}}, {{kWall + 2 * kDay + 5, 2}, {kWall - 9, 2}}},
         {kWall, 2}},
        {"a stamp that stays, ahead within the bound, comes before them",
         {{kWall + kDay - 1, 4}, {kWall + 365 * kDay, 0}},
         {{kWall + 3, 0}, {kWall + 365 * kDay, 0}},
         {{{kWall + 365 * kDay, 0}, {kWall + kDay - 1, 5}}},
         {{{kWall + 365 * kDay, 0}, {kWall + 3, 1}}},
         {kWall + kDay - 1, 5}},
        {"no edit that stays: the ahead ones before every other",
         {},
         {{kWall + 2 * kDay, 0}},
         {},
         {{{kWall + 2 * kDay, 0}, {0, 1}}},
         // The clock goes back to the present all the same.
         {kWall, 0}},
        {"a counter at its largest", {{kWall, kLargestStampCounter}, {kWall + 2 * kDay, 0}}, {},
         {{{kWall + 2 * kDay, 0}, {kWall + 1, 0}}}, {}, {kWall + 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StampRenumbering renumbering = renumberAhead(kA, c.records, c.edits, kWall);
        EXPECT_EQ(renumbering.records, c.renumberedRecords);
        EXPECT_EQ(renumbering.edits, c.renumberedEdits);
        EXPECT_EQ(renumbering.latest, c.latest);
        for (const auto& [from, to] : renumbering.records)
            EXPECT_TRUE(isAcceptableStamp(to, kWall));
    }
}

// A lineage keeps its other devices' entries; the device's own entry, and its maker's stamp where
// the device made it, take the new stamp.
TEST(StampRenumbering, RenumbersTheDevicesEntryOfALineage)
{
    const StampRenumbering renumbering = renumberAhead(kA, {}, {{kWall + 2 * kDay, 0}}, kWall);
    const WorkflowLineage byA = WorkflowLineage{}.editedBy(kB, {kWall - 4, 0}).editedBy(kA, {kWall + 2 * kDay, 0});
    EXPECT_EQ(renumbering.lineage(byA), WorkflowLineage{}.editedBy(kB, {kWall - 4, 0}).editedBy(kA, {0, 1}));
    const WorkflowLineage byB = byA.editedBy(kB, {kWall - 2, 0});
    EXPECT_EQ(renumbering.lineage(byB), WorkflowLineage{}.editedBy(kA, {0, 1}).editedBy(kB, {kWall - 2, 0}));
    EXPECT_EQ(renumbering.lineage(WorkflowLineage{}), WorkflowLineage{});
    // Made from the renumbered version, a later edit still covers it.
    EXPECT_EQ(compareLineages(renumbering.lineage(byA).editedBy(kA, {kWall, 0}), renumbering.lineage(byA)), LineageOrder::after);
}
