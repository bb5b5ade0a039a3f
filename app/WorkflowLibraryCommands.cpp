// The commands of the workflow list: rename, duplicate, create, favourites and delete, with the
// alerts that ask for a name or a confirmation.

#include "app/AppLogging.h"
#include "app/Preferences.h"
#include "app/SettingsSaveAlerts.h"
#include "app/WorkflowLibrary.h"
#include "base/Uuid.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>

namespace quillery {

namespace {

// Falls back to the library's default workflow name when the alert's field was left empty, so the
// commands that use it never create a workflow with an empty name; any non-empty text, spaces
// included, passes through unchanged.
QString nameOrDefault(const QString& name)
{
    return name.isEmpty() ? WorkflowLibrary::kDefaultWorkflowName.toString() : name;
}

} // namespace

// Every alert of these commands goes through here. Without an alert presenter the alert is only
// logged at debug level and dropped, so none of its button handlers ever run.
void WorkflowLibrary::presentAlert(Alert alert)
{
    if (!services_.alertPresenter) {
        qCDebug(lcApp) << "no window to show the alert" << alert.title;
        return;
    }
    services_.alertPresenter->present(std::move(alert));
}

// Gate before any change of the list, returning true only when the change may go ahead. An
// unreadable list in place refuses every change, showing its alert unless a storage alert is open
// already; otherwise a full settings file refuses until a fresh measure finds room again.
bool WorkflowLibrary::admitsChange()
{
    if (unreadableListInPlace_) {
        if (!fullAlertOpen_)
            presentStorageAlert(SettingsSaveAlerts::alertFor(*unreadableList_));
        return false;
    }
    if (!storageFull_)
        return true;
    // Refused again while the alert is open (a drag enters row after row), without measuring.
    if (fullAlertOpen_)
        return false;
    // Measured again: the amount said is the one that holds now.
    const std::optional<qint64> room = measureStorage();
    if (!storageFull_)
        return true;
    qCWarning(lcApp) << "A change of the workflows was refused: the settings file cannot hold them";
    // The alert gets the measured room negated: a room of -300 is passed as 300.
    presentStorageAlert(SettingsSaveAlerts::fullFileAlert(services_.groupSuite->filePath(), -*room));
    return false;
}

// Adds a size check to admitsChange, where growth is the bytes the change adds to the stored file.
// The room figure is cached and lowered by each admitted growth, so a run of edits measures the
// file once: room 1000 and growth 400 admits and leaves 600, then a growth of 700 is refused with
// 100 bytes lacking.
bool WorkflowLibrary::admitsGrowth(qint64 growth)
{
    if (!admitsChange())
        return false;
    // A change of the file that nothing here counted (the custom case words, say) leaves the room
    // counted here wrong.
    if (editRoomKnown_ && services_.groupSuite->changeStamp() != suiteStamp_)
        editRoomKnown_ = false;
    // A change that takes no more room needs no measuring.
    const std::optional<qint64> room = growth > 0 ? roomForEdits() : (editRoomKnown_ ? editRoom_ : std::nullopt);
    // With growth of zero or less the cached room is used only if known; an empty room means no
    // figure, and any growth is then admitted.
    if (room && growth > *room) {
        if (!fullAlertOpen_) {
            qCWarning(lcApp) << "An edit of a workflow was refused: the settings file has" << *room << "bytes of room,"
                             << "the edit takes" << growth;
            presentStorageAlert(SettingsSaveAlerts::noRoomAlert(services_.groupSuite->filePath(), growth - *room));
        }
        return false;
    }
    // A shrinking change raises the cached room: growth -200 on a room of 600 leaves 800.
    if (room)
        editRoom_ = *room - growth;
    return true;
}

// Returns true when quitting may go ahead at once: already confirmed, no window to ask in, or
// nothing unsaved. Otherwise it asks and returns false; the quit button sets quitConfirmed_ before
// calling quit, so a confirmQuit made from inside quit passes straight through.
bool WorkflowLibrary::confirmQuit(std::function<void()> quit)
{
    if (quitConfirmed_ || !services_.alertPresenter || !holdsChangesThatCannotBeSaved())
        return true;
    presentAlert({QStringLiteral("Quit Without Saving?"),
                  QStringLiteral("Your latest changes to the workflows cannot be saved: the settings file %1 is full. "
                                 "Keep the window open and delete workflows to make room, or quit and lose the changes.")
                      .arg(QFileInfo(services_.groupSuite->filePath()).fileName()),
                  std::nullopt,
                  {{QStringLiteral("Quit and Lose Changes"), AlertButtonRole::Destructive,
                    [self = QPointer<WorkflowLibrary>(this), quit = std::move(quit)](const std::optional<QString>&) {
                        // The library may be destroyed while the alert is open; the QPointer is
                        // then null and the handler does nothing, quit included.
                        if (!self)
                            return;
                        self->quitConfirmed_ = true;
                        quit();
                    }},
                   {QStringLiteral("Keep Window Open"), AlertButtonRole::Cancel, [](const std::optional<QString>&) {}}}});
    return false;
}

// Measures the room once and stores it with the suite's change stamp, so admitsGrowth and
// admitsPulledGrowth can tell when another writer changed the file and the figure must be measured
// again. The result is empty when storageRoom gives no figure.
std::optional<qint64> WorkflowLibrary::roomForEdits()
{
    if (!editRoomKnown_) {
        editRoom_ = storageRoom();
        editRoomKnown_ = true;
        suiteStamp_ = services_.groupSuite->changeStamp();
    }
    return editRoom_;
}

// Check for changes arriving from another computer: the full-file state does not refuse them, only
// an unreadable list or lack of room does, and the alert it shows does not set fullAlertOpen_, so
// local edits are not blocked by it.
bool WorkflowLibrary::admitsPulledGrowth(qint64 growth)
{
    if (editRoomKnown_ && services_.groupSuite->changeStamp() != suiteStamp_)
        editRoomKnown_ = false;
    const std::optional<qint64> room = roomForEdits();
    const bool fits = !unreadableListInPlace_ && (!room || growth <= *room);
    // std::exchange shows the alert once per run of refusals; pulledRefusalTold_ is cleared only
    // by a change that fits, so the next refusal after it is told again.
    if (!fits && !std::exchange(pulledRefusalTold_, true)) {
        // When the unreadable list causes the refusal, growth minus room can be zero or less, so
        // at least one byte is reported; room 500 and growth 800 reports 300.
        const qint64 lacking = room ? std::max<qint64>(growth - *room, 1) : 1;
        qCWarning(lcApp) << "A change from another computer does not fit in the settings file:" << lacking << "bytes lack";
        presentAlert(SettingsSaveAlerts::pulledNoRoomAlert(services_.groupSuite->filePath(), lacking));
    }
    if (!fits)
        return false;
    pulledRefusalTold_ = false;
    if (room)
        editRoom_ = *room - growth;
    return true;
}

// Replaces the first button's handler so that closing the alert clears fullAlertOpen_; while it is
// set, admitsChange and admitsGrowth refuse without stacking further alerts. The alert must have
// at least one button.
void WorkflowLibrary::presentStorageAlert(Alert alert)
{
    alert.buttons.front().handler = [self = QPointer<WorkflowLibrary>(this)](const std::optional<QString>&) {
        if (self)
            self->fullAlertOpen_ = false;
    };
    // Without a window nothing shows, and nothing would ever close it.
    fullAlertOpen_ = bool(services_.alertPresenter);
    presentAlert(std::move(alert));
}

// Builds a name prompt prefilled with fieldText, an OK and a cancel button; onOK receives the
// field text, which may be empty, and each caller decides what empty means.
Alert WorkflowLibrary::nameAlert(const QString& title, const QString& message, const QString& fieldText,
                                 std::function<void(const QString& name)> onOK)
{
    Alert alert{title, message,
                AlertTextField{fieldText, QStringLiteral("Workflow name"), /*capitalizeSentences=*/true}, {}};
    // A field that cannot be read cancels the command.
    alert.buttons.push_back({QStringLiteral("OK"), AlertButtonRole::Default,
                             [self = QPointer<WorkflowLibrary>(this), onOK = std::move(onOK)](const std::optional<QString>& text) {
                                 // Also skipped when the library was destroyed while the alert was
                                 // open, so onOK may capture this without a guard of its own.
                                 if (self && text)
                                     onOK(*text);
                             }});
    alert.buttons.push_back(cancelAlertButton());
    return alert;
}

// Loops over a copy of the list, so changes to workflowsSeqArray_ during the loop do not disturb
// it. Each workflow with the id gets an alert unless admitsChange refuses, which ends the loop.
void WorkflowLibrary::showRenameWorkflowAlert(const QString& id)
{
    const SequenceList workflows = workflowsSeqArray_;
    for (const TextActionSeqPtr& workflow : workflows) {
        if (workflow->id() != id)
            continue;
        if (!admitsChange())
            return;
        presentAlert(nameAlert(QStringLiteral("Rename Workflow"), QStringLiteral("Please give new name"), workflow->name(),
                               [this, workflow](const QString& name) {
                                   editWorkflow(workflow, [&](TextActionSeq& w) { w.setName(nameOrDefault(name)); });
                               }));
    }
}

// copy() gives a separate workflow, and the fresh UUID keeps duplicate and original from sharing
// an id; the name is set as given, with no check against other names.
TextActionSeqPtr WorkflowLibrary::duplicateOf(const TextActionSeqPtr& workflow, const QString& name)
{
    TextActionSeqPtr duplicate = workflow->copy();
    duplicate->setId(newUuidString());
    duplicate->setName(name);
    return duplicate;
}

// Collects the names of all workflows in the list and lets freeNameAmong pick a name outside that
// set; names are compared exactly as stored.
QString WorkflowLibrary::freeName(const QString& name) const
{
    QSet<QString> taken;
    for (const TextActionSeqPtr& workflow : workflowsSeqArray_)
        taken.insert(workflow->name());
    return freeNameAmong(name, taken);
}

// The field is prefilled with copyNameOf of the original name. Unlike the create commands, an
// empty name cancels instead of taking the default.
void WorkflowLibrary::showDuplicateWorkflowAlert(const QString& id)
{
    const TextActionSeqPtr workflow = workflowWithId(id);
    if (!workflow || !admitsChange())
        return;
    presentAlert(nameAlert(QStringLiteral("Duplicate Workflow"), QStringLiteral("Please give a name"),
                           copyNameOf(workflow->name()), [this, workflow](const QString& name) {
                               // Checked again on OK, since the file may have filled while the
                               // alert was open; the room check then uses the stored size of the
                               // copy before anything is appended.
                               if (name.isEmpty() || !admitsChange())
                                   return;
                               TextActionSeqPtr copy = duplicateOf(workflow, name);
                               if (!admitsGrowth(storedGrowth({copy})))
                                   return;
                               append(copy);
                               saveWorkFlowsToUserDefaults(true);
                           }));
}

// Creates a workflow from the action sequence with this id once a name is given; the id is looked
// up only after OK.
void WorkflowLibrary::showNewWorkflowFromActionAlert(const QString& id)
{
    if (!admitsChange())
        return;
    presentAlert(nameAlert(QStringLiteral("New Workflow"), QStringLiteral("Please give a name"), QString(),
                           [this, id](const QString& name) { addWorkflowFromAction(id, nameOrDefault(name)); }));
}

void WorkflowLibrary::showNewWorkflowAlert()
{
    if (!admitsChange())
        return;
    presentAlert(nameAlert(QStringLiteral("New Workflow"), QStringLiteral("Please give a name"), QString(),
                           [this](const QString& name) { addEmptyWorkflow(nameOrDefault(name)); }));
}

// Nothing happens when the id matches no action sequence or a room check fails; the new workflow
// is editable whatever the source allowed.
void WorkflowLibrary::addWorkflowFromAction(const QString& id, const QString& name)
{
    const TextActionSeqPtr sequence = actionSequenceWithId(id);
    if (!sequence || !admitsChange())
        return;
    // The copy takes the action's options as they are now and shares nothing with the original.
    TextActionSeqPtr workflow = sequence->copy();
    workflow->setName(name);
    workflow->setAllowToEdit(true);
    if (!admitsGrowth(storedGrowth({workflow})))
        return;
    append(workflow);
    saveWorkFlowsToUserDefaults(true);
    emit workflowCreated(workflow, false);
    saveWorkFlowsToUserDefaults(true);
}

void WorkflowLibrary::addEmptyWorkflow(const QString& name)
{
    if (!admitsChange())
        return;
    // Unlike addWorkflowFromAction, workflowCreated carries true here, marking a workflow that
    // starts with no actions.
    auto workflow = std::make_shared<TextActionSeq>(name);
    workflow->setAllowToEdit(true);
    workflow->setActionsArray({});
    if (!admitsGrowth(storedGrowth({workflow})))
        return;
    append(workflow);
    emit workflowCreated(workflow, true);
    saveWorkFlowsToUserDefaults(true);
}

// fieldsGrowth gives the size change of setting the flag; with no figure the change is admitted
// without a size check.
bool WorkflowLibrary::admitsFavorite(const TextActionSeq& workflow, bool favorite)
{
    const std::optional<qint64> growth =
        fieldsGrowth(workflow, [favorite](TextActionSeq& fields) { fields.setIsFavorite(favorite); });
    return !growth || admitsGrowth(*growth);
}

// The checks run in order and stop at the first refusal; a save follows only when
// moveFavoriteToTopUnsaved reports success.
void WorkflowLibrary::addToFavorites(const QString& id)
{
    const TextActionSeqPtr workflow = workflowWithId(id);
    if (workflow && admitsChange() && admitsFavorite(*workflow, true) && moveFavoriteToTopUnsaved(id))
        saveWorkFlowsToUserDefaults(true);
}

void WorkflowLibrary::removeFromFavorites(const QString& id)
{
    const TextActionSeqPtr workflow = workflowWithId(id);
    if (!workflow || !admitsChange() || !admitsFavorite(*workflow, false))
        return;
    const int row = rowOf(workflow);
    // The flag is cleared and change signalled only when it was set; the move and save below
    // happen either way.
    if (workflow->isFavorite()) {
        workflow->setIsFavorite(false);
        noteListChange();
        emit workflowChanged(row);
    }
    const auto favourites = std::count_if(workflowsSeqArray_.begin(), workflowsSeqArray_.end(),
                                          [](const TextActionSeqPtr& w) { return w->isFavorite(); });
    // Behind the remaining favourites.
    move(row, int(favourites));
    saveWorkFlowsToUserDefaults(true);
}

// Deferred with a zero delay so the removal runs after the current call returns; the QPointer
// drops it if the library is destroyed first.
void WorkflowLibrary::deleteWorkflow(const QString& id)
{
    services_.scheduler->schedule(std::chrono::milliseconds(0), [self = QPointer<WorkflowLibrary>(this), id] {
        if (self)
            self->removeWorkflow(id);
    });
}

void WorkflowLibrary::requestDeleteWorkflow(const QString& id)
{
    services_.scheduler->schedule(std::chrono::milliseconds(0), [self = QPointer<WorkflowLibrary>(this), id] {
        if (self)
            self->showDeleteWorkflowAlert(id);
    });
}

// If the id is no longer in the list the alert still shows, with an empty name, and confirming
// then removes nothing.
void WorkflowLibrary::showDeleteWorkflowAlert(const QString& id)
{
    const TextActionSeqPtr workflow = workflowWithId(id);
    presentAlert(deletionAlert(QStringLiteral("Delete Workflow"), QStringLiteral("Are you sure you want to delete workflow?"),
                               workflow ? workflow->name() : QString(), [self = QPointer<WorkflowLibrary>(this), id] {
                                   if (self)
                                       self->removeWorkflow(id);
                               }));
}

// workflowHideRequested tells whether anything was removed, and the save runs even when nothing
// was.
void WorkflowLibrary::removeWorkflow(const QString& id)
{
    const bool removed = removeAllWithIdUnsaved(id);
    // Also with sync off: the deletion goes out once sync is on.
    emit workflowHideRequested(id, removed);
    saveWorkFlowsToUserDefaults(true);
}

} // namespace quillery
