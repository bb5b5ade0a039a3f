/*
 * Runs one HTTP/1.1 exchange over its own TCP or TLS socket. start() checks the request and
 * connects, sendRequest() writes head and body once connected, and readResponse() feeds the
 * arriving bytes to an HttpResponseParser, calling onHead when the head is parsed and onBody with
 * each read's body bytes. A redirect closes the socket and repeats the connection steps with a new
 * parser. Every way out passes through end(), which stops both timers, closes the socket,
 * schedules deletion and calls onEnd at most once.
 */
#include "ai/network/HttpExchange.h"

#include "base/Logging.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quillery::ai {

namespace {

int milliseconds(double seconds)
{
    // !(seconds > 0) also catches NaN, so zero, negative and NaN intervals all become 1 ms. Any
    // other value is rounded up (0.0001 s gives 1 ms, 2.5 s gives 2500 ms) and capped at the
    // largest int.
    if (!(seconds > 0))
        return 1;
    const double value = std::ceil(seconds * 1000);
    return value >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}

TransportError networkError(QString description)
{
    return TransportError{TransportError::Kind::network, std::move(description)};
}

bool isRedirectStatus(int status)
{
    // 304 and the other 3xx codes are not followed; their answers go to onHead like any other.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https";
}

int portOf(const QUrl& url)
{
    return url.port(url.scheme() == u"https" ? 443 : 80);
}

bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && portOf(a) == portOf(b);
}

// What a header may hold on the wire: a name of token characters, a value without line breaks. A
// value that broke its line would add headers of its own, or a second request.
bool isSendable(const QByteArray& name, const QByteArray& value)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        if (c <= ' ' || c == ':' || c == 127)
            return false;
    }
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

// The headers this exchange writes itself.
bool isFramingHeader(QByteArrayView name)
{
    // sendRequest() drops the caller's headers with these names and writes Host, Content-Length
    // and Connection itself. Transfer-Encoding is never written, so a body always goes with
    // Content-Length.
    for (const QByteArrayView own : {"Host", "Content-Length", "Connection", "Transfer-Encoding"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The proxy the network library's own requests would take for this address (none for loopback):
// the application's proxy, or the system's when the application asked for it. The connection
// tunnels through it, so only proxies that can tunnel qualify.
QNetworkProxy proxyFor(const QUrl& url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() == QNetworkProxy::NoProxy || proxy.capabilities().testFlag(QNetworkProxy::TunnelingCapability))
            return proxy;
    }
    // One that cannot tunnel fails the connection rather than being bypassed.
    return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.front();
}

} // namespace

HttpExchange::HttpExchange(HttpRequest request, HttpExchangeOptions options, HeadHandler onHead, BodyHandler onBody,
                           EndHandler onEnd, QObject* parent)
    : QObject(parent), request_(std::move(request)), options_(options), onHead_(std::move(onHead)),
      onBody_(std::move(onBody)), onEnd_(std::move(onEnd))
{
    // The idle timer ends the exchange with timedOut after timeoutInterval without progress; the
    // deadline timer, started in start(), ends it when the overall deadline passes.
    idle_.setSingleShot(true);
    idle_.setInterval(milliseconds(request_.timeoutInterval));
    connect(&idle_, &QTimer::timeout, this, [this] { stop(TransportError::timedOut()); });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { stop(TransportError::timedOut()); });
}

HttpExchange::~HttpExchange() = default;

void HttpExchange::start()
{
    const QUrl& url = request_.url;
    // Each check fails through end(), so onEnd runs before start() returns and no socket is made.
    if (!url.isValid() || url.host().isEmpty() || !isWebScheme(url.scheme()))
        return end(TransportError::unsupportedURL());
    for (const auto& [name, value] : request_.headers) {
        if (!isSendable(name, value))
            return end(networkError(QStringLiteral("A request header cannot be sent.")));
    }
    if (url.scheme() == u"https" && !QSslSocket::supportsSsl())
        return end(networkError(QStringLiteral("TLS is not available on this system.")));
    if (!options_.deadline.isForever())
        deadline_.start(int(std::clamp<qint64>(options_.deadline.remainingTime(), 1, std::numeric_limits<int>::max())));
    connectToServer();
}

void HttpExchange::stop(const TransportError& error)
{
    end(error);
}

void HttpExchange::connectToServer()
{
    // Each connection gets a new parser, so a redirect starts clean. The second argument says
    // whether the method is HEAD, whose answer has no body.
    parser_ = std::make_unique<HttpResponseParser>(HttpResponseLimits{}, request_.method == "HEAD");
    const QUrl& url = request_.url;
    const QString host = url.host(QUrl::FullyEncoded);
    const bool tls = url.scheme() == u"https";
    QSslSocket* sslSocket = tls ? new QSslSocket(this) : nullptr;
    socket_ = tls ? sslSocket : static_cast<QAbstractSocket*>(new QTcpSocket(this));
    socket_->setProxy(proxyFor(url));
    // readAhead also caps each read in readResponse().
    if (options_.readAhead > 0)
        socket_->setReadBufferSize(options_.readAhead);

    QAbstractSocket* socket = socket_;
    connect(socket, &QAbstractSocket::readyRead, this, &HttpExchange::readResponse);
    connect(socket, &QAbstractSocket::bytesWritten, this, &HttpExchange::progressed);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::connectionClosed);
    // The server closing the connection counts as a close, not a failure, since the end of the
    // connection may end the answer.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            connectionClosed();
        else
            socketFailed();
    });
    // Starts the idle timer, so a connection that never comes up also times out.
    progressed();
    if (tls) {
        // The certificate is checked against the system's authorities and this host's name; any
        // error fails the handshake, as nothing here ever ignores one.
        connect(sslSocket, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
        connect(sslSocket, &QSslSocket::encryptedBytesWritten, this, &HttpExchange::progressed);
        sslSocket->connectToHostEncrypted(host, quint16(portOf(url)));
    } else {
        // Plain TCP sends on connected, while TLS waits for encrypted, so nothing goes out before
        // the handshake.
        connect(socket, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
        socket->connectToHost(host, quint16(portOf(url)));
    }
}

void HttpExchange::sendRequest()
{
    progressed();
    const QUrl& url = request_.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 host such as ::1 is written as [::1]. The port follows only when the address names
    // one, since port() is -1 otherwise.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());

    QByteArray head = request_.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : request_.headers) {
        if (!isFramingHeader(name))
            head += name + ": " + value + "\r\n";
    }
    // A body that is present but empty still sends "Content-Length: 0".
    if (request_.body)
        head += "Content-Length: " + QByteArray::number(request_.body->size()) + "\r\n";
    // One request per connection: the end of the connection may end the answer, and nothing is
    // left open between requests.
    head += "Connection: close\r\n\r\n";
    socket_->write(head);
    if (request_.body)
        socket_->write(*request_.body);
}

void HttpExchange::readResponse()
{
    while (!ended_ && socket_) {
        // With readAhead set, each pass takes at most that many bytes, and the loop repeats until
        // the socket has none left.
        const QByteArray bytes = options_.readAhead > 0 ? socket_->read(options_.readAhead) : socket_->readAll();
        if (bytes.isEmpty())
            return;
        progressed();

        // Usually one piece; a chunked body cut at chunk bounds gives several, handed over as one.
        QByteArrayView piece;
        QByteArray joined;
        // The first non-empty view is kept without a copy; a second one copies it into joined and
        // appends. The views point into bytes, which outlives their use below.
        const auto collect = [&](QByteArrayView view) {
            if (view.isEmpty())
                return;
            if (piece.isEmpty() && joined.isEmpty()) {
                piece = view;
                return;
            }
            if (joined.isEmpty())
                joined = piece.toByteArray();
            joined += view;
        };
        qsizetype used = 0;
        while (used < bytes.size() && !parser_->failed() && !parser_->complete()) {
            const bool hadHead = parser_->headComplete();
            used += parser_->feed(QByteArrayView(bytes).sliced(used), collect);
            if (parser_->failed())
                return end(HttpResponseParser::transportError(parser_->error()));
            // True only on the feed that completes the head, so redirect and onHead run once per
            // connection.
            if (!hadHead && parser_->headComplete()) {
                bool following = false;
                if (std::optional<TransportError> refused = redirect(parser_->response(), following))
                    return end(std::move(refused));
                // The redirect has already replaced the socket and parser, so the rest of these
                // bytes belongs to the old answer and is dropped.
                if (following)
                    return;
                if (onHead_) {
                    if (std::optional<TransportError> stopped = onHead_(parser_->response()))
                        return end(std::move(stopped));
                }
            }
        }
        // Body bytes reach onBody only after the head has passed redirect and onHead. Bytes past a
        // complete answer are never fed to the parser.
        const QByteArrayView packet = joined.isEmpty() ? piece : QByteArrayView(joined);
        if (!packet.isEmpty() && onBody_) {
            if (std::optional<TransportError> stopped = onBody_(packet))
                return end(std::move(stopped));
        }
        if (parser_->complete())
            return end(std::nullopt);
    }
}

void HttpExchange::connectionClosed()
{
    if (ended_ || !socket_)
        return;
    // Drains what the socket still holds before telling the parser that the input has ended.
    readResponse();
    if (ended_)
        return;
    // After finish(), a failed parser ends the exchange with its error; any other state counts as
    // a finished answer.
    parser_->finish();
    if (parser_->failed())
        return end(HttpResponseParser::transportError(parser_->error()));
    end(std::nullopt);
}

void HttpExchange::socketFailed()
{
    if (ended_ || !socket_)
        return;
    // The error text is read before end() closes and drops the socket.
    end(networkError(socket_->errorString()));
}

std::optional<TransportError> HttpExchange::redirect(const HttpResponse& head, bool& following)
{
    if (!isRedirectStatus(head.statusCode))
        return std::nullopt;
    const std::optional<QByteArray> location = headerValue(head.headers, "Location");
    // A redirect that names no address is an answer like any other.
    if (!location || location->isEmpty())
        return std::nullopt;
    const QUrl target = QUrl::fromEncoded(*location);
    const QUrl next = request_.url.resolved(target);
    const QUrl& current = request_.url;
    // sameOrigin needs scheme, host and port unchanged. Any other policy allows every web address
    // except a step from https down to http.
    const bool allowed =
        target.isValid() && next.isValid() && !next.host().isEmpty() && isWebScheme(next.scheme()) &&
        (options_.redirects == RedirectPolicy::sameOrigin ? isSameOrigin(current, next)
                                                           : !(current.scheme() == u"https" && next.scheme() == u"http"));
    if (!allowed)
        return networkError(QStringLiteral("The server redirected to an address that is not allowed."));
    // Counted across the whole exchange; with maxRedirects at 0, every allowed redirect is refused
    // here.
    if (redirects_ >= options_.maxRedirects)
        return networkError(QStringLiteral("The server redirected too many times."));
    ++redirects_;
    following = true;
    qCDebug(lcAi).noquote() << "redirected" << head.statusCode << "to" << next.path();

    // Only 307 and 308 repeat the method and its body; the others go on with GET.
    if (head.statusCode != 307 && head.statusCode != 308 && request_.method != "HEAD") {
        request_.method = "GET";
        request_.body.reset();
        // Content-Type goes with the dropped body; every other caller header is kept for the next
        // request.
        std::erase_if(request_.headers, [](const auto& header) {
            return QByteArrayView(header.first).compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    }
    request_.url = next;
    // Closing first detaches the old socket's signals, so its abort cannot end the exchange.
    closeSocket();
    connectToServer();
    return std::nullopt;
}

void HttpExchange::progressed()
{
    if (!ended_)
        idle_.start();
}

void HttpExchange::closeSocket()
{
    if (!socket_)
        return;
    // Detached before abort(), whose disconnected and error signals would otherwise re-enter
    // connectionClosed() or socketFailed(). deleteLater() is used because this may run inside one
    // of the socket's own signals.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
}

void HttpExchange::end(std::optional<TransportError> error)
{
    if (ended_)
        return;
    // Set first, so the calls below and any later signal or timer cannot end the exchange again.
    ended_ = true;
    idle_.stop();
    deadline_.stop();
    closeSocket();
    deleteLater();
    // onEnd_ is moved out before the call, so it is empty afterwards and the handler runs at most
    // once. The object stays alive during the call, since its deletion is only scheduled.
    if (EndHandler onEnd = std::move(onEnd_))
        onEnd(std::move(error));
}

} // namespace quillery::ai
