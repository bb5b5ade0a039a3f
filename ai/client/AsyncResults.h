#pragma once

// The awaitable forms of the client's operations: a future for a one-shot answer, and a blocking
// stream of records for a streamed one.

#include "ai/client/AIError.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillery::ai {

// An operation's failure, thrown by the awaitable forms; error() is the AIError unchanged.
class AIException : public std::exception {
public:
    explicit AIException(AIError error);
    const AIError& error() const { return error_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    AIError error_;
    QByteArray what_;
};

// The future of one call of a completion-taking operation. A completion never called ends in
// std::future_error (broken_promise) once the operation dropped it; a second call is ignored.
template <typename T, typename Start>
[[nodiscard]] std::future<T> awaitResult(const char* label, Start&& start)
{
    struct Promise {
        std::promise<T> promise;
        std::atomic<bool> resolved{false};
        const char* label;
    };
    auto shared = std::make_shared<Promise>();
    shared->label = label;
    std::future<T> future = shared->promise.get_future();
    std::forward<Start>(start)([shared](Result<T> result) {
        const bool again = shared->resolved.exchange(true);
        Q_ASSERT_X(!again, "awaitResult", shared->label);
        if (again)
            return;
        if (result)
            shared->promise.set_value(std::move(result).value());
        else
            shared->promise.set_exception(std::make_exception_ptr(AIException(result.error())));
    });
    return future;
}

// The records of a streamed operation as they come. next() blocks until a record, the end or the
// error: records already received come first; the first failure, in an event or at the end, ends
// the stream with that error and later events are dropped. Any thread; one consumer.
template <typename T>
class AsyncResultStream {
public:
    AsyncResultStream() : state_(std::make_shared<State>()) {}

    // The next record; nothing at the end or after cancel(); throws AIException for the failure.
    std::optional<T> next()
    {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return !state_->items.empty() || state_->finished; });
        if (state_->cancelled)
            return std::nullopt;
        if (!state_->items.empty()) {
            T item = std::move(state_->items.front());
            state_->items.pop_front();
            return item;
        }
        if (state_->error)
            throw AIException(*std::exchange(state_->error, std::nullopt));
        return std::nullopt;
    }

    // Ends the iteration without an error; the request itself goes on.
    void cancel()
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = state_->finished = true;
        state_->items.clear();
        state_->changed.notify_all();
    }

    // The producer's side.
    void yield(T item)
    {
        std::lock_guard lock(state_->mutex);
        if (state_->finished)
            return;
        state_->items.push_back(std::move(item));
        state_->changed.notify_all();
    }
    void finish(std::optional<AIError> error)
    {
        std::lock_guard lock(state_->mutex);
        if (state_->finished)
            return;
        state_->finished = true;
        state_->error = std::move(error);
        state_->changed.notify_all();
    }

    class Iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        explicit Iterator(AsyncResultStream* stream) : stream_(stream) { advance(); }
        const T& operator*() const { return *current_; }
        Iterator& operator++()
        {
            advance();
            return *this;
        }
        bool operator==(std::default_sentinel_t) const { return !current_; }

    private:
        void advance() { current_ = stream_->next(); }
        AsyncResultStream* stream_ = nullptr;
        std::optional<T> current_;
    };

    Iterator begin() { return Iterator(this); }
    std::default_sentinel_t end() { return {}; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<T> items; // unbounded: the service decides the pace
        std::optional<AIError> error;
        bool finished = false;
        bool cancelled = false;
    };
    std::shared_ptr<State> state_;
};

// A stream fed by a streamed operation started through start(onResult, completion).
template <typename T, typename Start>
[[nodiscard]] AsyncResultStream<T> streamResults(Start&& start)
{
    AsyncResultStream<T> stream;
    std::forward<Start>(start)(
        [stream](Result<T> result) mutable {
            if (result)
                stream.yield(std::move(result).value());
            else
                stream.finish(result.error());
        },
        [stream](std::optional<AIError> error) mutable { stream.finish(std::move(error)); });
    return stream;
}

} // namespace quillery::ai
