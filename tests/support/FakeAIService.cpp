/*
 * Runs a small HTTP/1.1 server on localhost, on its own thread, standing in for the AI service.
 * The test thread registers canned replies by path, or by path plus text that the body must hold,
 * and reads the recorded requests under a mutex. A condition variable lets the test wait for a
 * number of requests or for connections dropped while a reply was owed. start() must run first and
 * blocks until the port is known; stop() blocks until the sockets are deleted and the thread has
 * ended. A reply is sent at once, after a delay, held until release(), or streamed as chunked
 * events spaced one interval apart.
 */
#include "tests/support/FakeAIService.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

namespace quillery::test {

namespace {

// This limit applies to bytes buffered before a complete header has arrived; past it the
// connection is aborted.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    default:
        // Any other code gets a generic phrase; the status number itself is still sent as given.
        return "Status";
    }
}

// Replies are matched without the query string: "/v1/chat?x=1" finds the reply set for "/v1/chat".
QByteArray pathWithoutQuery(const QByteArray& path)
{
    const qsizetype query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
}

} // namespace

FakeAIService::Reply FakeAIService::Reply::json(QByteArray body, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "application/json");
    reply.body = std::move(body);
    return reply;
}

// The status stays at the Reply default and the body stays empty; send() turns a non-empty event
// list into a chunked body.
FakeAIService::Reply FakeAIService::Reply::stream(std::vector<QByteArray> events, std::chrono::milliseconds interval)
{
    Reply reply;
    reply.headers.emplace_back("Content-Type", "text/event-stream");
    reply.events = std::move(events);
    reply.eventInterval = interval;
    return reply;
}

// The body is size bytes of 'x', so bytes(1024) sends a 1024-byte body.
FakeAIService::Reply FakeAIService::Reply::bytes(qsizetype size, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "application/octet-stream");
    reply.body = QByteArray(size, 'x');
    return reply;
}

// The state the test thread reads sits under one standard lock; sockets live on the service's
// thread only. Calls into that thread carry no data through Qt (invokeMethod by name), so
// ThreadSanitizer sees every hand-over.
class FakeAIService::Server final : public QObject {
    Q_OBJECT

public:
    Server() { thread_.setObjectName(QStringLiteral("fake AI service")); }

    quint16 start()
    {
        // The object moves before the thread starts, so the queued listen() runs on the service
        // thread. port.get() blocks until listen() fulfils the promise, which can happen only
        // once.
        moveToThread(&thread_);
        thread_.start();
        std::future<quint16> port = listening_.get_future();
        QMetaObject::invokeMethod(this, "listen", Qt::QueuedConnection);
        return port.get();
    }

    void stop()
    {
        // shutDown runs on the service thread, and the future returns only after it has quit the
        // thread's loop. The wait that follows then only waits for the thread to end.
        QMetaObject::invokeMethod(this, "shutDown", Qt::QueuedConnection);
        // QThread::wait() synchronises through Qt's own locks, which ThreadSanitizer cannot see.
        stopped_.get_future().wait();
        thread_.wait();
    }

    void setReply(const QByteArray& path, Reply reply)
    {
        std::lock_guard lock(mutex_);
        // Replacing a path's reply affects later requests only; a reply already picked keeps its
        // own copy.
        replies_[path] = std::move(reply);
    }

    void setReplyWhenBodyHolds(const QByteArray& path, const QByteArray& text, Reply reply)
    {
        std::lock_guard lock(mutex_);
        // Entries are searched in the order they were added, and the first match wins over any
        // setReply entry for the same path.
        bodyReplies_.push_back({path, text, std::move(reply)});
    }

    // This is queued so that held sockets are touched only on the service thread.
    void release() { QMetaObject::invokeMethod(this, "sendHeld", Qt::QueuedConnection); }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    int abandonedConnections() const
    {
        std::lock_guard lock(mutex_);
        return abandoned_;
    }

    // The predicate runs with mutex_ held, which is why the *Locked accessors below take no lock.
    // changed_ is notified on each recorded request and each abandoned connection.
    template <typename Predicate>
    bool waitUntil(std::chrono::milliseconds timeout, Predicate predicate) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return predicate(); });
    }

    std::size_t requestCountLocked() const { return requests_.size(); }
    int abandonedLocked() const { return abandoned_; }

private:
    struct Connection {
        QByteArray buffer;
        // This counts requests read but not yet answered on the connection; a disconnect while it
        // is positive counts as abandoned.
        int owed = 0;
    };

    Q_INVOKABLE void listen()
    {
        tcpServer_ = new QTcpServer(this);
        // Port 0 lets the system pick a free port, and serverPort() reports the one it chose.
        tcpServer_->listen(QHostAddress::LocalHost, 0);
        connect(tcpServer_, &QTcpServer::newConnection, this, &Server::accept);
        listening_.set_value(tcpServer_->serverPort());
    }

    Q_INVOKABLE void shutDown()
    {
        // Removing this object's connections keeps closed() from running, and from counting
        // abandoned connections, while the sockets are deleted below.
        for (auto& [socket, connection] : connections_)
            socket->disconnect(this);
        connections_.clear();
        delete tcpServer_; // and its sockets
        tcpServer_ = nullptr;
        thread_.quit();
        stopped_.set_value();
    }

    Q_INVOKABLE void sendHeld()
    {
        // exchange empties held_ before sending. A QPointer is null if its socket was deleted
        // while it waited, and that socket is skipped.
        for (auto& [socket, reply] : std::exchange(held_, {})) {
            if (socket)
                send(socket, reply);
        }
    }

    void accept()
    {
        while (QTcpSocket* socket = tcpServer_->nextPendingConnection()) {
            connections_[socket] = Connection{};
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closed(socket); });
        }
    }

    void closed(QTcpSocket* socket)
    {
        const auto found = connections_.find(socket);
        if (found == connections_.end())
            return;
        if (found->second.owed > 0) {
            std::lock_guard lock(mutex_);
            ++abandoned_;
            changed_.notify_all();
        }
        connections_.erase(found);
        // deleteLater is used because this runs inside the socket's own disconnected signal.
        socket->deleteLater();
    }

    void read(QTcpSocket* socket)
    {
        Connection& connection = connections_[socket];
        connection.buffer += socket->readAll();
        // The loop lets one buffer hold several pipelined requests, and each complete one is
        // answered in turn.
        while (true) {
            const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) {
                // Without a blank line there is no complete header yet, so the code waits for more
                // bytes unless the buffer has passed 64 KiB.
                if (connection.buffer.size() > kMaxHeaderBytes)
                    socket->abort();
                return;
            }
            Request request;
            qsizetype contentLength = 0;
            const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
            // A request line such as "POST /v1/x HTTP/1.1" splits on spaces into the method and
            // then the path.
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.path = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // Only the line break and the blanks after the colon go: trailing blanks of a value
                // are kept, so the tests see the value exactly as sent.
                QByteArray line = lines[i];
                if (line.endsWith('\r'))
                    line.chop(1);
                const qsizetype colon = line.indexOf(':');
                // A line with no colon, or one starting with a colon, has no header name and is
                // skipped.
                if (colon <= 0)
                    continue;
                QByteArray name = line.left(colon).trimmed();
                qsizetype valueStart = colon + 1;
                while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t'))
                    ++valueStart;
                QByteArray value = line.mid(valueStart);
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    contentLength = value.toLongLong();
                request.headers.emplace_back(std::move(name), std::move(value));
            }
            const qsizetype bodyStart = headerEnd + 4;
            // The code waits until the whole body has arrived; the header is parsed again on the
            // next read. For example, a Content-Length of 10 with 6 body bytes returns and leaves
            // the buffer untouched.
            if (connection.buffer.size() - bodyStart < contentLength)
                return;
            request.body = connection.buffer.mid(bodyStart, contentLength);
            // Only this request is consumed; any following bytes stay for the next pass of the
            // loop.
            connection.buffer.remove(0, bodyStart + contentLength);
            // owed is raised before answering because send() lowers it.
            ++connection.owed;
            answer(socket, std::move(request));
        }
    }

    void answer(QTcpSocket* socket, Request request)
    {
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            const QByteArray path = pathWithoutQuery(request.path);
            const auto byBody = std::find_if(bodyReplies_.begin(), bodyReplies_.end(), [&](const BodyReply& candidate) {
                return candidate.path == path && request.body.contains(candidate.text);
            });
            const auto found = replies_.find(path);
            // Body rules are checked before path replies; a request that matches neither gets 404
            // with "{}".
            reply = byBody != bodyReplies_.end() ? byBody->reply
                    : found != replies_.end()    ? found->second
                                                 : Reply::json("{}", 404);
            // The request is recorded before any reply goes out, so a waiting test also sees
            // requests whose reply is held or delayed.
            requests_.push_back(std::move(request));
            changed_.notify_all();
        }
        if (reply.hold) {
            held_.emplace_back(socket, std::move(reply));
        } else if (reply.delay.count() > 0) {
            // The QPointer skips a socket closed during the delay, and the reply is captured by
            // value.
            QTimer::singleShot(reply.delay, this, [this, socket = QPointer<QTcpSocket>(socket), reply] {
                if (socket)
                    send(socket, reply);
            });
        } else {
            send(socket, reply);
        }
    }

    void send(QTcpSocket* socket, const Reply& reply)
    {
        const auto found = connections_.find(socket);
        // A socket already closed and erased gets nothing, and owed is not touched.
        if (found == connections_.end())
            return;
        --found->second.owed;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        if (!reply.events.empty()) {
            // An event reply carries no Content-Length; chunked encoding marks its end instead.
            socket->write(head + "Transfer-Encoding: chunked\r\n\r\n");
            sendEvent(socket, reply, 0);
            return;
        }
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
        socket->write(head);
        socket->write(reply.body);
    }

    void sendEvent(QTcpSocket* socket, const Reply& reply, std::size_t index)
    {
        // Each event is scheduled one interval after the previous one. Its chunk size is written
        // in hex, so a 26-byte event starts with "1a\r\n". Once the index reaches the end, the
        // zero-length chunk ends the body.
        QTimer::singleShot(reply.eventInterval, this, [this, socket = QPointer<QTcpSocket>(socket), reply, index] {
            if (!socket)
                return;
            if (index == reply.events.size()) {
                socket->write("0\r\n\r\n");
                return;
            }
            const QByteArray& event = reply.events[index];
            socket->write(QByteArray::number(event.size(), 16) + "\r\n" + event + "\r\n");
            // flush pushes each chunk out at once, so the client receives the events spaced apart.
            socket->flush();
            sendEvent(socket, reply, index + 1);
        });
    }

    QThread thread_;
    std::promise<quint16> listening_;
    std::promise<void> stopped_;
    QTcpServer* tcpServer_ = nullptr;
    std::map<QTcpSocket*, Connection> connections_;
    // QPointer is used because a held socket may be deleted before release().
    std::vector<std::pair<QPointer<QTcpSocket>, Reply>> held_;

    // mutex_ guards replies_, bodyReplies_, requests_ and abandoned_. The members above it are
    // used only on the service thread.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<QByteArray, Reply> replies_;
    struct BodyReply {
        QByteArray path;
        QByteArray text;
        Reply reply;
    };
    std::vector<BodyReply> bodyReplies_;
    std::vector<Request> requests_;
    int abandoned_ = 0;
};

FakeAIService::FakeAIService() : server_(std::make_unique<Server>())
{
    // The constructor blocks until the server is listening, so baseURL() already has the port.
    port_ = server_->start();
}

FakeAIService::~FakeAIService()
{
    server_->stop();
}

QString FakeAIService::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void FakeAIService::setReply(const QByteArray& path, Reply reply)
{
    server_->setReply(path, std::move(reply));
}

void FakeAIService::setReplyWhenBodyHolds(const QByteArray& path, const QByteArray& text, Reply reply)
{
    server_->setReplyWhenBodyHolds(path, text, std::move(reply));
}

void FakeAIService::release()
{
    server_->release();
}

std::vector<FakeAIService::Request> FakeAIService::requests() const
{
    return server_->requests();
}

int FakeAIService::abandonedConnections() const
{
    return server_->abandonedConnections();
}

bool FakeAIService::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    // This returns false if the count is not reached within the timeout.
    return server_->waitUntil(timeout, [&] { return server_->requestCountLocked() >= count; });
}

bool FakeAIService::waitForAbandonedConnections(int count, std::chrono::milliseconds timeout) const
{
    return server_->waitUntil(timeout, [&] { return server_->abandonedLocked() >= count; });
}

} // namespace quillery::test

#include "FakeAIService.moc"
