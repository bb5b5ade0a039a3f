#include "base/ParallelWork.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <future>
#include <stdexcept>
#include <vector>

using namespace quillery;

TEST(ParallelWork, RunsEveryIndexOnceEvenWhenThePoolIsBusy)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::promise<void> release;
    pool.start([done = release.get_future().share()] { done.wait(); }); // the only thread is taken
    std::vector<std::atomic<int>> runs(100);
    EXPECT_TRUE(runInParallel(pool, 100, [&](qsizetype i) { ++runs[i]; }));
    for (const std::atomic<int>& count : runs)
        EXPECT_EQ(count.load(), 1);
    release.set_value();

    pool.setMaxThreadCount(8);
    std::vector<std::atomic<int>> again(1000);
    EXPECT_TRUE(runInParallel(pool, 1000, [&](qsizetype i) { ++again[i]; }));
    for (const std::atomic<int>& count : again)
        EXPECT_EQ(count.load(), 1);
}

TEST(ParallelWork, StopsTakingIndexesOnceToldAndRethrowsAFailure)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    std::atomic<int> ran = 0;
    EXPECT_FALSE(runInParallel(pool, 1000, [&](qsizetype) { ++ran; }, [&] { return ran.load() >= 10; }));
    EXPECT_LT(ran.load(), 1000);

    std::atomic<int> finished = 0;
    EXPECT_THROW(runInParallel(pool, 50, [&](qsizetype i) {
        if (i == 7)
            throw std::runtime_error("no memory");
        ++finished;
    }), std::runtime_error);
    EXPECT_LT(finished.load(), 50);
}
