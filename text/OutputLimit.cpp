/*
 * Logs why an action returned its input unchanged, and lets threads draw on one shared allowance
 * through an atomic compare-and-swap loop.
 */
#include "text/OutputLimit.h"

#include "base/Logging.h"

namespace quillery {

QString unchangedOverOutputLimit(const QString& input, std::string_view action, qsizetype limit)
{
    qCDebug(lcEngine).noquote() << QString::fromUtf8(action.data(), qsizetype(action.size()))
                                << QStringLiteral(": the output would pass %1 UTF-16 units; the input is returned unchanged")
                                       .arg(limit);
    return input;
}

QString unchangedOverWorkingMemory(const QString& input, std::string_view action)
{
    qCDebug(lcEngine).noquote() << QString::fromUtf8(action.data(), qsizetype(action.size()))
                                << QStringLiteral(": the work would take more than %1 MiB of memory; the input is returned unchanged")
                                       .arg(kWorkingMemoryLimit >> 20);
    return input;
}

bool SharedAllowance::take(qint64 amount)
{
    // A non-positive amount succeeds without touching the allowance, even after it has been
    // refused.
    if (amount <= 0)
        return true;
    qint64 left = left_.load(std::memory_order_relaxed);
    do {
        if (amount > left || refused()) {
            refused_.store(true, std::memory_order_relaxed);
            return false;
        }
    } while (!left_.compare_exchange_weak(left, left - amount, std::memory_order_relaxed));
    return true;
}

} // namespace quillery
