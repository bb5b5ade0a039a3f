#include "app/WorkflowEditing.h"

#include "app/RunController.h"
#include "app/WorkflowLibrary.h"

#include <QPointer>

#include <algorithm>

namespace quillery {

qsizetype actionPosition(const ActionList& actions, const QString& id)
{
    const auto it = std::find_if(actions.begin(), actions.end(),
                                 [&](const TextActionPtr& action) { return action && action->id() == id; });
    return it == actions.end() ? -1 : qsizetype(it - actions.begin());
}

WorkflowEditing::WorkflowEditing(WorkflowLibrary& library, RunController& runs, QObject* parent)
    : QObject(parent), library_(library), runs_(runs)
{
    connect(&library_, &WorkflowLibrary::storageFullChanged, this, &WorkflowEditing::editsRefusedChanged);
}

bool WorkflowEditing::refusesEdits(const TextActionSeqPtr& sequence) const
{
    return library_.storageFull() && library_.contains(sequence);
}

bool WorkflowEditing::admits(const TextActionSeqPtr& sequence)
{
    return !refusesEdits(sequence) || library_.admitsChange();
}

void WorkflowEditing::finish(const TextActionSeqPtr& sequence, Run run)
{
    library_.announceChanged(sequence);
    if (run == Run::live)
        runs_.updateResults(true);
    // A sequence outside the list (a built-in one) is stored nowhere: while the list cannot be
    // saved, saving it again would only leave a change pending that no save can write.
    if (!library_.storageFull() || library_.contains(sequence))
        library_.saveWorkFlowsToUserDefaults(true);
}

void WorkflowEditing::addActions(const TextActionSeqPtr& sequence, ActionList actions)
{
    if (sequence && !admits(sequence))
        return;
    if (sequence) {
        ActionList all = sequence->actionsArray();
        all.insert(all.end(), std::make_move_iterator(actions.begin()), std::make_move_iterator(actions.end()));
        sequence->setActionsArray(std::move(all));
    }
    finish(sequence, Run::live);
}

void WorkflowEditing::replaceActions(const TextActionSeqPtr& sequence, ActionList actions)
{
    if (!sequence || !admits(sequence))
        return;
    sequence->setActionsArray(std::move(actions));
    finish(sequence, Run::live);
}

bool WorkflowEditing::removeAction(const TextActionSeqPtr& sequence, const QString& actionId)
{
    if (!sequence)
        return false;
    ActionList actions = sequence->actionsArray();
    if (std::erase_if(actions, [&](const TextActionPtr& action) { return action && action->id() == actionId; }) == 0
        || !admits(sequence))
        return false;
    sequence->setActionsArray(std::move(actions));
    finish(sequence, Run::live);
    return true;
}

void WorkflowEditing::showDeleteActionAlert(const TextActionSeqPtr& sequence, const QString& actionId)
{
    if (!sequence)
        return;
    const ActionList actions = sequence->actionsArray();
    const qsizetype position = actionPosition(actions, actionId);
    if (position < 0 || !admits(sequence))
        return;
    library_.presentAlert(deletionAlert(QStringLiteral("Delete Action"), QStringLiteral("Are you sure you want to delete action?"),
                                        actions[size_t(position)]->name(),
                                        [self = QPointer<WorkflowEditing>(this), sequence, actionId] {
                                            if (self)
                                                self->removeAction(sequence, actionId);
                                        }));
}

bool WorkflowEditing::duplicateAction(const TextActionSeqPtr& sequence, const QString& actionId)
{
    if (!sequence)
        return false;
    ActionList actions = sequence->actionsArray();
    const qsizetype position = actionPosition(actions, actionId);
    if (position < 0 || !admits(sequence))
        return false;
    actions.push_back(actions[size_t(position)]->copy());
    sequence->setActionsArray(std::move(actions));
    finish(sequence, Run::live);
    return true;
}

bool WorkflowEditing::setActionEnabled(const TextActionSeqPtr& sequence, const QString& actionId, bool enabled)
{
    if (!sequence)
        return false;
    const ActionList actions = sequence->actionsArray();
    const qsizetype position = actionPosition(actions, actionId);
    if (position < 0 || !admits(sequence))
        return false;
    actions[size_t(position)]->setEnabled(enabled);
    // The stored workflow keeps the state.
    finish(sequence, Run::live);
    return true;
}

bool WorkflowEditing::moveAction(const TextActionSeqPtr& sequence, const QString& actionId, qsizetype to)
{
    if (!sequence)
        return false;
    ActionList actions = sequence->actionsArray();
    const qsizetype from = actionPosition(actions, actionId);
    if (from < 0)
        return false;
    to = std::clamp<qsizetype>(to, 0, qsizetype(actions.size()) - 1);
    if (from != to && !admits(sequence))
        return false;
    // The live run follows once the moves have settled.
    runs_.pauseResultUpdates();
    if (from == to)
        return false;
    TextActionPtr moved = actions[size_t(from)];
    actions.erase(actions.begin() + from);
    actions.insert(actions.begin() + to, std::move(moved));
    sequence->setActionsArray(std::move(actions));
    finish(sequence, Run::none);
    return true;
}

bool WorkflowEditing::moveActionUp(const TextActionSeqPtr& sequence, const QString& actionId)
{
    const qsizetype position = sequence ? actionPosition(sequence->actionsArray(), actionId) : -1;
    return position > 0 && moveAction(sequence, actionId, position - 1);
}

bool WorkflowEditing::moveActionDown(const TextActionSeqPtr& sequence, const QString& actionId)
{
    if (!sequence)
        return false;
    const ActionList actions = sequence->actionsArray();
    const qsizetype position = actionPosition(actions, actionId);
    return position >= 0 && position < qsizetype(actions.size()) - 1 && moveAction(sequence, actionId, position + 1);
}

bool WorkflowEditing::moveActionToTop(const TextActionSeqPtr& sequence, const QString& actionId)
{
    return moveAction(sequence, actionId, 0);
}

bool WorkflowEditing::moveActionToBottom(const TextActionSeqPtr& sequence, const QString& actionId)
{
    return sequence && moveAction(sequence, actionId, qsizetype(sequence->actionsArray().size()) - 1);
}

void WorkflowEditing::optionsEdited(TextAction& action)
{
    const SequenceList& workflows = library_.workflowsSeqArray();
    const auto holder = std::find_if(workflows.begin(), workflows.end(), [&](const TextActionSeqPtr& workflow) {
        const ActionList actions = workflow->actionsArray();
        return std::any_of(actions.begin(), actions.end(), [&](const TextActionPtr& a) { return a.get() == &action; });
    });
    const TextActionSeqPtr sequence = holder == workflows.end() ? nullptr : *holder;
    if (sequence && !admits(sequence))
        return;
    action.setOptionsChanged(true);
    finish(sequence, Run::live);
}

void WorkflowEditing::setDescription(const TextActionSeqPtr& sequence, const QString& description)
{
    if (!sequence)
        return;
    if (library_.workflowWithId(sequence->id()) == sequence) {
        library_.editWorkflow(sequence, [&](TextActionSeq& workflow) { workflow.setDescription(description); });
        return;
    }
    sequence->setDescription(description);
    finish(sequence, Run::none);
}

bool WorkflowEditing::editDetails(const TextActionSeqPtr& workflow, const std::function<void(TextActionSeq&)>& edit)
{
    if (!workflow || !library_.editWorkflow(workflow, edit))
        return false;
    runs_.updateResults(true);
    return true;
}

} // namespace quillery
