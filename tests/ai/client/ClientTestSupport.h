#pragma once

#include "ai/client/HttpSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillery::test {

// Collects the calls of a completion made on any thread; the test thread waits for them.
template <typename Value>
class Completions {
public:
    struct Call {
        Value value;
        std::thread::id thread;
    };

    auto callback()
    {
        return [this](Value value) { add(std::move(value)); };
    }

    void add(Value value)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(Call{std::move(value), std::this_thread::get_id()});
        changed_.notify_all();
    }

    // The default is a bound for a hung test, not a speed check: a sanitized build on a busy
    // machine takes tens of seconds to stream a 16 MiB event.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(120))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
    }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // The only call, after waiting for it.
    Call single()
    {
        EXPECT_TRUE(waitFor(1));
        std::vector<Call> all = calls();
        EXPECT_EQ(all.size(), 1u);
        if (all.empty())
            throw std::runtime_error("no completion came");
        return all.front();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

// What an HTTP completion received.
struct HttpOutcome {
    std::optional<QByteArray> body;
    std::optional<ai::HttpResponse> response;
    std::optional<ai::TransportError> error;
};

inline ai::HttpCompletion recordInto(Completions<HttpOutcome>& completions)
{
    return [&completions](std::optional<QByteArray> body, std::optional<ai::HttpResponse> response,
                          std::optional<ai::TransportError> error) {
        completions.add(HttpOutcome{std::move(body), std::move(response), std::move(error)});
    };
}

} // namespace quillery::test
