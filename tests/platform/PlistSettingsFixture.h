/*
 * Shared fixture for PlistSettingsSuite tests. Each test gets a temporary directory holding the
 * settings file at config/quillery/group.plist. Suites opened on it save through a ManualScheduler
 * that the test advances by hand. Helpers write raw plist bytes and inspect the folder, inode and
 * permission bits. sampleWorkflow builds a dictionary with escaped text, a Bool, an integer and a
 * nested list.
 */
#pragma once

#include "PlatformTestSupport.h"

#include "platform/PlistSettingsSuite.h"
#include "platform/Scheduler.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace quillery::test {

// A settings file in a folder of its own, and suites opened on it that save on a manual scheduler.
class PlistSettings : public testing::Test {
protected:
    // The folder lies inside the temporary directory, so it goes away with the fixture; writeFile
    // creates it with mkpath.
    QString folder() const { return directory_.path() + QStringLiteral("/config/quillery"); }
    QString path() const { return folder() + QStringLiteral("/group.plist"); }

    std::unique_ptr<PlistSettingsSuite> open() { return openAt(path()); }
    std::unique_ptr<PlistSettingsSuite> openAt(const QString& file)
    {
        // writeOnSchedulerThread keeps saves on the thread that advances the scheduler, so a test
        // can check the file as soon as advance() returns.
        return std::make_unique<PlistSettingsSuite>(
            file, PlistSettingsSuite::Options{.scheduler = &scheduler_, .writeOnSchedulerThread = true});
    }
    std::unique_ptr<PlistSettingsSuite> openReadOnly()
    {
        // A read-only suite is given no scheduler.
        return std::make_unique<PlistSettingsSuite>(path(), PlistSettingsSuite::Options{.readOnly = true});
    }
    // A settings file written by hand (or by another tool).
    void writeFile(const QByteArray& bytes)
    {
        // ASSERT_ in a void helper returns only from the helper; the calling test carries on
        // unless it checks for a fatal failure.
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(writeFileBytes(path(), bytes));
    }
    static QByteArray plist(const QByteArray& dictBody)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dictBody
               + "</dict>\n</plist>\n";
    }
    QStringList folderEntries() const
    {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    static ino_t inode(const QString& file)
    {
        struct stat info {};
        // Gives 0 when stat fails, for example when the file does not exist. Tests compare inodes
        // to tell whether a save replaced the file.
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
    }
    static mode_t mode(const QString& file)
    {
        struct stat info {};
        // Keeps only the permission bits, so the result compares directly with values such as
        // 0600.
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
    }

    QTemporaryDir directory_;
    ManualScheduler scheduler_;
};

inline Dictionary sampleWorkflow(const QString& id)
{
    return {{QStringLiteral("Id"), id},
            {QStringLiteral("Name"), QStringLiteral("Tidy & <trim>")},
            {QStringLiteral("isFavorite"), true},
            {QStringLiteral("RunToLinesType"), 0},
            {QStringLiteral("Actions"),
             ValueList{Dictionary{{QStringLiteral("Type"), 3}, {QStringLiteral("Name"), QStringLiteral("Trim")}}}}};
}

} // namespace quillery::test
