/*
 * Collects a run's badge clears and shown-action changes under a mutex, merging repeats by action,
 * place and key, and applies them on the main thread after the run. Speech audio is held apart,
 * each report replacing the last.
 */
#include "engine/RunReporter.h"

#include "engine/FlagStore.h"
#include "engine/TextAction.h"

#include <algorithm>
#include <utility>

namespace quillery {

namespace {

// The place of every badge report; badges are told apart by their key.
struct ClearedBadge {};

} // namespace

void RunReporter::clearNewBadge(TextAction& ran, const QString& flagKey)
{
    // An empty change marks a badge clear; the shared ClearedBadge type gives every clear one
    // place, so only the key separates them.
    record(ran, std::type_index(typeid(ClearedBadge)), flagKey, {});
}

void RunReporter::record(TextAction& ran, std::type_index place, const QString& flagKey,
                         std::function<void(TextAction& shown)> change)
{
    std::lock_guard lock(mutex_);
    const auto earlier = std::find_if(reports_.begin(), reports_.end(), [&](const Report& report) {
        return report.action == &ran && report.place == place && report.flagKey == flagKey;
    });
    // A repeat keeps its first position but takes the newest change; a repeated badge clear,
    // having no change, adds nothing.
    if (earlier == reports_.end())
        reports_.push_back({&ran, QPointer<TextAction>(&ran), place, flagKey, std::move(change)});
    else if (change)
        earlier->change = std::move(change);
}

void RunReporter::reportSpeechAudio(SpeechAudio speech)
{
    std::lock_guard lock(mutex_);
    speechAudio_ = std::move(speech);
}

std::optional<RunReporter::SpeechAudio> RunReporter::takeSpeechAudio()
{
    std::lock_guard lock(mutex_);
    return std::exchange(speechAudio_, std::nullopt);
}

void RunReporter::applyTo(RunReportTarget& target)
{
    std::vector<Report> reports;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock, so the changes run unlocked and reports recorded meanwhile
        // wait for the next apply.
        reports.swap(reports_);
    }
    for (const Report& report : reports) {
        // The QPointer is null once the ran action is gone; a badge report then still clears its
        // flag.
        TextAction* shown = report.ran ? target.shownAction(*report.ran) : nullptr;
        if (!report.change) {
            target.flags().setFlag(report.flagKey, false);
            if (shown)
                shown->setIsNew(false);
        } else if (shown) {
            report.change(*shown);
        }
    }
}

} // namespace quillery
