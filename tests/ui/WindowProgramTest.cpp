// The window program as the system starts it: directly or through `quillery`, it runs as the
// process that was started, with the environment it was given, which the programs it starts
// inherit; and there is one per settings folder, however a start reaches it.

#include "ui/window/SingleWindowInstance.h"

#include <QApplication>
#include <QByteArrayList>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// Whether a process other than this one holds the lock file's exclusive lock.
bool lockedByAnother(const QString& lockPath)
{
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool waitFor(const std::function<bool()>& condition, int ms = 60000)
{
    const QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The window program started on the settings under configHome (XDG_CONFIG_HOME), with the runtime
// folder given, or none.
std::unique_ptr<QProcess> startWindowProgram(const QString& home, const QString& configHome, const std::optional<QString>& runtime)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    if (runtime)
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), *runtime);
    else
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    // fontconfig keeps for the process's life the paths it builds from a long XDG_CONFIG_HOME,
    // which LeakSanitizer reports when a later start ends.
    const QString suppressions = home + QStringLiteral("/lsan.supp");
    if (QFile file(suppressions); file.open(QIODevice::WriteOnly))
        file.write("leak:libfontconfig.so\n");
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions);
    program->setProcessEnvironment(environment);
    program->start(QStringLiteral(QUILLERY_WINDOW_PROGRAM_PATH), {});
    EXPECT_TRUE(program->waitForStarted());
    return program;
}

// A later start that hands its request to the window and ends with 0.
void expectHandedOver(QProcess& later)
{
    EXPECT_TRUE(waitFor([&] { return later.state() == QProcess::NotRunning; }));
    if (later.state() != QProcess::NotRunning) {
        later.kill();
        later.waitForFinished();
        ADD_FAILURE() << "the later start opened a window of its own";
        return;
    }
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
}

} // namespace

// The window program, started as a desktop user starts it: one per settings folder, which holds its
// lock. A later start on the same folder hands its request to the first and ends at once; one on
// another folder is a program of its own; a first that was killed leaves no lock behind.
TEST(WindowProgram, IsOnePerSettingsFolderAndALaterStartHandsItsRequestToTheFirst)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot follow a process started among threads";
#endif
    QTemporaryDir home;
    const QString runtime = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto start = [&](const QString& config) { return startWindowProgram(home.path(), home.filePath(config), runtime); };
    const auto lockOf = [&](const QString& config) { return home.filePath(config) + QStringLiteral("/quillery/window.lock"); };

    const auto first = start(QStringLiteral("config"));
    ASSERT_TRUE(waitFor([&] { return lockedByAnother(lockOf(QStringLiteral("config"))); }))
        << first->readAllStandardError().toStdString();
    expectHandedOver(*start(QStringLiteral("config")));
    EXPECT_EQ(first->state(), QProcess::Running);

    const auto other = start(QStringLiteral("other"));
    EXPECT_TRUE(waitFor([&] { return lockedByAnother(lockOf(QStringLiteral("other"))); }));
    EXPECT_EQ(other->state(), QProcess::Running);
    other->kill();
    other->waitForFinished();

    // Killed, it leaves its lock file behind, but not the lock.
    first->kill();
    first->waitForFinished();
    EXPECT_FALSE(lockedByAnother(lockOf(QStringLiteral("config"))));
    const auto next = start(QStringLiteral("config"));
    ASSERT_TRUE(waitFor([&] { return lockedByAnother(lockOf(QStringLiteral("config"))); }));
    expectHandedOver(*start(QStringLiteral("config")));
    EXPECT_EQ(next->state(), QProcess::Running);
    next->kill();
    next->waitForFinished();
}

// However each start reaches the settings folder (through a link, with a runtime folder or none, by
// a path longer than a socket's address holds), a later start finds the window of the first: it
// ends with 0, and the first window, minimised here, comes to the front.
TEST(WindowProgram, ALaterStartFindsTheFirstWhicheverWayItReachesTheSettingsFolder)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot follow a process started among threads";
#endif
    struct Starts {
        QString firstConfigHome;
        std::optional<QString> firstRuntime;
        QString laterConfigHome;
        std::optional<QString> laterRuntime;
    };
    const struct {
        const char* name;
        std::function<Starts(const QString& home)> starts;
        bool lockDatedBack = false;
    } cases[] = {
        {"a first start through a link to the home",
         [](const QString& home) {
             EXPECT_TRUE(QDir().mkpath(home + QStringLiteral("/real")));
             EXPECT_TRUE(QFile::link(home + QStringLiteral("/real"), home + QStringLiteral("/link")));
             const QString config = home + QStringLiteral("/link/config");
             return Starts{config, std::nullopt, config, std::nullopt};
         }},
        {"a runtime folder for the first start only",
         [](const QString& home) {
             return Starts{home + QStringLiteral("/config"), home, home + QStringLiteral("/config"), std::nullopt};
         }},
        {"a runtime folder for the later start only",
         [](const QString& home) {
             return Starts{home + QStringLiteral("/config"), std::nullopt, home + QStringLiteral("/config"), home};
         }},
        {"a settings path of 150 characters, no runtime folder",
         [](const QString& home) {
             QString config = home + QStringLiteral("/config");
             config += u'/' + QString(150 - int(config.size()) - int(QStringLiteral("/quillery").size()) - 1, u'c');
             EXPECT_EQ(config.size() + QStringLiteral("/quillery").size(), 150);
             return Starts{config, std::nullopt, config, std::nullopt};
         }},
        {"the lock file dated an hour back",
         [](const QString& home) {
             return Starts{home + QStringLiteral("/config"), std::nullopt, home + QStringLiteral("/config"), std::nullopt};
         },
         true},
    };
    const std::optional<QString> runtime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
                                               ? std::optional(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                                               : std::nullopt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const Starts starts = c.starts(home.path());
        // This process is the first start.
        if (starts.firstRuntime)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*starts.firstRuntime));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString folder = starts.firstConfigHome + QStringLiteral("/quillery");
        SingleWindowInstance first(folder);
        ASSERT_EQ(first.start(), SingleWindowInstance::Start::first);
        QWidget window;
        QObject::connect(&first, &SingleWindowInstance::activationRequested, &window, [&window] { bringToFront(window); });
        window.showMinimized();
        // The window writes its settings meanwhile.
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.lockDatedBack) {
            QFile lock(first.lockPath());
            ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
            ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }

        const auto later = startWindowProgram(home.path(), starts.laterConfigHome, starts.laterRuntime);
        expectHandedOver(*later);
        EXPECT_TRUE(waitFor([&] { return !(window.windowState() & Qt::WindowMinimized); }, 5000));
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
    }
    if (runtime)
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*runtime));
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace quillery
