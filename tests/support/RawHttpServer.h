#pragma once

// A loopback server for answers no well-behaved server gives: it reads a request's head, then
// writes whatever its source makes, piece by piece, until the source ends or the client closes.
// Plain sockets on a thread of its own; the answer is generated, never stored whole.

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quillery::test {

class RawHttpServer {
public:
    // The next piece of the answer, given how many bytes were written before it; empty ends it.
    using Source = std::function<QByteArray(qint64 written)>;

    struct Outcome {
        qint64 written = 0;
        bool clientClosed = false; // the client closed the connection before the answer ended
    };

    // Waits pause between pieces, to trickle the answer.
    explicit RawHttpServer(Source source, std::chrono::microseconds pause = {})
        : source_(std::move(source)), pause_(pause)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listener_, 4) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~RawHttpServer()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // The outcome of the first connection, once it ended.
    std::optional<Outcome> waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [this] { return outcome_.has_value(); });
        return outcome_;
    }

private:
    void serve()
    {
        while (!stopping_) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                return;
            Outcome outcome = answer(connection);
            ::close(connection);
            std::lock_guard lock(mutex_);
            if (!outcome_)
                outcome_ = outcome;
            changed_.notify_all();
        }
    }

    Outcome answer(int connection)
    {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return Outcome{0, true};
            request.append(buffer, got);
        }
        Outcome outcome;
        while (!stopping_) {
            const QByteArray piece = source_(outcome.written);
            if (piece.isEmpty())
                return outcome;
            for (qsizetype sent = 0; sent < piece.size();) {
                const ssize_t wrote = ::send(connection, piece.constData() + sent, size_t(piece.size() - sent), MSG_NOSIGNAL);
                if (wrote <= 0) {
                    outcome.clientClosed = true;
                    return outcome;
                }
                sent += wrote;
                outcome.written += wrote;
            }
            if (pause_.count() > 0)
                std::this_thread::sleep_for(pause_);
        }
        return outcome;
    }

    Source source_;
    std::chrono::microseconds pause_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Outcome> outcome_;
};

// An answer whose head never ends: a status line, then headers of lineBytes each (one endless
// header when lineBytes is 0) until totalBytes, in pieces of pieceBytes.
inline RawHttpServer::Source endlessHead(qint64 totalBytes, qsizetype pieceBytes, qsizetype lineBytes = 0)
{
    return [=](qint64 written) {
        if (written >= totalBytes)
            return QByteArray();
        if (written == 0)
            return QByteArray("HTTP/1.1 200 OK\r\nX-Long: ");
        QByteArray piece(pieceBytes, 'a');
        // Line breaks at every lineBytes of the stream, so the head is many ordinary lines.
        for (qint64 at = lineBytes > 0 ? (written / lineBytes + 1) * lineBytes : -1; lineBytes > 0 && at + 12 < written + pieceBytes;
             at += lineBytes)
            piece.replace(qsizetype(at - written), 12, "\r\nX-Next: aa");
        return piece;
    };
}

} // namespace quillery::test
