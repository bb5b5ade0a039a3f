/*
 * Reads and writes boolean flags in a shared settings suite; a stored value that is missing or not
 * a Bool gives the caller's default.
 */
#include "app/SettingsFlagStore.h"

namespace quillery {

SettingsFlagStore::SettingsFlagStore(std::shared_ptr<SettingsSuite> suite) : suite_(std::move(suite)) {}

bool SettingsFlagStore::flag(const QString& key, bool defaultValue) const
{
    const std::optional<Value> stored = suite_->value(key);
    return stored ? stored->toBool().value_or(defaultValue) : defaultValue;
}

void SettingsFlagStore::setFlag(const QString& key, bool value) { suite_->setValue(key, value); }

} // namespace quillery
