// The commands of the workflow list: rename, duplicate, create, favourites and delete, with the
// alerts that ask for a name or a confirmation.

#include "app/AppLogging.h"
#include "app/AppManager.h"
#include "base/Uuid.h"

#include <QPointer>

#include <algorithm>

namespace quillery {

namespace {

// Returns the first sequence whose id matches, or null when none does; every entry in the list
// must be non-null, since each one is dereferenced.
TextActionSeqPtr firstWithId(const SequenceList& list, const QString& id)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](const TextActionSeqPtr& s) { return s->id() == id; });
    return found == list.end() ? nullptr : *found;
}

// Only an exactly empty name is replaced with kDefaultWorkflowName; a name made only of spaces is
// kept as typed.
QString nameOrDefault(const QString& name)
{
    return name.isEmpty() ? AppManager::kDefaultWorkflowName.toString() : name;
}

// The Cancel button only logs; the command it belongs to never runs.
AlertButton cancelButton()
{
    return {QStringLiteral("Cancel"), AlertButtonRole::Cancel,
            [](const std::optional<QString>&) { qCDebug(lcApp) << "Cancel"; }};
}

} // namespace

void AppManager::presentAlert(Alert alert)
{
    // When no presenter is installed, the alert is logged and dropped, so the command it would
    // have asked about never happens.
    if (!services_.alertPresenter) {
        qCDebug(lcApp) << "no window to show the alert" << alert.title;
        return;
    }
    services_.alertPresenter->present(std::move(alert));
}

Alert AppManager::nameAlert(const QString& title, const QString& message, const QString& fieldText,
                            std::function<void(const QString& name)> onOK)
{
    // The field starts with fieldText and shows "Workflow name" as its placeholder.
    Alert alert{title, message,
                AlertTextField{fieldText, QStringLiteral("Workflow name"), /*capitalizeSentences=*/true}, {}};
    // A field that cannot be read cancels the command.
    alert.buttons.push_back({QStringLiteral("OK"), AlertButtonRole::Default,
                             [self = QPointer<AppManager>(this), onOK = std::move(onOK)](const std::optional<QString>& text) {
                                 // The QPointer keeps onOK from running once this AppManager is
                                 // gone, so the callers' lambdas can capture a raw this.
                                 if (self && text)
                                     onOK(*text);
                             }});
    alert.buttons.push_back(cancelButton());
    return alert;
}

void AppManager::showRenameWorkflowAlert(const QString& id)
{
    // Every workflow with this id gets its own rename alert, not just the first one found.
    const SequenceList workflows = workflowsSeqArray_;
    for (const TextActionSeqPtr& workflow : workflows) {
        if (workflow->id() != id)
            continue;
        presentAlert(nameAlert(QStringLiteral("Rename Workflow"), QStringLiteral("Please give new name"), workflow->name(),
                               [this, workflow](const QString& name) {
                                   // An emptied name falls back to the default name, so a workflow
                                   // never ends up with an empty name.
                                   workflow->setName(nameOrDefault(name));
                                   emit workflowsSeqArrayChanged();
                                   saveWorkFlowsToUserDefaults(true);
                               }));
    }
}

void AppManager::showDuplicateWorkflowAlert(const QString& id)
{
    const TextActionSeqPtr workflow = firstWithId(workflowsSeqArray_, id);
    if (!workflow)
        return;
    // The field is pre-filled with the name plus " copy"; for example, "Notes" becomes "Notes
    // copy".
    presentAlert(nameAlert(QStringLiteral("Duplicate Workflow"), QStringLiteral("Please give a name"),
                           workflow->name() + QStringLiteral(" copy"), [this, workflow](const QString& name) {
                               // Unlike rename and new, an empty name cancels the duplication
                               // instead of using the default name.
                               if (name.isEmpty())
                                   return;
                               TextActionSeqPtr duplicate = workflow->copy();
                               // A fresh id keeps the copy from being confused with its source by
                               // firstWithId or removeWorkflow.
                               duplicate->setId(newUuidString());
                               duplicate->setName(name);
                               // The copy is appended at the end, after any favourites.
                               workflowsSeqArray_.push_back(std::move(duplicate));
                               emit workflowsSeqArrayChanged();
                               saveWorkFlowsToUserDefaults(true);
                           }));
}

void AppManager::showNewWorkflowFromActionAlert(const QString& id)
{
    presentAlert(nameAlert(QStringLiteral("New Workflow"), QStringLiteral("Please give a name"), QString(),
                           [this, id](const QString& name) { addWorkflowFromAction(id, nameOrDefault(name)); }));
}

void AppManager::showNewWorkflowAlert()
{
    presentAlert(nameAlert(QStringLiteral("New Workflow"), QStringLiteral("Please give a name"), QString(),
                           [this](const QString& name) { addEmptyWorkflow(nameOrDefault(name)); }));
}

void AppManager::addWorkflowFromAction(const QString& id, const QString& name)
{
    // The source comes from the built-in action list, not from the workflows; an unknown id
    // creates nothing.
    const TextActionSeqPtr sequence = firstWithId(actionsSeqArray_, id);
    if (!sequence)
        return;
    // The copy takes the action's options as they are now and shares nothing with the original.
    TextActionSeqPtr workflow = sequence->copy();
    workflow->setName(name);
    // Built-in sequences are not editable, but a workflow made from one is.
    workflow->setAllowToEdit(true);
    workflowsSeqArray_.push_back(workflow);
    emit workflowsSeqArrayChanged();
    saveWorkFlowsToUserDefaults(true);
    // The workflow is not opened here; addEmptyWorkflow passes true and opens it.
    selectCreatedWorkflow(workflow, false);
    saveWorkFlowsToUserDefaults(true);
}

void AppManager::addEmptyWorkflow(const QString& name)
{
    auto workflow = std::make_shared<TextActionSeq>(name);
    workflow->setAllowToEdit(true);
    workflow->setActionsArray({});
    workflowsSeqArray_.push_back(workflow);
    emit workflowsSeqArrayChanged();
    // The new workflow is selected and opened. The save runs now, before any of the scheduled
    // selection steps.
    selectCreatedWorkflow(workflow, true);
    saveWorkFlowsToUserDefaults(true);
}

void AppManager::selectCreatedWorkflow(const TextActionSeqPtr& workflow, bool open)
{
    // The list screen first sees the built-in list, then the workflows, and only then the new
    // workflow selected; each step acts on the workflow itself, wherever the list has moved it.
    const QPointer<AppManager> self(this);
    // Order of steps: the active type switches to action at once; at 0 ms the workflow is
    // selected; at 200 ms the workflow type is shown; at 400 ms it is selected again and, if open
    // is set, pushed.
    services_.scheduler->schedule(std::chrono::milliseconds(0), [self, workflow] {
        if (self)
            self->setSelectedworkflowSeq(workflow);
    });
    setActiveSeqType(SeqType::action);
    services_.scheduler->schedule(kListFollowUpDelay, [self, workflow, open] {
        if (!self)
            return;
        emit self->stateChanged();
        self->setActiveSeqType(SeqType::workFlow);
        self->services_.scheduler->schedule(kListFollowUpDelay, [self, workflow, open] {
            if (!self)
                return;
            emit self->stateChanged();
            self->setSelectedworkflowSeq(workflow);
            if (open)
                self->setPushActive(true);
        });
    });
}

void AppManager::removeFromFavorites(const QString& id)
{
    const TextActionSeqPtr workflow = firstWithId(workflowsSeqArray_, id);
    if (!workflow)
        return;
    workflow->setIsFavorite(false);
    // Counts the favourites that remain after the flag is cleared, and reinserts the workflow
    // right after them. For example, with [A*, B*, C], removing B gives a count of 1 (A); erasing
    // B leaves [A, C], and inserting at index 1 gives [A, B, C].
    const auto favourites = std::count_if(workflowsSeqArray_.begin(), workflowsSeqArray_.end(),
                                          [](const TextActionSeqPtr& w) { return w->isFavorite(); });
    workflowsSeqArray_.erase(std::find(workflowsSeqArray_.begin(), workflowsSeqArray_.end(), workflow));
    workflowsSeqArray_.insert(workflowsSeqArray_.begin() + favourites, workflow);
    emit workflowsSeqArrayChanged();
    saveWorkFlowsToUserDefaults(true);
}

void AppManager::deleteWorkflow(const QString& id)
{
    // Removes the workflow without asking, on a later scheduler turn rather than inside the
    // caller.
    services_.scheduler->schedule(std::chrono::milliseconds(0), [self = QPointer<AppManager>(this), id] {
        if (self)
            self->removeWorkflow(id);
    });
}

void AppManager::requestDeleteWorkflow(const QString& id)
{
    // The confirmation alert is shown on a later turn through the scheduler, not during this call.
    services_.scheduler->schedule(std::chrono::milliseconds(0), [self = QPointer<AppManager>(this), id] {
        if (self)
            self->showDeleteWorkflowAlert(id);
    });
}

void AppManager::showDeleteWorkflowAlert(const QString& id)
{
    Alert alert{QStringLiteral("Delete Workflow"), QStringLiteral("Are you sure you want to delete workflow?"),
                std::nullopt, {}};
    alert.buttons.push_back({QStringLiteral("Delete"), AlertButtonRole::Default,
                             [self = QPointer<AppManager>(this), id](const std::optional<QString>&) {
                                 if (self)
                                     self->removeWorkflow(id);
                             }});
    alert.buttons.push_back(cancelButton());
    presentAlert(std::move(alert));
}

void AppManager::removeWorkflow(const QString& id)
{
    // Deleting the selected workflow switches to the action list first. The first remaining
    // workflow is selected 200 ms later, after the removal below has already happened.
    if (selectedworkflowSeq_ && selectedworkflowSeq_->id() == id) {
        emit stateChanged();
        setActiveSeqType(SeqType::action);
        services_.scheduler->schedule(kListFollowUpDelay, [self = QPointer<AppManager>(this)] {
            if (self)
                self->selectFirstWorkflow();
        });
    }
    // Every workflow with this id is removed. The change signal is emitted only if at least one
    // was removed.
    const auto removed = std::remove_if(workflowsSeqArray_.begin(), workflowsSeqArray_.end(),
                                        [&](const TextActionSeqPtr& w) { return w->id() == id; });
    if (removed != workflowsSeqArray_.end()) {
        workflowsSeqArray_.erase(removed, workflowsSeqArray_.end());
        emit workflowsSeqArrayChanged();
    }
    // With sync on, the hide request is sent even when no local workflow had this id.
    if (iCloudSyncEnabled_)
        markWorkflowHiddenInDB(id);
    saveWorkFlowsToUserDefaults(true);
}

void AppManager::markWorkflowHiddenInDB(const QString& id) { emit workflowHideRequested(id); }

void AppManager::selectFirstWorkflow()
{
    // With an empty list, both the selection and the active sequence become null, but the type
    // still switches to workflows.
    const TextActionSeqPtr first = workflowsSeqArray_.empty() ? nullptr : workflowsSeqArray_.front();
    setSelectedworkflowSeq(first);
    setActiveActionsSeq(first);
    if (selectedworkflowSeq_)
        qCDebug(lcApp) << selectedworkflowSeq_->name();
    setActiveSeqType(SeqType::workFlow);
}

} // namespace quillery
