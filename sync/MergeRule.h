#pragma once

#include "sync/HybridClock.h"
#include "sync/WorkflowLineage.h"

#include <QString>

#include <optional>
#include <vector>

// The rule by which versions of one workflow, made on several devices, come to one: which version
// keeps the workflow, how this device's version stands to another, and when the one that gives way
// stays as a copy. Pure functions over versions; the mirror store and the workflow mirror apply them.

namespace quillery {

// One version of a workflow, as the record of one device (its holder) carries it.
struct MirrorVersion {
    QString holder;
    // The record's own stamp, which orders that device's records of a row.
    Stamp recordStamp;
    // None for a record written before records carried a lineage: its holder's record stands for
    // an edit of its own, stamped as the record.
    std::optional<WorkflowLineage> lineage;

    [[nodiscard]] Stamp made() const { return lineage ? lineage->made : recordStamp; }
    [[nodiscard]] QString madeBy() const { return lineage ? lineage->by : holder; }

    friend bool operator==(const MirrorVersion&, const MirrorVersion&) = default;
};

// The order of versions that a set of them comes to: the later stamp of the edits that made them,
// then the maker's id, then the holder's. A given version, made by no edit, comes first.
[[nodiscard]] bool isNewerVersion(const MirrorVersion& a, const MirrorVersion& b);
// The version that several versions of one workflow come to: of those that no other one was made
// from, the newest. An index into versions, which must not be empty.
[[nodiscard]] std::size_t prevailingVersion(const std::vector<MirrorVersion>& versions);

// How the texts of this device's version and another one compare.
enum class TextMatch {
    same,
    // They differ, and this device's version was made by an edit here from a text equal to theirs.
    // Asked only where theirs has no lineage (written before records carried one).
    editedFromTheirs,
    differ,
};

// One device's record of a workflow row, as the merge of the row weighs it.
struct RowRecord {
    MirrorVersion version;
    // The record deletes the workflow; version is then the version it removed.
    bool deletes = false;
};
// What the records of one row come to.
struct RowOutcome {
    // The record whose version the row holds (prevailingVersion() of them all).
    std::size_t holding = 0;
    // The newest of the records that delete the workflow; none while no record does.
    std::optional<std::size_t> deletion;
};
// A deletion wins over every version, an edit made apart from it included: once one record deletes
// the workflow, the row stays deleted, and the device whose edit the deleted version lacks keeps
// that edit as a copy (keepsCopyFromDeletion()). records must not be empty.
[[nodiscard]] RowOutcome rowOutcome(const std::vector<RowRecord>& records);

// How this device's version of a workflow stands to another version of it.
enum class Standing {
    // The same text: one version.
    same,
    // Theirs was made from this device's.
    behind,
    // This device's was made from theirs.
    ahead,
    // Made apart, and theirs is the newer.
    apartAndOlder,
    // Made apart, and this device's is the newer.
    apartAndNewer,
};
// mine: the lineage of this device's version; device: this device's id.
[[nodiscard]] Standing standingOf(const QString& device, const WorkflowLineage& mine, const MirrorVersion& theirs,
                                  TextMatch texts);

// Whether this device's version, giving way to theirs, stays beside it as a copy: when the two were
// made apart and an edit made here made this device's version. A version given to this device, or
// taken from elsewhere, is left to the device whose edit made it.
[[nodiscard]] bool keepsCopy(const QString& device, const WorkflowLineage& mine, Standing standing);
// The same where another device deleted the workflow: deleted is the version it removed, and an
// edit made here that the deleted version does not include stays as a copy, unless a version made
// elsewhere from it is among others (the versions the devices' records hold of the workflow): the
// device whose edit made that one keeps it, this edit included.
[[nodiscard]] bool keepsCopyFromDeletion(const QString& device, const WorkflowLineage& mine, const MirrorVersion& deleted,
                                         const std::vector<MirrorVersion>& others);

// The name of the copy a device keeps of a workflow named name: it carries the device's name, so
// that devices that do not see each other's copies yet never pick the same one.
[[nodiscard]] QString conflictCopyName(const QString& name, const QString& deviceName);

} // namespace quillery
