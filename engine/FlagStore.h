#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

namespace quillery {

// Where the "new" badge flags of recently added action kinds live: the app's standard settings.
// The app installs its settings at start; until then an in-memory store serves. Thread-safe.
class FlagStore {
public:
    virtual ~FlagStore() = default;
    // The stored Bool, or defaultValue while the key holds none.
    virtual bool flag(const QString& key, bool defaultValue) const = 0;
    virtual void setFlag(const QString& key, bool value) = 0;

    static std::shared_ptr<FlagStore> current();
    static void install(std::shared_ptr<FlagStore> store);
};

// Flags in memory only: the store before the app installs its settings, and in tests.
class MemoryFlagStore final : public FlagStore {
public:
    bool flag(const QString& key, bool defaultValue) const override;
    void setFlag(const QString& key, bool value) override;

private:
    mutable std::mutex mutex_;
    QHash<QString, bool> flags_;
};

} // namespace quillery
