/*
 * Checks that QtScheduler runs jobs on the main thread when several plain threads schedule them at
 * the same time, and that each job sees the string its worker built before scheduling it. Four
 * workers schedule fifty jobs each, with delays of 0, 1 or 2 ms. The main thread runs a QEventLoop
 * that the last job quits. A timer bounds the wait, so a lost job fails the counts instead of
 * hanging the test.
 */
#include "platform/Scheduler.h"

#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace quillery;
using namespace std::chrono_literals;

// Workers hand jobs to the main thread (the sync thread does, for one): each job runs there, once,
// and sees what its worker made before scheduling it. Run under ThreadSanitizer too.
TEST(QtScheduler, JobsScheduledFromWorkersRunOnTheMainThread)
{
    constexpr int kWorkers = 4;
    constexpr int kJobsEach = 50;
    struct Seen {
        int ran = 0;
        int wrong = 0;
    };
    // Shared ownership keeps the counters alive for as long as any job holds them. Only jobs write
    // them, and the test expects every job on the main thread, so plain ints are enough.
    auto seen = std::make_shared<Seen>();
    QtScheduler scheduler;
    QEventLoop loop;
    // The QPointer goes null if the loop is destroyed, so a job that runs late skips quit()
    // instead of reaching a dead loop.
    const QPointer<QEventLoop> waiting(&loop);
    const std::thread::id mainThread = std::this_thread::get_id();

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&scheduler, seen, waiting, mainThread, w] {
            for (int j = 0; j < kJobsEach; ++j) {
                const int number = w * 1000 + j;
                auto made = std::make_shared<QString>(QString::number(number));
                scheduler.schedule(std::chrono::milliseconds(j % 3), [seen, waiting, mainThread, made, number] {
                    if (std::this_thread::get_id() != mainThread || made->toInt() != number)
                        ++seen->wrong;
                    if (++seen->ran == kWorkers * kJobsEach && waiting)
                        waiting->quit();
                });
            }
        });
    }
    // If a job never runs, the loop still ends after 20 s, and the count check below fails.
    QTimer::singleShot(20s, &loop, &QEventLoop::quit);
    loop.exec();
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(seen->ran, kWorkers * kJobsEach);
    EXPECT_EQ(seen->wrong, 0);
}
