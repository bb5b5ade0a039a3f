// The window program as the system starts it: directly or through `quillery`, it runs as the
// process that was started, with the environment it was given, which the programs it starts
// inherit; and there is one per settings folder, however a start reaches it.

#include "ui/window/SingleWindowInstance.h"

#include "base/FileDescriptor.h"
#include "tests/support/BoundSocket.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QByteArrayList>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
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
// wrapper: a command that starts the program (unshare -n, say).
std::unique_ptr<QProcess> startWindowProgram(const QString& home, const QString& configHome, const std::optional<QString>& runtime,
                                             const QStringList& wrapper = {})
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
    if (wrapper.isEmpty())
        program->start(QStringLiteral(QUILLERY_WINDOW_PROGRAM_PATH), {});
    else
        program->start(wrapper.front(), wrapper.mid(1) << QStringLiteral(QUILLERY_WINDOW_PROGRAM_PATH));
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

// Where the window program of the settings folder listens, as its lock file says once written
// whole (its second line); empty before.
QByteArray listeningAt(const QString& folder)
{
    const QList<QByteArray> lines = test::fileBytes(folder + QStringLiteral("/window.lock")).split('\n');
    return lines.size() >= 3 ? lines[1] : QByteArray();
}

QString socketFileIn(const QString& folder) { return folder + QStringLiteral("/window.socket"); }

// Lets this process's events run for a while.
void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

// A connection to the socket file at path, made without waiting; -1 when it is refused.
int connectTo(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int openFiles(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// A user that is not this process's, for a test that runs as root.
constexpr uid_t kAnotherUser = 65534;

// The calling thread acts as user until the end of the scope: the user its sockets' peers see, and
// whose rights it has. Only this thread (not glibc's seteuid, which changes every thread's); this
// process must be root unless user is its own.
class ActingAs {
public:
    explicit ActingAs(uid_t user) : self_(::geteuid())
    {
        acting_ = user == self_ || ::syscall(SYS_setresuid, -1, user, -1) == 0;
    }
    ~ActingAs()
    {
        if (::geteuid() != self_ && ::syscall(SYS_setresuid, -1, self_, -1) != 0)
            std::abort();
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;

    bool acting() const { return acting_; }

private:
    uid_t self_;
    bool acting_ = false;
};

// A socket at a name of the abstract namespace, as another program takes it: bound only, or
// listening and answering "ok" to whoever connects, keeping what they send. Its user, as its peers
// see it, is the one given, which this process, as root, takes on for the making of it.
class AbstractSocket {
public:
    AbstractSocket(const QByteArray& name, bool listens, uid_t user = ::geteuid())
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd_ < 0 || name.size() + 1 > qsizetype(sizeof address.sun_path))
            return;
        std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));
        const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
        if (const ActingAs as(user); as.acting())
            ready_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), size) == 0 && (!listens || ::listen(fd_, 8) == 0);
        if (ready_ && listens) {
            notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { acceptWaiting(); });
        }
    }
    ~AbstractSocket()
    {
        notifier_.reset();
        for (const int connection : connections_)
            ::close(connection);
        ::close(fd_);
    }
    AbstractSocket(const AbstractSocket&) = delete;
    AbstractSocket& operator=(const AbstractSocket&) = delete;

    bool ready() const { return ready_; }
    int connections()
    {
        acceptWaiting();
        return int(connections_.size());
    }
    // What its peers sent.
    QByteArray received()
    {
        acceptWaiting();
        QByteArray bytes;
        char buffer[256];
        for (const int connection : connections_) {
            for (ssize_t read; (read = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                bytes.append(buffer, read);
        }
        return bytes;
    }

private:
    void acceptWaiting()
    {
        for (int connection; (connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
            ::send(connection, "ok\n", 3, MSG_NOSIGNAL);
            connections_.push_back(connection);
        }
    }

    int fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool ready_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<int> connections_;
};

// This process in the place of the window program of a settings folder: it holds the lock, and its
// lock file says what it is given.
class HeldLock {
public:
    HeldLock(const QString& folder, const QByteArray& record)
        : fd_(::open(QFile::encodeName(folder + QStringLiteral("/window.lock")).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0
                && ::pwrite(fd_, record.constData(), std::size_t(record.size()), 0) == record.size();
    }
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

QByteArray thisProcess() { return QByteArray::number(qint64(::getpid())); }

// A settings folder made as the window program makes it, with its links resolved.
QString privateFolder(const QString& path)
{
    EXPECT_TRUE(QDir().mkpath(path));
    EXPECT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    return QFileInfo(path).canonicalFilePath();
}

// A later start that cannot reach the window: it ends with 1 and says why.
void expectRefused(QProcess& later, const std::string& saying)
{
    ASSERT_TRUE(waitFor([&] { return later.state() == QProcess::NotRunning; }));
    const std::string said = later.readAllStandardError().toStdString();
    EXPECT_EQ(later.exitCode(), 1) << said;
    EXPECT_NE(said.find(saying), std::string::npos) << said;
}

// Why this machine cannot start a program in a network namespace of its own; empty when it can.
QString noNetworkNamespace()
{
    QProcess unshare;
    unshare.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
    const QString why = QStringLiteral("`unshare -n` makes no network namespace here (it needs root): ");
    if (!unshare.waitForFinished(30000))
        return why + unshare.errorString();
    if (unshare.exitStatus() != QProcess::NormalExit || unshare.exitCode() != 0)
        return why + QString::fromLocal8Bit(unshare.readAllStandardError()).trimmed();
    return {};
}

const QStringList kInOwnNetwork{QStringLiteral("unshare"), QStringLiteral("-n")};

// Leaves UndefinedBehaviorSanitizer's type checks out of the programs this process starts, until
// the end of its scope. It tells an object's type by reading its memory through a pipe, which
// cannot be made when the program has used up its files: it then takes the object for one of
// the wrong type.
class NoSanitizerTypeChecks {
public:
    explicit NoSanitizerTypeChecks(const QString& suppressions) : given_(qgetenv("UBSAN_OPTIONS"))
    {
        EXPECT_TRUE(test::writeFileBytes(suppressions, "vptr:*\nvptr_check:*\n"));
        qputenv("UBSAN_OPTIONS", given_ + ":suppressions=" + QFile::encodeName(suppressions));
    }
    ~NoSanitizerTypeChecks() { qputenv("UBSAN_OPTIONS", given_); }
    NoSanitizerTypeChecks(const NoSanitizerTypeChecks&) = delete;
    NoSanitizerTypeChecks& operator=(const NoSanitizerTypeChecks&) = delete;

private:
    QByteArray given_;
};

// A later start's request to the window that listens at address, made as user from a thread of its
// own while this thread runs the events of a window in this process.
HandOverAttempt::Outcome requestAs(uid_t user, const QString& folder, const HandOverAddress& address)
{
    std::atomic<bool> done = false;
    bool acted = false;
    HandOverAttempt::Outcome outcome = HandOverAttempt::Outcome::nothingThere;
    std::thread later([&] {
        const ActingAs as(user);
        acted = as.acting();
        if (acted)
            outcome = requestActivation(folder, address, SingleWindowInstance::kPatience).outcome;
        done = true;
    });
    // The request ends within its patience.
    waitFor([&] { return done.load(); });
    later.join();
    EXPECT_TRUE(acted) << "could not act as uid " << user;
    return outcome;
}

// Whether the other end has closed the connection.
bool hungUp(const FileDescriptor& connection)
{
    pollfd ended{connection.get(), POLLIN, 0};
    return ::poll(&ended, 1, 0) > 0;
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

// Whatever other processes do to the name the window answers at, or to the window itself, a later
// start still hands its request to it.
TEST(WindowProgram, ALaterStartStillHandsOverWhateverOtherProcessesDid)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot follow a process started among threads";
#endif
    const struct {
        const char* name;
        // Before the window starts; what it returns lives as long as the window.
        std::function<std::shared_ptr<void>(const QString& folder)> before;
        // laterStart: starts the window program again and expects it to hand over.
        std::function<void(const QString& folder, qint64 window, const std::function<void()>& laterStart)> whileItRuns;
        // Where it listens then: a name in the abstract namespace rather than its socket file.
        bool atAName = false;
    } cases[] = {
        {"another process holds the name the version before listened at",
         [](const QString& folder) -> std::shared_ptr<void> {
             auto squatter = std::make_shared<AbstractSocket>(SingleWindowInstance::lastVersionServerName(folder), false);
             EXPECT_TRUE(squatter->ready());
             return squatter;
         },
         {}},
        {"a socket file left by a window before it",
         [](const QString& folder) -> std::shared_ptr<void> {
             EXPECT_TRUE(test::BoundSocket(socketFileIn(folder)).bound());
             EXPECT_TRUE(QFileInfo::exists(socketFileIn(folder)));
             return nullptr;
         },
         {}},
        {"a folder where its socket file would be (a file system without sockets)",
         [](const QString& folder) -> std::shared_ptr<void> {
             EXPECT_TRUE(QDir().mkpath(socketFileIn(folder)));
             return nullptr;
         },
         {},
         true},
        {"its socket file removed", {},
         [](const QString& folder, qint64, const std::function<void()>&) { ASSERT_TRUE(QFile::remove(socketFileIn(folder))); }},
        {"a flood of connections past its open files",
         [](const QString& folder) -> std::shared_ptr<void> {
             return std::make_shared<NoSanitizerTypeChecks>(folder + QStringLiteral("/../ubsan.supp"));
         },
         [](const QString& folder, qint64 window, const std::function<void()>& laterStart) {
             // Once it has started whole (its event loop runs, nothing more is opened): the libraries
             // it starts with end it when they find no file.
             laterStart();
             int open = openFiles(window);
             for (QDeadlineTimer stable(1000), deadline(30000); !stable.hasExpired() && !deadline.hasExpired();) {
                 settle(100);
                 if (const int now = openFiles(window); now != open) {
                     open = now;
                     stable.setRemainingTime(1000);
                 }
             }
             rlimit limit{};
             ASSERT_EQ(::prlimit(pid_t(window), RLIMIT_NOFILE, nullptr, &limit), 0) << std::strerror(errno);
             rlimit few = limit;
             few.rlim_cur = rlim_t(open + 2);
             ASSERT_EQ(::prlimit(pid_t(window), RLIMIT_NOFILE, &few, nullptr), 0) << std::strerror(errno);
             std::vector<int> flood;
             for (int i = 0; i < 64; ++i) {
                 if (const int connection = connectTo(socketFileIn(folder)); connection >= 0)
                     flood.push_back(connection);
             }
             EXPECT_GT(flood.size(), 2u);
             // It took what its files allow; the accept after that fails.
             EXPECT_TRUE(waitFor([&] { return openFiles(window) >= open + 2; }, 10000)) << openFiles(window);
             settle(500);
             EXPECT_EQ(::prlimit(pid_t(window), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
             for (const int connection : flood)
                 ::close(connection);
         }},
        {"40 connections that send nothing", {},
         [](const QString& folder, qint64, const std::function<void()>&) {
             std::vector<FileDescriptor> silent;
             // Its queue holds 16: the rest wait for the window to take some.
             for (QDeadlineTimer deadline(60000); silent.size() < 40 && !deadline.hasExpired();) {
                 if (const int connection = connectTo(socketFileIn(folder)); connection >= 0)
                     silent.emplace_back(connection);
                 else
                     QThread::msleep(5);
             }
             ASSERT_EQ(silent.size(), 40u);
             // The window takes connections in turn: once it answers a request made after them, it
             // has closed every one of them that it does not keep waiting for a request, each of
             // which would hold one of its files. Taken before its request is in, while those it keeps
             // wait, the request is turned away too, and tried again as a later start does.
             const HandOverAddress address{HandOverAddress::Kind::file, listeningAt(folder)};
             HandOverAttempt::Outcome outcome = HandOverAttempt::Outcome::busy;
             for (QDeadlineTimer patience(SingleWindowInstance::kPatience);
                  outcome == HandOverAttempt::Outcome::busy && !patience.hasExpired();)
                 outcome = requestActivation(folder, address, SingleWindowInstance::kPatience).outcome;
             ASSERT_EQ(outcome, HandOverAttempt::Outcome::answered);
             EXPECT_LE(std::count_if(silent.begin(), silent.end(), [](const FileDescriptor& c) { return !hungUp(c); }),
                       HandOverServer::kMaxWaiting);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config"));
        const QString folder = privateFolder(config + QStringLiteral("/quillery"));
        const std::shared_ptr<void> kept = c.before ? c.before(folder) : nullptr;

        const auto first = startWindowProgram(home.path(), config, std::nullopt);
        ASSERT_TRUE(waitFor([&] { return !listeningAt(folder).isEmpty(); })) << first->readAllStandardError().toStdString();
        if (c.whileItRuns)
            c.whileItRuns(folder, first->processId(), [&] { expectHandedOver(*startWindowProgram(home.path(), config, std::nullopt)); });
        expectHandedOver(*startWindowProgram(home.path(), config, std::nullopt));
        const QByteArray at = listeningAt(folder);
        EXPECT_EQ(at.startsWith('@') ? QByteArray("@NAME") : at, c.atAName ? "@NAME" : "window.socket");
        EXPECT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
        first->kill();
        first->waitForFinished();
    }
}

// Another user's process reaches the window where it listens at a name of the abstract namespace
// (its socket file is its user's alone): its request is cut off unanswered and the window stays
// where it is, while the same request of the window's user brings it to the front.
TEST(WindowProgram, CutsOffAnotherUsersRequest)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can connect as another user here (CI runs the tests as root); the "
                        "window takes its peer's user from the kernel, which nothing else can make";
    QTemporaryDir home;
    const QString folder = privateFolder(home.filePath(QStringLiteral("config/quillery")));
    // As on a file system without sockets.
    ASSERT_TRUE(QDir().mkpath(socketFileIn(folder)));
    SingleWindowInstance first(folder);
    ASSERT_EQ(first.start(), SingleWindowInstance::Start::first);
    const std::optional<HandOverAddress> address = HandOverAddress::fromLine(listeningAt(folder));
    ASSERT_TRUE(address && address->kind == HandOverAddress::Kind::abstract) << listeningAt(folder).toStdString();
    QWidget window;
    int requests = 0;
    QObject::connect(&first, &SingleWindowInstance::activationRequested, &window, [&] {
        ++requests;
        bringToFront(window);
    });
    window.showMinimized();

    // It returns once the window has closed the connection.
    EXPECT_EQ(requestAs(kAnotherUser, folder, *address), HandOverAttempt::Outcome::busy);
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);

    EXPECT_EQ(requestAs(::geteuid(), folder, *address), HandOverAttempt::Outcome::answered);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(waitFor([&] { return !(window.windowState() & Qt::WindowMinimized); }, 5000));
}

// A later start in a network namespace of its own, as sandboxing launchers start programs, reaches
// the window through its socket file; a window of the version before, which it cannot reach there,
// is told at once.
TEST(WindowProgram, ALaterStartInAnotherNetworkNamespace)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot follow a process started among threads";
#endif
    if (const QString why = noNetworkNamespace(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString folder = privateFolder(config + QStringLiteral("/quillery"));
    {
        const auto first = startWindowProgram(home.path(), config, std::nullopt);
        ASSERT_TRUE(waitFor([&] { return !listeningAt(folder).isEmpty(); })) << first->readAllStandardError().toStdString();
        expectHandedOver(*startWindowProgram(home.path(), config, std::nullopt, kInOwnNetwork));
        first->kill();
        first->waitForFinished();
    }
    const HeldLock lastVersion(folder, thisProcess() + '\n');
    ASSERT_TRUE(lastVersion.held());
    AbstractSocket listener(SingleWindowInstance::lastVersionServerName(folder), true);
    ASSERT_TRUE(listener.ready());
    expectRefused(*startWindowProgram(home.path(), config, std::nullopt, kInOwnNetwork), "network namespace");
    EXPECT_EQ(listener.connections(), 0);
}

// A later start that finds another user's process where the window should listen ends with 1
// naming that user, and sends it nothing, though it answers as the window would.
TEST(WindowProgram, ALaterStartRefusesAListenerOfAnotherUser)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot follow a process started among threads";
#endif
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can listen as another user here (CI runs the tests as root)";
    const struct {
        const char* name;
        std::function<QByteArray(const QString& folder)> record;
        std::function<QByteArray(const QString& folder)> listenerName;
    } cases[] = {
        {"at the name the lock file gives",
         [](const QString&) { return thisProcess() + "\n@quillery-window-test-" + thisProcess() + '\n'; },
         [](const QString&) { return "quillery-window-test-" + thisProcess(); }},
        {"at the name a window of the version before listens at",
         [](const QString&) { return thisProcess() + '\n'; },
         [](const QString& folder) { return SingleWindowInstance::lastVersionServerName(folder); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config"));
        const QString folder = privateFolder(config + QStringLiteral("/quillery"));
        const HeldLock window(folder, c.record(folder));
        ASSERT_TRUE(window.held());
        AbstractSocket listener(c.listenerName(folder), true, kAnotherUser);
        ASSERT_TRUE(listener.ready());

        expectRefused(*startWindowProgram(home.path(), config, std::nullopt), "another user (uid 65534)");
        EXPECT_EQ(listener.connections(), 1);
        EXPECT_EQ(listener.received(), QByteArray());
    }
}

// A later start that finds the window listening nowhere ends at once, with 1, saying so.
TEST(WindowProgram, ALaterStartThatFindsTheWindowNotListeningSaysSo)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot follow a process started among threads";
#endif
    const struct {
        const char* name;
        QByteArray address;
    } cases[] = {
        {"a window that listens nowhere", ""},
        {"a window whose socket file is gone", "window.socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config"));
        const QString folder = privateFolder(config + QStringLiteral("/quillery"));
        const HeldLock window(folder, thisProcess() + '\n' + c.address + '\n');
        ASSERT_TRUE(window.held());
        expectRefused(*startWindowProgram(home.path(), config, std::nullopt), "does not listen for later starts");
    }
}

} // namespace quillery
