/*
 * Takes from a shared allowance with a compare-and-swap loop.
 */
#include "base/Limits.h"

namespace quillery {

bool SharedAllowance::take(qint64 amount)
{
    if (amount <= 0)
        return true;
    qint64 left = left_.load(std::memory_order_relaxed);
    do {
        // A failed exchange reloads left, so each retry checks against the current amount.
        if (amount > left || refused()) {
            refused_.store(true, std::memory_order_relaxed);
            return false;
        }
    } while (!left_.compare_exchange_weak(left, left - amount, std::memory_order_relaxed));
    return true;
}

} // namespace quillery
