#pragma once

#include <QtGlobal>

#include <atomic>
#include <limits>
#include <optional>

namespace quillery {

// The largest text an action writes: 2^28 UTF-16 units (512 MiB). A run may hold its steps to less
// (RunSetup::outputLimit); a step whose output would be longer does not build it, gives its input
// back and says so to the run. Check before building (from the sizes of the parts) or while
// generating (before each append), never after.
inline constexpr qsizetype kOutputLimit = qsizetype(1) << 28;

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

// The longest text, in UTF-16 units, that one writer makes. Every writer of a text that grows with
// its input takes one, with no default: an action passes its run's (RunContext::outputLimit()), the
// app's own files none().
class OutputLimit {
public:
    constexpr explicit OutputLimit(qint64 units) : units_(units < 0 ? 0 : qsizetype(units)) {}
    // No limit, for texts that hold only what is already stored (settings, exports).
    static constexpr OutputLimit none() { return OutputLimit(std::numeric_limits<qsizetype>::max()); }

    constexpr qsizetype units() const { return units_; }
    // Whether a text of that many units stays within.
    [[nodiscard]] constexpr bool fits(qint64 units) const { return units <= units_; }
    // Whether count pieces of unitsEach units, plus extraUnits more, stay within (see fitsLimit()).
    [[nodiscard]] constexpr bool fits(qint64 count, qint64 unitsEach, qint64 extraUnits = 0) const
    {
        return fitsLimit(units_, count, unitsEach, extraUnits);
    }
    // Whether more units fit behind used ones: the check before an append.
    [[nodiscard]] constexpr bool fitsMore(qint64 used, qint64 more) const { return more <= units_ - used; }
    // What is left for a writer that goes on behind used units.
    [[nodiscard]] constexpr OutputLimit after(qint64 used) const { return OutputLimit(units_ - used); }

private:
    qsizetype units_;
};

// What a writer held to an OutputLimit gives: the text, or nothing. passedLimit tells that it gave
// nothing because the text would have passed the limit (writing stopped there), rather than because
// it cannot write it at all.
template <typename Text>
struct [[nodiscard]] LimitedText {
    std::optional<Text> text;
    bool passedLimit = false;

    static LimitedText overLimit() { return {std::nullopt, true}; }
};

// The most memory, in bytes, that an action sets aside while it works besides its input and its
// output (a record per line, sort keys): 512 MiB. The output limit bounds each step's output and so
// the text a run keeps between steps; with this a run stays under 2 GB. An action that would need
// more gives its input back and says so to the run. Check before setting anything aside.
inline constexpr qint64 kWorkingMemoryLimit = qint64(1) << 29;

// Whether count records of bytesEach, plus extraBytes more, stay within the working-memory limit.
[[nodiscard]] constexpr bool fitsWorkingMemory(qint64 count, qint64 bytesEach, qint64 extraBytes = 0)
{
    return fitsLimit(kWorkingMemoryLimit, count, bytesEach, extraBytes);
}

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
// that is refused stops and leaves the text as it was; the action then gives its input back.
class WorkingMemoryAllowance : public SharedAllowance {
public:
    explicit WorkingMemoryAllowance(qint64 limit = kWorkingMemoryLimit) : SharedAllowance(limit) {}
};

} // namespace quillery
