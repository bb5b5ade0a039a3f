#include "base/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace quillery {

namespace {

// Large enough that a piece's work dwarfs handing it to a thread, small enough that a text of a
// few megabytes keeps every core busy.
constexpr qsizetype kDefaultThreshold = qsizetype(1) << 19;

std::atomic<qsizetype> pieceThreshold{kDefaultThreshold};

// Shared with the pool's tasks, which may start after the call has returned: they then find no
// index left and touch nothing else.
struct Progress {
    explicit Progress(qsizetype indexes, const std::function<void(qsizetype)>& call, const std::function<bool()>& stopCheck)
        : count(indexes), work(call), stop(stopCheck)
    {
    }

    // Takes indexes until none is left.
    void takePart()
    {
        for (qsizetype index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
            if (!stopped.load(std::memory_order_relaxed) && stop && stop())
                stopped.store(true, std::memory_order_relaxed);
            if (!stopped.load(std::memory_order_relaxed)) {
                try {
                    work(index);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!failure)
                        failure = std::current_exception();
                    stopped.store(true, std::memory_order_relaxed);
                }
            }
            std::lock_guard lock(mutex);
            if (++finished == count)
                allFinished.notify_all();
        }
    }

    const qsizetype count;
    const std::function<void(qsizetype)>& work;
    const std::function<bool()>& stop;
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::condition_variable allFinished;
    qsizetype finished = 0;
    std::exception_ptr failure;
};

// Hands Progress to a pool thread. The pool's own locks are in an uninstrumented library, so
// the hand-over also passes through a lock of ours, which ThreadSanitizer sees.
class Helper final : public QRunnable {
public:
    explicit Helper(std::shared_ptr<Progress> progress) : progress_(std::move(progress)) {}

    static std::mutex& handOver()
    {
        static std::mutex mutex;
        return mutex;
    }

    void run() override
    {
        { std::lock_guard lock(handOver()); }
        progress_->takePart();
    }

private:
    std::shared_ptr<Progress> progress_;
};

} // namespace

bool runInParallel(QThreadPool& pool, qsizetype count, const std::function<void(qsizetype)>& work,
                   const std::function<bool()>& stop)
{
    if (count <= 0)
        return !(stop && stop());
    const auto progress = std::make_shared<Progress>(count, work, stop);
    const qsizetype helpers = std::min<qsizetype>(count - 1, pool.maxThreadCount());
    std::vector<std::unique_ptr<Helper>> helpersMade;
    for (qsizetype i = 0; i < helpers; ++i)
        helpersMade.push_back(std::make_unique<Helper>(progress));
    { std::lock_guard lock(Helper::handOver()); }
    for (std::unique_ptr<Helper>& helper : helpersMade)
        pool.start(helper.release()); // the pool deletes it once run
    progress->takePart();
    std::unique_lock lock(progress->mutex);
    progress->allFinished.wait(lock, [&] { return progress->finished == count; });
    if (progress->failure)
        std::rethrow_exception(progress->failure);
    return !progress->stopped.load(std::memory_order_relaxed);
}

qsizetype parallelPieceThreshold() { return pieceThreshold.load(std::memory_order_relaxed); }

void setParallelPieceThreshold(qsizetype units)
{
    pieceThreshold.store(units > 0 ? units : kDefaultThreshold, std::memory_order_relaxed);
}

qsizetype parallelPieceCount(const QThreadPool& pool, qsizetype size)
{
    const qsizetype threads = std::max(pool.maxThreadCount(), 0) + 1;
    return std::clamp<qsizetype>(size / parallelPieceThreshold(), 1, threads);
}

} // namespace quillery
