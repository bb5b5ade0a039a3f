#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <string_view>

namespace quillery {

// The largest text an action writes: 2^28 UTF-16 units (512 MiB). An output that would be longer
// is not built; the action returns its input unchanged and says why on lcEngine. Check before
// building (from the sizes of the parts) or while generating (before each append), never after.
inline constexpr qsizetype kOutputLimit = qsizetype(1) << 28;

// Whether an output of units UTF-16 units is within the limit.
[[nodiscard]] constexpr bool fitsOutputLimit(qsizetype units) { return units <= kOutputLimit; }

// Whether count pieces of sizeEach, plus extra, stay within limit, without overflowing on any size
// a dictionary may hold (count 10^12, say). Negative values count as 0.
[[nodiscard]] constexpr bool fitsLimit(qint64 limit, qint64 count, qint64 sizeEach, qint64 extra = 0)
{
    if (count <= 0 || sizeEach <= 0)
        return extra <= limit;
    if (extra > limit || count > limit / sizeEach)
        return false;
    return count * sizeEach + (extra > 0 ? extra : 0) <= limit;
}

// Whether count pieces of unitsEach units, plus extraUnits more, stay within the output limit.
[[nodiscard]] constexpr bool fitsOutputLimit(qint64 count, qint64 unitsEach, qint64 extraUnits = 0)
{
    return fitsLimit(kOutputLimit, count, unitsEach, extraUnits);
}

// Logs on lcEngine that action (its display name) left its input unchanged because its output
// would pass the limit, and returns input: `return unchangedOverOutputLimit(text, "Repeat Text");`.
QString unchangedOverOutputLimit(const QString& input, std::string_view action, qsizetype limit = kOutputLimit);

// The most memory, in bytes, that an action sets aside while it works besides its input and its
// output (a record per line, sort keys): 512 MiB. The output limit bounds each step's output and so
// the text a run keeps between steps; with this a run stays under 2 GB. An action that would need
// more returns its input unchanged and says why on lcEngine. Check before setting anything aside.
inline constexpr qint64 kWorkingMemoryLimit = qint64(1) << 29;

// Whether count records of bytesEach, plus extraBytes more, stay within the working-memory limit.
[[nodiscard]] constexpr bool fitsWorkingMemory(qint64 count, qint64 bytesEach, qint64 extraBytes = 0)
{
    return fitsLimit(kWorkingMemoryLimit, count, bytesEach, extraBytes);
}

// Logs on lcEngine that action left its input unchanged because it would need more working memory
// than the limit, and returns input.
QString unchangedOverWorkingMemory(const QString& input, std::string_view action);

// An amount (of units, of bytes) that the threads working on one text take from together. What is
// taken is never given back, so whether it runs out depends on what all of them take, not on which
// takes first.
class SharedAllowance {
public:
    explicit SharedAllowance(qint64 amount) : left_(amount > 0 ? amount : 0) {}

    // Takes amount; false, and the allowance refused from then on (every later take fails too),
    // when it is not left.
    bool take(qint64 amount);
    bool refused() const { return refused_.load(std::memory_order_relaxed); }
    // What is left to take.
    qint64 left() const { return left_.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> left_;
    std::atomic<bool> refused_{false};
};

// The working memory of one action, in bytes: the limit, or less where a test says so. A worker
// that is refused stops and leaves the text as it was; the action then returns its input with
// unchangedOverWorkingMemory().
class WorkingMemoryAllowance : public SharedAllowance {
public:
    explicit WorkingMemoryAllowance(qint64 limit = kWorkingMemoryLimit) : SharedAllowance(limit) {}
};

} // namespace quillery
