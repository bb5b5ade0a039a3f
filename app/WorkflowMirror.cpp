#include "app/WorkflowMirror.h"

#include "app/AppManager.h"
#include "base/Uuid.h"
#include "sync/MirrorStore.h"
#include "sync/SyncLogging.h"
#include "sync/SyncSession.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace quillery {

namespace {

const QString kPushPendingKey = QStringLiteral("pushPending");

QString rowsDescription(const std::vector<MirrorRow>& rows)
{
    QStringList parts;
    for (const MirrorRow& row : rows)
        parts << QStringLiteral("<WorkflowEntity %1 id: %2; name: %3; hidden: %4>")
                     .arg(row.rowKey, row.id, row.name, row.hidden ? QStringLiteral("1") : QStringLiteral("0"));
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

} // namespace

WorkflowMirror::WorkflowMirror(AppManager& manager, SyncSession& session, QObject* parent)
    : QObject(parent), manager_(manager), session_(session)
{
    connect(&session_, &SyncSession::contentChanged, this, &WorkflowMirror::controllerDidChangeContent);
}

MirrorStore* WorkflowMirror::container()
{
    MirrorStore* store = session_.store();
    if (!store && !storeFailureReported_) {
        storeFailureReported_ = true;
        qCDebug(lcSync).noquote() << "Unresolved error " + session_.storeError() + QStringLiteral(", {}");
    }
    return store;
}

void WorkflowMirror::applyICloudSync()
{
    manager_.preferences().synchronize();
    if (!manager_.preferences().iCloudSyncEnabled()) {
        observing_ = false;
        return;
    }
    startDBObservation();
    manager_.services().scheduler->schedule(kPushAfterTurningOn, [self = QPointer<WorkflowMirror>(this)] {
        if (!self)
            return;
        self->manager_.preferences().synchronize();
        self->updateDB();
    });
}

void WorkflowMirror::startDBObservation()
{
    if (observing_)
        return;
    if (!container())
        return;
    observing_ = true;
    pushPendingChanges();
    manager_.services().scheduler->schedule(kFirstPullDelay, [self = QPointer<WorkflowMirror>(this)] {
        if (self)
            self->loadWorkflowsFromDB();
    });
}

void WorkflowMirror::pushPendingChanges()
{
    if (pendingChecked_)
        return;
    pendingChecked_ = true;
    MirrorStore* store = session_.store();
    if (!store || store->meta(kPushPendingKey) != QStringLiteral("1"))
        return;
    qCDebug(lcSync) << "pushing the changes of a push that never ran";
    bool changed = false;
    bool skipped = false;
    for (const TextActionSeqPtr& workflow : manager_.workflowsSeqArray()) {
        if (store->exchangedText(workflow->id()) != workflow->toJSONString()) {
            if (saveWorkflowToDB(workflow))
                changed = true;
            else
                skipped = true;
        }
    }
    // A skipped workflow is tried again at the next start.
    if (!skipped)
        setPushPending(false);
    if (changed)
        localChanges_ = true;
    saveContext();
}

void WorkflowMirror::setPushPending(bool pending)
{
    if (MirrorStore* store = session_.store()) {
        store->setMeta(kPushPendingKey, pending ? QStringLiteral("1") : QStringLiteral("0"));
        QString error;
        if (!store->commit(&error))
            qCDebug(lcSync).noquote() << "Unresolved error " + error + QStringLiteral(", {}");
    }
}

void WorkflowMirror::updateDB()
{
    if (!manager_.preferences().iCloudSyncEnabled())
        return;
    qCDebug(lcSync) << "~~~~~~~~~updateDB~~~~~~~~";
    WorkflowLibrary& library = manager_.library();
    library.setPauseWorkflowUpdatesFromDB(true);
    const QString taskID = newUuidString();
    library.setUpdateDBTaskID(taskID);
    if (!pushRequested_ && container())
        setPushPending(true);
    pushRequested_ = true;

    Scheduler& scheduler = *manager_.services().scheduler;
    const QPointer<WorkflowMirror> self(this);
    scheduler.schedule(kPauseLength, [self, taskID] {
        if (!self || self->manager_.library().updateDBTaskID() != taskID)
            return;
        self->manager_.library().setPauseWorkflowUpdatesFromDB(false);
        self->loadWorkflowsFromDB();
    });
    scheduler.schedule(kPushDelay, [self, taskID] {
        if (!self)
            return;
        if (self->manager_.library().updateDBTaskID() == taskID)
            self->saveAllWorkflowsToDB();
        else
            qCDebug(lcSync) << "self.updateDBTaskID != taskID";
    });
}

void WorkflowMirror::saveAllWorkflowsToDB()
{
    if (!manager_.preferences().iCloudSyncEnabled())
        return;
    qCDebug(lcSync) << "-----saveAllWorkflowsToDB -------<>";
    WorkflowLibrary& library = manager_.library();
    library.setDbHasChanges(false);
    // A copy: the list may change while rows are written.
    const SequenceList workflows = library.workflowsSeqArray();
    bool skipped = false;
    if (MirrorStore* store = container()) {
        // One look at the rows instead of one per workflow.
        PushSnapshot snapshot;
        for (MirrorRow& row : store->rows())
            snapshot.rowsById[row.id].push_back(std::move(row));
        snapshot.exchanged = store->exchangedTexts();
        for (const TextActionSeqPtr& workflow : workflows)
            skipped = !saveWorkflowToDB(workflow, *store, &snapshot) || skipped;
    }
    if (library.dbHasChanges()) {
        qCDebug(lcSync) << "will  save -------<1>";
        saveContext();
    } else {
        qCDebug(lcSync) << "will not save -------<2>";
    }
    // A skipped workflow keeps the push pending, so that the next start tries it again.
    if (pushRequested_ && !skipped) {
        pushRequested_ = false;
        setPushPending(false);
    }
}

bool WorkflowMirror::saveWorkflowToDB(const TextActionSeqPtr& workflow)
{
    MirrorStore* store = container();
    return store && saveWorkflowToDB(workflow, *store, nullptr);
}

bool WorkflowMirror::saveWorkflowToDB(const TextActionSeqPtr& workflow, MirrorStore& store, const PushSnapshot* snapshot)
{
    const QString id = workflow->id();
    // A workflow inserted earlier in this push (a repeated id) is not in the snapshot yet.
    const std::optional<std::vector<MirrorRow>> found
        = snapshot && snapshot->rowsById.contains(id) ? snapshot->rowsById.value(id) : store.rowsWithId(id);
    if (!found) {
        // Not knowing its rows, an insert could give the workflow a second row on every device.
        qCWarning(lcSync) << "Skipped workflow" << id << "in this push: its rows could not be looked up";
        return false;
    }
    const std::vector<MirrorRow>& rows = *found;
    const QString json = workflow->toJSONString();
    if (rows.empty()) {
        session_.insertRow(id, workflow->name(), json);
        localChanges_ = true;
        manager_.library().setDbHasChanges(true);
    }
    for (const MirrorRow& row : rows) {
        qCDebug(lcSync).noquote() << row.jsonString;
        if (row.jsonString.isEmpty() || row.jsonString == json)
            continue;
        const QString dollars(33, u'$');
        qCDebug(lcSync).noquote() << dollars << row.jsonString << "|" << json << dollars;
        // Only the text changes: a hidden row stays hidden.
        session_.updateRowText(row, json);
        localChanges_ = true;
        manager_.library().setDbHasChanges(true);
    }
    std::optional<QString> exchanged;
    if (snapshot) {
        const auto found = snapshot->exchanged.find(id);
        if (found != snapshot->exchanged.end())
            exchanged = found->second;
    } else {
        exchanged = store.exchangedText(id);
    }
    if (exchanged != json)
        store.setExchangedText(id, json);
    return true;
}

void WorkflowMirror::saveContext()
{
    MirrorStore* store = container();
    if (!store || (!localChanges_ && !store->hasUncommittedChanges()))
        return;
    QString error;
    if (!session_.commitLocalChanges(&error)) {
        // The changes stay pending and go out with the next save.
        qCDebug(lcSync).noquote() << "Unresolved error " + error + QStringLiteral(", {}");
        return;
    }
    localChanges_ = false;
}

void WorkflowMirror::controllerDidChangeContent()
{
    if (observing_)
        loadWorkflowsFromDB();
}

void WorkflowMirror::loadWorkflowsFromDB()
{
    if (!manager_.preferences().iCloudSyncEnabled())
        return;
    qCDebug(lcSync) << "------------------------------------loadWorkflowsFromDB <->";
    WorkflowLibrary& library = manager_.library();
    if (library.pauseWorkflowUpdatesFromDB())
        return;
    MirrorStore* store = observing_ ? session_.store() : nullptr;
    if (!store)
        return;
    const std::vector<MirrorRow> rows = store->rows();
    if (rows.empty())
        return;

    // The first workflow per id, kept up to date as the list changes below.
    QHash<QString, TextActionSeqPtr> byId;
    for (const TextActionSeqPtr& workflow : library.workflowsSeqArray()) {
        if (!byId.contains(workflow->id()))
            byId.insert(workflow->id(), workflow);
    }
    const auto firstWithId = [&](const QString& id) {
        for (const TextActionSeqPtr& workflow : library.workflowsSeqArray()) {
            if (workflow->id() == id)
                return workflow;
        }
        return TextActionSeqPtr();
    };
    const auto countFavourites = [&] {
        const SequenceList& list = library.workflowsSeqArray();
        return int(std::count_if(list.begin(), list.end(), [](const TextActionSeqPtr& w) { return w->isFavorite(); }));
    };
    const QPointer<WorkflowMirror> self(this);
    bool listChanged = false;

    for (const MirrorRow& row : rows) {
        qCDebug(lcSync).noquote() << "dbID: " + row.id;
        qCDebug(lcSync).noquote() << "dbNamwe: " + row.name;
        qCDebug(lcSync).noquote() << QString(29, u'+');
        if (row.id.isEmpty())
            continue;
        const TextActionSeqPtr local = byId.value(row.id);
        if (local && row.hidden) {
            library.removeAllWithIdUnsaved(row.id);
            byId.remove(row.id);
            listChanged = true;
            continue;
        }
        if (local) {
            const QString localText = local->toJSONString();
            if (row.jsonString.isEmpty() || row.jsonString == localText)
                continue;
            const TextActionSeqPtr decoded = TextActionSeq::fromJSONString(row.jsonString);
            if (!decoded)
                continue;
            qCDebug(lcSync).noquote() << "1" + QString(23, u'*') << row.jsonString << "|" << localText
                                      << "1" + QString(20, u'*');
            emit manager_.stateChanged();
            manager_.viewState().setIsVisibleWorkflowEditorUI(false);
            local->setName(decoded->name());
            local->setIcon(decoded->icon());
            local->setColor(decoded->color());
            local->setFilterText(decoded->filterText());
            local->setRunToLinesType(decoded->runToLinesType());
            local->setDescription(decoded->description());
            if (decoded->isFavorite() && !local->isFavorite()) {
                if (const TextActionSeqPtr first = firstWithId(row.id)) {
                    emit manager_.stateChanged();
                    first->setIsFavorite(true);
                    library.moveUnsaved(first, 0);
                    library.saveWorkFlowsToUserDefaults(true);
                }
            } else if (!decoded->isFavorite() && local->isFavorite()) {
                if (const TextActionSeqPtr first = firstWithId(row.id)) {
                    emit manager_.stateChanged();
                    first->setIsFavorite(false);
                    const int favourites = countFavourites();
                    library.moveUnsaved(first, favourites);
                    library.saveWorkFlowsToUserDefaults(true);
                }
            }
            local->setIsFavorite(decoded->isFavorite());
            local->setIsDescriptionAlwaysVisible(decoded->isDescriptionAlwaysVisible());
            local->setActionsArray(decoded->actionsArray());
            library.announceChanged(local);
            listChanged = true;
            store->setExchangedText(row.id, row.jsonString);
            manager_.services().scheduler->schedule(kEditorHiddenFor, [self] {
                if (self)
                    self->manager_.viewState().setIsVisibleWorkflowEditorUI(true);
            });
            continue;
        }
        if (row.hidden || row.jsonString.isEmpty())
            continue;
        const TextActionSeqPtr added = TextActionSeq::fromJSONString(row.jsonString);
        if (!added)
            continue;
        added->setAllowToEdit(true);
        library.appendUnsaved(added);
        listChanged = true;
        if (!byId.contains(added->id()))
            byId.insert(added->id(), added);
        store->setExchangedText(row.id, row.jsonString);
        if (added->isFavorite()) {
            if (const TextActionSeqPtr first = firstWithId(added->id())) {
                emit manager_.stateChanged();
                first->setIsFavorite(true);
                library.moveUnsaved(first, 0);
                library.saveWorkFlowsToUserDefaults(true);
            }
        }
    }
    QString error;
    if (!store->commit(&error))
        qCDebug(lcSync).noquote() << "Unresolved error " + error + QStringLiteral(", {}");
    // A pull that changed nothing would write the same list again (10,000 workflows: most of its time).
    if (!listChanged)
        return;
    qCDebug(lcSync) << "will now call the save to defaults";
    library.saveWorkFlowsToUserDefaults(false);
}

void WorkflowMirror::markWorkflowHiddenInDB(const QString& id)
{
    if (!manager_.preferences().iCloudSyncEnabled())
        return;
    MirrorStore* store = container();
    if (!store)
        return;
    const std::optional<std::vector<MirrorRow>> rows = store->rowsWithId(id);
    if (!rows) {
        qCWarning(lcSync) << "Could not hide workflow" << id << "for the other devices: its rows could not be looked up";
        return;
    }
    qCDebug(lcSync).noquote() << rowsDescription(*rows);
    for (const MirrorRow& row : *rows) {
        if (row.id == id && !row.hidden) {
            session_.hideRow(row);
            localChanges_ = true;
        }
    }
    saveContext();
}

void WorkflowMirror::prepareForQuit()
{
    if (pushRequested_ && manager_.preferences().iCloudSyncEnabled())
        saveAllWorkflowsToDB();
    session_.flush();
}

} // namespace quillery
