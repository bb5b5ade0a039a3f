#pragma once

#include "AppTestSupport.h"

#include "app/AppManager.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace quillery::test {

// One simulated device: its own config folder, settings, scheduler and clock, on a shared sync
// folder, with folder I/O inline. Settings and config survive restart() like on a real machine.
class Device : public MemoryServices {
public:
    // name: the computer's name that the copies it keeps carry; empty: the host's. deviceId: the
    // sync id it takes; empty: one of its own. listInFile: the list's suite is the settings file the
    // program keeps it in (listFilePath()), whose saves land a second after a change or at its
    // synchronize(), and which each start opens anew; else it is kept in memory (group).
    explicit Device(const QString& syncFolder, bool syncOn = true, const QString& bundled = QStringLiteral("/nonexistent"),
                    qint64 clockMs = 1'800'000'000'000, const QString& name = QString(), const QString& deviceId = QString(),
                    bool listInFile = false)
        : wallMs(clockMs), bundled_(bundled), name_(name), listInFile_(listInFile)
    {
        if (!deviceId.isEmpty()) {
            standard->setValue(QStringLiteral("SyncDeviceId"), deviceId);
            standard->setValue(QStringLiteral("SyncDeviceMachine"), QString::fromLatin1(QSysInfo::machineUniqueId()));
        }
        standard->setValue(QStringLiteral("SyncFolderPath"), syncFolder);
        standard->setValue(QStringLiteral("iCloudSyncEnabled"), syncOn);
        if (bundled == QStringLiteral("/nonexistent")) {
            std::shared_ptr<SettingsSuite> seeded = group;
            if (listInFile)
                seeded = std::make_shared<PlistSettingsSuite>(listFilePath(), PlistSettingsSuite::Options{});
            seeded->setValue(QStringLiteral("SavedWorkFlows"), ValueList{});
            seeded->setValue(QStringLiteral("Version"), QStringLiteral("1.0(1)"));
        }
        restart();
    }

    ~Device()
    {
        if (manager)
            manager->runs().waitForRunWorkers();
    }

    // A new process on the same config folder and settings; the old one ends without warning, but
    // for its settings file, which has the changes it held saved (see endAsKilled()).
    void restart()
    {
        manager.reset();
        listFile.reset();
        scheduler = std::make_shared<ManualScheduler>();
        AppServices services = this->services(bundled_);
        services.sync.configFolder = config.path();
        services.sync.clock = [this] { return wallMs; };
        services.sync.inlineIo = true;
        services.sync.deviceName = name_;
        if (listInFile_) {
            listFile = std::make_shared<PlistSettingsSuite>(
                listFilePath(), PlistSettingsSuite::Options{.scheduler = scheduler.get(),
                                                            .lockWait = std::chrono::milliseconds(0),
                                                            .writeOnSchedulerThread = true});
            services.groupSuite = listFile;
        } else if (groupFile) {
            services.groupSuite = groupFile;
        }
        manager = std::make_unique<AppManager>(services);
        manager->startUp();
    }

    QString listFilePath() const { return config.filePath(QStringLiteral("group.plist")); }
    // The settings file as a kill -9 would leave it now; nothing where there is none.
    std::optional<QByteArray> listFileImage() const
    {
        QFile file(listFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    // Ends the program as kill -9 would: nothing it held is saved, and its settings file is image
    // (none: no file), as it was at the kill. Start it again with restart().
    void endAsKilled(const std::optional<QByteArray>& image)
    {
        manager.reset();
        listFile.reset();
        QDir folder = QFileInfo(listFilePath()).dir();
        const QString name = QFileInfo(listFilePath()).fileName();
        for (const QString& sideFile : folder.entryList({name + QStringLiteral(".pending-*")}, QDir::Files | QDir::Hidden))
            ASSERT_TRUE(folder.remove(sideFile));
        QFile::remove(listFilePath());
        if (image) {
            QFile file(listFilePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(*image) == image->size());
        }
    }
    // While refused, every save of the settings file fails and its changes stay pending, as while
    // another process holds the file's lock.
    void refuseListFileWrites(bool refuse)
    {
        if (!refuse) {
            listFileLock_.reset();
            return;
        }
        listFileLock_ = std::make_unique<QLockFile>(listFilePath() + QStringLiteral(".lock"));
        ASSERT_TRUE(listFileLock_->tryLock(0));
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
    // The list's settings file of this start, with listInFile.
    std::shared_ptr<PlistSettingsSuite> listFile;
    qint64 wallMs;
    std::unique_ptr<AppManager> manager;

private:
    QString bundled_;
    QString name_;
    bool listInFile_ = false;
    std::unique_ptr<QLockFile> listFileLock_;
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
