// The window program as the system starts it: directly or through `quillery`, it runs as the
// process that was started, with the environment it was given, which the programs it starts
// inherit; and there is one per settings folder.

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

// The window program, started as a desktop user starts it: one per settings folder. A later start
// on the same folder hands its request to the first (which raises its window) and ends at once; one
// on another folder is a program of its own; a lock left by a first that was killed keeps no start
// out.
TEST(WindowProgram, IsOnePerSettingsFolderAndALaterStartHandsItsRequestToTheFirst)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot follow a process started among threads";
#endif
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto start = [&](const QString& config) {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(config));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillery.ui.debug=true"));
        program->setProcessEnvironment(environment);
        program->start(QStringLiteral(QUILLERY_WINDOW_PROGRAM_PATH), {});
        EXPECT_TRUE(program->waitForStarted());
        return program;
    };
    const auto sockets = [&] {
        return QDir(home.filePath(QStringLiteral("run"))).entryList({QStringLiteral("quillery-window-*.socket")}, QDir::System);
    };
    const auto waitFor = [](const std::function<bool()>& condition) {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < 60000)
            QThread::msleep(20);
        return condition();
    };
    const auto handsOver = [&] {
        const auto later = start(QStringLiteral("config"));
        EXPECT_TRUE(later->waitForFinished(60000));
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 0) << later->readAllStandardError().toStdString();
    };
    const auto asked = [](QProcess& first) {
        QByteArray told;
        return [&first, told]() mutable {
            first.waitForReadyRead(20);
            told += first.readAllStandardError();
            return told.contains("a later start asked for the window");
        };
    };

    const auto first = start(QStringLiteral("config"));
    ASSERT_TRUE(waitFor([&] { return sockets().size() == 1; })) << first->readAllStandardError().toStdString();
    handsOver();
    EXPECT_TRUE(waitFor(asked(*first)));
    EXPECT_EQ(first->state(), QProcess::Running);

    const auto other = start(QStringLiteral("other"));
    EXPECT_TRUE(waitFor([&] { return sockets().size() == 2; }));
    EXPECT_EQ(other->state(), QProcess::Running);
    other->kill();
    other->waitForFinished();

    // Killed, it leaves its lock and socket behind.
    first->kill();
    first->waitForFinished();
    const auto next = start(QStringLiteral("config"));
    ASSERT_FALSE(next->waitForFinished(3000));
    handsOver();
    EXPECT_TRUE(waitFor(asked(*next)));
    next->kill();
    next->waitForFinished();
}

} // namespace quillery
