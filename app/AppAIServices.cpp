/*
 * Gives the AI actions their key, busy state, downloaded image and speech folder. Busy and image
 * changes are posted to the main thread through a guarded pointer to the run controller. Each
 * image answer bumps a shared generation counter, and a download is shown only if its generation
 * is still the newest when the posted check runs there.
 */
#include "app/AppAIServices.h"

#include "app/Preferences.h"
#include "app/RunController.h"
#include "base/MainThread.h"
#include "engine/TextActionSeq.h"
#include "platform/XdgFolder.h"

#include <algorithm>

namespace quillery {

namespace {

// Does nothing when the controller is already gone, and checks again on the main thread, since the
// controller may be destroyed before the posted change runs.
void postTo(const QPointer<RunController>& runs, std::function<void(RunController&)> change)
{
    if (!runs)
        return;
    postToMainThread([runs, change = std::move(change)] {
        if (runs)
            change(*runs);
    });
}

} // namespace

bool holdsAIAction(const TextActionSeq& sequence)
{
    const ActionList actions = sequence.actionsArray();
    return std::any_of(actions.begin(), actions.end(), [](const TextActionPtr& action) {
        const TextActionType kind = action->type();
        return kind == TextActionType::chatGPT || kind == TextActionType::generateImage
            || kind == TextActionType::textToSpeech;
    });
}

AppAIServices::AppAIServices(std::shared_ptr<const SecretStore> secrets, RunController* runs)
    : secrets_(std::move(secrets)), runs_(runs)
{
}

QString AppAIServices::apiKey() const
{
    if (!secrets_)
        return QString();
    // A missing store and a missing secret both give an empty key.
    return secrets_->secret(Preferences::kApiKeyKey.toString()).value_or(QString());
}

void AppAIServices::webRequestStarted()
{
    postTo(runs_, [](RunController& runs) { runs.webRequestStarted(); });
}

void AppAIServices::webRequestEnded()
{
    postTo(runs_, [](RunController& runs) { runs.webRequestEnded(); });
}

std::optional<std::uint64_t> AppAIServices::imageAnswered()
{
    if (!runs_)
        return std::nullopt;
    // The counter is bumped here, off the main thread, while the clearing is posted; without a
    // controller no generation is handed out, so no download follows.
    const std::uint64_t generation = ++*imageGeneration_;
    postTo(runs_, [](RunController& runs) { runs.setImageData(std::nullopt); });
    return generation;
}

void AppAIServices::imageDownloaded(std::uint64_t generation, QByteArray image)
{
    // Compared on the main thread, after every earlier answer's clearing has been made there.
    postTo(runs_, [newest = imageGeneration_, generation, image = std::move(image)](RunController& runs) {
        // Example: answers 1 and 2 bump the counter to 2, so a late download for answer 1 fails
        // this test and is dropped, leaving answer 2's clearing in place.
        if (generation == newest->load())
            runs.setImageData(image);
    });
}

QString AppAIServices::speechFolder() const
{
    // Made owner-only here, whatever the umask: the action makes only its own folder below it.
    const QString cache = xdgAppFolder("XDG_CACHE_HOME", QLatin1StringView(".cache"));
    makePrivateFolder(cache);
    return cache + QLatin1String("/speech");
}

} // namespace quillery
