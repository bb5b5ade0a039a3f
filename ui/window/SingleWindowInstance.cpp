#include "ui/window/SingleWindowInstance.h"

#include "platform/RegularFile.h"
#include "platform/XdgFolder.h"
#include "ui/components/UiLogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillery {

namespace {

const QString kLockFileName = QStringLiteral("window.lock");

// What a later start reads in the lock file.
struct LockRecord {
    enum class State {
        // Nothing whole written yet: the window is starting, or rewriting it.
        starting,
        listening,
        notListening,
    };
    State state = State::starting;
    qint64 process = 0;
    HandOverAddress address;
};

LockRecord readLockRecord(const QString& path, const QString& folder)
{
    const RegularFileRead read = readRegularFile(path, 4096);
    if (read.outcome != RegularFileRead::Outcome::Read || !read.bytes.endsWith('\n'))
        return {};
    const QList<QByteArray> lines = read.bytes.split('\n');
    bool isNumber = false;
    const qint64 process = lines.front().toLongLong(&isNumber);
    if (!isNumber || process <= 0)
        return {};
    // The process id alone: a window of the version before this one.
    if (lines.size() == 2)
        return {LockRecord::State::listening, process,
                {HandOverAddress::Kind::abstract, SingleWindowInstance::lastVersionServerName(folder)}};
    if (const std::optional<HandOverAddress> address = HandOverAddress::fromLine(lines[1]))
        return {LockRecord::State::listening, process, *address};
    return {LockRecord::State::notListening, process, {}};
}

// Whether the process is in another network namespace than this one; false when it cannot be told.
bool inAnotherNetworkNamespace(qint64 process)
{
    struct stat mine {};
    struct stat its {};
    const QByteArray theirs = "/proc/" + QByteArray::number(process) + "/ns/net";
    if (process <= 0 || ::stat("/proc/self/ns/net", &mine) != 0 || ::stat(theirs.constData(), &its) != 0)
        return false;
    return mine.st_dev != its.st_dev || mine.st_ino != its.st_ino;
}

} // namespace

SingleWindowInstance::SingleWindowInstance(const QString& settingsFolder, QObject* parent)
    : QObject(parent), folder_(QDir::cleanPath(QFileInfo(settingsFolder).absoluteFilePath()))
{
}

SingleWindowInstance::~SingleWindowInstance()
{
    // Its socket file goes while the lock is held, so that it cannot be the next window's.
    server_.reset();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SingleWindowInstance::lockPath() const { return QDir(folder_).filePath(kLockFileName); }

QByteArray SingleWindowInstance::lastVersionServerName(const QString& folder)
{
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return "quillery-window-" + QByteArray::number(::getuid()) + '-' + hash;
}

SingleWindowInstance::Start SingleWindowInstance::start(std::chrono::milliseconds patience)
{
    // Made first, so that every way to the folder leads to one resolved path and one lock.
    if (makePrivateFolder(folder_))
        folder_ = QFileInfo(folder_).canonicalFilePath();

    // Not passed on to the programs the window starts, which would hold it after the window ends.
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcUi) << "The window's lock" << lockPath() << "cannot be made; later starts open windows of their own";
        return Start::first;
    }
    lockFd_ = fd;
    QElapsedTimer waited;
    waited.start();
    // When this start first found nothing listening where the lock file says (ms of waited), or -1.
    qint64 unreachableSince = -1;
    for (;;) {
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            serve();
            return Start::first;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            qCWarning(lcUi) << "The window's lock" << lockPath() << "cannot be taken; later starts open windows of their own";
            return Start::first;
        }
        const auto left = patience - std::chrono::milliseconds(waited.elapsed());
        if (left <= std::chrono::milliseconds(0))
            return Start::unanswered;
        const LockRecord holder = readLockRecord(lockPath(), folder_);
        holder_ = holder.process;
        bool reachable = holder.state == LockRecord::State::starting;
        if (holder.state == LockRecord::State::listening) {
            tried_ = holder.address;
            const HandOverAttempt attempt = requestActivation(folder_, holder.address, left);
            switch (attempt.outcome) {
            case HandOverAttempt::Outcome::answered:
                return Start::handedOver;
            case HandOverAttempt::Outcome::foreign:
                nameHolder_ = attempt.peer;
                return Start::nameTaken;
            case HandOverAttempt::Outcome::unanswered:
                return Start::unanswered;
            case HandOverAttempt::Outcome::busy:
                reachable = true;
                break;
            case HandOverAttempt::Outcome::nothingThere:
                break;
            }
        }
        // Nothing to reach: the window may be about to listen again, but not for long.
        if (reachable) {
            unreachableSince = -1;
        } else if (unreachableSince < 0) {
            unreachableSince = waited.elapsed();
        } else if (waited.elapsed() - unreachableSince >= kListeningGrace.count()) {
            return holder.address.kind == HandOverAddress::Kind::abstract && inAnotherNetworkNamespace(holder.process)
                       ? Start::otherNetwork
                       : Start::notListening;
        }
        QThread::msleep(50);
    }
}

void SingleWindowInstance::serve()
{
    server_ = std::make_unique<HandOverServer>(folder_);
    connect(server_.get(), &HandOverServer::activationRequested, this, &SingleWindowInstance::activationRequested);
    connect(server_.get(), &HandOverServer::addressChanged, this, &SingleWindowInstance::writeLockRecord);
    server_->listen();
}

void SingleWindowInstance::writeLockRecord()
{
    // Written over the record before it and then cut, so that it is never empty: a reader that
    // finds it half written sees no window there and reads it again.
    const QByteArray record = QByteArray::number(qint64(::getpid())) + '\n' + server_->address().toLine() + '\n';
    if (::pwrite(lockFd_, record.constData(), std::size_t(record.size()), 0) != record.size()
        || ::ftruncate(lockFd_, record.size()) != 0)
        qCWarning(lcUi) << "The window's lock file does not say where it listens; later starts do not reach it";
}

void bringToFront(QWidget& window)
{
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace quillery
