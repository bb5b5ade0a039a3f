#include "ai/network/QtHttpSession.h"

#include "base/Logging.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace quillery::ai {

namespace {

// Calls the caller's completion; a second call is a fault that would wake a waiter twice.
class CompletionOnce {
public:
    CompletionOnce(HttpCompletion completion, QByteArray operation)
        : completion_(std::move(completion)), operation_(std::move(operation))
    {
    }

    void operator()(std::optional<QByteArray> body, std::optional<HttpResponse> response,
                    std::optional<TransportError> error)
    {
        const bool alreadyCompleted = completed_.exchange(true);
        Q_ASSERT_X(!alreadyCompleted, "HttpDataTask", ("second completion of " + operation_).constData());
        if (alreadyCompleted)
            return;
        HttpCompletion completion = std::move(completion_);
        completion(std::move(body), std::move(response), std::move(error));
    }

private:
    HttpCompletion completion_;
    QByteArray operation_; // method and path, for the assertion
    std::atomic<bool> completed_{false};
};

using SharedCompletion = std::shared_ptr<CompletionOnce>;

// The most a stream's reply holds before the network waits for it to be read.
constexpr qint64 kStreamPacketBytes = 256 * 1024;

int transferTimeoutMilliseconds(double seconds)
{
    if (!(seconds > 0))
        return 1;
    const double milliseconds = std::ceil(seconds * 1000);
    if (milliseconds >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(milliseconds);
}

} // namespace

class NetworkWorker;
using NetworkCommand = std::function<void(NetworkWorker&)>;

// The commands of every thread wait in one queue under a standard lock, and only a wake-up without
// data goes through Qt's event queue: the order is the order of queueing, and each hand-over is
// visible to ThreadSanitizer, which cannot see the locks inside the Qt library.
class QtHttpSession::Core {
public:
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Queues the command; after shut-down runs ifShutDown on the calling thread instead.
    void post(NetworkCommand command, const std::function<void()>& ifShutDown);
    // The completion wrapped as the worker knows it, for cancelling this one task.
    std::shared_ptr<CompletionOnce> start(HttpRequest request, HttpCompletion completion);
    void startStream(HttpRequest request, HttpStreamData onData, HttpStreamEnd onEnd);
    void shutDown();
    // Called by the worker as the last thing it does.
    void workerStopped() { stopped_.set_value(); }

    std::deque<NetworkCommand> takeCommands()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(commands_, {});
    }

private:
    void wakeLocked();

    std::mutex mutex_;
    std::deque<NetworkCommand> commands_;
    bool shutDown_ = false;
    // QThread::wait() synchronises through Qt's own locks, which ThreadSanitizer cannot see.
    std::promise<void> stopped_;
    std::future<void> workerDone_ = stopped_.get_future();
    QThread thread_;
    NetworkWorker* worker_ = nullptr; // lives on thread_
};

// Owns the manager and the unfinished replies; every member is touched on the network thread only.
class NetworkWorker final : public QObject {
    Q_OBJECT

public:
    explicit NetworkWorker(QtHttpSession::Core& core) : core_(core) {}

    Q_INVOKABLE void runPending()
    {
        for (NetworkCommand& command : core_.takeCommands())
            command(*this);
    }

    void start(const HttpRequest& request, const SharedCompletion& completion);
    // On a manager of its own, so cancelAll() never reaches it; the manager goes with the stream.
    void startStream(const HttpRequest& request, HttpStreamData onData, HttpStreamEnd onEnd);
    void cancelAll();
    void cancel(const CompletionOnce* completion);
    void downloadImage(const QUrl& url, ImageDownloadCompletion done);
    void shutDown();

private:
    enum class Abort { none, cancelled, tooLarge };
    struct Pending {
        SharedCompletion completion;
        QByteArray method;
        Abort abort = Abort::none;
    };

    struct Download {
        ImageDownloadCompletion done;
        QString failure; // set when the download was stopped, for the log
        QUrl url;        // of this hop
        int redirects = 0;
        QDeadlineTimer deadline; // of the whole download, every hop included
    };

    struct Stream {
        std::unique_ptr<QNetworkAccessManager> manager;
        HttpStreamData onData;
        HttpStreamEnd onEnd;
        // Why we stopped the stream: cancelled, or what its packet handler ended it with.
        std::optional<TransportError> stoppedWith;
    };

    QNetworkAccessManager& manager();
    void abortReply(QNetworkReply* reply, Abort reason);
    // Hands a stream's waiting bytes to its handler; stops the stream when the handler ends it.
    void deliverStreamData(QNetworkReply* reply, Stream& stream);
    void finish(QNetworkReply* reply);
    void finishStream(QNetworkReply* reply);
    // Sends the download's request for its current hop.
    void requestImage(Download download);
    void stopDownload(QNetworkReply* reply, const QString& failure);
    void finishDownload(QNetworkReply* reply);

    QtHttpSession::Core& core_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::unordered_map<QNetworkReply*, Pending> pending_;
    std::unordered_map<QNetworkReply*, Stream> streams_;
    // Image downloads go through a manager of their own, so cancelAll() never reaches them.
    std::unique_ptr<QNetworkAccessManager> imageManager_;
    std::unordered_map<QNetworkReply*, Download> downloads_;
};

namespace {

std::unique_ptr<QNetworkAccessManager> makeManager()
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    // Never to another origin: the Authorization header would follow.
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    return manager;
}

QNetworkRequest networkRequestFor(const HttpRequest& request)
{
    QNetworkRequest networkRequest(request.url);
    // A null value would remove the header; an empty one is sent empty.
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    networkRequest.setTransferTimeout(transferTimeoutMilliseconds(request.timeoutInterval));
    return networkRequest;
}

QNetworkReply* send(QNetworkAccessManager& manager, const HttpRequest& request)
{
    const QNetworkRequest networkRequest = networkRequestFor(request);
    return request.body ? manager.sendCustomRequest(networkRequest, request.method, *request.body)
                        : manager.sendCustomRequest(networkRequest, request.method);
}

// How a finished reply failed as a transport, if it did. Qt reports an HTTP error status (401,
// 500, ...) as an error too, yet the body is there: only the connection and proxy errors, or no
// status at all, are failures of the transport.
std::optional<TransportError> transportErrorOf(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError code = reply.error();
    if (code == QNetworkReply::OperationCanceledError) // only the transfer timeout aborts besides us
        return TransportError::timedOut();
    if ((code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied) ||
        !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return TransportError{TransportError::Kind::network, reply.errorString()};
    return std::nullopt;
}

} // namespace

QNetworkAccessManager& NetworkWorker::manager()
{
    if (!manager_)
        manager_ = makeManager();
    return *manager_;
}

void NetworkWorker::start(const HttpRequest& request, const SharedCompletion& completion)
{
    if (!isAllowedRequestURL(request.url)) {
        qCDebug(lcAi).noquote() << request.method << "refused: unsupported URL";
        (*completion)(std::nullopt, std::nullopt, TransportError::unsupportedURL());
        return;
    }
    QNetworkReply* reply = send(manager(), request);
    pending_.emplace(reply, Pending{completion, request.method});
    // Nothing is read before the end, so the bytes waiting are all there are: one check per chunk.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply->bytesAvailable() > kMaxAnswerBytes)
            abortReply(reply, Abort::tooLarge);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    qCDebug(lcAi).noquote() << request.method << request.url.path() << "sent";
}

void NetworkWorker::startStream(const HttpRequest& request, HttpStreamData onData, HttpStreamEnd onEnd)
{
    if (!isAllowedRequestURL(request.url)) {
        qCDebug(lcAi).noquote() << request.method << "refused: unsupported URL";
        onEnd(TransportError::unsupportedURL());
        return;
    }
    Stream stream{makeManager(), std::move(onData), std::move(onEnd), std::nullopt};
    QNetworkReply* reply = send(*stream.manager, request);
    // The network stops reading while this much waits: a packet is never larger, and a slow
    // reader holds the service back instead of the body piling up here. Set from the event loop:
    // the request starts on its next turn, and a size given before that start is lost.
    QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(kStreamPacketBytes); }, Qt::QueuedConnection);
    streams_.emplace(reply, std::move(stream));
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        const auto found = streams_.find(reply);
        if (found != streams_.end())
            deliverStreamData(reply, found->second);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishStream(reply); });
    qCDebug(lcAi).noquote() << request.method << request.url.path() << "streaming";
}

void NetworkWorker::finishStream(QNetworkReply* reply)
{
    auto node = streams_.extract(reply);
    if (node.empty())
        return;
    Stream stream = std::move(node.mapped());
    reply->disconnect(this);
    if (!stream.stoppedWith && reply->bytesAvailable() > 0)
        stream.stoppedWith = stream.onData(reply->readAll());
    const std::optional<TransportError> error = stream.stoppedWith ? stream.stoppedWith : transportErrorOf(*reply);
    qCDebug(lcAi).noquote() << reply->url().path() << "stream ended" << (error ? error->description : QString());
    // The reply belongs to the manager: both go once the reply's signals are done.
    reply->deleteLater();
    stream.manager.release()->deleteLater();
    stream.onEnd(error);
}

void NetworkWorker::deliverStreamData(QNetworkReply* reply, Stream& stream)
{
    if (stream.stoppedWith || reply->bytesAvailable() <= 0)
        return;
    stream.stoppedWith = stream.onData(reply->readAll());
    // Finishes the reply at once, which ends the stream: stream is gone afterwards.
    if (stream.stoppedWith)
        reply->abort();
}

void NetworkWorker::abortReply(QNetworkReply* reply, Abort reason)
{
    const auto found = pending_.find(reply);
    if (found == pending_.end() || found->second.abort != Abort::none)
        return;
    found->second.abort = reason;
    reply->abort();
}

void NetworkWorker::cancelAll()
{
    std::vector<QNetworkReply*> replies;
    replies.reserve(pending_.size());
    for (const auto& [reply, pending] : pending_)
        replies.push_back(reply);
    // Aborting finishes a reply, which removes it from pending_.
    for (QNetworkReply* reply : replies)
        abortReply(reply, Abort::cancelled);
}

void NetworkWorker::cancel(const CompletionOnce* completion)
{
    const auto found = std::find_if(pending_.begin(), pending_.end(),
                                    [completion](const auto& entry) { return entry.second.completion.get() == completion; });
    if (found != pending_.end())
        abortReply(found->first, Abort::cancelled);
}

namespace {

// Where an image may come from, and each redirect of its download go.
bool isImageAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

void NetworkWorker::downloadImage(const QUrl& url, ImageDownloadCompletion done)
{
    if (!isImageAddress(url)) {
        qCDebug(lcAi) << "image download refused: not an http or https address";
        done(std::nullopt);
        return;
    }
    if (!imageManager_) {
        imageManager_ = std::make_unique<QNetworkAccessManager>();
        // Each redirect is checked and followed here, as a request of its own.
        imageManager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    requestImage(Download{std::move(done), {}, url, 0, QDeadlineTimer(kImageDownloadSeconds * 1000)});
}

void NetworkWorker::requestImage(Download download)
{
    const int remaining = int(std::max<qint64>(download.deadline.remainingTime(), 1));
    QNetworkRequest request(download.url);
    request.setTransferTimeout(remaining);
    QNetworkReply* reply = imageManager_->get(request);
    downloads_.emplace(reply, std::move(download));

    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxImageBytes)
            stopDownload(reply, QStringLiteral("too large"));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply->bytesAvailable() > kMaxImageBytes)
            stopDownload(reply, QStringLiteral("too large"));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishDownload(reply); });
    // The transfer time-out ends a stalled answer; this ends one that trickles.
    QTimer::singleShot(remaining, reply, [this, reply] { stopDownload(reply, QStringLiteral("timed out")); });
}

void NetworkWorker::stopDownload(QNetworkReply* reply, const QString& failure)
{
    const auto found = downloads_.find(reply);
    if (found == downloads_.end() || !found->second.failure.isEmpty())
        return;
    found->second.failure = failure;
    reply->abort();
}

void NetworkWorker::finishDownload(QNetworkReply* reply)
{
    auto node = downloads_.extract(reply);
    if (node.empty())
        return;
    Download download = std::move(node.mapped());
    reply->disconnect(this);
    reply->deleteLater();
    QString failure = download.failure;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (failure.isEmpty() && isRedirectStatus(status)) {
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const QUrl next = download.url.resolved(target);
        if (download.redirects == kMaxImageRedirects) {
            failure = QStringLiteral("too many redirects");
        } else if (!target.isValid() || target.isEmpty() || !isImageAddress(next)
                   || (download.url.scheme() == u"https" && next.scheme() == u"http")) {
            failure = QStringLiteral("redirect refused");
        } else {
            download.url = next;
            ++download.redirects;
            requestImage(std::move(download));
            return;
        }
    }
    const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().trimmed().toLower();
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    if (failure.isEmpty() && (status < 200 || status > 299))
        failure = QStringLiteral("status %1").arg(status);
    if (failure.isEmpty() && !type.startsWith("image/"))
        failure = QStringLiteral("not an image");
    QByteArray bytes = failure.isEmpty() ? reply->readAll() : QByteArray();
    if (failure.isEmpty() && bytes.size() > kMaxImageBytes)
        failure = QStringLiteral("too large");
    if (!failure.isEmpty()) {
        qCDebug(lcAi).noquote() << "image download failed:" << failure;
        download.done(std::nullopt);
        return;
    }
    qCDebug(lcAi) << "image downloaded:" << bytes.size() << "bytes";
    download.done(std::move(bytes));
}

void NetworkWorker::shutDown()
{
    cancelAll();
    for (auto& [reply, download] : std::exchange(downloads_, {})) {
        reply->disconnect(this);
        reply->abort();
        download.done(std::nullopt);
    }
    imageManager_.reset();
    std::vector<QNetworkReply*> streaming;
    for (auto& [reply, stream] : streams_) {
        stream.stoppedWith = TransportError::cancelled();
        streaming.push_back(reply);
    }
    for (QNetworkReply* reply : streaming)
        reply->abort();
    // A stream that did not finish at its abort would never report now: end it here.
    for (auto& [reply, stream] : std::exchange(streams_, {})) {
        reply->disconnect(this);
        stream.onEnd(TransportError::cancelled());
    }
    // A reply that did not finish at its abort would never report now: complete it here.
    for (auto& [reply, pending] : std::exchange(pending_, {})) {
        reply->disconnect(this);
        (*pending.completion)(std::nullopt, std::nullopt, TransportError::cancelled());
    }
    manager_.reset();
    thread()->quit();
    core_.workerStopped();
}

void NetworkWorker::finish(QNetworkReply* reply)
{
    auto node = pending_.extract(reply);
    if (node.empty())
        return;
    const Pending pending = std::move(node.mapped());
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<TransportError> error;
    if (pending.abort == Abort::cancelled)
        error = TransportError::cancelled();
    else if (pending.abort == Abort::tooLarge)
        error = TransportError::tooLarge();
    else
        error = transportErrorOf(*reply);

    const QByteArray& operation = pending.method;
    if (error) {
        qCDebug(lcAi).noquote() << operation << reply->url().path() << "failed:" << error->description;
        (*pending.completion)(std::nullopt, std::nullopt, std::move(error));
        return;
    }
    HttpResponse response;
    response.statusCode = status.toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        response.headers.emplace_back(name, value);
    QByteArray body = reply->readAll();
    qCDebug(lcAi).noquote() << operation << reply->url().path() << response.statusCode << body.size() << "bytes";
    (*pending.completion)(std::move(body), std::move(response), std::nullopt);
}

QtHttpSession::Core::Core()
{
    thread_.setObjectName(QStringLiteral("quillery network"));
    worker_ = new NetworkWorker(*this);
    worker_->moveToThread(&thread_);
    thread_.start();
}

QtHttpSession::Core::~Core()
{
    shutDown();
    // The thread has finished, so its object may go from here.
    delete worker_;
}

void QtHttpSession::Core::wakeLocked()
{
    QMetaObject::invokeMethod(worker_, "runPending", Qt::QueuedConnection);
}

void QtHttpSession::Core::post(NetworkCommand command, const std::function<void()>& ifShutDown)
{
    {
        std::lock_guard lock(mutex_);
        if (!shutDown_) {
            commands_.push_back(std::move(command));
            wakeLocked();
            return;
        }
    }
    ifShutDown();
}

std::shared_ptr<CompletionOnce> QtHttpSession::Core::start(HttpRequest request, HttpCompletion completion)
{
    auto once = std::make_shared<CompletionOnce>(std::move(completion), request.method + ' ' + request.url.path().toUtf8());
    post([request = std::move(request), once](NetworkWorker& worker) { worker.start(request, once); },
         [&once] { (*once)(std::nullopt, std::nullopt, TransportError::cancelled()); });
    return once;
}

void QtHttpSession::Core::startStream(HttpRequest request, HttpStreamData onData, HttpStreamEnd onEnd)
{
    auto end = std::make_shared<HttpStreamEnd>(std::move(onEnd));
    post([request = std::move(request), onData = std::move(onData), end](NetworkWorker& worker) mutable {
             worker.startStream(request, std::move(onData), std::move(*end));
         },
         [&end] { (*end)(TransportError::cancelled()); });
}

void QtHttpSession::Core::shutDown()
{
    {
        std::lock_guard lock(mutex_);
        if (shutDown_)
            return;
        shutDown_ = true;
        commands_.push_back([](NetworkWorker& worker) { worker.shutDown(); });
        wakeLocked();
    }
    Q_ASSERT_X(QThread::currentThread() != &thread_, "QtHttpSession", "shut down from its own thread");
    workerDone_.wait();
    thread_.wait();
}

namespace {

class QtHttpDataTask final : public HttpDataTask {
public:
    QtHttpDataTask(std::shared_ptr<QtHttpSession::Core> core, HttpRequest request, HttpCompletion completion)
        : core_(std::move(core)), request_(std::move(request)), completion_(std::move(completion))
    {
    }

    void resume() override
    {
        Q_ASSERT_X(completion_, "HttpDataTask", "resumed twice");
        if (completion_)
            started_ = core_->start(std::move(request_), std::exchange(completion_, {}));
    }

    void cancel() override
    {
        // Queued behind the start, so it finds the request however soon it comes.
        if (std::shared_ptr<CompletionOnce> started = started_.lock())
            core_->post([started](NetworkWorker& worker) { worker.cancel(started.get()); }, [] {});
    }

private:
    std::shared_ptr<QtHttpSession::Core> core_;
    HttpRequest request_;
    HttpCompletion completion_;
    // Gone once the task has completed.
    std::weak_ptr<CompletionOnce> started_;
};

class QtHttpStreamTask final : public HttpDataTask {
public:
    QtHttpStreamTask(std::shared_ptr<QtHttpSession::Core> core, HttpRequest request, HttpStreamData onData,
                     HttpStreamEnd onEnd)
        : core_(std::move(core)), request_(std::move(request)), onData_(std::move(onData)), onEnd_(std::move(onEnd))
    {
    }

    void resume() override
    {
        Q_ASSERT_X(onEnd_, "HttpDataTask", "resumed twice");
        if (onEnd_)
            core_->startStream(std::move(request_), std::exchange(onData_, {}), std::exchange(onEnd_, {}));
    }

private:
    std::shared_ptr<QtHttpSession::Core> core_;
    HttpRequest request_;
    HttpStreamData onData_;
    HttpStreamEnd onEnd_;
};

} // namespace

QtHttpSession::QtHttpSession() : core_(std::make_shared<Core>()) {}

QtHttpSession::~QtHttpSession()
{
    shutDown();
}

std::unique_ptr<HttpDataTask> QtHttpSession::dataTask(HttpRequest request, HttpCompletion completion)
{
    return std::make_unique<QtHttpDataTask>(core_, std::move(request), std::move(completion));
}

std::unique_ptr<HttpDataTask> QtHttpSession::streamTask(HttpRequest request, HttpStreamData onData, HttpStreamEnd onEnd)
{
    return std::make_unique<QtHttpStreamTask>(core_, std::move(request), std::move(onData), std::move(onEnd));
}

void QtHttpSession::downloadImage(const QUrl& url, ImageDownloadCompletion done)
{
    auto shared = std::make_shared<ImageDownloadCompletion>(std::move(done));
    core_->post([url, shared](NetworkWorker& worker) { worker.downloadImage(url, std::move(*shared)); },
                [&shared] { (*shared)(std::nullopt); });
}

void QtHttpSession::cancelRunningTasks()
{
    core_->post([](NetworkWorker& worker) { worker.cancelAll(); }, [] {});
}

void QtHttpSession::shutDown()
{
    core_->shutDown();
}

} // namespace quillery::ai

#include "QtHttpSession.moc"
