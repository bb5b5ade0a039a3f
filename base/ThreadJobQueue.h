#pragma once

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class QThread;

namespace quillery {

// Jobs for the event loop of one thread, posted from any thread. They wait in a queue of our own
// under a standard lock and only a wake-up without data goes through Qt's event queue, so every
// hand-over between threads is visible to ThreadSanitizer, which cannot see the locks inside the Qt
// library. Jobs run one after the other in the order in which they were posted, from all threads
// together.
class ThreadJobQueue final : public QObject {
    Q_OBJECT

public:
    // The queue lives on that thread from now on; make it on the thread it lives on now.
    explicit ThreadJobQueue(QThread* thread);

    // Any thread. Once closed, the job is dropped and false returned.
    bool post(std::function<void()> job);
    // Any thread: drops the jobs not started yet and refuses new ones.
    void close();

    // On the queue's thread: runs the jobs that were waiting when it began (jobs they post run at
    // the next turn of the loop).
    Q_INVOKABLE void runPending();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool closed_ = false;
};

} // namespace quillery
