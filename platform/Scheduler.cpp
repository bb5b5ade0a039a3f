#include "platform/Scheduler.h"

#include "base/MainThread.h"

#include <QCoreApplication>
#include <QTimer>

namespace quillery {

void QtScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> job)
{
    if (!QCoreApplication::instance())
        return;
    // A timer belongs to the thread that starts it: it is started on the main thread. The job gets
    // there through the main thread's own locked queue, never inside a Qt event, so that a job
    // handed over by a worker is seen safely by the main thread.
    postToMainThread([delay, job = std::move(job)]() mutable {
        if (QCoreApplication* application = QCoreApplication::instance())
            QTimer::singleShot(delay, application, std::move(job));
    });
}

std::chrono::milliseconds QtScheduler::now() const
{
    // The clock Qt's timers run on.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void ManualScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> job)
{
    std::lock_guard lock(mutex_);
    jobs_.emplace(now_ + delay, std::move(job));
}

void ManualScheduler::advance(std::chrono::milliseconds by)
{
    std::chrono::milliseconds end;
    {
        std::lock_guard lock(mutex_);
        end = now_ + by;
    }
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            auto next = jobs_.begin();
            if (next == jobs_.end() || next->first > end) {
                now_ = end;
                return;
            }
            now_ = next->first;
            job = std::move(next->second);
            jobs_.erase(next);
        }
        job();
    }
}

std::chrono::milliseconds ManualScheduler::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t ManualScheduler::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

} // namespace quillery
