#include "app/RunSnapshot.h"

#include "engine/FlagStore.h"
#include "engine/RunReporter.h"

namespace quillery {

RunSnapshot::RunSnapshot(const TextActionSeq& sequence, const QString& input, const SequenceList& workflows,
                         const QString& runId, RunSetup setup)
    : runId_(runId), sequenceId_(sequence.id()), input_(input),
      sequence_(std::make_shared<TextActionSeq>(sequence.name())), setup_(std::move(setup))
{
    sequence_->setId(sequenceId_);
    sequence_->setRunToLinesType(sequence.runToLinesType());
    sequence_->setFilterText(sequence.filterText());

    ActionList copies;
    for (const TextActionPtr& original : sequence.actionsArray()) {
        TextActionPtr copy = original->copy();
        // A class's initialiser may set these from its own flags; the run starts from what the
        // user sees.
        copy->setIsNew(original->isNew());
        copy->setOptionsChanged(original->optionsChanged());
        actions_.push_back({original, copy});
        copies.push_back(std::move(copy));
    }
    sequence_->setActionsArray(std::move(copies));

    // Workflows guard their own fields; a list of their own keeps the run clear of list edits.
    setup_.workflows = std::make_shared<const WorkflowList>(workflows.begin(), workflows.end());
    if (!setup_.flags)
        setup_.flags = FlagStore::current();
    setup_.reporter = std::make_shared<RunReporter>();
}

RunResult RunSnapshot::run(const RunIdentifier& runs) const
{
    // Superseded while it waited for a worker: no need to run at all.
    if (runs.current() != runId_)
        return {.cancelled = true};
    return sequence_->run(input_, RunContext(runs, setup_));
}

// Reports of copies go to their originals; an action of a called workflow ran itself.
class RunSnapshot::ShownActions final : public RunReportTarget {
public:
    ShownActions(const std::vector<ActionCopy>& actions, FlagStore& flags) : actions_(actions), flags_(flags) {}

    TextAction* shownAction(TextAction& ran) override
    {
        for (const ActionCopy& entry : actions_) {
            if (entry.copy.get() == &ran) {
                // Held until every report is applied, whatever a view does on a change.
                kept_.push_back(entry.original.lock());
                return kept_.back().get();
            }
        }
        return &ran;
    }

    FlagStore& flags() override { return flags_; }

private:
    const std::vector<ActionCopy>& actions_;
    FlagStore& flags_;
    std::vector<TextActionPtr> kept_;
};

void RunSnapshot::applyReports() const
{
    ShownActions target(actions_, *setup_.flags);
    setup_.reporter->applyTo(target);
}

std::optional<RunReporter::SpeechAudio> RunSnapshot::takeSpeechAudio() const
{
    return setup_.reporter->takeSpeechAudio();
}

} // namespace quillery
