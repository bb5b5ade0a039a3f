#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace quillery {

class FlagStore;
class TextAction;

// Where the reports of a run are applied: on the main thread, once the run has ended.
class RunReportTarget {
public:
    virtual ~RunReportTarget() = default;
    // The action the views show for one that ran (the app runs copies of its actions); null when
    // the views show none any more.
    virtual TextAction* shownAction(TextAction& ran) = 0;
    // Where the "new" badge flags are kept.
    virtual FlagStore& flags() = 0;
};

// What the actions of one run ask of the application state once the run is over: a "new" badge
// cleared, a flag that an action's panel shows. Actions record reports in transform(), on the
// run's thread; whoever started the run applies them once on the main thread when the run ends
// (the app) or drops them (the command line). So a run changes nothing the views see while it
// goes on. Recording is thread-safe.
//
// In transform():
//     context.reporter().clearNewBadge(*this, kNewBadge.key());
//     context.reporter().updateShownAction(*this, [invalid](TextActionReplaceString& shown) {
//         shown.setNotValidRegEx(invalid);
//     });
class RunReporter {
public:
    // The "new" badge of the action's kind goes: the flag under flagKey is cleared and the action
    // shown stops showing the badge. Recorded once per action and key, however often it is asked.
    void clearNewBadge(TextAction& ran, const QString& flagKey);

    // change(shown) is made on the action the views show for ran, of ran's class. An action that
    // reports from the same place again in the same run (a run over many lines or matches)
    // replaces its earlier report, so the last one counts. change must hold values only: it runs
    // on the main thread after the run.
    template <typename Action, typename Change>
    void updateShownAction(Action& ran, Change change)
    {
        static_assert(std::is_base_of_v<TextAction, Action>, "reports concern actions");
        record(ran, std::type_index(typeid(Change)), QString(),
               [change = std::move(change)](TextAction& shown) {
                   if (auto* typed = dynamic_cast<Action*>(&shown))
                       change(*typed);
               });
    }

    // The audio a speech action made and the file that holds it. Unlike the reports above it
    // concerns the run's result: whoever started the run takes it only when it publishes that
    // result, so a superseded run never replaces the audio shown. The last one counts.
    struct SpeechAudio {
        QByteArray audio;
        QString filePath;
    };
    void reportSpeechAudio(SpeechAudio speech);
    // Main thread, after the run; forgets it.
    std::optional<SpeechAudio> takeSpeechAudio();

    // Main thread, after the run: applies the reports in the order they were first recorded, then
    // forgets them.
    void applyTo(RunReportTarget& target);

private:
    struct Report {
        // Identity only: compared while the run holds the action, never followed.
        const TextAction* action = nullptr;
        QPointer<TextAction> ran;
        std::type_index place;
        QString flagKey;
        // Empty for a cleared badge.
        std::function<void(TextAction& shown)> change;
    };

    void record(TextAction& ran, std::type_index place, const QString& flagKey,
                std::function<void(TextAction& shown)> change);

    std::mutex mutex_;
    std::vector<Report> reports_;
    std::optional<SpeechAudio> speechAudio_;
};

} // namespace quillery
