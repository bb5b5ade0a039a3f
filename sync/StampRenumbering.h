#pragma once

#include "sync/HybridClock.h"
#include "sync/WorkflowLineage.h"

#include <QString>

#include <map>
#include <set>

namespace quillery {

// New stamps for those a device gave while its clock ran further ahead of the present than readers
// take (isAcceptableStamp()), once its wall clock is right again: no reader with a right clock took
// them, so they may be given again, in their order, where every reader takes them.
//
// Record stamps, which order a device's records of a row, and key-value stamps go into the present:
// after the wall clock and after every such stamp that stays, so later than all the device wrote
// while its clock was right, which is what the readers hold of it. Edit stamps, which order versions
// made apart, go just after the latest edit stamp that stays: an edit made while the clock was ahead
// counts as made right after the device's last edit with its clock right, so that no edit made apart
// elsewhere after that gives way to it for this clock's sake.
struct StampRenumbering {
    QString device;
    std::map<Stamp, Stamp> records;
    std::map<Stamp, Stamp> edits;
    // The latest stamp of the device's after: its clock goes back to it.
    Stamp latest;

    [[nodiscard]] bool isEmpty() const { return records.empty() && edits.empty(); }
    // The stamp a record or key-value stamp becomes (itself where it stays).
    [[nodiscard]] Stamp record(const Stamp& stamp) const;
    // The stamp an edit stamp becomes.
    [[nodiscard]] Stamp edit(const Stamp& stamp) const;
    // The lineage with the device's edit renumbered, in its clock and as its maker's stamp.
    [[nodiscard]] WorkflowLineage lineage(const WorkflowLineage& lineage) const;
};

// records and edits: every stamp of the kinds above that the device's data holds, wallMs its wall
// clock, set right.
[[nodiscard]] StampRenumbering renumberAhead(const QString& device, const std::set<Stamp>& records,
                                             const std::set<Stamp>& edits, qint64 wallMs);

} // namespace quillery
