#pragma once

#include <QString>
#include <QtGlobal>

#include <string_view>

namespace quillery {

// The largest text an action writes: 2^28 UTF-16 units (512 MiB). An output that would be longer
// is not built; the action returns its input unchanged and says why on lcEngine. Check before
// building (from the sizes of the parts) or while generating (before each append), never after.
inline constexpr qsizetype kOutputLimit = qsizetype(1) << 28;

// Whether an output of units UTF-16 units is within the limit.
[[nodiscard]] constexpr bool fitsOutputLimit(qsizetype units) { return units <= kOutputLimit; }

// Whether count pieces of unitsEach units, plus extraUnits more, stay within the limit, without
// overflowing on any size a dictionary may hold (count 10^12, say). Negative values count as 0.
[[nodiscard]] constexpr bool fitsOutputLimit(qint64 count, qint64 unitsEach, qint64 extraUnits = 0)
{
    if (count <= 0 || unitsEach <= 0)
        return fitsOutputLimit(extraUnits);
    if (extraUnits > kOutputLimit || count > kOutputLimit / unitsEach)
        return false;
    return count * unitsEach + (extraUnits > 0 ? extraUnits : 0) <= kOutputLimit;
}

// Logs on lcEngine that action (its display name) left its input unchanged because its output
// would pass the limit, and returns input: `return unchangedOverOutputLimit(text, "Repeat Text");`.
QString unchangedOverOutputLimit(const QString& input, std::string_view action);

} // namespace quillery
