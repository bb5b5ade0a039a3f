/*
 * Keeps one process-wide BundleInfo behind a mutex, starting from the built version and build
 * number.
 */
#include "engine/BundleInfo.h"

#include "engine/Version.h"

#include <mutex>

namespace quillery {

namespace {
std::mutex mutex;
BundleInfo& stored()
{
    static BundleInfo info{QStringLiteral(QUILLERY_VERSION), QStringLiteral(QUILLERY_BUILD_NUMBER)};
    return info;
}
} // namespace

BundleInfo BundleInfo::current()
{
    std::lock_guard lock(mutex);
    // Returns a copy taken under the lock, so it cannot see half of a concurrent replacement.
    return stored();
}

void BundleInfo::setCurrent(const BundleInfo& info)
{
    std::lock_guard lock(mutex);
    stored() = info;
}

} // namespace quillery
