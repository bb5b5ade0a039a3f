#pragma once

// The publisher forms of the client's operations. Values are delivered on the thread the client
// calls back on (the HTTP session's); a subscriber that needs another thread switches itself.

#include "ai/client/AIError.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillery::ai {

namespace publishing {

// Subscribers by number, under one lock; a Subscription removes its own when it goes.
template <typename... Receivers>
struct Subscribers {
    using Entry = std::tuple<Receivers...>;

    std::mutex mutex;
    std::map<int, Entry> entries;
    int nextId = 0;

    std::vector<Entry> snapshotLocked() const
    {
        std::vector<Entry> all;
        for (const auto& [id, entry] : entries)
            all.push_back(entry);
        return all;
    }
};

} // namespace publishing

// Ends its subscription when it goes (or at cancel()); values already being delivered may still
// arrive.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto cancel = std::exchange(cancel_, {}))
            cancel();
    }

private:
    std::function<void()> cancel_;
};

// One answer for every subscriber: the request is sent when the publisher is made, once, and its
// outcome is kept, so a subscriber coming after it gets it at once on its own thread.
template <typename T>
class OneShotPublisher {
public:
    using Receiver = std::function<void(const Result<T>&)>;

    template <typename Start>
    static OneShotPublisher start(Start&& start)
    {
        OneShotPublisher publisher;
        std::forward<Start>(start)([state = publisher.state_](Result<T> result) { state->publish(std::move(result)); });
        return publisher;
    }

    [[nodiscard]] Subscription subscribe(Receiver receive)
    {
        std::optional<Result<T>> outcome;
        int id = 0;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->outcome)
                outcome = state_->outcome;
            else
                state_->entries.emplace(id = state_->nextId++, std::tuple(receive));
        }
        if (outcome) {
            receive(*outcome);
            return {};
        }
        return Subscription([weak = std::weak_ptr(state_), id] {
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                state->entries.erase(id);
            }
        });
    }

private:
    struct State : publishing::Subscribers<Receiver> {
        std::optional<Result<T>> outcome;

        void publish(Result<T> result)
        {
            std::vector<std::tuple<Receiver>> receivers;
            {
                std::lock_guard lock(this->mutex);
                if (outcome)
                    return;
                outcome = result;
                receivers = this->snapshotLocked();
                this->entries.clear();
            }
            for (const auto& [receive] : receivers)
                receive(result);
        }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The events of a streamed answer as values (a failed event is a failure value, the stream goes
// on), then its end, to every subscriber. Hot: it starts when made, and events sent before a
// subscription are not replayed to it; the end is kept and given to later subscribers at once.
template <typename T>
class StreamPublisher {
public:
    using ValueReceiver = std::function<void(const Result<T>&)>;
    using CompletionReceiver = std::function<void(const std::optional<AIError>&)>;

    template <typename Start>
    static StreamPublisher start(Start&& start)
    {
        StreamPublisher publisher;
        std::forward<Start>(start)([state = publisher.state_](Result<T> result) { state->send(std::move(result)); },
                                   [state = publisher.state_](std::optional<AIError> error) {
                                       state->finish(std::move(error));
                                   });
        return publisher;
    }

    [[nodiscard]] Subscription subscribe(ValueReceiver receiveValue, CompletionReceiver receiveCompletion)
    {
        std::optional<std::optional<AIError>> end;
        int id = 0;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->end)
                end = state_->end;
            else
                state_->entries.emplace(id = state_->nextId++, std::tuple(receiveValue, receiveCompletion));
        }
        if (end) {
            receiveCompletion(*end);
            return {};
        }
        return Subscription([weak = std::weak_ptr(state_), id] {
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                state->entries.erase(id);
            }
        });
    }

private:
    struct State : publishing::Subscribers<ValueReceiver, CompletionReceiver> {
        std::optional<std::optional<AIError>> end;

        void send(Result<T> result)
        {
            std::vector<std::tuple<ValueReceiver, CompletionReceiver>> receivers;
            {
                std::lock_guard lock(this->mutex);
                if (end)
                    return;
                receivers = this->snapshotLocked();
            }
            for (const auto& [receiveValue, receiveCompletion] : receivers)
                receiveValue(result);
        }

        void finish(std::optional<AIError> error)
        {
            std::vector<std::tuple<ValueReceiver, CompletionReceiver>> receivers;
            {
                std::lock_guard lock(this->mutex);
                if (end)
                    return;
                end = error;
                receivers = this->snapshotLocked();
                this->entries.clear();
            }
            for (const auto& [receiveValue, receiveCompletion] : receivers)
                receiveCompletion(error);
        }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace quillery::ai
