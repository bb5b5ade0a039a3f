#include "ai/network/QtHttpSession.h"

#include "ai/network/HttpExchange.h"
#include "base/Logging.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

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
    bool isNetworkThread() const { return QThread::currentThread() == &thread_; }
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

// Owns the running exchanges; every member is touched on the network thread only.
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
    void startStream(const HttpRequest& request, HttpStreamData onData, HttpStreamEnd onEnd);
    void cancelAll();
    void cancel(const CompletionOnce* completion);
    void downloadImage(const QUrl& url, ImageDownloadCompletion done);
    void shutDown();

private:
    struct Running {
        QPointer<HttpExchange> exchange; // null once it has gone
        // The service's request it answers; null for streams and image downloads, which only the
        // shut-down cancels.
        const CompletionOnce* request = nullptr;
    };

    // Starts the exchange and keeps it for cancelling.
    void launch(HttpExchange* exchange, const CompletionOnce* request);

    QtHttpSession::Core& core_;
    std::vector<Running> running_;
};

void NetworkWorker::launch(HttpExchange* exchange, const CompletionOnce* request)
{
    std::erase_if(running_, [](const Running& running) { return running.exchange.isNull(); });
    running_.push_back(Running{exchange, request});
    exchange->start();
}

void NetworkWorker::start(const HttpRequest& request, const SharedCompletion& completion)
{
    if (!isAllowedRequestURL(request.url)) {
        qCDebug(lcAi).noquote() << request.method << "refused: unsupported URL";
        (*completion)(std::nullopt, std::nullopt, TransportError::unsupportedURL());
        return;
    }
    struct Answer {
        HttpResponse response;
        QByteArray body;
    };
    auto answer = std::make_shared<Answer>();
    const QByteArray operation = request.method + ' ' + request.url.path().toUtf8();
    auto* exchange = new HttpExchange(
        request, {},
        [answer](const HttpResponse& head) {
            answer->response = head;
            // Taken in one piece when the length is known; past the limit it fails anyway.
            const qint64 length = headerValue(head.headers, "Content-Length").value_or("0").toLongLong();
            answer->body.reserve(qsizetype(std::clamp<qint64>(length, 0, kMaxAnswerBytes)));
            return std::optional<TransportError>();
        },
        [answer](QByteArrayView bytes) {
            if (answer->body.size() + bytes.size() > kMaxAnswerBytes)
                return std::optional(TransportError::tooLarge());
            answer->body.append(bytes);
            return std::optional<TransportError>();
        },
        [answer, completion, operation](std::optional<TransportError> error) {
            if (error) {
                qCDebug(lcAi).noquote() << operation << "failed:" << error->description;
                (*completion)(std::nullopt, std::nullopt, std::move(error));
                return;
            }
            qCDebug(lcAi).noquote() << operation << answer->response.statusCode << answer->body.size() << "bytes";
            (*completion)(std::move(answer->body), std::move(answer->response), std::nullopt);
        },
        this);
    qCDebug(lcAi).noquote() << operation << "sent";
    launch(exchange, completion.get());
}

void NetworkWorker::startStream(const HttpRequest& request, HttpStreamData onData, HttpStreamEnd onEnd)
{
    if (!isAllowedRequestURL(request.url)) {
        qCDebug(lcAi).noquote() << request.method << "refused: unsupported URL";
        onEnd(TransportError::unsupportedURL());
        return;
    }
    // Nothing is read ahead of the packet handler: a slow reader holds the service back instead of
    // the body piling up here.
    HttpExchangeOptions options;
    options.readAhead = kStreamPacketBytes;
    const QString path = request.url.path();
    auto* exchange = new HttpExchange(
        request, options, nullptr,
        [onData = std::move(onData)](QByteArrayView packet) { return onData(packet.toByteArray()); },
        [onEnd = std::move(onEnd), path](std::optional<TransportError> error) {
            qCDebug(lcAi).noquote() << path << "stream ended" << (error ? error->description : QString());
            onEnd(std::move(error));
        },
        this);
    qCDebug(lcAi).noquote() << request.method << path << "streaming";
    launch(exchange, nullptr);
}

void NetworkWorker::cancelAll()
{
    // Stopping ends an exchange at once, which may start no other: a copy is safe to walk.
    for (const Running& running : std::vector(running_)) {
        if (running.exchange && running.request)
            running.exchange->stop(TransportError::cancelled());
    }
}

void NetworkWorker::cancel(const CompletionOnce* completion)
{
    for (const Running& running : std::vector(running_)) {
        if (running.exchange && running.request == completion)
            running.exchange->stop(TransportError::cancelled());
    }
}

void NetworkWorker::downloadImage(const QUrl& url, ImageDownloadCompletion done)
{
    if (!isImageAddress(url)) {
        qCDebug(lcAi) << "image download refused: not an http or https address";
        done(std::nullopt, ImageDownloadFailure{.kind = ImageDownloadFailure::Kind::refused});
        return;
    }
    HttpRequest request;
    request.url = url;
    request.timeoutInterval = kImageDownloadSeconds;
    HttpExchangeOptions options;
    options.redirects = RedirectPolicy::webAddresses;
    options.maxRedirects = kMaxImageRedirects;
    options.deadline = QDeadlineTimer(kImageDownloadSeconds * 1000);
    struct Download {
        QByteArray image;
        // Why the answer's head was refused.
        std::optional<ImageDownloadFailure> refusal;
    };
    auto download = std::make_shared<Download>();
    auto* exchange = new HttpExchange(
        std::move(request), options,
        [download](const HttpResponse& head) -> std::optional<TransportError> {
            const auto refuse = [&download](ImageDownloadFailure failure, QString why) {
                download->refusal = std::move(failure);
                return TransportError{TransportError::Kind::network, std::move(why)};
            };
            using Kind = ImageDownloadFailure::Kind;
            if (!isSuccessStatus(head.statusCode)) {
                return refuse({.kind = Kind::status, .statusCode = head.statusCode},
                              QStringLiteral("status %1").arg(head.statusCode));
            }
            if (!headerValue(head.headers, "Content-Type").value_or(QByteArray()).trimmed().toLower().startsWith("image/"))
                return refuse({.kind = Kind::notAnImage}, QStringLiteral("not an image"));
            const std::optional<QByteArray> length = headerValue(head.headers, "Content-Length");
            if (length && length->trimmed().toLongLong() > kMaxImageBytes)
                return TransportError::tooLarge();
            return std::nullopt;
        },
        [download](QByteArrayView bytes) {
            if (download->image.size() + bytes.size() > kMaxImageBytes)
                return std::optional(TransportError::tooLarge());
            download->image.append(bytes);
            return std::optional<TransportError>();
        },
        [download, done = std::move(done)](std::optional<TransportError> error) {
            if (!error) {
                qCDebug(lcAi) << "image downloaded:" << download->image.size() << "bytes";
                done(std::move(download->image), std::nullopt);
                return;
            }
            qCDebug(lcAi).noquote() << "image download failed:" << error->description;
            using Kind = ImageDownloadFailure::Kind;
            ImageDownloadFailure failure{.description = error->description};
            if (download->refusal)
                failure = *download->refusal;
            else if (error->kind == TransportError::Kind::tooLarge)
                failure.kind = Kind::tooLarge;
            else if (error->kind == TransportError::Kind::timedOut)
                failure.kind = Kind::timedOut;
            done(std::nullopt, std::move(failure));
        },
        this);
    launch(exchange, nullptr);
}

void NetworkWorker::shutDown()
{
    // Every exchange ends here, once: the service's requests and streams as cancelled, the image
    // downloads as failed.
    for (const Running& running : std::exchange(running_, {})) {
        if (running.exchange)
            running.exchange->stop(TransportError::cancelled());
    }
    thread()->quit();
    core_.workerStopped();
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
                [&shared] {
                    (*shared)(std::nullopt, ImageDownloadFailure{.description = TransportError::cancelled().description});
                });
}

void QtHttpSession::cancelRunningTasks()
{
    core_->post([](NetworkWorker& worker) { worker.cancelAll(); }, [] {});
}

void QtHttpSession::shutDown()
{
    // The session's last owner may let go of it in a completion, on the network thread, which
    // cannot wait for its own end: another thread shuts the core down and lets go of it then.
    if (core_->isNetworkThread()) {
        std::thread([core = core_] { core->shutDown(); }).detach();
        return;
    }
    core_->shutDown();
}

} // namespace quillery::ai

#include "QtHttpSession.moc"
