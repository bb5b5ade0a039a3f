#include "ui/window/SingleWindowInstance.h"

#include "platform/XdgFolder.h"
#include "ui/components/UiLogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillery {

namespace {

const QByteArray kRequest = "quillery-window activate\n";
const QByteArray kAnswer = "ok\n";
// A connection that sends no request within this long is dropped.
constexpr int kRequestWaitMs = 5000;
const QString kLockFileName = QStringLiteral("window.lock");

// The user of the process at the other end of the connection; nothing when it cannot be told.
std::optional<uid_t> peerUser(const QLocalSocket& socket)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer.uid;
}

bool peerIsThisUser(const QLocalSocket& socket)
{
    const std::optional<uid_t> peer = peerUser(socket);
    return peer && *peer == ::getuid();
}

} // namespace

SingleWindowInstance::SingleWindowInstance(const QString& settingsFolder, QObject* parent)
    : QObject(parent), folder_(QDir::cleanPath(QFileInfo(settingsFolder).absoluteFilePath()))
{
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, &SingleWindowInstance::answer);
            QTimer::singleShot(kRequestWaitMs, socket, [socket] { socket->abort(); });
        }
    });
}

SingleWindowInstance::~SingleWindowInstance()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SingleWindowInstance::lockPath() const { return QDir(folder_).filePath(kLockFileName); }

SingleWindowInstance::Start SingleWindowInstance::start(std::chrono::milliseconds patience)
{
    // Made first, so that every way to the folder leads to one resolved path and one lock.
    if (makePrivateFolder(folder_))
        folder_ = QFileInfo(folder_).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(folder_.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    serverName_ = QStringLiteral("quillery-window-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));

    // Not passed on to the programs the window starts, which would hold it after the window ends.
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcUi) << "The window's lock" << lockPath() << "cannot be made; later starts open windows of their own";
        return Start::first;
    }
    lockFd_ = fd;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            // Who holds it, for a later start that finds it unanswered.
            const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
            if (::ftruncate(lockFd_, 0) != 0 || ::pwrite(lockFd_, pid.constData(), std::size_t(pid.size()), 0) != pid.size())
                qCDebug(lcUi) << "the window's lock does not say its process";
            listen();
            return Start::first;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            qCWarning(lcUi) << "The window's lock" << lockPath() << "cannot be taken; later starts open windows of their own";
            return Start::first;
        }
        const auto left = patience - std::chrono::milliseconds(waited.elapsed());
        if (left <= std::chrono::milliseconds(0))
            return Start::unanswered;
        // The holder may not listen yet.
        switch (handOver(left)) {
        case HandOver::answered:
            return Start::handedOver;
        case HandOver::nameTaken:
            return Start::nameTaken;
        case HandOver::unanswered:
            break;
        }
        QThread::msleep(50);
    }
}

void SingleWindowInstance::listen()
{
    server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (server_.listen(serverName_))
        return;
    if (server_.serverError() == QAbstractSocket::AddressInUseError) {
        // A name of the abstract namespace goes with its socket: whoever holds it is alive.
        QLocalSocket holder;
        holder.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        holder.connectToServer(serverName_);
        const std::optional<uid_t> user = holder.waitForConnected(1000) ? peerUser(holder) : std::nullopt;
        if (user && *user != ::getuid()) {
            qCWarning(lcUi) << "Later starts cannot reach this window: another user (uid" << *user << ") holds its name"
                            << serverName_;
            return;
        }
    }
    qCWarning(lcUi) << "Later starts cannot reach this window:" << server_.errorString();
}

qint64 SingleWindowInstance::holderProcess() const
{
    QFile lock(lockPath());
    return lock.open(QIODevice::ReadOnly) ? lock.readLine(32).trimmed().toLongLong() : 0;
}

SingleWindowInstance::HandOver SingleWindowInstance::handOver(std::chrono::milliseconds wait)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(int(std::min<qint64>(wait.count(), 500))))
        return HandOver::unanswered;
    // Whoever listens there is no window of this user's: its answer would mean nothing.
    if (const std::optional<uid_t> user = peerUser(socket); !user || *user != ::getuid()) {
        nameHolder_ = user.value_or(uid_t(-1));
        socket.abort();
        return HandOver::nameTaken;
    }
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(int(wait.count())))
        return HandOver::unanswered;
    QElapsedTimer waited;
    waited.start();
    QByteArray reply;
    while (!reply.contains('\n') && waited.elapsed() < wait.count()) {
        if (!socket.waitForReadyRead(int(wait.count() - waited.elapsed())))
            break;
        reply += socket.readAll();
    }
    return reply == kAnswer ? HandOver::answered : HandOver::unanswered;
}

void SingleWindowInstance::answer()
{
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (!socket)
        return;
    if (!peerIsThisUser(*socket)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() > kRequest.size()) {
        socket->abort();
        return;
    }
    if (!socket->canReadLine())
        return;
    if (socket->readLine() != kRequest) {
        socket->abort();
        return;
    }
    qCDebug(lcUi) << "a later start asked for the window";
    socket->write(kAnswer);
    socket->disconnectFromServer();
    emit activationRequested();
}

void bringToFront(QWidget& window)
{
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace quillery
