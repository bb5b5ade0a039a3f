#include "ai/client/QtHttpSession.h"

#include "base/Logging.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QThread>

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
    void start(HttpRequest request, HttpCompletion completion);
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
    void cancelAll();
    void shutDown();

private:
    enum class Abort { none, cancelled, tooLarge };
    struct Pending {
        SharedCompletion completion;
        QByteArray method;
        Abort abort = Abort::none;
    };

    QNetworkAccessManager& manager();
    void abortReply(QNetworkReply* reply, Abort reason);
    void finish(QNetworkReply* reply);

    QtHttpSession::Core& core_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::unordered_map<QNetworkReply*, Pending> pending_;
};

QNetworkAccessManager& NetworkWorker::manager()
{
    if (!manager_) {
        manager_ = std::make_unique<QNetworkAccessManager>();
        // Never to another origin: the Authorization header would follow.
        manager_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return *manager_;
}

void NetworkWorker::start(const HttpRequest& request, const SharedCompletion& completion)
{
    if (!isAllowedRequestURL(request.url)) {
        qCDebug(lcAi).noquote() << request.method << "refused: unsupported URL";
        (*completion)(std::nullopt, std::nullopt, TransportError::unsupportedURL());
        return;
    }
    QNetworkRequest networkRequest(request.url);
    // A null value would remove the header; an empty one is sent empty.
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    networkRequest.setTransferTimeout(transferTimeoutMilliseconds(request.timeoutInterval));

    QNetworkReply* reply = request.body ? manager().sendCustomRequest(networkRequest, request.method, *request.body)
                                        : manager().sendCustomRequest(networkRequest, request.method);
    pending_.emplace(reply, Pending{completion, request.method});
    // Nothing is read before the end, so the bytes waiting are all there are: one check per chunk.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply->bytesAvailable() > kMaxAnswerBytes)
            abortReply(reply, Abort::tooLarge);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    qCDebug(lcAi).noquote() << request.method << request.url.path() << "sent";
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

void NetworkWorker::shutDown()
{
    cancelAll();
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
    const QNetworkReply::NetworkError code = reply->error();
    std::optional<TransportError> error;
    if (pending.abort == Abort::cancelled)
        error = TransportError::cancelled();
    else if (pending.abort == Abort::tooLarge)
        error = TransportError::tooLarge();
    else if (code == QNetworkReply::OperationCanceledError) // only the transfer timeout aborts besides us
        error = TransportError::timedOut();
    // Qt reports an HTTP error status (401, 500, ...) as an error too, yet the body is there: only
    // the connection and proxy errors, or no status at all, are failures of the transport.
    else if ((code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied) || !status.isValid())
        error = TransportError{TransportError::Kind::network, reply->errorString()};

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

void QtHttpSession::Core::start(HttpRequest request, HttpCompletion completion)
{
    auto once = std::make_shared<CompletionOnce>(std::move(completion), request.method + ' ' + request.url.path().toUtf8());
    post([request = std::move(request), once](NetworkWorker& worker) { worker.start(request, once); },
         [&once] { (*once)(std::nullopt, std::nullopt, TransportError::cancelled()); });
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
            core_->start(std::move(request_), std::exchange(completion_, {}));
    }

private:
    std::shared_ptr<QtHttpSession::Core> core_;
    HttpRequest request_;
    HttpCompletion completion_;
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
