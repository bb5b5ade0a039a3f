#include "base/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

using namespace quillery;

namespace {

// Plain, unsynchronised data made on one thread and read on the other: under ThreadSanitizer a
// hand-over that only Qt's own locks order shows up as a race on it.
struct Job {
    std::vector<int> numbers;
    long long sum = 0;
    bool ranOnWorker = false;
    bool finishedOnMain = false;
};

} // namespace

TEST(MainThread, WorkerJobsAndTheirResultsCrossThreadsThroughOurQueues)
{
    QThread* const mainThread = QThread::currentThread();
    constexpr int kJobs = 64;
    std::vector<std::shared_ptr<Job>> jobs;
    int finished = 0;
    for (int i = 0; i < kJobs; ++i) {
        auto job = std::make_shared<Job>();
        job->numbers.assign(std::size_t(100 + i), i);
        jobs.push_back(job);
        runOnWorker([job, mainThread, &finished] {
            job->ranOnWorker = QThread::currentThread() != mainThread;
            job->sum = std::accumulate(job->numbers.begin(), job->numbers.end(), 0LL);
            postToMainThread([job, mainThread, &finished] {
                job->finishedOnMain = QThread::currentThread() == mainThread;
                ++finished;
            });
        });
    }
    // A guard against hanging, not a measure of speed.
    const QDeadlineTimer deadline(60000);
    while (finished < kJobs && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(finished, kJobs);
    for (int i = 0; i < kJobs; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(jobs[i]->ranOnWorker);
        EXPECT_TRUE(jobs[i]->finishedOnMain);
        EXPECT_EQ(jobs[i]->sum, (100LL + i) * i);
    }
}
