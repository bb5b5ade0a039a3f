#include "engine/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <deque>
#include <mutex>

namespace quillery {

namespace {

// The jobs wait in a queue of our own under a standard lock; only a wake-up without data goes
// through Qt's event queue. So the hand-over of each job is visible to ThreadSanitizer, which
// cannot see the locks inside the Qt library.
class MainThreadJobs final : public QObject {
    Q_OBJECT

public:
    explicit MainThreadJobs(QThread* mainThread) { moveToThread(mainThread); }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
    }

    Q_INVOKABLE void runPending()
    {
        std::deque<std::function<void()>> due;
        {
            std::lock_guard lock(mutex_);
            due.swap(jobs_);
        }
        for (std::function<void()>& job : due)
            job();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

} // namespace

void postToMainThread(std::function<void()> job)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        job();
        return;
    }
    // Made once, by whichever thread posts first; it belongs to the main thread all the same.
    static MainThreadJobs* const jobs = new MainThreadJobs(application->thread());
    jobs->post(std::move(job));
}

} // namespace quillery

#include "MainThread.moc"
