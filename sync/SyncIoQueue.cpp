#include "sync/SyncIoQueue.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QThread>

#include <deque>
#include <mutex>

namespace quillery {

struct SyncIoQueue::Watch {
    std::unique_ptr<QFileSystemWatcher> watcher;
    std::function<void()> onChange;
};

namespace {

// Lives on the sync thread. Jobs travel through its own locked queue, not inside Qt's events, so
// that every hand-over between the threads goes through a lock of ours.
class SyncIoWorker final : public QObject {
    Q_OBJECT

public:
    explicit SyncIoWorker(SyncIoQueue::Watch* watch) : watch_(watch) {}

    void add(std::function<void()> job)
    {
        std::lock_guard lock(mutex_);
        if (!stopping_)
            jobs_.push_back(std::move(job));
    }
    // Jobs not started yet are dropped.
    void stop()
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }

    Q_INVOKABLE void drain()
    {
        for (;;) {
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
    // The watcher belongs to the sync thread: it goes there, then the thread ends.
    Q_INVOKABLE void finish()
    {
        watch_->watcher.reset();
        thread()->quit();
    }

private:
    SyncIoQueue::Watch* const watch_;
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
};

} // namespace

SyncIoQueue::SyncIoQueue(bool runInline) : watch_(std::make_unique<Watch>())
{
    if (runInline)
        return;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("quillery-sync"));
    worker_ = new SyncIoWorker(watch_.get());
    worker_->moveToThread(thread_);
    thread_->start();
}

SyncIoQueue::~SyncIoQueue()
{
    if (!thread_)
        return;
    auto* worker = static_cast<SyncIoWorker*>(worker_);
    worker->stop();
    QMetaObject::invokeMethod(worker_, "finish", Qt::QueuedConnection);
    thread_->wait();
    delete worker_;
    delete thread_;
}

void SyncIoQueue::post(std::function<void()> job)
{
    if (!thread_) {
        job();
        return;
    }
    static_cast<SyncIoWorker*>(worker_)->add(std::move(job));
    QMetaObject::invokeMethod(worker_, "drain", Qt::QueuedConnection);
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
