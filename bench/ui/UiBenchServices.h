#pragma once

#include "app/AppServices.h"
#include "platform/Scheduler.h"
#include "platform/SettingsSuite.h"

#include <memory>

namespace quillery::bench {

// Settings in memory and a virtual clock, so the window's benchmarks touch no file and wait for no
// timer.
struct UiBenchServices {
    class NoSecrets final : public SecretStore {
    public:
        std::optional<QString> secret(const QString&) const override { return std::nullopt; }
        void setSecret(const QString&, const QString&) override {}
        void removeSecret(const QString&) override {}
    };

    UiBenchServices()
    {
        services.standardSuite = std::make_shared<MemorySettingsSuite>();
        services.groupSuite = std::make_shared<MemorySettingsSuite>();
        services.secretStore = std::make_shared<NoSecrets>();
        services.scheduler = scheduler;
    }

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    AppServices services;
};

} // namespace quillery::bench
