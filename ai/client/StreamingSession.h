#pragma once

// One streamed request: its answer's events read as records of type T and reported through three
// callbacks. All of them run on the HTTP session's thread, in the order of the stream; the session
// keeps itself alive until its request ended.

#include "ai/client/AIError.h"
#include "ai/client/HttpSession.h"
#include "ai/client/StreamEventReader.h"

#include <QString>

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
                      if (onReceiveContent)
                          onReceiveContent(*this, std::move(record).value());
                      return true;
                  },
                  [this](AIError error) {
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
        session->streamTask(
                    request_, [self](QByteArray packet) { self->receive(packet); },
                    [self](std::optional<TransportError> error) { self->complete(std::move(error)); })
            ->resume();
    }

    // One packet of the answer, as the network hands it over.
    void receive(QByteArrayView packet) { reader_.receive(packet); }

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
};

} // namespace quillery::ai
