/*
 * Decides which of several device versions of one workflow wins, and how this device's version
 * stands to another one. prevailingVersion drops any version that another was made from, then
 * picks the newest by isNewerVersion. rowOutcome applies it to all records and also picks the
 * newest deleting record. standingOf, keepsCopy and keepsCopyFromDeletion decide whether this
 * device's losing edit stays as a copy.
 */
#include "sync/MergeRule.h"

#include <algorithm>
#include <tuple>

namespace quillery {

namespace {

// Whether a was made from b: both lineages known, and a's covers b's and more.
bool isMadeFrom(const MirrorVersion& a, const MirrorVersion& b)
{
    // Comparing a lineage with itself gives same, not after, so no version counts as made from
    // itself.
    return a.lineage && b.lineage && compareLineages(*a.lineage, *b.lineage) == LineageOrder::after;
}

} // namespace

bool isNewerVersion(const MirrorVersion& a, const MirrorVersion& b)
{
    // The comparison runs field by field. A given lineage carries the zero stamp, so it sorts
    // below every edit; equal stamps fall to the maker's id, then to the holder's.
    return std::tuple(a.made(), a.madeBy(), a.holder) > std::tuple(b.made(), b.madeBy(), b.holder);
}

std::size_t prevailingVersion(const std::vector<MirrorVersion>& versions)
{
    // A handful of versions, one a device: every pair is weighed. A version made from another is
    // normally the newer too; the check keeps it so when a clock or a file says otherwise.
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const bool superseded = std::any_of(versions.begin(), versions.end(),
                                            [&](const MirrorVersion& other) { return isMadeFrom(other, versions[i]); });
        // For example, take A stamped {5,0}, and B made from A but stamped {3,0} by a lagging
        // clock. A is superseded, so B is chosen.
        if (!superseded && (!chosen || isNewerVersion(versions[i], versions[*chosen])))
            chosen = i;
    }
    return chosen.value_or(0);
}

RowOutcome rowOutcome(const std::vector<RowRecord>& records)
{
    RowOutcome outcome;
    std::vector<MirrorVersion> versions;
    versions.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        versions.push_back(records[i].version);
        // Deleting records still take part in choosing holding below. Among equal versions, the
        // earlier index stays.
        if (records[i].deletes && (!outcome.deletion || isNewerVersion(records[i].version, records[*outcome.deletion].version)))
            outcome.deletion = i;
    }
    outcome.holding = prevailingVersion(versions);
    return outcome;
}

Standing standingOf(const QString& device, const WorkflowLineage& mine, const MirrorVersion& theirs, TextMatch texts)
{
    if (texts == TextMatch::same)
        return Standing::same;
    if (theirs.lineage) {
        switch (compareLineages(mine, *theirs.lineage)) {
        case LineageOrder::after:
            return Standing::ahead;
        case LineageOrder::before:
            return Standing::behind;
        case LineageOrder::same: // the same edits with other texts: given versions, ordered as made apart
        case LineageOrder::apart:
            break;
        }
    } else if (texts == TextMatch::editedFromTheirs) {
        return Standing::ahead;
    }
    // This device stands in as holder with an empty record stamp, so only mine's lineage feeds
    // made() and madeBy().
    const MirrorVersion mineHeld{device, {}, mine};
    return isNewerVersion(theirs, mineHeld) ? Standing::apartAndOlder : Standing::apartAndNewer;
}

bool keepsCopy(const QString& device, const WorkflowLineage& mine, Standing standing)
{
    return standing == Standing::apartAndOlder && mine.by == device;
}

bool keepsCopyFromDeletion(const QString& device, const WorkflowLineage& mine, const MirrorVersion& deleted,
                           const std::vector<MirrorVersion>& others)
{
    if (mine.by != device)
        return false;
    const bool builtOnElsewhere = std::any_of(others.begin(), others.end(), [&](const MirrorVersion& other) {
        return other.lineage && other.lineage->by != device && compareLineages(*other.lineage, mine) == LineageOrder::after;
    });
    if (builtOnElsewhere)
        return false;
    if (!deleted.lineage)
        return mine.made > deleted.made();
    const LineageOrder order = compareLineages(*deleted.lineage, mine);
    // Before or apart means mine holds edits the deleted version lacks, so those edits stay as a
    // copy.
    return order != LineageOrder::after && order != LineageOrder::same;
}

QString conflictCopyName(const QString& name, const QString& deviceName)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside name is left as
    // written.
    return QStringLiteral("%1 (copy from %2)").arg(name, deviceName);
}

} // namespace quillery
