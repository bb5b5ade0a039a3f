#pragma once

#include "app/SequenceOrder.h"
#include "engine/RunContext.h"
#include "engine/TextActionSeq.h"

#include <QString>

#include <memory>
#include <vector>

namespace quillery {

// Everything one run of the active sequence reads, taken on the main thread when the run is
// requested: a copy of the sequence with copies of its actions and their options, the input and
// the list of the user's workflows for called workflows and the custom case-word list. The worker touches nothing the editor
// may change meanwhile, and an edit made during a run never mixes into its result.
class RunSnapshot {
public:
    RunSnapshot(const TextActionSeq& sequence, const QString& input, const SequenceList& workflows,
                const QString& runId, const QString& customCaseWords = defaultCustomCaseWords());

    const QString& runId() const { return runId_; }
    const QString& sequenceId() const { return sequenceId_; }

    // On the worker. The cancel marker when a newer run was requested before this one began.
    QString run(const RunIdentifier& runs) const;

    // On the main thread once the run is over: what the run changed on the copies of the actions
    // (the "new" badge, the options-changed mark, flags of the action's class) reaches the
    // actions the views show, unless the user changed that value meanwhile.
    void reportBack() const;

private:
    struct ActionCopy {
        std::weak_ptr<TextAction> original;
        TextActionPtr copy;
        bool isNewBefore = false;
        bool optionsChangedBefore = false;
    };

    QString runId_;
    QString sequenceId_;
    QString input_;
    std::shared_ptr<TextActionSeq> sequence_;
    std::vector<ActionCopy> actions_;
    std::shared_ptr<const WorkflowList> workflows_;
    QString customCaseWords_;
};

} // namespace quillery
