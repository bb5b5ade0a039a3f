#include "ai/client/HttpSession.h"

#include <QHostAddress>

#include <mutex>

namespace quillery::ai {

std::optional<QByteArray> headerValue(const HttpHeaders& headers, QByteArrayView name)
{
    for (const auto& [existingName, value] : headers) {
        if (QByteArrayView(existingName).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

TransportError TransportError::unsupportedURL()
{
    return {Kind::unsupportedURL, QStringLiteral("unsupported URL")};
}

TransportError TransportError::timedOut()
{
    return {Kind::timedOut, QStringLiteral("The request timed out.")};
}

TransportError TransportError::cancelled()
{
    return {Kind::cancelled, QStringLiteral("cancelled")};
}

TransportError TransportError::tooLarge()
{
    return {Kind::tooLarge, QStringLiteral("The answer is too large.")};
}

bool isLoopbackHost(const QString& host)
{
    if (host == u"localhost")
        return true;
    const QHostAddress address(host);
    return address == QHostAddress(QHostAddress::LocalHost) || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

bool isAllowedRequestURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host()));
}

namespace {

std::mutex sharedSessionMutex;
std::shared_ptr<HttpSession> sharedSession;

} // namespace

std::shared_ptr<HttpSession> sharedHttpSession()
{
    std::lock_guard lock(sharedSessionMutex);
    return sharedSession;
}

void installSharedHttpSession(std::shared_ptr<HttpSession> session)
{
    std::lock_guard lock(sharedSessionMutex);
    sharedSession = std::move(session);
}

std::unique_ptr<HttpDataTask> HttpSession::streamTask(HttpRequest request, HttpStreamData onData, HttpStreamEnd onEnd)
{
    return dataTask(std::move(request),
                    [onData = std::move(onData), onEnd = std::move(onEnd)](std::optional<QByteArray> body,
                                                                           std::optional<HttpResponse>,
                                                                           std::optional<TransportError> error) {
                        if (body && !body->isEmpty())
                            onData(std::move(*body));
                        onEnd(std::move(error));
                    });
}

void HttpSession::downloadImage(const QUrl&, ImageDownloadCompletion done)
{
    done(std::nullopt);
}

} // namespace quillery::ai
