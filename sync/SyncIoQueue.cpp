#include "sync/SyncIoQueue.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QThread>

#include <atomic>

namespace quillery {

struct SyncIoQueue::Watch {
    std::unique_ptr<QFileSystemWatcher> watcher;
    std::function<void()> onChange;
};

namespace {

class Worker final : public QObject {
public:
    std::atomic<bool> stopping{false};
};

} // namespace

SyncIoQueue::SyncIoQueue(bool runInline) : watch_(std::make_unique<Watch>())
{
    if (runInline)
        return;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("quillery-sync"));
    worker_ = new Worker;
    worker_->moveToThread(thread_);
    thread_->start();
}

SyncIoQueue::~SyncIoQueue()
{
    if (!thread_)
        return;
    static_cast<Worker*>(worker_)->stopping = true;
    // The watcher belongs to the sync thread: it goes there.
    QMetaObject::invokeMethod(worker_, [this] { watch_->watcher.reset(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(worker_, [this] { thread_->quit(); }, Qt::QueuedConnection);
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
    auto* worker = static_cast<Worker*>(worker_);
    QMetaObject::invokeMethod(
        worker_,
        [worker, job = std::move(job)] {
            if (!worker->stopping)
                job();
        },
        Qt::QueuedConnection);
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
