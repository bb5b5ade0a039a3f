#pragma once

#include <QString>

#include <memory>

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

} // namespace quillery
