#pragma once

// One streamed request: its answer's events read as records of type T and reported through three
// callbacks. All of them run on the HTTP session's thread, in the order of the stream; the session
// keeps itself alive until its request ended.

#include "ai/client/AIError.h"
#include "ai/client/HttpSession.h"
#include "ai/client/StreamEventReader.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillery::ai {

template <typename T>
class StreamingSession final : public std::enable_shared_from_this<StreamingSession<T>> {
public:
    // Set before start().
    std::function<void(StreamingSession&, T)> onReceiveContent;
    // An event that reads as no record, bytes that are no UTF-8, or the service's error; the stream
    // goes on.
    std::function<void(StreamingSession&, AIError)> onProcessingError;
    // Once, with the transport's error or none; the answer's status is never looked at.
    std::function<void(StreamingSession&, std::optional<TransportError>)> onComplete;

    const QString streamingCompletionMarker = QStringLiteral("[DONE]");

    StreamingSession(HttpRequest request, std::shared_ptr<HttpSession> session)
        : request_(std::move(request)), session_(std::move(session)),
          reader_(streamingCompletionMarker,
                  [this](QByteArrayView json, DecodingError& error) {
                      DecodeResult<T> record = decode<T>(json);
                      if (!record) {
                          error = record.error();
                          return false;
                      }
                      ++events_;
                      if (onReceiveContent)
                          onReceiveContent(*this, std::move(record).value());
                      return true;
                  },
                  [this](AIError error) {
                      ++events_;
                      if (onProcessingError)
                          onProcessingError(*this, std::move(error));
                  })
    {
    }
    StreamingSession(const StreamingSession&) = delete;
    StreamingSession& operator=(const StreamingSession&) = delete;

    const HttpRequest& urlRequest() const { return request_; }

    // Sends the request and returns at once; only on a session held by a shared_ptr. Without an
    // HTTP session the request ends at once as cancelled.
    void start()
    {
        // Not kept: the HTTP session must never be released on its own thread.
        const std::shared_ptr<HttpSession> session = std::exchange(session_, {});
        if (!session)
            return complete(TransportError::cancelled());
        auto self = this->shared_from_this();
        lastEventTime_ = std::chrono::steady_clock::now();
        session->streamTask(
                    request_, [self](QByteArray packet) { return self->receive(packet); },
                    [self](std::optional<TransportError> error) { self->complete(std::move(error)); })
            ->resume();
    }

    // One packet of the answer, as the network hands it over. The error the request must end
    // with, if any: an event grew past the reader's limit (tooLarge), or bytes keep coming but no
    // event did for the request's timeoutInterval (timedOut; the network's own time-out ends a
    // silent stream).
    [[nodiscard]] std::optional<TransportError> receive(QByteArrayView packet)
    {
        if (!reader_.receive(packet))
            return TransportError::tooLarge();
        const auto now = std::chrono::steady_clock::now();
        if (events_ != eventsAtLastPacket_) {
            eventsAtLastPacket_ = events_;
            lastEventTime_ = now;
        } else if (std::chrono::duration<double>(now - lastEventTime_).count() > request_.timeoutInterval) {
            return TransportError::timedOut();
        }
        return std::nullopt;
    }

    // The end of the answer: what is still waiting is reported, then onComplete runs.
    void complete(std::optional<TransportError> error)
    {
        reader_.finish();
        if (onComplete)
            onComplete(*this, std::move(error));
    }

    // The event text carried over to the next packet.
    const QString& carried() const { return reader_.carried(); }

private:
    HttpRequest request_;
    std::shared_ptr<HttpSession> session_;
    StreamEventReader reader_;
    // Records and errors read so far, and when the last of them came.
    quint64 events_ = 0;
    quint64 eventsAtLastPacket_ = 0;
    std::chrono::steady_clock::time_point lastEventTime_ = std::chrono::steady_clock::now();
};

} // namespace quillery::ai
