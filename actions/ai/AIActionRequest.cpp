/*
 * Runs one AI web request synchronously on the run's worker thread. The constructor marks the
 * request as open, cancels requests still running on the shared session, and reads the key once.
 * sendAndWait wraps the shared session in an OwnTasksSession, so a give-up cancels only this
 * request's tasks, then blocks on a semaphore that the completion releases. The destructor closes
 * what the constructor opened, so the busy count stays balanced whichever way the run leaves.
 */
#include "actions/ai/AIActionRequest.h"

#include "base/Logging.h"
#include "engine/RunContext.h"

#include <QSemaphore>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quillery {

namespace {

// The shared session as one request sees it: its tasks go to the shared session, and cancelling
// reaches these tasks alone.
class OwnTasksSession final : public ai::HttpSession {
public:
    // Keeps the shared session alive for as long as this wrapper lives.
    explicit OwnTasksSession(std::shared_ptr<ai::HttpSession> shared) : shared_(std::move(shared)) {}

    // The task is made on the shared session and its shared pointer is recorded under the lock.
    // The client receives only a Handle, so dropping that handle never ends the task the session
    // still holds.
    std::unique_ptr<ai::HttpDataTask> dataTask(ai::HttpRequest request, ai::HttpCompletion completion) override
    {
        std::shared_ptr<ai::HttpDataTask> task = shared_->dataTask(std::move(request), std::move(completion));
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(task);
        }
        return std::make_unique<Handle>(std::move(task));
    }

    // The list is copied under the lock and the tasks are cancelled with no lock held, so nothing
    // that a cancel leads to can wait on mutex_.
    void cancelRunningTasks() override
    {
        std::vector<std::shared_ptr<ai::HttpDataTask>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks = tasks_;
        }
        for (const auto& task : tasks)
            task->cancel();
    }

private:
    // The client drops its handle once the task is resumed; the session keeps the task.
    class Handle final : public ai::HttpDataTask {
    public:
        explicit Handle(std::shared_ptr<ai::HttpDataTask> task) : task_(std::move(task)) {}
        void resume() override { task_->resume(); }
        void cancel() override { task_->cancel(); }

    private:
        std::shared_ptr<ai::HttpDataTask> task_;
    };

    const std::shared_ptr<ai::HttpSession> shared_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<ai::HttpDataTask>> tasks_;
};

// Turns a time-out in seconds plus a margin into a wait in milliseconds, clamped to fit an int.
// For example, 120 s with a 30000 ms margin gives ceil(120000) + 30000 = 150000 ms. A NaN,
// infinite or negative time-out counts as 0, and so does a negative margin.
int waitMilliseconds(double timeoutInterval, std::chrono::milliseconds margin)
{
    const double seconds = std::isfinite(timeoutInterval) ? std::max(timeoutInterval, 0.0) : 0.0;
    const double total = std::ceil(seconds * 1000) + double(std::max<qint64>(margin.count(), 0));
    return int(std::min(total, double(std::numeric_limits<int>::max())));
}

} // namespace

// With no AIActionServices in the run, nothing is counted or cancelled and key_ stays empty.
// Callers therefore take the no-key road.
AIActionRequest::AIActionRequest(const RunContext& context)
    : context_(context), services_(context.service<AIActionServices>())
{
    if (!services_)
        return;
    // Comes first so that the destructor's webRequestEnded always has a start to pair with.
    services_->webRequestStarted();
    // On this thread before this request's task exists, so only earlier requests are cancelled.
    if (const std::shared_ptr<ai::HttpSession> session = services_->httpSession())
        session->cancelRunningTasks();
    key_ = services_->apiKey();
}

// Uses the same condition as the constructor, so an end is sent only when a start was.
AIActionRequest::~AIActionRequest()
{
    if (services_)
        services_->webRequestEnded();
}

// The returned text is whatever the run context's requestFailed gives back for this failure.
QString AIActionRequest::failed(QString failure) const { return context_.requestFailed(std::move(failure)); }

QString AIActionRequest::timedOutText()
{
    // Describes a transport time-out, so a wait that gives up reads the same as a time-out
    // reported by the client.
    return ai::localizedDescription(ai::AIError(ai::TransportError::timedOut()));
}

QString AIActionRequest::describeFailure(const ai::AIError& error)
{
    QString description = ai::localizedDescription(error);
    qCDebug(lcAi).noquote() << "request failed:" << description;
    return description;
}

// Without services it returns false before start is ever called, so send answers with the
// timed-out text. The semaphore is shared with the completion, which keeps it alive for an answer
// that arrives after this method has returned. The wait is based on the client's own configured
// time-out rather than the argument.
bool AIActionRequest::sendAndWait(double timeoutInterval, const Start& start)
{
    if (!services_)
        return false;
    const std::shared_ptr<ai::HttpSession> shared = services_ ? services_->httpSession() : nullptr;
    const auto session = shared ? std::make_shared<OwnTasksSession>(shared) : nullptr;
    ai::AIClient client(services_->configuration(key_, timeoutInterval), session);

    auto answered = std::make_shared<QSemaphore>();
    start(client, [answered] { answered->release(); });
    const int guard = waitMilliseconds(client.configuration().timeoutInterval, services_->waitMargin());
    if (answered->tryAcquire(1, guard))
        return true;
    qCWarning(lcAi) << "no answer within" << guard << "ms: the request is given up";
    // Cancels only the tasks this request's wrapper recorded, which leaves other runs' tasks
    // untouched. A session may be missing, in which case there is nothing to cancel.
    if (session)
        session->cancelRunningTasks();
    return false;
}

} // namespace quillery
