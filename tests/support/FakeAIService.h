#pragma once

#include "ai/client/HttpSession.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace quillery::test {

// A stand-in for the AI web service on 127.0.0.1 and a free port, served from a thread of its own:
// HTTP/1.1 with Content-Length bodies and keep-alive. It records every request and answers each
// path with a canned reply (404 with an empty JSON object when none is set). Never the internet.
class FakeAIService {
public:
    struct Reply {
        int status = 200;
        ai::HttpHeaders headers;
        QByteArray body;
        // Waits this long before answering.
        std::chrono::milliseconds delay{0};
        // Answers only after release().
        bool hold = false;
        // When not empty, the body is sent chunked instead, one chunk per event, each flushed
        // after this interval.
        std::vector<QByteArray> events;
        std::chrono::milliseconds eventInterval{5};

        static Reply json(QByteArray body, int status = 200);
        // A body of this many bytes.
        static Reply bytes(qsizetype size, int status = 200);
        // A text/event-stream answer.
        static Reply stream(std::vector<QByteArray> events, std::chrono::milliseconds interval = std::chrono::milliseconds(5));
    };

    struct Request {
        QByteArray method;
        QByteArray path; // as sent, query included
        ai::HttpHeaders headers;
        QByteArray body;

        // The first header of that name, letter case ignored; empty when absent.
        QByteArray header(QByteArrayView name) const { return ai::headerValue(headers, name).value_or(QByteArray()); }
    };

    FakeAIService();
    ~FakeAIService();
    FakeAIService(const FakeAIService&) = delete;
    FakeAIService& operator=(const FakeAIService&) = delete;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT".
    QString baseURL() const;

    // Answers requests for this path (query excluded) with the reply from now on.
    void setReply(const QByteArray& path, Reply reply);
    // The same for the requests whose body holds text, before the path's own reply: one part of a
    // run refused while the others are answered. The first such reply set that fits is sent.
    void setReplyWhenBodyHolds(const QByteArray& path, const QByteArray& text, Reply reply);
    // Sends the replies held so far.
    void release();

    std::vector<Request> requests() const;
    // Connections the client closed while the service still owed them an answer.
    int abandonedConnections() const;

    // Wait up to the time-out; false when it passed first.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitForAbandonedConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    class Server;

private:
    std::unique_ptr<Server> server_;
    quint16 port_ = 0;
};

} // namespace quillery::test
