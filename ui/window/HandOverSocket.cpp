#include "ui/window/HandOverSocket.h"

#include "base/FileDescriptor.h"
#include "ui/components/UiLogging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillery {

namespace {

const QByteArray kRequest = "quillery-window activate\n";
const QByteArray kAnswer = "ok\n";
const QByteArray kSocketFileName = "window.socket";
// Connections that wait to be accepted; more are refused until the window takes them.
constexpr int kBacklog = 16;
// Connections accepted at one wake-up before the window's other events have their turn.
constexpr int kAcceptsPerWake = 16;

bool isShortage(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

// The socket address of a hand-over address. A socket file whose path is too long for an address
// is reached through the folder opened, which stays open as long as this does.
class SocketAddress {
public:
    SocketAddress(const QString& folder, const HandOverAddress& address)
    {
        address_.sun_family = AF_UNIX;
        const std::size_t room = sizeof address_.sun_path;
        QByteArray path;
        switch (address.kind) {
        case HandOverAddress::Kind::none:
            return;
        case HandOverAddress::Kind::abstract:
            if (std::size_t(address.name.size()) + 1 > room)
                return;
            // The leading NUL puts it in the abstract namespace; the name has no terminating one.
            std::memcpy(address_.sun_path + 1, address.name.constData(), std::size_t(address.name.size()));
            size_ = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(address.name.size()));
            return;
        case HandOverAddress::Kind::file:
            path = QFile::encodeName(folder) + '/' + address.name;
            if (std::size_t(path.size()) >= room) {
                folder_ = FileDescriptor(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!folder_)
                    return;
                path = "/proc/self/fd/" + QByteArray::number(folder_.get()) + '/' + address.name;
                if (std::size_t(path.size()) >= room)
                    return;
            }
            std::memcpy(address_.sun_path, path.constData(), std::size_t(path.size()) + 1);
            size_ = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(path.size()) + 1);
            return;
        }
    }

    bool valid() const { return size_ > 0; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return size_; }

private:
    FileDescriptor folder_;
    sockaddr_un address_{};
    socklen_t size_ = 0;
};

// The user of the process at the other end of a connection, as it was when it connected or listened.
std::optional<uid_t> peerUser(int socket)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer.uid;
}

QByteArray randomAbstractName()
{
    quint64 random[2];
    QRandomGenerator::system()->fillRange(random);
    return "quillery-window-" + QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
}

enum class RequestRead {
    // Not all of it is there yet.
    partial,
    // It was read and answered.
    answered,
    // The connection ended, or sent something else: it is given up.
    refused,
};

// Reads what the connection sent without waiting and answers a whole request.
RequestRead readRequest(int socket, QByteArray& received)
{
    char buffer[64];
    const ssize_t read = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (read < 0 && (errno == EINTR || errno == EAGAIN))
        return RequestRead::partial;
    if (read <= 0)
        return RequestRead::refused;
    received.append(buffer, read);
    if (received.size() > kRequest.size() || (received.contains('\n') && received != kRequest))
        return RequestRead::refused;
    if (received != kRequest)
        return RequestRead::partial;
    qCDebug(lcUi) << "a later start asked for the window";
    // A fresh connection's buffer holds it whole.
    if (::send(socket, kAnswer.constData(), std::size_t(kAnswer.size()), MSG_NOSIGNAL | MSG_DONTWAIT) != kAnswer.size())
        qCDebug(lcUi) << "the later start did not wait for the answer";
    return RequestRead::answered;
}

} // namespace

QByteArray HandOverAddress::toLine() const
{
    switch (kind) {
    case Kind::none:
        return {};
    case Kind::file:
        return name;
    case Kind::abstract:
        return '@' + name;
    }
    return {};
}

std::optional<HandOverAddress> HandOverAddress::fromLine(QByteArrayView line)
{
    const bool abstract = line.startsWith('@');
    const QByteArray name = (abstract ? line.sliced(1) : line).toByteArray();
    if (name.isEmpty() || name.contains('\0') || name.contains('\n'))
        return std::nullopt;
    // A file in the folder itself, never elsewhere.
    if (!abstract && (name.contains('/') || name == "." || name == ".."))
        return std::nullopt;
    return HandOverAddress{abstract ? Kind::abstract : Kind::file, name};
}

QString HandOverAddress::describe(const QString& folder) const
{
    switch (kind) {
    case Kind::none:
        return {};
    case Kind::file:
        return QDir(folder).filePath(QFile::decodeName(name));
    case Kind::abstract:
        // A name this program makes, of ASCII letters, digits and '-'; byte for byte whatever it is.
        return u'@' + QString::fromLatin1(name);
    }
    return {};
}

HandOverAttempt requestActivation(const QString& folder, const HandOverAddress& address, std::chrono::milliseconds wait)
{
    using Outcome = HandOverAttempt::Outcome;
    const QDeadlineTimer deadline(wait);
    const SocketAddress where(folder, address);
    if (!where.valid())
        return {Outcome::nothingThere};
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket)
        return {Outcome::busy};
    // Where the window's queue of connections is full (others flood it), the connection waits in the
    // kernel for a place, as long as this start waits, and takes the first that comes free.
    const qint64 waitMs = std::max<qint64>(deadline.remainingTime(), 1);
    const timeval timeout{time_t(waitMs / 1000), suseconds_t(waitMs % 1000 * 1000)};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(socket.get(), where.get(), where.size()) != 0) {
        // Still full; anything else means that nothing this process can reach listens there.
        return {errno == EAGAIN || errno == EINTR ? Outcome::busy : Outcome::nothingThere};
    }
    // Whoever listens there is no window of this user's: its answer would mean nothing, and it must
    // not learn that a start looked for the window.
    if (const std::optional<uid_t> user = peerUser(socket.get()); !user || *user != ::getuid())
        return {Outcome::foreign, user.value_or(uid_t(-1))};
    if (::send(socket.get(), kRequest.constData(), std::size_t(kRequest.size()), MSG_NOSIGNAL) != kRequest.size())
        return {Outcome::busy};
    QByteArray reply;
    while (!reply.contains('\n')) {
        pollfd readable{socket.get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {Outcome::unanswered};
        char buffer[64];
        const ssize_t read = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (read < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Closed unanswered: the window gave the connection up.
        if (read <= 0)
            return {Outcome::busy};
        reply.append(buffer, read);
    }
    return {reply == kAnswer ? Outcome::answered : Outcome::unanswered};
}

// One accepted connection of the window's user, until its request is read or its time is up.
class HandOverServer::WaitingRequest final : public QObject {
public:
    WaitingRequest(FileDescriptor socket, QByteArray received, HandOverServer& server)
        : QObject(&server), server_(server), socket_(std::move(socket)), received_(std::move(received)),
          readable_(socket_.get(), QSocketNotifier::Read, this)
    {
        ++server_.waiting_;
        connect(&readable_, &QSocketNotifier::activated, this, &WaitingRequest::read);
        QTimer::singleShot(kRequestWait, this, &WaitingRequest::finish);
    }

private:
    void read()
    {
        switch (readRequest(socket_.get(), received_)) {
        case RequestRead::partial:
            return;
        case RequestRead::answered:
            finish();
            emit server_.activationRequested();
            return;
        case RequestRead::refused:
            finish();
            return;
        }
    }

    // Its place is free at once; the socket closes once its events are done.
    void finish()
    {
        if (std::exchange(finished_, true))
            return;
        --server_.waiting_;
        readable_.setEnabled(false);
        deleteLater();
    }

    HandOverServer& server_;
    FileDescriptor socket_;
    QByteArray received_;
    QSocketNotifier readable_;
    bool finished_ = false;
};

HandOverServer::HandOverServer(const QString& folder, QObject* parent) : QObject(parent), folder_(folder)
{
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryAfter);
    connect(&retry_, &QTimer::timeout, this, &HandOverServer::resume);
    // The folder changes at every save of the settings too: only a change of the socket file counts.
    connect(&folderWatcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (boundFile_ && socketFile() != boundFile_) {
            qCDebug(lcUi) << "the window's socket file was removed or replaced; listening again";
            listen();
        }
    });
}

HandOverServer::~HandOverServer() { stop(); }

QString HandOverServer::socketFilePath() const { return QDir(folder_).filePath(QFile::decodeName(kSocketFileName)); }

std::optional<HandOverServer::FileIdentity> HandOverServer::socketFile() const
{
    struct stat info {};
    if (::lstat(QFile::encodeName(socketFilePath()).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

void HandOverServer::listen()
{
    stop();
    retry_.stop();
    int error = listenAt({HandOverAddress::Kind::file, kSocketFileName});
    if (error != 0 && !isShortage(error)) {
        qCDebug(lcUi).nospace() << "no socket file in the settings folder (" << std::strerror(error)
                                << "): listening in the abstract namespace";
        // 128 random bits are taken already only by chance: another draw is all it needs.
        for (int tries = 0; tries < 3 && error != 0; ++tries) {
            error = listenAt({HandOverAddress::Kind::abstract, randomAbstractName()});
            if (error != EADDRINUSE)
                break;
        }
    }
    if (error != 0) {
        if (isShortage(error))
            retry_.start();
        qCWarning(lcUi) << "Later starts cannot reach this window:" << std::strerror(error)
                        << (isShortage(error) ? "(tried again shortly)" : "");
    }
    emit addressChanged();
}

int HandOverServer::listenAt(const HandOverAddress& address)
{
    const SocketAddress where(folder_, address);
    if (!where.valid())
        return ENAMETOOLONG;
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        return errno;
    const QByteArray filePath = QFile::encodeName(socketFilePath());
    if (address.kind == HandOverAddress::Kind::file) {
        // A socket that a window before this one left; this one holds the lock, so none listens there.
        struct stat left {};
        if (::lstat(filePath.constData(), &left) == 0 && S_ISSOCK(left.st_mode))
            ::unlink(filePath.constData());
    }
    if (::bind(socket.get(), where.get(), where.size()) != 0)
        return errno;
    if (address.kind == HandOverAddress::Kind::file) {
        // The user's alone, whatever the umask and the folder's mode.
        ::chmod(filePath.constData(), S_IRUSR | S_IWUSR);
        boundFile_ = socketFile();
        if (!folderWatcher_.directories().contains(folder_))
            folderWatcher_.addPath(folder_);
    }
    if (::listen(socket.get(), kBacklog) != 0) {
        const int error = errno;
        if (address.kind == HandOverAddress::Kind::file)
            ::unlink(filePath.constData());
        boundFile_.reset();
        return error;
    }
    listener_ = socket.release();
    incoming_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(incoming_, &QSocketNotifier::activated, this, &HandOverServer::acceptWaiting);
    address_ = address;
    return 0;
}

void HandOverServer::stop()
{
    // Not deleted at once: this may run from its own signal.
    if (incoming_) {
        incoming_->setEnabled(false);
        std::exchange(incoming_, nullptr)->deleteLater();
    }
    if (listener_ >= 0)
        ::close(std::exchange(listener_, -1));
    // Only its own: another may have been put in its place.
    if (boundFile_ && socketFile() == boundFile_)
        ::unlink(QFile::encodeName(socketFilePath()).constData());
    boundFile_.reset();
    address_ = {};
}

void HandOverServer::acceptWaiting()
{
    for (int accepted = 0; accepted < kAcceptsPerWake; ++accepted) {
        FileDescriptor connection(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            // The connection stays queued; the notifier would wake the window without end meanwhile.
            incoming_->setEnabled(false);
            if (isShortage(error)) {
                qCDebug(lcUi) << "a later start waits:" << std::strerror(error);
            } else {
                qCWarning(lcUi).nospace() << "The window stopped taking later starts (" << std::strerror(error)
                                          << "): listening again";
                stop();
                emit addressChanged();
            }
            retry_.start();
            return;
        }
        // Another user's process gets nothing, not even a wait.
        const std::optional<uid_t> user = peerUser(connection.get());
        if (!user || *user != ::getuid())
            continue;
        // A later start sends its request as it connects: mostly it is there already, and needs no
        // place among the few that wait.
        QByteArray received;
        switch (readRequest(connection.get(), received)) {
        case RequestRead::answered:
            emit activationRequested();
            continue;
        case RequestRead::refused:
            continue;
        case RequestRead::partial:
            break;
        }
        if (waiting_ < kMaxWaiting)
            new WaitingRequest(std::move(connection), std::move(received), *this);
    }
}

void HandOverServer::resume()
{
    if (listener_ < 0)
        listen();
    else
        incoming_->setEnabled(true);
}

} // namespace quillery
