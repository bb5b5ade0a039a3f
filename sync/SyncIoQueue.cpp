#include "sync/SyncIoQueue.h"

#include "base/ThreadJobQueue.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace quillery {

struct SyncIoQueue::Watch {
    std::unique_ptr<QFileSystemWatcher> watcher;
    std::function<void()> onChange;
};

namespace {

// Lives on the sync thread and keeps its watcher. Jobs travel through the queue's own locked
// queue (ThreadJobQueue), not inside Qt's events.
class SyncIoWorker final : public QObject {
    Q_OBJECT

public:
    explicit SyncIoWorker(SyncIoQueue::Watch* watch) : watch_(watch) {}

    // The watcher belongs to the sync thread: it goes there, then the thread ends.
    Q_INVOKABLE void finish()
    {
        watch_->watcher.reset();
        thread()->quit();
        std::lock_guard lock(mutex_);
        finished_ = true;
        finishedChanged_.notify_all();
    }

    // Until finish() has run: all the sync thread did with these objects is then seen through a lock
    // of ours (ThreadSanitizer cannot see QThread::wait()).
    void waitUntilFinished()
    {
        std::unique_lock lock(mutex_);
        finishedChanged_.wait(lock, [this] { return finished_; });
    }

private:
    SyncIoQueue::Watch* const watch_;
    std::mutex mutex_;
    std::condition_variable finishedChanged_;
    bool finished_ = false;
};

} // namespace

SyncIoQueue::SyncIoQueue(bool runInline) : watch_(std::make_unique<Watch>())
{
    if (runInline)
        return;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("quillery-sync"));
    jobs_ = new ThreadJobQueue(thread_);
    worker_ = new SyncIoWorker(watch_.get());
    worker_->moveToThread(thread_);
    thread_->start();
}

SyncIoQueue::~SyncIoQueue()
{
    if (!thread_)
        return;
    jobs_->close();
    auto* worker = static_cast<SyncIoWorker*>(worker_);
    QMetaObject::invokeMethod(worker, "finish", Qt::QueuedConnection);
    worker->waitUntilFinished();
    thread_->wait();
    delete jobs_;
    delete worker_;
    delete thread_;
}

void SyncIoQueue::post(std::function<void()> job)
{
    if (!thread_) {
        job();
        return;
    }
    jobs_->post(std::move(job));
}

void SyncIoQueue::watch(const QStringList& paths, std::function<void()> onChange)
{
    if (!thread_)
        return;
    Q_ASSERT(QThread::currentThread() == thread_);
    if (!watch_->watcher) {
        watch_->watcher = std::make_unique<QFileSystemWatcher>();
        Watch* watch = watch_.get();
        QObject::connect(watch_->watcher.get(), &QFileSystemWatcher::directoryChanged, [watch] {
            if (watch->onChange)
                watch->onChange();
        });
        QObject::connect(watch_->watcher.get(), &QFileSystemWatcher::fileChanged, [watch] {
            if (watch->onChange)
                watch->onChange();
        });
    }
    watch_->onChange = std::move(onChange);
    const QStringList watched = watch_->watcher->directories();
    const QSet<QString> wanted(paths.begin(), paths.end());
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            watch_->watcher->removePath(path);
    }
    const QSet<QString> have(watched.begin(), watched.end());
    for (const QString& path : paths) {
        if (!have.contains(path))
            watch_->watcher->addPath(path);
    }
}

} // namespace quillery

#include "SyncIoQueue.moc"
