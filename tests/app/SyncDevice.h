#pragma once

#include "AppTestSupport.h"

#include "app/AppManager.h"

#include <QSysInfo>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

namespace quillery::test {

// One simulated device: its own config folder, settings, scheduler and clock, on a shared sync
// folder, with folder I/O inline. Settings and config survive restart() like on a real machine.
class Device : public MemoryServices {
public:
    // name: the computer's name that the copies it keeps carry; empty: the host's. deviceId: the
    // sync id it takes; empty: one of its own.
    explicit Device(const QString& syncFolder, bool syncOn = true, const QString& bundled = QStringLiteral("/nonexistent"),
                    qint64 clockMs = 1'800'000'000'000, const QString& name = QString(), const QString& deviceId = QString())
        : wallMs(clockMs), bundled_(bundled), name_(name)
    {
        if (!deviceId.isEmpty()) {
            standard->setValue(QStringLiteral("SyncDeviceId"), deviceId);
            standard->setValue(QStringLiteral("SyncDeviceMachine"), QString::fromLatin1(QSysInfo::machineUniqueId()));
        }
        standard->setValue(QStringLiteral("SyncFolderPath"), syncFolder);
        standard->setValue(QStringLiteral("iCloudSyncEnabled"), syncOn);
        if (bundled == QStringLiteral("/nonexistent")) {
            group->setValue(QStringLiteral("SavedWorkFlows"), ValueList{});
            group->setValue(QStringLiteral("Version"), QStringLiteral("1.0(1)"));
        }
        restart();
    }

    ~Device()
    {
        if (manager)
            manager->runs().waitForRunWorkers();
    }

    // A new process on the same config folder and settings; the old one ends without warning.
    void restart()
    {
        manager.reset();
        scheduler = std::make_shared<ManualScheduler>();
        AppServices services = this->services(bundled_);
        services.sync.configFolder = config.path();
        services.sync.clock = [this] { return wallMs; };
        services.sync.inlineIo = true;
        services.sync.deviceName = name_;
        if (groupFile)
            services.groupSuite = groupFile;
        manager = std::make_unique<AppManager>(services);
        manager->startUp();
    }

    void advance(std::chrono::milliseconds by)
    {
        wallMs += by.count();
        scheduler->advance(by);
    }

    TextActionSeqPtr workflow(const QString& id) const { return manager->library().workflowWithId(id); }
    int alertsTitled(const QString& title) const
    {
        return int(std::count_if(alerts->open.begin(), alerts->open.end(), [&](const Alert& a) { return a.title == title; }));
    }
    QStringList ids() const
    {
        QStringList result;
        for (const TextActionSeqPtr& w : manager->library().workflowsSeqArray())
            result << w->id();
        return result;
    }
    // Workflows from other devices are appended as they arrive: the order differs between devices.
    QStringList sortedIds() const
    {
        QStringList result = ids();
        result.sort();
        return result;
    }
    QString add(const QString& name)
    {
        manager->library().addEmptyWorkflow(name);
        return manager->library().workflowsSeqArray().back()->id();
    }
    void rename(const QString& id, const QString& name)
    {
        manager->library().editWorkflow(workflow(id), [&](TextActionSeq& w) { w.setName(name); });
    }
    void describe(const QString& id, const QString& description)
    {
        manager->library().editWorkflow(workflow(id), [&](TextActionSeq& w) { w.setDescription(description); });
    }

    QTemporaryDir config;
    // A settings file in place of the settings in memory, from the next restart() on.
    std::shared_ptr<SettingsSuite> groupFile;
    qint64 wallMs;
    std::unique_ptr<AppManager> manager;

private:
    QString bundled_;
    QString name_;
};

// Lets virtual time pass on every device together; long enough for pushes, polls and pauses.
inline void settle(const std::vector<Device*>& devices, std::chrono::milliseconds by = std::chrono::seconds(100))
{
    constexpr std::chrono::milliseconds kStep(100);
    for (auto step = std::chrono::milliseconds(0); step < by; step += kStep) {
        for (Device* device : devices)
            device->advance(kStep);
    }
}

} // namespace quillery::test
