/*
 * Implements the shared parts of the HTTP session: header lookup, the fixed transport errors, the
 * URL rules that keep the key off plain http except to this machine, the default stream and image
 * behaviour, and one app-wide session slot. makeNetworkHttpSession loads the network module once
 * and asks its table for a session. If loading fails, it returns a session whose every task fails
 * on resume() with the load error. The shared slot is one pointer under a mutex, read and replaced
 * from any thread.
 */
#include "ai/client/HttpSession.h"

#include "ai/client/NetworkModule.h"
#include "base/LoadableModule.h"
#include "base/Logging.h"

#include <mutex>

namespace quillery::ai {

std::optional<QByteArray> headerValue(const HttpHeaders& headers, QByteArrayView name)
{
    // A linear scan where the first match wins: with ("content-type","a") then
    // ("Content-Type","b"), asking for "CONTENT-TYPE" gives "a".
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
    // Set as a URL's host, an address takes its one canonical form ("127.1" → "127.0.0.1",
    // "0:0::1" → "::1"). A host is given without the brackets of a URL's IPv6 address.
    if (host.startsWith(u'['))
        return false;
    // Any host whose canonical form is not exactly one of the two loopback strings compares
    // unequal below, so it is refused.
    QUrl url;
    url.setHost(host, QUrl::StrictMode);
    const QString canonical = url.host();
    return canonical == u"127.0.0.1" || canonical == u"::1";
}

bool isAllowedRequestURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host()));
}

namespace {

// What stands for the network session when its module cannot be loaded: every request fails at
// once, saying why.
class UnavailableHttpSession final : public ThreadedHttpSession {
public:
    explicit UnavailableHttpSession(QString reason) : reason_(std::move(reason)) {}

    std::unique_ptr<HttpDataTask> dataTask(HttpRequest, HttpCompletion completion) override
    {
        return std::make_unique<FailingTask>(reason_, std::move(completion));
    }
    void cancelRunningTasks() override {}
    void downloadImage(const QUrl&, ImageDownloadCompletion done) override
    {
        done(std::nullopt, ImageDownloadFailure{.description = reason_});
    }
    void shutDown() override {}

private:
    class FailingTask final : public HttpDataTask {
    public:
        FailingTask(QString reason, HttpCompletion completion)
            : reason_(std::move(reason)), completion_(std::move(completion))
        {
        }
        void resume() override
        {
            // Taking the completion out means a second resume() calls nothing, so the completion
            // runs at most once.
            if (HttpCompletion completion = std::exchange(completion_, nullptr))
                completion(std::nullopt, std::nullopt, TransportError{TransportError::Kind::network, reason_});
        }

    private:
        QString reason_;
        HttpCompletion completion_;
    };

    QString reason_;
};

const ModuleEntry<NetworkModuleTable>& networkModule()
{
    // The static is initialised once, even with concurrent first calls, and a failed load is kept
    // too: later sessions do not retry the module.
    static const ModuleEntry<NetworkModuleTable> entry =
        loadModuleEntry<NetworkModuleTable>(QString::fromLatin1(kNetworkModuleFileName));
    return entry;
}

std::mutex sharedSessionMutex;
std::shared_ptr<HttpSession> sharedSession;

} // namespace

std::shared_ptr<HttpSession> sharedHttpSession()
{
    std::lock_guard lock(sharedSessionMutex);
    // The caller gets its own reference, so the session stays alive even if another thread
    // installs a replacement.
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
                        // The whole body arrives here as one packet, and an empty body sends none.
                        // A stop error from onData becomes the end and returns early, so onEnd
                        // never runs twice.
                        if (body && !body->isEmpty()) {
                            if (std::optional<TransportError> stop = onData(std::move(*body)))
                                return onEnd(std::move(stop));
                        }
                        onEnd(std::move(error));
                    });
}

bool isImageAddress(const QUrl& url)
{
    // Unlike isAllowedRequestURL, plain http to any host is accepted, because no key is sent with
    // an image download.
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

void HttpSession::downloadImage(const QUrl&, ImageDownloadCompletion done)
{
    done(std::nullopt, ImageDownloadFailure{.description = QStringLiteral("Images cannot be downloaded here.")});
}

std::shared_ptr<ThreadedHttpSession> makeNetworkHttpSession()
{
    const ModuleEntry<NetworkModuleTable>& module = networkModule();
    // When the table is null, the load error is expected to be set; its description is both logged
    // and given to every failing task.
    if (!module.table) {
        qCWarning(lcAi).noquote() << module.error->description();
        return std::make_shared<UnavailableHttpSession>(module.error->description());
    }
    return module.table->makeSession();
}

} // namespace quillery::ai
