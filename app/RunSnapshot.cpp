#include "app/RunSnapshot.h"

namespace quillery {

RunSnapshot::RunSnapshot(const TextActionSeq& sequence, const QString& input, const SequenceList& workflows,
                         const QString& runId, const QString& customCaseWords)
    : runId_(runId), sequenceId_(sequence.id()), input_(input),
      sequence_(std::make_shared<TextActionSeq>(sequence.name())), customCaseWords_(customCaseWords)
{
    sequence_->setId(sequenceId_);
    sequence_->setRunToLinesType(sequence.runToLinesType());
    sequence_->setFilterText(sequence.filterText());

    ActionList copies;
    for (const TextActionPtr& original : sequence.actionsArray()) {
        TextActionPtr copy = original->copy();
        // A class's initialiser may set these from its own flags; the run starts from what the
        // user sees, so that a change the run makes can be told apart.
        copy->setIsNew(original->isNew());
        copy->setOptionsChanged(original->optionsChanged());
        actions_.push_back({original, copy, original->isNew(), original->optionsChanged()});
        copies.push_back(std::move(copy));
    }
    sequence_->setActionsArray(std::move(copies));

    // Workflows guard their own fields; a list of their own keeps the run clear of list edits.
    workflows_ = std::make_shared<const WorkflowList>(workflows.begin(), workflows.end());
}

QString RunSnapshot::run(const RunIdentifier& runs) const
{
    // Superseded while it waited for a worker: no need to run at all.
    if (runs.current() != runId_)
        return kCancelMarker.toString();
    return sequence_->run(input_, RunContext(runs, workflows_, customCaseWords_));
}

void RunSnapshot::reportBack() const
{
    for (const ActionCopy& entry : actions_) {
        const TextActionPtr original = entry.original.lock();
        if (!original)
            continue;
        if (entry.copy->isNew() != entry.isNewBefore && original->isNew() == entry.isNewBefore)
            original->setIsNew(entry.copy->isNew());
        if (entry.copy->optionsChanged() != entry.optionsChangedBefore
            && original->optionsChanged() == entry.optionsChangedBefore)
            original->setOptionsChanged(entry.copy->optionsChanged());
        original->adoptRunReport(*entry.copy);
    }
}

} // namespace quillery
