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

QString copyNameOf(const QString& name) { return name + QStringLiteral(" copy"); }

QString nameOrDefault(const QString& name)
{
    return name.isEmpty() ? WorkflowLibrary::kDefaultWorkflowName.toString() : name;
}

} // namespace

void WorkflowLibrary::presentAlert(Alert alert)
{
    if (!services_.alertPresenter) {
        qCDebug(lcApp) << "no window to show the alert" << alert.title;
        return;
    }
    services_.alertPresenter->present(std::move(alert));
}

bool WorkflowLibrary::admitsChange()
{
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
    presentStorageAlert(SettingsSaveAlerts::fullFileAlert(services_.groupSuite->filePath(), -*room));
    return false;
}

bool WorkflowLibrary::admitsGrowth(qint64 growth)
{
    if (!admitsChange())
        return false;
    // A change that takes no more room needs no measuring.
    const std::optional<qint64> room = growth > 0 ? roomForEdits() : (editRoomKnown_ ? editRoom_ : std::nullopt);
    if (room && growth > *room) {
        if (!fullAlertOpen_) {
            qCWarning(lcApp) << "An edit of a workflow was refused: the settings file has" << *room << "bytes of room,"
                             << "the edit takes" << growth;
            presentStorageAlert(SettingsSaveAlerts::noRoomAlert(services_.groupSuite->filePath(), growth - *room));
        }
        return false;
    }
    if (room)
        editRoom_ = *room - growth;
    return true;
}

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
                        if (!self)
                            return;
                        self->quitConfirmed_ = true;
                        quit();
                    }},
                   {QStringLiteral("Keep Window Open"), AlertButtonRole::Cancel, [](const std::optional<QString>&) {}}}});
    return false;
}

std::optional<qint64> WorkflowLibrary::roomForEdits()
{
    if (!editRoomKnown_) {
        editRoom_ = storageRoom();
        editRoomKnown_ = true;
    }
    return editRoom_;
}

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

Alert WorkflowLibrary::nameAlert(const QString& title, const QString& message, const QString& fieldText,
                                 std::function<void(const QString& name)> onOK)
{
    Alert alert{title, message,
                AlertTextField{fieldText, QStringLiteral("Workflow name"), /*capitalizeSentences=*/true}, {}};
    // A field that cannot be read cancels the command.
    alert.buttons.push_back({QStringLiteral("OK"), AlertButtonRole::Default,
                             [self = QPointer<WorkflowLibrary>(this), onOK = std::move(onOK)](const std::optional<QString>& text) {
                                 if (self && text)
                                     onOK(*text);
                             }});
    alert.buttons.push_back(cancelAlertButton());
    return alert;
}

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

TextActionSeqPtr WorkflowLibrary::duplicateOf(const TextActionSeqPtr& workflow, const QString& name)
{
    TextActionSeqPtr duplicate = workflow->copy();
    duplicate->setId(newUuidString());
    duplicate->setName(name);
    return duplicate;
}

QString WorkflowLibrary::freeName(const QString& name) const
{
    QSet<QString> taken;
    for (const TextActionSeqPtr& workflow : workflowsSeqArray_)
        taken.insert(workflow->name());
    QString candidate = name;
    for (int number = 2; taken.contains(candidate); ++number)
        candidate = name + u' ' + QString::number(number);
    return candidate;
}

void WorkflowLibrary::showDuplicateWorkflowAlert(const QString& id)
{
    const TextActionSeqPtr workflow = workflowWithId(id);
    if (!workflow || !admitsChange())
        return;
    presentAlert(nameAlert(QStringLiteral("Duplicate Workflow"), QStringLiteral("Please give a name"),
                           copyNameOf(workflow->name()), [this, workflow](const QString& name) {
                               if (name.isEmpty() || !admitsChange())
                                   return;
                               append(duplicateOf(workflow, name));
                               saveWorkFlowsToUserDefaults(true);
                           }));
}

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

void WorkflowLibrary::addWorkflowFromAction(const QString& id, const QString& name)
{
    const TextActionSeqPtr sequence = actionSequenceWithId(id);
    if (!sequence || !admitsChange())
        return;
    // The copy takes the action's options as they are now and shares nothing with the original.
    TextActionSeqPtr workflow = sequence->copy();
    workflow->setName(name);
    workflow->setAllowToEdit(true);
    append(workflow);
    saveWorkFlowsToUserDefaults(true);
    emit workflowCreated(workflow, false);
    saveWorkFlowsToUserDefaults(true);
}

void WorkflowLibrary::addEmptyWorkflow(const QString& name)
{
    if (!admitsChange())
        return;
    auto workflow = std::make_shared<TextActionSeq>(name);
    workflow->setAllowToEdit(true);
    workflow->setActionsArray({});
    append(workflow);
    emit workflowCreated(workflow, true);
    saveWorkFlowsToUserDefaults(true);
}

void WorkflowLibrary::addToFavorites(const QString& id)
{
    if (workflowWithId(id) && admitsChange() && moveFavoriteToTopUnsaved(id))
        saveWorkFlowsToUserDefaults(true);
}

void WorkflowLibrary::removeFromFavorites(const QString& id)
{
    const TextActionSeqPtr workflow = workflowWithId(id);
    if (!workflow || !admitsChange())
        return;
    const int row = rowOf(workflow);
    if (workflow->isFavorite()) {
        workflow->setIsFavorite(false);
        emit workflowChanged(row);
    }
    const auto favourites = std::count_if(workflowsSeqArray_.begin(), workflowsSeqArray_.end(),
                                          [](const TextActionSeqPtr& w) { return w->isFavorite(); });
    // Behind the remaining favourites.
    move(row, int(favourites));
    saveWorkFlowsToUserDefaults(true);
}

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

void WorkflowLibrary::showDeleteWorkflowAlert(const QString& id)
{
    const TextActionSeqPtr workflow = workflowWithId(id);
    presentAlert(deletionAlert(QStringLiteral("Delete Workflow"), QStringLiteral("Are you sure you want to delete workflow?"),
                               workflow ? workflow->name() : QString(), [self = QPointer<WorkflowLibrary>(this), id] {
                                   if (self)
                                       self->removeWorkflow(id);
                               }));
}

void WorkflowLibrary::removeWorkflow(const QString& id)
{
    const bool removed = removeAllWithIdUnsaved(id);
    // Also with sync off: the deletion goes out once sync is on.
    emit workflowHideRequested(id, removed);
    saveWorkFlowsToUserDefaults(true);
}

} // namespace quillery
