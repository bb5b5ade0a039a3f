#pragma once

#include <QStringList>

#include <functional>
#include <memory>

class QThread;
class QObject;

namespace quillery {

class ThreadJobQueue;

// The sync thread: runs folder I/O jobs one after the other, in order, and keeps the file watcher.
// Inline, jobs run on the calling thread at once and nothing is watched.
class SyncIoQueue {
public:
    explicit SyncIoQueue(bool runInline);
    // Waits for the job that is running; jobs not started yet are dropped.
    ~SyncIoQueue();
    SyncIoQueue(const SyncIoQueue&) = delete;
    SyncIoQueue& operator=(const SyncIoQueue&) = delete;

    bool isInline() const { return thread_ == nullptr; }
    void post(std::function<void()> job);
    // Called from a job: watches exactly these folders from now on; onChange runs on the sync
    // thread after any change in them.
    void watch(const QStringList& paths, std::function<void()> onChange);

    // The watcher and what it calls; touched only on the sync thread.
    struct Watch;

private:
    QThread* thread_ = nullptr;
    ThreadJobQueue* jobs_ = nullptr;
    QObject* worker_ = nullptr;
    std::unique_ptr<Watch> watch_;
};

} // namespace quillery
