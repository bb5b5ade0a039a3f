#pragma once

#include "actions/ai/AIActionServices.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillery {

class RunContext;

// What every AI action answers when no key is stored, and sends nothing.
inline constexpr QStringView kNoAPIKeyText = u"No OpenAI API Key\nPlease go to app settings to set your API key.";

// One web request of an AI action's run, made and waited for on the run's worker.
//
// From construction to destruction the request counts as open (webRequestStarted/Ended), on every
// road out. Construction also cancels the requests still running on the shared session, from this
// thread and so before this request starts: an earlier run ends, this one goes on.
//
//     AIActionRequest request(context);
//     if (request.apiKey().isEmpty())
//         return kNoAPIKeyText.toString();
//     auto answer = request.send<ai::ChatResult>(120, [&](ai::AIClient& client, auto done) {
//         client.chats(query, std::move(done));
//     });
class AIActionRequest {
public:
    explicit AIActionRequest(const RunContext& context);
    ~AIActionRequest();
    AIActionRequest(const AIActionRequest&) = delete;
    AIActionRequest& operator=(const AIActionRequest&) = delete;

    // The key read for this request; empty when none is stored or the run has no AI services.
    const QString& apiKey() const { return key_; }
    // Null when the run has none.
    const std::shared_ptr<AIActionServices>& services() const { return services_; }

    // The step fails with this text (no key, no usable answer): the run names the step to whoever
    // started it (RunResult::requestFailed). Returns failure.
    QString failed(QString failure) const;

    // Sends one request through a client with the key and this time-out (seconds): start calls
    // the client's operation with the completion it is given. Waits for the answer, at most the
    // time-out and the services' wait margin; past that the request is cancelled, a late answer
    // goes nowhere, and the result is timedOutText(). A failure gives its description (logged),
    // through failed().
    template <typename Record>
    ai::Expected<Record, QString> send(double timeoutInterval,
                                       const std::function<void(ai::AIClient&, ai::ResultCompletion<Record>)>& start)
    {
        // Shared with the completion, which may come after the wait gave up.
        struct Cell {
            std::mutex mutex;
            std::optional<ai::Result<Record>> result;
        };
        auto cell = std::make_shared<Cell>();
        const bool answered = sendAndWait(timeoutInterval, [&](ai::AIClient& client, std::function<void()> signal) {
            start(client, [cell, signal = std::move(signal)](ai::Result<Record> result) {
                {
                    std::lock_guard lock(cell->mutex);
                    cell->result.emplace(std::move(result));
                }
                signal();
            });
        });
        if (!answered)
            return failed(timedOutText());
        std::lock_guard lock(cell->mutex);
        if (!*cell->result)
            return failed(describeFailure(cell->result->error()));
        return std::move(*cell->result).value();
    }

    // What a request that got no answer in time gives.
    static QString timedOutText();

private:
    using Start = std::function<void(ai::AIClient& client, std::function<void()> signal)>;
    bool sendAndWait(double timeoutInterval, const Start& start);
    static QString describeFailure(const ai::AIError& error);

    const RunContext& context_;
    std::shared_ptr<AIActionServices> services_;
    QString key_;
};

} // namespace quillery
