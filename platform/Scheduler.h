#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace quillery {

// Delayed work on the main thread's queue. The program uses Qt timers; tests use ManualScheduler
// and move its virtual clock, so no test sleeps through a real delay.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs job on the main thread once delay has passed (zero: on the next turn of the loop).
    // May be called from any thread.
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> job) = 0;
    // The time the delays run on, from any point: steady, as setting the date does not move it.
    virtual std::chrono::milliseconds now() const = 0;
};

// Qt's main event loop.
class QtScheduler final : public Scheduler {
public:
    void schedule(std::chrono::milliseconds delay, std::function<void()> job) override;
    std::chrono::milliseconds now() const override;
};

// Virtual time for tests: jobs run only inside advance(), in the order of their due times
// (scheduling order among equal ones).
class ManualScheduler final : public Scheduler {
public:
    void schedule(std::chrono::milliseconds delay, std::function<void()> job) override;

    // Moves the clock forward, running every job that falls due, including jobs that those
    // jobs schedule within the interval.
    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds now() const override;
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::chrono::milliseconds now_{0};
    std::multimap<std::chrono::milliseconds, std::function<void()>> jobs_;
};

} // namespace quillery
