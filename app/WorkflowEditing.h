#pragma once

#include "engine/TextAction.h"
#include "engine/TextActionSeq.h"

#include <QObject>
#include <QString>

#include <functional>

namespace quillery {

class RunController;
class WorkflowLibrary;

// The first position of the action with that id; -1 when there is none. Commands and rows find an
// action by id, since the list may have changed under them.
[[nodiscard]] qsizetype actionPosition(const ActionList& actions, const QString& id);

// The commands that edit a sequence's actions: the editor's rows, its drag, the choose-action sheet,
// the description box and the options panels call these and nothing else. Each command writes the
// change in one step, then runs live or pauses the runs as the table below says, announces the
// sequence's row as changed (when the sequence is a saved workflow) and saves the list with the
// mirror. A command on an action that has left the sequence, or on no sequence, changes nothing
// (adding excepted). While the edits of a sequence are refused (refusesEdits()), or when the
// settings file has no room for what a command would add to a saved workflow
// (WorkflowLibrary::admitsGrowth(), measured on the actions it changes), the command presents the
// library's "Settings File Full" alert instead and changes, runs and saves nothing.
// Main thread.
//
//   command            run                          saves
//   add, replace       live run at once             yes
//   remove             live run at once             yes, when one was removed
//   enable/disable     live run at once             yes
//   options edited     live run at once             yes
//   move (any)         one live run 0.5 s later     yes, when the order changed
//   duplicate          live run at once             yes
//   description        none                         yes
//   details            live run at once             yes
class WorkflowEditing : public QObject {
    Q_OBJECT

public:
    WorkflowEditing(WorkflowLibrary& library, RunController& runs, QObject* parent = nullptr);

    // Appends the actions at the end of the sequence. Without a sequence nothing is added, and the
    // run and the save follow all the same.
    void addActions(const TextActionSeqPtr& sequence, ActionList actions);
    void addAction(const TextActionSeqPtr& sequence, TextActionPtr action) { addActions(sequence, {std::move(action)}); }
    // Replaces every action of the sequence.
    void replaceActions(const TextActionSeqPtr& sequence, ActionList actions);
    // Removes every action with that id; false when there was none.
    bool removeAction(const TextActionSeqPtr& sequence, const QString& actionId);
    // Asks whether to delete the action, then removes it as removeAction() does; an action gone by
    // then stays gone. Nothing for an action that is not in the sequence.
    void showDeleteActionAlert(const TextActionSeqPtr& sequence, const QString& actionId);
    // Appends a copy of the action (its own id) at the end, not next to it; the copy acts on the
    // result, so the result is run again. False when it is gone.
    bool duplicateAction(const TextActionSeqPtr& sequence, const QString& actionId);
    // False when the action is gone.
    bool setActionEnabled(const TextActionSeqPtr& sequence, const QString& actionId, bool enabled);

    // Moves the action to position to (clamped to the list). While the action is in the list the
    // runs pause, also when it is in that place already. True when the order changed.
    bool moveAction(const TextActionSeqPtr& sequence, const QString& actionId, qsizetype to);
    // One place up or down: nothing at all, not even a pause, on the first or last row.
    bool moveActionUp(const TextActionSeqPtr& sequence, const QString& actionId);
    bool moveActionDown(const TextActionSeqPtr& sequence, const QString& actionId);
    bool moveActionToTop(const TextActionSeqPtr& sequence, const QString& actionId);
    bool moveActionToBottom(const TextActionSeqPtr& sequence, const QString& actionId);

    // A panel wrote one of the action's options, which before (its storedDictionary()) held until
    // then: marks them changed (a spoken result is then out of date), runs live and saves. An edit
    // the settings file has no room for is refused and taken back (the action reads before
    // again): false then. The panels of a sequence whose edits are refused are read-only, so that
    // no option is written that could not be saved.
    bool optionsEdited(TextAction& action, const Dictionary& before);

    // Writes the sequence's description; starts no run. False, with nothing written, when the edit
    // is refused.
    bool setDescription(const TextActionSeqPtr& sequence, const QString& description);

    // Writes fields of a saved workflow (name, icon, colour, what it applies to; never its id) in
    // one step. False, with nothing written, run or saved, when the workflow is no longer in the
    // list (sync may remove it under an open sheet) or its edits are refused.
    bool editDetails(const TextActionSeqPtr& workflow, const std::function<void(TextActionSeq&)>& edit);

    // Whether edits of the sequence are refused now: it is a saved workflow and the list cannot be
    // saved until workflows are deleted (WorkflowLibrary::storageFull()). A built-in sequence,
    // stored nowhere, is never refused. The views that edit a sequence in place (options panels,
    // description, details) show it read-only meanwhile.
    bool refusesEdits(const TextActionSeqPtr& sequence) const;

signals:
    // refusesEdits() may answer otherwise now.
    void editsRefusedChanged();

private:
    enum class Run { none, live };
    // Whether a command may change the sequence in a way that makes its stored form grow by
    // growth() bytes (asked only for a saved workflow); when not, the alert is presented.
    bool admits(const TextActionSeqPtr& sequence, const std::function<qint64()>& growth);
    // Announces the sequence's row, runs as asked and saves with the mirror.
    void finish(const TextActionSeqPtr& sequence, Run run);

    WorkflowLibrary& library_;
    RunController& runs_;
};

} // namespace quillery
