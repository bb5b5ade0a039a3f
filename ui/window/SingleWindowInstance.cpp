#include "ui/window/SingleWindowInstance.h"

#include "platform/XdgFolder.h"
#include "ui/components/UiLogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

namespace quillery {

namespace {

const QByteArray kRequest = "quillery-window activate\n";
const QByteArray kAnswer = "ok\n";
// A connection that sends no request within this long is dropped.
constexpr int kRequestWaitMs = 5000;

QString socketPathFor(const QString& settingsFolder)
{
    const QFileInfo folder(settingsFolder);
    const QString canonical = folder.exists() ? folder.canonicalFilePath() : QDir::cleanPath(folder.absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString place = !runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir() ? runtime : canonical;
    return QDir(place).filePath(QStringLiteral("quillery-window-%1.socket").arg(QString::fromLatin1(hash)));
}

// Whether the peer of the connection runs as this process's user.
bool peerIsThisUser(const QLocalSocket& socket)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

} // namespace

SingleWindowInstance::SingleWindowInstance(const QString& settingsFolder, QObject* parent)
    : QObject(parent), socketPath_(socketPathFor(settingsFolder)), lock_(socketPath_ + QStringLiteral(".lock"))
{
    // Stale only when its program is gone, however long it has run.
    lock_.setStaleLockTime(0);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, &SingleWindowInstance::answer);
            QTimer::singleShot(kRequestWaitMs, socket, [socket] { socket->abort(); });
        }
    });
}

SingleWindowInstance::Start SingleWindowInstance::start(std::chrono::milliseconds patience)
{
    // The settings folder, where the socket lies without a runtime folder, is the user's alone.
    makePrivateFolder(QFileInfo(socketPath_).absolutePath());
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lock_.tryLock(0)) {
            // A socket left by a program that crashed.
            QLocalServer::removeServer(socketPath_);
            server_.setSocketOptions(QLocalServer::UserAccessOption);
            if (!server_.listen(socketPath_))
                qCWarning(lcUi) << "Later starts cannot reach this window:" << server_.errorString();
            return Start::first;
        }
        if (lock_.error() != QLockFile::LockFailedError) {
            qCWarning(lcUi) << "The window's lock" << lock_.fileName() << "cannot be made; later starts open windows of their own";
            return Start::first;
        }
        const auto left = patience - std::chrono::milliseconds(waited.elapsed());
        if (left <= std::chrono::milliseconds(0))
            return Start::unanswered;
        // The holder may not listen yet, or be gone between the two looks.
        if (handOver(left))
            return Start::handedOver;
        QThread::msleep(50);
    }
}

qint64 SingleWindowInstance::holderProcess() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    return lock_.getLockInfo(&pid, &host, &application) ? pid : 0;
}

bool SingleWindowInstance::handOver(std::chrono::milliseconds wait) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(int(std::min<qint64>(wait.count(), 500))))
        return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(int(wait.count())))
        return false;
    QElapsedTimer waited;
    waited.start();
    QByteArray reply;
    while (!reply.contains('\n') && waited.elapsed() < wait.count()) {
        if (!socket.waitForReadyRead(int(wait.count() - waited.elapsed())))
            break;
        reply += socket.readAll();
    }
    return reply == kAnswer;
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
