#pragma once

// The publisher forms of the client's operations. Values are delivered on the thread the client
// calls back on (the HTTP session's); a subscriber that needs another thread switches itself.

#include "ai/client/AIError.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace quillery::ai {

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

namespace publishing {

// Subscribers by number and the publisher's end once it came, under one lock. The end is kept: a
// subscriber coming after it gets it at once instead of an entry, and a Subscription removes its
// own entry when it goes.
template <typename End, typename... Receivers>
struct Subscribers : std::enable_shared_from_this<Subscribers<End, Receivers...>> {
    using Entry = std::tuple<Receivers...>;

    std::mutex mutex;
    std::map<int, Entry> entries;
    int nextId = 0;
    std::optional<End> end;

    // Adds entry; after the end, calls ended with it instead, on the calling thread.
    template <typename Ended>
    [[nodiscard]] Subscription subscribe(Entry entry, Ended&& ended)
    {
        std::optional<End> endSoFar;
        int id = 0;
        {
            std::lock_guard lock(mutex);
            if (end)
                endSoFar = end;
            else
                entries.emplace(id = nextId++, std::move(entry));
        }
        if (endSoFar) {
            std::forward<Ended>(ended)(*endSoFar);
            return {};
        }
        return Subscription([weak = this->weak_from_this(), id] {
            if (auto subscribers = weak.lock()) {
                std::lock_guard lock(subscribers->mutex);
                subscribers->entries.erase(id);
            }
        });
    }

    // The subscribers to give a value to; none after the end.
    std::vector<Entry> current()
    {
        std::lock_guard lock(mutex);
        return end ? std::vector<Entry>() : snapshotLocked();
    }

    // Keeps value as the end and hands back the subscribers to give it to, who are then removed;
    // none when the end came before.
    std::vector<Entry> finish(const End& value)
    {
        std::lock_guard lock(mutex);
        if (end)
            return {};
        end = value;
        std::vector<Entry> all = snapshotLocked();
        entries.clear();
        return all;
    }

private:
    std::vector<Entry> snapshotLocked() const
    {
        std::vector<Entry> all;
        for (const auto& [id, entry] : entries)
            all.push_back(entry);
        return all;
    }
};

} // namespace publishing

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
        return state_->subscribe(std::tuple(receive), [&receive](const Result<T>& outcome) { receive(outcome); });
    }

private:
    struct State : publishing::Subscribers<Result<T>, Receiver> {
        void publish(const Result<T>& result)
        {
            for (const auto& [receive] : this->finish(result))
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
                                       state->complete(std::move(error));
                                   });
        return publisher;
    }

    [[nodiscard]] Subscription subscribe(ValueReceiver receiveValue, CompletionReceiver receiveCompletion)
    {
        return state_->subscribe(std::tuple(receiveValue, receiveCompletion),
                                 [&receiveCompletion](const std::optional<AIError>& end) { receiveCompletion(end); });
    }

private:
    struct State : publishing::Subscribers<std::optional<AIError>, ValueReceiver, CompletionReceiver> {
        void send(const Result<T>& result)
        {
            for (const auto& [receiveValue, receiveCompletion] : this->current())
                receiveValue(result);
        }

        void complete(const std::optional<AIError>& error)
        {
            for (const auto& [receiveValue, receiveCompletion] : this->finish(error))
                receiveCompletion(error);
        }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace quillery::ai
