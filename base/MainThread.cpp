#include "base/MainThread.h"

#include "base/ThreadJobQueue.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <mutex>

namespace quillery {

namespace {

// Made on the main thread while the application object is constructed, so that the main thread
// never touches an object that a worker made.
std::atomic<ThreadJobQueue*> mainThreadJobs{nullptr};

void createMainThreadJobs()
{
    mainThreadJobs.store(new ThreadJobQueue(QCoreApplication::instance()->thread()), std::memory_order_release);
}

// One runnable, started once per job; each start takes the oldest queued job. Made before main, so
// before any pool thread exists: the threads see it complete.
class WorkerJobs final : public QRunnable {
public:
    WorkerJobs() { setAutoDelete(false); }

    void add(std::function<void()> job)
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }

    void run() override
    {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

// Never destroyed: a pool thread may still be finishing a job while the program exits.
WorkerJobs& workerJobs = *new WorkerJobs;

} // namespace

Q_COREAPP_STARTUP_FUNCTION(createMainThreadJobs)

void postToMainThread(std::function<void()> job)
{
    ThreadJobQueue* jobs = mainThreadJobs.load(std::memory_order_acquire);
    if (!QCoreApplication::instance() || !jobs) {
        job();
        return;
    }
    jobs->post(std::move(job));
}

void runOnWorker(std::function<void()> job)
{
    workerJobs.add(std::move(job));
    QThreadPool::globalInstance()->start(&workerJobs);
}

} // namespace quillery
