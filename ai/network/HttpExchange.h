#pragma once

// One HTTP/1.1 request and its response over a connection of its own (TCP, or TLS verified
// against the system's certificate authorities and the host's name), through the proxy the
// application's proxy settings give for the address. The response is read by HttpResponseParser,
// so a head past its limits ends the exchange at once. Redirects are followed here, one request per
// hop, each checked against the policy. Lives on the thread that made it, which runs an event loop.

#include "ai/client/HttpSession.h"
#include "ai/network/HttpResponseParser.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAbstractSocket;

namespace quillery::ai {

enum class RedirectPolicy {
    // Only to the same scheme, host and port, so headers such as the key never reach another host.
    sameOrigin,
    // To any http or https address, never from https to http; no request header is sent.
    webAddresses,
};

struct HttpExchangeOptions {
    RedirectPolicy redirects = RedirectPolicy::sameOrigin;
    int maxRedirects = 5;
    // When set, the most body bytes handed over at once; the connection is then read no further
    // ahead, so a slow reader holds the server back. Else whatever has arrived is handed over.
    qsizetype readAhead = 0;
    // Besides the request's own timeoutInterval between bytes, the end of the whole exchange.
    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever);
};

class HttpExchange final : public QObject {
    Q_OBJECT

public:
    // Each may return an error, which ends the exchange with it.
    using HeadHandler = std::function<std::optional<TransportError>(const HttpResponse&)>;
    using BodyHandler = std::function<std::optional<TransportError>(QByteArrayView)>;
    // The last call: no error when the whole response came. The exchange deletes itself later.
    using EndHandler = std::function<void(std::optional<TransportError>)>;

    HttpExchange(HttpRequest request, HttpExchangeOptions options, HeadHandler onHead, BodyHandler onBody,
                 EndHandler onEnd, QObject* parent = nullptr);
    ~HttpExchange() override;

    // Connects and sends. Ends at once, before returning, when the request cannot be sent.
    void start();
    // Ends with this error unless it has ended; the connection is closed at once.
    void stop(const TransportError& error);

    [[nodiscard]] const HttpRequest& request() const { return request_; }

private:
    void connectToServer();
    void sendRequest();
    void readResponse();
    void connectionClosed();
    void socketFailed();
    // Starts the next hop when the head is a redirect to follow; an error when it is refused.
    std::optional<TransportError> redirect(const HttpResponse& head, bool& following);
    void progressed();
    void end(std::optional<TransportError> error);
    void closeSocket();

    HttpRequest request_;
    HttpExchangeOptions options_;
    HeadHandler onHead_;
    BodyHandler onBody_;
    EndHandler onEnd_;
    int redirects_ = 0;
    std::unique_ptr<HttpResponseParser> parser_;
    QAbstractSocket* socket_ = nullptr;
    QTimer idle_;
    QTimer deadline_;
    bool ended_ = false;
};

} // namespace quillery::ai
