// The window program as the system starts it: directly or through `quillery`, it runs as the
// process that was started, with the environment it was given, which the programs it starts
// inherit.

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillery {
namespace {

QByteArray procFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries of one environment that the other lacks.
std::vector<std::string> entriesMissingFrom(const QByteArrayList& environment, const QByteArrayList& entries)
{
    std::vector<std::string> missing;
    for (const QByteArray& entry : entries) {
        if (!entry.isEmpty() && !environment.contains(entry))
            missing.push_back(entry.toStdString());
    }
    return missing;
}

TEST(WindowProgram, RunsAsTheProcessItWasStartedAs)
{
#ifdef __SANITIZE_THREAD__
    // QProcess starts the program by a clone that shares this process's memory, which
    // ThreadSanitizer takes for a fork among the window's threads: it ends the program at the next
    // thread or, told not to, stops checking the thread that started the process.
    GTEST_SKIP() << "ThreadSanitizer cannot follow a process started among threads";
#endif
    const QString window = QFileInfo(QStringLiteral(QUILLERY_WINDOW_PROGRAM_PATH)).canonicalFilePath();
    for (const char* program : {QUILLERY_WINDOW_PROGRAM_PATH, QUILLERY_PROGRAM_PATH}) {
        SCOPED_TRACE(program);
        const QTemporaryDir home;
        QProcessEnvironment given = QProcessEnvironment::systemEnvironment();
        given.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char* folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            given.insert(QLatin1String(folder), home.filePath(QLatin1String(folder)));
        QProcess process;
        process.setProcessEnvironment(given);
        process.start(QString::fromLocal8Bit(program), {});
        ASSERT_TRUE(process.waitForStarted());
        const qint64 pid = process.processId();

        // Past the start of its main: the platform is loaded as the application object is made.
        const QDeadlineTimer deadline(120'000);
        while (!procFile(pid, "maps").contains("libqoffscreen") && process.state() == QProcess::Running
               && !deadline.hasExpired())
            QThread::msleep(20);
        ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
        ASSERT_TRUE(procFile(pid, "maps").contains("libqoffscreen"));

        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(), window);
        // The environment its program was started with (not as the program has changed it since).
        const QByteArrayList started = procFile(pid, "environ").split('\0');
        QByteArrayList expected;
        for (const QString& entry : given.toStringList())
            expected.push_back(entry.toLocal8Bit());
        EXPECT_EQ(entriesMissingFrom(expected, started), std::vector<std::string>()) << "added";
        EXPECT_EQ(entriesMissingFrom(started, expected), std::vector<std::string>()) << "lost";
        process.kill();
        process.waitForFinished();
    }
}

} // namespace
} // namespace quillery
