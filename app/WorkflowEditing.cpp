/*
 * Carries out the editor's commands on a sequence's actions. Each command builds the new list or
 * state as a copy and asks admits(), which measures byte growth only when needed, whether the
 * library may take it. Only then does it write to the sequence and call finish(), which announces
 * the row, runs results and saves. Growth comes from storedLayout sizes, so only actions that
 * differ between the old and new lists cost room. Moves pause the runs and finish without a run.
 * Description and detail edits of a saved workflow go through the library's editWorkflow(), which
 * measures and saves on its own.
 */
#include "app/WorkflowEditing.h"

#include "app/RunController.h"
#include "app/WorkflowLibrary.h"
#include "app/StoredLayout.h"
#include "engine/TextActionUnknown.h"

#include <QPointer>

#include <algorithm>
#include <unordered_map>

namespace quillery {

namespace {

// One action's size in the stored form, as storedLayout measures it; the growth helpers add and
// subtract these.
qint64 storedSize(const TextAction& action) { return storedLayout::actionSize(action); }

// The bytes a workflow's stored form grows by when its actions before become after: only the
// actions that are not in both are measured.
qint64 actionsGrowth(const ActionList& before, const ActionList& after)
{
    // Counts each action pointer of before, so identity, not equal content, decides what is
    // shared; a pointer listed twice can be matched twice.
    std::unordered_map<const TextAction*, qsizetype> unmatched;
    for (const TextActionPtr& action : before)
        ++unmatched[action.get()];
    // The list's framing changes with its length alone. Example: before [A,B] and after [A,B,C]
    // give frame(3) - frame(2), and the loop below adds size(C) since C has no match in before.
    qint64 growth = storedLayout::actionListFrame(qsizetype(after.size())) - storedLayout::actionListFrame(qsizetype(before.size()));
    for (const TextActionPtr& action : after) {
        // An after action matched to one left in before costs nothing; an unmatched non-null one
        // is new bytes.
        if (const auto shared = unmatched.find(action.get()); shared != unmatched.end() && shared->second > 0)
            --shared->second;
        else if (action)
            growth += storedSize(*action);
    }
    // What stays unmatched after the loop above has left the list. Example: before [A,B,C] and
    // after [A,C] leave B at 1, so size(B) is subtracted along with frame(3) - frame(2).
    for (const TextActionPtr& action : before) {
        if (qsizetype& left = unmatched[action.get()]; left > 0 && action) {
            --left;
            growth -= storedSize(*action);
        }
    }
    return growth;
}

// The bytes the action's stored form grows by once it is enabled or disabled.
qint64 enabledGrowth(const TextAction& action, bool enabled)
{
    // An unknown action keeps its entry as it was stored, whatever it is set to.
    const Value entry = storedActionEntry(action);
    const Dictionary* stored = entry.asDictionary();
    // An entry that is not a dictionary, or has no boolean Enabled member, counts as staying as
    // stored and grows by zero.
    if (!stored)
        return 0;
    const auto current = stored->find(QStringLiteral("Enabled"));
    if (current == stored->end() || !current->second.isBool())
        return 0;
    // The new boolean's stored size minus that of the value it replaces, so setting the value
    // already held gives zero.
    return storedLayout::actionValueSize(Value(enabled)) - storedLayout::actionValueSize(current->second);
}

} // namespace

// Skips null entries; with a repeated id the earliest wins, which the moves and the delete alert
// rely on.
qsizetype actionPosition(const ActionList& actions, const QString& id)
{
    const auto it = std::find_if(actions.begin(), actions.end(),
                                 [&](const TextActionPtr& action) { return action && action->id() == id; });
    return it == actions.end() ? -1 : qsizetype(it - actions.begin());
}

WorkflowEditing::WorkflowEditing(WorkflowLibrary& library, RunController& runs, QObject* parent)
    : QObject(parent), library_(library), runs_(runs)
{
    // refusesEdits() depends on the library's full state, so each change of it is passed on to the
    // views.
    connect(&library_, &WorkflowLibrary::storageFullChanged, this, &WorkflowEditing::editsRefusedChanged);
}

bool WorkflowEditing::refusesEdits(const TextActionSeqPtr& sequence) const
{
    return library_.storageFull() && library_.contains(sequence);
}

bool WorkflowEditing::admits(const TextActionSeqPtr& sequence, const std::function<qint64()>& growth)
{
    // A sequence outside the list (a built-in one) is stored nowhere. A full list is refused before
    // anything is measured.
    return !library_.contains(sequence) || (library_.admitsChange() && library_.admitsGrowth(growth()));
}

void WorkflowEditing::finish(const TextActionSeqPtr& sequence, Run run)
{
    // announceEdited() returns early for a sequence not in the list, null included, so built-in
    // sequences and a missing one pass through here too.
    library_.announceEdited(sequence);
    // Run::none callers start no run; for moves, the paused runs follow later.
    if (run == Run::live)
        runs_.updateResults(true);
    // A sequence outside the list (a built-in one) is stored nowhere: while the list cannot be
    // saved, saving it again would only leave a change pending that no save can write.
    if (!library_.storageFull() || library_.contains(sequence))
        library_.saveWorkFlowsToUserDefaults(true);
}

void WorkflowEditing::addActions(const TextActionSeqPtr& sequence, ActionList actions)
{
    // A null sequence skips the edit but still reaches finish(), which runs and saves as for any
    // add.
    if (sequence) {
        const ActionList before = sequence->actionsArray();
        // before stays apart from all so the growth measure can compare them; the added actions
        // are moved in, not copied.
        ActionList all = before;
        all.insert(all.end(), std::make_move_iterator(actions.begin()), std::make_move_iterator(actions.end()));
        // Refused: the sequence keeps its actions and nothing runs or saves.
        if (!admits(sequence, [&] { return actionsGrowth(before, all); }))
            return;
        sequence->setActionsArray(std::move(all));
    }
    finish(sequence, Run::live);
}

void WorkflowEditing::replaceActions(const TextActionSeqPtr& sequence, ActionList actions)
{
    // Measured against the list the sequence still holds, before actions is moved away below.
    if (!sequence || !admits(sequence, [&] { return actionsGrowth(sequence->actionsArray(), actions); }))
        return;
    sequence->setActionsArray(std::move(actions));
    finish(sequence, Run::live);
}

bool WorkflowEditing::removeAction(const TextActionSeqPtr& sequence, const QString& actionId)
{
    if (!sequence)
        return false;
    const ActionList before = sequence->actionsArray();
    ActionList actions = before;
    // erase_if returns how many were removed; zero means the id is gone, and admits() is then
    // never asked.
    if (std::erase_if(actions, [&](const TextActionPtr& action) { return action && action->id() == actionId; }) == 0
        || !admits(sequence, [&] { return actionsGrowth(before, actions); }))
        return false;
    sequence->setActionsArray(std::move(actions));
    finish(sequence, Run::live);
    return true;
}

void WorkflowEditing::showDeleteActionAlert(const TextActionSeqPtr& sequence, const QString& actionId)
{
    if (!sequence)
        return;
    // The name shown in the alert is read now, from this copy of the list.
    const ActionList actions = sequence->actionsArray();
    const qsizetype position = actionPosition(actions, actionId);
    // Taking an action out never needs room, only a list that can be saved.
    if (position < 0 || !admits(sequence, [] { return qint64(0); }))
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
    if (position < 0)
        return false;
    ActionList after = actions;
    // The copy is a new pointer, so actionsGrowth() charges its full stored size plus one step of
    // list framing.
    after.push_back(actions[size_t(position)]->copy());
    if (!admits(sequence, [&] { return actionsGrowth(actions, after); }))
        return false;
    sequence->setActionsArray(std::move(after));
    finish(sequence, Run::live);
    return true;
}

bool WorkflowEditing::setActionEnabled(const TextActionSeqPtr& sequence, const QString& actionId, bool enabled)
{
    if (!sequence)
        return false;
    const ActionList actions = sequence->actionsArray();
    const qsizetype position = actionPosition(actions, actionId);
    // Growth depends on the Enabled entry already stored for the action.
    if (position < 0 || !admits(sequence, [&] { return enabledGrowth(*actions[size_t(position)], enabled); }))
        return false;
    // Set through the action's pointer: the sequence holds the same object, so no new list is
    // written.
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
    // Clamped to the list, which holds at least the found action. Example: four actions and to = 9
    // give to = 3.
    to = std::clamp<qsizetype>(to, 0, qsizetype(actions.size()) - 1);
    // A new order takes the same room.
    if (from != to && !admits(sequence, [] { return qint64(0); }))
        return false;
    // The live run follows once the moves have settled.
    runs_.pauseResultUpdates();
    // The pause above happens also here, so a drag onto its own place still delays the live run.
    if (from == to)
        return false;
    TextActionPtr moved = actions[size_t(from)];
    // Erased first, then inserted, so to is a position in the shortened list. Example:
    // [a0,a1,a2,a3] with from 1 and to 3 gives [a0,a2,a3,a1].
    actions.erase(actions.begin() + from);
    actions.insert(actions.begin() + to, std::move(moved));
    sequence->setActionsArray(std::move(actions));
    // No run here: the runs were paused above and follow once the moves settle.
    finish(sequence, Run::none);
    return true;
}

bool WorkflowEditing::moveActionUp(const TextActionSeqPtr& sequence, const QString& actionId)
{
    const qsizetype position = sequence ? actionPosition(sequence->actionsArray(), actionId) : -1;
    // position > 0 leaves out both the first row and a missing action (-1), so neither pauses the
    // runs.
    return position > 0 && moveAction(sequence, actionId, position - 1);
}

bool WorkflowEditing::moveActionDown(const TextActionSeqPtr& sequence, const QString& actionId)
{
    if (!sequence)
        return false;
    const ActionList actions = sequence->actionsArray();
    const qsizetype position = actionPosition(actions, actionId);
    // The upper bound leaves out the last row, so it pauses nothing.
    return position >= 0 && position < qsizetype(actions.size()) - 1 && moveAction(sequence, actionId, position + 1);
}

bool WorkflowEditing::moveActionToTop(const TextActionSeqPtr& sequence, const QString& actionId)
{
    // moveAction() returns false for a null sequence or a missing action.
    return moveAction(sequence, actionId, 0);
}

bool WorkflowEditing::moveActionToBottom(const TextActionSeqPtr& sequence, const QString& actionId)
{
    // An empty list gives -1 here, but the action is then not found and moveAction() returns
    // before clamping.
    return sequence && moveAction(sequence, actionId, qsizetype(sequence->actionsArray().size()) - 1);
}

bool WorkflowEditing::optionsEdited(TextAction& action, const Dictionary& before)
{
    const SequenceList& workflows = library_.workflowsSeqArray();
    // Found by action identity; the first holder is used, and an action of a built-in sequence
    // finds none.
    const auto holder = std::find_if(workflows.begin(), workflows.end(), [&](const TextActionSeqPtr& workflow) {
        const ActionList actions = workflow->actionsArray();
        return std::any_of(actions.begin(), actions.end(), [&](const TextActionPtr& a) { return a.get() == &action; });
    });
    const TextActionSeqPtr sequence = holder == workflows.end() ? nullptr : *holder;
    const auto growth = [&] {
        // The action as the panel already wrote it, against before measured as an action entry.
        return storedSize(action) - storedLayout::actionSize(Value(before));
    };
    // With no saved holder nothing is measured or refused.
    if (sequence && !admits(sequence, growth)) {
        // The panel wrote the option before asking: it is taken back, and the panel shows it so.
        action.takeBackOptions(before);
        return false;
    }
    // With no holder, finish() still runs and saves.
    action.forgetReplacedEntries();
    action.setOptionsChanged(true);
    finish(sequence, Run::live);
    return true;
}

bool WorkflowEditing::setDescription(const TextActionSeqPtr& sequence, const QString& description)
{
    if (!sequence)
        return false;
    // The workflow shown is the one edited, whether or not another in the list has its id.
    if (library_.contains(sequence))
        return library_.editWorkflow(sequence, [&](TextActionSeq& workflow) { workflow.setDescription(description); });
    // Only a sequence outside the list gets here: it is written directly and, stored nowhere,
    // needs no room check.
    sequence->setDescription(description);
    finish(sequence, Run::none);
    return true;
}

bool WorkflowEditing::editDetails(const TextActionSeqPtr& workflow, const std::function<void(TextActionSeq&)>& edit)
{
    // editWorkflow() returns false for a workflow no longer listed or an edit with no room, and
    // saves on its own; the run follows only on success.
    if (!workflow || !library_.editWorkflow(workflow, edit))
        return false;
    runs_.updateResults(true);
    return true;
}

} // namespace quillery
