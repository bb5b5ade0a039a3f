#include "engine/FlagStore.h"

#include <QHash>

#include <mutex>

namespace quillery {

namespace {

class MemoryFlagStore final : public FlagStore {
public:
    bool flag(const QString& key, bool defaultValue) const override
    {
        std::lock_guard lock(mutex_);
        return flags_.value(key, defaultValue);
    }
    void setFlag(const QString& key, bool value) override
    {
        std::lock_guard lock(mutex_);
        flags_.insert(key, value);
    }

private:
    mutable std::mutex mutex_;
    QHash<QString, bool> flags_;
};

std::mutex installMutex;
std::shared_ptr<FlagStore>& installed()
{
    static std::shared_ptr<FlagStore> store = std::make_shared<MemoryFlagStore>();
    return store;
}

} // namespace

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
