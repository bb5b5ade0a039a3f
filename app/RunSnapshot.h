#pragma once

#include "app/SequenceOrder.h"
#include "engine/RunContext.h"
#include "engine/RunReporter.h"
#include "engine/TextActionSeq.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillery {

// Everything one run of the active sequence reads, taken on the main thread when the run is
// requested: a copy of the sequence with copies of its actions and their options, the input and
// the list of the user's workflows for called workflows. The worker touches nothing the editor
// may change meanwhile, and an edit made during a run never mixes into its result. What the run's
// actions report waits in the snapshot until the run is over.
class RunSnapshot {
public:
    // setup gives the run its flag store, live state and environment (empty ones take the
    // process's); the snapshot adds the workflows and a reporter of its own.
    RunSnapshot(const TextActionSeq& sequence, const QString& input, const SequenceList& workflows,
                const QString& runId, RunSetup setup);

    const QString& runId() const { return runId_; }
    const QString& sequenceId() const { return sequenceId_; }

    // On the worker. Cancelled when a newer run was requested before this one began.
    RunResult run(const RunIdentifier& runs) const;

    // On the main thread once the run is over: what the run's actions reported (a "new" badge
    // cleared, a flag of the action's class) reaches the flag store and the actions the views show.
    void applyReports() const;
    // On the main thread once the run is over: the speech audio the run reported, for the
    // application state to take when it publishes the run's result.
    std::optional<RunReporter::SpeechAudio> takeSpeechAudio() const;

private:
    struct ActionCopy {
        std::weak_ptr<TextAction> original;
        TextActionPtr copy;
    };
    class ShownActions;

    QString runId_;
    QString sequenceId_;
    QString input_;
    std::shared_ptr<TextActionSeq> sequence_;
    std::vector<ActionCopy> actions_;
    RunSetup setup_;
};

} // namespace quillery
