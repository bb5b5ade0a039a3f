/*
 * Keeps jobs under a mutex and wakes the owning thread with a queued call to runPending, which
 * takes them out one per lock.
 */
#include "base/ThreadJobQueue.h"

#include <QMetaObject>
#include <QThread>

namespace quillery {

ThreadJobQueue::ThreadJobQueue(QThread* thread) { moveToThread(thread); }

bool ThreadJobQueue::post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        jobs_.push_back(std::move(job));
    }
    // There is one wake-up per post; a wake-up that finds the queue already emptied returns at
    // once.
    QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
    return true;
}

void ThreadJobQueue::close()
{
    // Declared before the lock, so the dropped jobs are destroyed after the lock is released,
    // never while it is held.
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(jobs_);
}

void ThreadJobQueue::runPending()
{
    std::size_t waiting;
    {
        std::lock_guard lock(mutex_);
        waiting = jobs_.size();
    }
    // One at a time, so that close() drops whatever has not started.
    for (; waiting > 0; --waiting) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace quillery
