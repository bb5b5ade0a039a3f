#include "base/MainThread.h"

#include "base/ThreadJobQueue.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace quillery {

namespace {

// Made on the main thread while the application object is constructed, so that the main thread
// never touches an object that a worker made.
std::atomic<ThreadJobQueue*> mainThreadJobs{nullptr};

void createMainThreadJobs()
{
    mainThreadJobs.store(new ThreadJobQueue(QCoreApplication::instance()->thread()), std::memory_order_release);
}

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

} // namespace quillery
