#pragma once

#include "actions/ai/AIActionServices.h"
#include "platform/SecretStore.h"

#include <QPointer>

#include <atomic>
#include <memory>

namespace quillery {

class RunController;
class TextActionSeq;

// Whether the sequence's own actions, enabled or not, include an AI action. Live runs never
// start web requests: such a sequence runs only on the explicit run command.
bool holdsAIAction(const TextActionSeq& sequence);

// The AI actions' services as the app and the command line give them: the key from the secret
// store, the shared HTTP session, the speech folder $XDG_CACHE_HOME/quillery/speech. With a run
// controller, the busy state and the downloaded image are posted to its main thread at once;
// without one (the command line) nothing is shown and no image is downloaded.
class AppAIServices final : public AIActionServices {
public:
    AppAIServices(std::shared_ptr<const SecretStore> secrets, RunController* runs);

    QString apiKey() const override;
    void webRequestStarted() override;
    void webRequestEnded() override;
    std::optional<std::uint64_t> imageAnswered() override;
    void imageDownloaded(std::uint64_t generation, QByteArray image) override;
    QString speechFolder() const override;

private:
    const std::shared_ptr<const SecretStore> secrets_;
    const QPointer<RunController> runs_;
    // The generation of the newest image answer; a download of an older one is dropped. Shared
    // with the posted checks.
    const std::shared_ptr<std::atomic<std::uint64_t>> imageGeneration_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

} // namespace quillery
