/*
 * Checks the sync merge rules as plain functions over workflow lineages: which held version of a
 * row prevails, how this device's version stands against another's, when a conflict copy is kept
 * after a merge or a deletion, and how deletions settle a row. Each test walks a table of named
 * cases built from kGiven with edit, held and unlineaged, and names the failing case through
 * SCOPED_TRACE. The prevailing and row tests also run each table reversed and map the index back,
 * so every answer is checked not to depend on the order the versions arrive in. Ties between
 * device ids A, B and D go to the greater id in every case shown.
 */
#include "sync/MergeRule.h"

#include <gtest/gtest.h>

using namespace quillery;

namespace {

const QString kA = QStringLiteral("A");
const QString kB = QStringLiteral("B");
const QString kD = QStringLiteral("D");

// A default-constructed lineage that stands for a version no device has edited; every other
// lineage here grows from it through edit.
const WorkflowLineage kGiven;

// Extends a lineage with an edit by device at ms; the second part of the stamp is always 0 here,
// so the cases differ only in ms.
WorkflowLineage edit(const WorkflowLineage& from, const QString& device, qint64 ms)
{
    return from.editedBy(device, {ms, 0});
}

// A version as one device holds it; recordMs defaults to 1, so lineaged records share one record
// stamp and the cases turn on their edits.
MirrorVersion held(const QString& holder, const WorkflowLineage& lineage, qint64 recordMs = 1)
{
    return {holder, {recordMs, 0}, lineage};
}

// A record written before records carried lineages.
MirrorVersion unlineaged(const QString& holder, qint64 recordMs)
{
    return {holder, {recordMs, 0}, std::nullopt};
}

} // namespace

TEST(MergeRule, PrevailingVersion)
{
    const WorkflowLineage aAt10 = edit(kGiven, kA, 10);
    // prevailing indexes versions. In the same-stamp case B's edit at 10 beats A's at 10 by id. In
    // the lineage case B's edit at 3 beats A's at 10 because it was made from it.
    const struct {
        const char* what;
        std::vector<MirrorVersion> versions;
        std::size_t prevailing;
    } cases[] = {
        {"an edit over a given version", {held(kA, kGiven), held(kB, edit(kGiven, kB, 5))}, 1},
        {"a version made from another, stamped earlier by a clock behind",
         {held(kA, aAt10), held(kB, edit(aAt10, kB, 3))},
         1},
        {"made apart: the later edit", {held(kA, edit(kGiven, kA, 20)), held(kB, edit(kGiven, kB, 10))}, 0},
        {"made apart at one stamp: the maker's id", {held(kB, edit(kGiven, kB, 10)), held(kA, edit(kGiven, kA, 10))}, 0},
        {"one version held twice: the holder's id", {held(kA, aAt10), held(kB, aAt10)}, 1},
        {"two given versions: the holder's id", {held(kB, kGiven), held(kA, kGiven)}, 0},
        {"a record without lineage counts as made apart, at its stamp",
         {held(kA, edit(kGiven, kA, 20)), unlineaged(kB, 30)},
         1},
        {"three apart: the newest of them", {held(kA, edit(kGiven, kA, 20)), held(kB, edit(kGiven, kB, 30)),
                                              held(kD, edit(kGiven, kD, 25))},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(prevailingVersion(c.versions), c.prevailing);
        // The order of the versions never changes which one prevails.
        std::vector<MirrorVersion> reversed(c.versions.rbegin(), c.versions.rend());
        // With n versions, reversed index i maps back to n - 1 - i; of two versions, reversed
        // index 0 is original index 1.
        EXPECT_EQ(reversed.size() - 1 - prevailingVersion(reversed), c.prevailing);
    }
}

TEST(MergeRule, StandingAndCopies)
{
    // B is this device throughout.
    const WorkflowLineage aAt10 = edit(kGiven, kA, 10);
    const WorkflowLineage bAt20 = edit(kGiven, kB, 20);
    const struct {
        const char* what;
        WorkflowLineage mine;
        MirrorVersion theirs;
        TextMatch texts;
        Standing standing;
        // Whether this device, B, keeps its own version as a conflict copy. In these cases that
        // happens only when it stands apart and older and mine carries B's own edit; a version
        // edited by D or still given is never copied.
        bool keepsCopy;
    } cases[] = {
        {"the same text", bAt20, held(kA, aAt10), TextMatch::same, Standing::same, false},
        {"mine made from theirs", edit(aAt10, kB, 5), held(kA, aAt10), TextMatch::differ, Standing::ahead, false},
        {"theirs made from mine", aAt10, held(kA, edit(aAt10, kA, 30)), TextMatch::differ, Standing::behind, false},
        {"an edit here over a given version (made while sync was off)", bAt20, held(kA, kGiven), TextMatch::differ,
         Standing::ahead, false},
        {"made apart, theirs newer", bAt20, held(kA, edit(kGiven, kA, 30)), TextMatch::differ, Standing::apartAndOlder, true},
        {"made apart, mine newer", bAt20, held(kA, aAt10), TextMatch::differ, Standing::apartAndNewer, false},
        {"a version taken from elsewhere, apart from a newer one", edit(kGiven, kD, 15), held(kA, edit(kGiven, kA, 30)),
         TextMatch::differ, Standing::apartAndOlder, false},
        {"two given versions of other texts: the holders' ids", kGiven, held(kD, kGiven), TextMatch::differ,
         Standing::apartAndOlder, false},
        {"edited here from the text of a record without lineage", bAt20, unlineaged(kA, 30), TextMatch::editedFromTheirs,
         Standing::ahead, false},
        {"a newer record without lineage, not the text mine was made from", bAt20, unlineaged(kA, 30), TextMatch::differ,
         Standing::apartAndOlder, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Standing standing = standingOf(kB, c.mine, c.theirs, c.texts);
        EXPECT_EQ(standing, c.standing);
        // keepsCopy is fed the standing just computed, so a wrong standing also shows as a wrong
        // copy decision.
        EXPECT_EQ(keepsCopy(kB, c.mine, standing), c.keepsCopy);
    }
    // Whatever the names hold.
    EXPECT_EQ(conflictCopyName(QStringLiteral("W %2"), QStringLiteral("host %1")), QStringLiteral("W %2 (copy from host %1)"));
}

// Whether B keeps its version as a copy when another device deleted the row. In these cases the
// answer is yes when mine holds an edit made here that the deleted version does not include, and
// no other device holds a version made from that edit.
TEST(MergeRule, CopiesKeptFromDeletions)
{
    const WorkflowLineage bAt20 = edit(kGiven, kB, 20);
    const struct {
        const char* what;
        WorkflowLineage mine;
        MirrorVersion deleted;
        std::vector<MirrorVersion> others;
        bool keepsCopy;
    } cases[] = {
        {"an edit here, a given version deleted", bAt20, held(kA, kGiven), {}, true},
        {"an edit here, deleted apart from it", bAt20, held(kA, edit(kGiven, kA, 30)), {}, true},
        {"the version deleted includes the edit", bAt20, held(kA, edit(bAt20, kA, 30)), {}, false},
        {"the very version deleted", bAt20, held(kA, bAt20), {}, false},
        {"no edit here", kGiven, held(kA, kGiven), {}, false},
        {"a version made elsewhere", edit(kGiven, kD, 20), held(kA, kGiven), {}, false},
        {"deleted by a record without lineage, before the edit", bAt20, unlineaged(kA, 10), {}, true},
        {"deleted by a record without lineage, after the edit", bAt20, unlineaged(kA, 30), {}, false},
        // D keeps its own version, which includes the edit.
        {"another device's version made from the edit", bAt20, held(kA, kGiven),
         {held(kB, bAt20), held(kD, edit(bAt20, kD, 40)), held(kA, kGiven)}, false},
        {"another device holding the very edit", bAt20, held(kA, kGiven), {held(kD, bAt20)}, true},
        {"another device's version made apart from the edit, or without lineage", bAt20, held(kA, kGiven),
         {held(kD, edit(kGiven, kD, 40)), unlineaged(kD, 50)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A record without lineage is weighed by its stamp. A deletion at 10 comes before B's edit
        // at 20, so the copy is kept; a deletion at 30 comes after it, so it is not.
        EXPECT_EQ(keepsCopyFromDeletion(kB, c.mine, c.deleted, c.others), c.keepsCopy);
    }
}

TEST(MergeRule, ADeletionWinsOverEveryVersion)
{
    const WorkflowLineage aAt10 = edit(kGiven, kA, 10);
    const WorkflowLineage bAt20 = edit(kGiven, kB, 20);
    const struct {
        const char* what;
        std::vector<RowRecord> records;
        std::size_t holding;
        // holding indexes the version that prevails among all records, deleted or not. deletion
        // indexes the prevailing deleted record and is set whenever any record is deleted, even
        // when a version made from the deleted one prevails.
        std::optional<std::size_t> deletion;
    } cases[] = {
        {"no deletion: the prevailing version", {{held(kA, aAt10)}, {held(kB, edit(aAt10, kB, 5))}}, 1, std::nullopt},
        {"a deletion of the version an edit was made from", {{held(kA, aAt10), true}, {held(kB, edit(aAt10, kB, 30))}}, 1, 0},
        {"a deletion older than an edit made apart from it", {{held(kA, kGiven), true}, {held(kB, bAt20)}}, 1, 0},
        {"a deletion newer than an edit made apart from it", {{held(kB, bAt20)}, {held(kA, edit(kGiven, kA, 30)), true}}, 1, 1},
        {"two deletions: the newer one's version", {{held(kA, aAt10), true}, {held(kB, bAt20), true}, {held(kD, kGiven)}}, 1, 1},
        {"a deletion by a record without lineage, at its stamp",
         {{unlineaged(kA, 40), true}, {held(kB, bAt20), true}},
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RowOutcome outcome = rowOutcome(c.records);
        EXPECT_EQ(outcome.holding, c.holding);
        EXPECT_EQ(outcome.deletion, c.deletion);
        // Whatever order the records arrive in.
        std::vector<RowRecord> reversed(c.records.rbegin(), c.records.rend());
        const RowOutcome again = rowOutcome(reversed);
        const std::size_t last = c.records.size() - 1;
        EXPECT_EQ(last - again.holding, c.holding);
        // deletion is optional, so it is mapped back only when set; an absent deletion must stay
        // absent after reversing.
        EXPECT_EQ(again.deletion ? std::optional(last - *again.deletion) : std::nullopt, c.deletion);
    }
}
