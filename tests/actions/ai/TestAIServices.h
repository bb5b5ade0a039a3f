#pragma once

#include "actions/ai/AIActionServices.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillery::test {

// The AI actions' services for tests: a key, a session and a service on this machine, short
// waits, and a record of what the actions showed.
class TestAIServices final : public AIActionServices {
public:
    TestAIServices(std::shared_ptr<ai::HttpSession> session, quint16 port, QString speechFolder)
        : session_(std::move(session)), port_(port), speechFolder_(std::move(speechFolder))
    {
    }

    void setKey(const QString& key)
    {
        std::lock_guard lock(mutex_);
        key_ = key;
    }
    // Every request's own time-out, in place of the action's.
    void setRequestTimeout(double seconds) { requestTimeout_ = seconds; }
    void setWaitMargin(std::chrono::milliseconds margin) { waitMargin_ = margin; }

    QString apiKey() const override
    {
        std::lock_guard lock(mutex_);
        return key_;
    }
    std::shared_ptr<ai::HttpSession> httpSession() const override { return session_; }
    ai::AIClient::Configuration configuration(const QString& token, double timeoutInterval) const override
    {
        ai::AIClient::Configuration configuration;
        configuration.token = token;
        configuration.scheme = QStringLiteral("http");
        configuration.host = QStringLiteral("127.0.0.1");
        configuration.port = port_;
        // setRequestTimeout(0.5) makes every client time out at 0.5 s, whatever the action asks
        // for; when it is left unset, the action's own interval passes through.
        configuration.timeoutInterval = requestTimeout_.value_or(timeoutInterval);
        return configuration;
    }

    void webRequestStarted() override { changeOpen(+1); }
    void webRequestEnded() override { changeOpen(-1); }

    // Pre-increments, so the first answer gets generation 1 and this never returns nothing.
    std::optional<std::uint64_t> imageAnswered() override
    {
        std::lock_guard lock(mutex_);
        return ++imageAnswers_;
    }
    void imageDownloaded(std::uint64_t generation, QByteArray image) override
    {
        std::lock_guard lock(mutex_);
        downloads_.emplace_back(generation, std::move(image));
        // Wakes waitForDownloads, whose predicate then checks the new size.
        changed_.notify_all();
    }

    QString speechFolder() const override { return speechFolder_; }
    std::chrono::milliseconds waitMargin() const override { return waitMargin_; }

    // Whether the app would show it is busy, after each start and end.
    std::vector<bool> busyHistory() const
    {
        std::lock_guard lock(mutex_);
        return busy_;
    }
    std::uint64_t imageAnswers() const
    {
        std::lock_guard lock(mutex_);
        return imageAnswers_;
    }
    bool waitForDownloads(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        // Returns false if fewer than count downloads are recorded within the timeout; the
        // predicate also covers downloads that arrived before the call and spurious wake-ups.
        return changed_.wait_for(lock, timeout, [&] { return downloads_.size() >= count; });
    }
    std::vector<std::pair<std::uint64_t, QByteArray>> downloads() const
    {
        std::lock_guard lock(mutex_);
        return downloads_;
    }

private:
    void changeOpen(int change)
    {
        std::lock_guard lock(mutex_);
        open_ += change;
        // Two starts and then two ends record true, true, true, false.
        busy_.push_back(open_ > 0);
    }

    const std::shared_ptr<ai::HttpSession> session_;
    const quint16 port_;
    const QString speechFolder_;
    std::optional<double> requestTimeout_;
    std::chrono::milliseconds waitMargin_{5000};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // The key actions get until setKey replaces it.
    QString key_ = QStringLiteral("sk-test-key");
    int open_ = 0;
    std::vector<bool> busy_;
    std::uint64_t imageAnswers_ = 0;
    std::vector<std::pair<std::uint64_t, QByteArray>> downloads_;
};

} // namespace quillery::test
