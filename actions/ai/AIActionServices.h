#pragma once

#include "ai/client/AIClient.h"
#include "ai/client/HttpSession.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillery {

// What the AI actions reach the service and the application state through. A run hands it to
// its actions among the RunContext's services (RunServices::of<AIActionServices>): the app gives
// one that posts to the main thread, the command line one that reads the key and shows nothing,
// tests a fake. Every member may be called from any thread.
class AIActionServices {
public:
    static constexpr std::chrono::milliseconds kDefaultWaitMargin{30'000};

    virtual ~AIActionServices() = default;

    // The user's key, read afresh for every request; empty when none is stored. Never logged.
    virtual QString apiKey() const = 0;
    // The session every request goes through; null before the program installed one.
    virtual std::shared_ptr<ai::HttpSession> httpSession() const { return ai::sharedHttpSession(); }
    // The client's configuration for the key and time-out (seconds).
    virtual ai::AIClient::Configuration configuration(const QString& token, double timeoutInterval) const
    {
        return ai::AIClient::Configuration::forService(token, timeoutInterval);
    }

    // A request opened, and ended. The app shows it is busy while more opened than ended, so an
    // earlier request's end never hides a later one.
    virtual void webRequestStarted() = 0;
    virtual void webRequestEnded() = 0;

    // An image answer arrived: the image shown so far goes at once. Gives the answer's generation
    // for its download, or nothing when no image is shown (then nothing is downloaded).
    virtual std::optional<std::uint64_t> imageAnswered() = 0;
    // The downloaded bytes of the answer of that generation; shown only while no later answer
    // arrived.
    virtual void imageDownloaded(std::uint64_t generation, QByteArray image) = 0;

    // The private folder that keeps the last speech, "audio.mp3".
    virtual QString speechFolder() const = 0;
    // How long a run waits beyond its request's own time-out before it gives the request up.
    virtual std::chrono::milliseconds waitMargin() const { return kDefaultWaitMargin; }
};

} // namespace quillery
