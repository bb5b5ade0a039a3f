#pragma once

#include "sync/HybridClock.h"

#include <QString>
#include <QStringView>

#include <map>
#include <optional>

namespace quillery {

// Where a version of a workflow came from: the edit that made it, and per device the stamp of the
// latest of that device's edits the version includes. A version made from another includes every
// edit of that one, so one version was made from another exactly when its clock covers the other's,
// whatever the devices' wall clocks say; stamps only order versions made apart.
//
// A version nobody edited here (shipped, imported, copied in with a settings file) is "given": no
// edit made it and its clock is empty, so every edited version covers it and it never competes
// with one. Records written before versions carried a lineage have none at all (std::nullopt where
// one is held): their parents are unknown.
struct WorkflowLineage {
    // The device whose edit made this version; empty for a given one.
    QString by;
    // That edit's stamp; zero for a given version.
    Stamp made;
    // The latest edit of each device that this version includes; clock[by] == made.
    std::map<QString, Stamp> clock;

    [[nodiscard]] bool isGiven() const { return by.isEmpty(); }
    // The latest stamp of its clock: an edit made from this version is stamped after it.
    [[nodiscard]] Stamp latest() const;
    // The version that an edit by device, stamped at, makes from this one.
    [[nodiscard]] WorkflowLineage editedBy(const QString& device, const Stamp& at) const;

    friend bool operator==(const WorkflowLineage&, const WorkflowLineage&) = default;
};

enum class LineageOrder {
    // The same edits: the same version.
    same,
    // The first was made from the second (its clock covers the second's, and more).
    after,
    // The second was made from the first.
    before,
    // Made apart: neither includes all the other's edits.
    apart,
};
[[nodiscard]] LineageOrder compareLineages(const WorkflowLineage& a, const WorkflowLineage& b);

// How many devices a lineage may name; a record naming more is refused as damaged.
inline constexpr int kLargestLineageClock = 1000;

// The stored form: "-" or the maker's device id, then " DEVICE=MS.COUNTER" per clock entry in
// device order. One line of text, so that every reader of a record takes it the same way.
[[nodiscard]] QString writeLineage(const WorkflowLineage& lineage);
// Nothing for a text not in exactly that form: bad ids or stamps, entries out of order or repeated,
// a maker absent from the clock or at another stamp, more than kLargestLineageClock entries.
[[nodiscard]] std::optional<WorkflowLineage> readLineage(QStringView text);
// Whether readers take every stamp of the lineage's clock (isAcceptableStamp()).
[[nodiscard]] bool isAcceptableLineage(const WorkflowLineage& lineage);
// The longest stored form readLineage() takes, in bytes (it is ASCII).
inline constexpr qsizetype kLongestLineageText = 37 + kLargestLineageClock * 70;

} // namespace quillery
