#pragma once

#include "engine/FlagStore.h"
#include "platform/SettingsSuite.h"

#include <memory>

namespace quillery {

// The "new" badge flags of the action kinds, kept in the standard settings suite.
class SettingsFlagStore final : public FlagStore {
public:
    explicit SettingsFlagStore(std::shared_ptr<SettingsSuite> suite);

    // defaultValue while the suite holds no Bool under the key.
    bool flag(const QString& key, bool defaultValue) const override;
    void setFlag(const QString& key, bool value) override;

private:
    std::shared_ptr<SettingsSuite> suite_;
};

} // namespace quillery
