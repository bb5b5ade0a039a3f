/*
 * Holds one process-wide flag store behind a mutex, starting as an in-memory store. install()
 * swaps in another store, and current() hands out shared ownership, so a caller keeps the old
 * store alive across a swap.
 */
#include "engine/FlagStore.h"


namespace quillery {

namespace {

std::mutex installMutex;
std::shared_ptr<FlagStore>& installed()
{
    // A function-local static is built on first use, so the default store exists before any
    // install() whatever the order of static initialization.
    static std::shared_ptr<FlagStore> store = std::make_shared<MemoryFlagStore>();
    return store;
}

} // namespace

bool MemoryFlagStore::flag(const QString& key, bool defaultValue) const
{
    std::lock_guard lock(mutex_);
    return flags_.value(key, defaultValue);
}

void MemoryFlagStore::setFlag(const QString& key, bool value)
{
    std::lock_guard lock(mutex_);
    flags_.insert(key, value);
}

std::shared_ptr<FlagStore> FlagStore::current()
{
    std::lock_guard lock(installMutex);
    return installed();
}

void FlagStore::install(std::shared_ptr<FlagStore> store)
{
    std::lock_guard lock(installMutex);
    installed() = std::move(store);
}

} // namespace quillery
