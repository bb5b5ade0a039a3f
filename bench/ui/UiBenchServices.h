#pragma once

#include "app/AppServices.h"
#include "platform/PlistSettingsSuite.h"
#include "platform/Scheduler.h"
#include "platform/SettingsSuite.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <ctime>
#include <memory>

namespace quillery::bench {

// The workflow list in a settings file of its own, saved as the app saves it (handed over on the
// main thread, written by the suite's writer thread), the rest of the settings in memory, and a
// virtual clock, so the window's benchmarks wait for no timer.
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
        services.groupSuite = std::make_shared<PlistSettingsSuite>(
            configFolder.filePath(QStringLiteral("group.plist")), PlistSettingsSuite::Options{.scheduler = scheduler.get()});
        services.secretStore = std::make_shared<NoSecrets>();
        services.scheduler = scheduler;
    }

    QTemporaryDir configFolder;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    AppServices services;
};

// The main thread's time, wall clock and its own CPU time: the machine that runs the benchmarks may
// be busy with other work, which stretches the first but not the second.
struct Slice {
    Slice() { clock.start(); }
    static double cpuNow()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    double wallMs() const { return double(clock.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return cpuNow() - cpuStart; }

    QElapsedTimer clock;
    double cpuStart = cpuNow();
};

} // namespace quillery::bench
