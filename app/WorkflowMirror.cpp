#include "app/WorkflowMirror.h"

#include "app/Preferences.h"
#include "app/WorkflowLibrary.h"
#include "base/Uuid.h"
#include "sync/MirrorStore.h"
#include "sync/SyncFiles.h"
#include "sync/SyncLogging.h"
#include "sync/SyncSession.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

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

// Other devices would skip its record (kLargestRecordText counts UTF-8 bytes, at most three per unit).
bool isTooLargeToSync(const QString& json)
{
    return json.size() * 3 > kLargestRecordText && json.toUtf8().size() > kLargestRecordText;
}

// Commits the store's changes; a failure leaves them pending for the next commit and says why.
void commitStore(MirrorStore& store)
{
    QString error;
    if (!store.commit(&error))
        qCDebug(lcSync).noquote() << "Unresolved error " + error + QStringLiteral(", {}");
}

} // namespace

WorkflowMirror::WorkflowMirror(WorkflowLibrary& library, Preferences& preferences, std::shared_ptr<Scheduler> scheduler,
                               SyncSession& session, QObject* parent)
    : QObject(parent), library_(library), preferences_(preferences), scheduler_(std::move(scheduler)), session_(session)
{
    connect(&session_, &SyncSession::contentChanged, this, &WorkflowMirror::controllerDidChangeContent);
    connect(&session_, &SyncSession::storeRowsRead, this, [this] {
        if (std::exchange(pullAfterRowsRead_, false))
            loadWorkflowsFromDB();
    });
    // The new database holds the folder's rows; the list's own workflows go into it.
    connect(&session_, &SyncSession::storeRebuilt, this, [this] {
        compared_.clear();
        updateDB();
    });
    const auto noteShrunk = [this] {
        if (push_)
            push_->listShrank = true;
    };
    connect(&library_, &WorkflowLibrary::workflowRemoved, this, noteShrunk);
    connect(&library_, &WorkflowLibrary::workflowsReset, this, noteShrunk);
    connect(&library_, &WorkflowLibrary::workflowChanged, this, &WorkflowMirror::noteLocalEdit);
}

void WorkflowMirror::noteLocalEdit(int row)
{
    const SequenceList& list = library_.workflowsSeqArray();
    if (applyingRow_ || !observing_ || row < 0 || std::size_t(row) >= list.size())
        return;
    MirrorStore* store = session_.store();
    if (!store)
        return;
    session_.noteLocalEdit(list[std::size_t(row)]->id());
    // Kept also if the process ends before the push.
    commitStore(*store);
}

bool WorkflowMirror::editedAfter(MirrorStore& store, const MirrorRow& row) const
{
    const std::optional<MirrorStore::LocalEdit> edited = store.localEdit(row.id);
    if (!edited)
        return false;
    const std::optional<MirrorStore::NewestRecord> newest = store.newestRecord(row.rowKey);
    return !newest || isNewer(edited->stamp, session_.deviceId(), newest->stamp, newest->author);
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
    preferences_.synchronize();
    if (!preferences_.iCloudSyncEnabled()) {
        observing_ = false;
        return;
    }
    startDBObservation();
    scheduler_->schedule(kPushAfterTurningOn, [self = QPointer<WorkflowMirror>(this)] {
        if (!self)
            return;
        self->preferences_.synchronize();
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
    scheduler_->schedule(kFirstPullDelay, [self = QPointer<WorkflowMirror>(this)] {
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
    // Its end clears the flag; a skipped workflow is tried again at the next start. The first
    // pull waits for it.
    pushRequested_ = true;
    startPush();
}

void WorkflowMirror::setPushPending(bool pending)
{
    if (MirrorStore* store = session_.store()) {
        store->setMeta(kPushPendingKey, pending ? QStringLiteral("1") : QStringLiteral("0"));
        commitStore(*store);
    }
}

void WorkflowMirror::updateDB()
{
    if (!preferences_.iCloudSyncEnabled())
        return;
    qCDebug(lcSync) << "~~~~~~~~~updateDB~~~~~~~~";
    pauseWorkflowUpdatesFromDB_ = true;
    const QString taskID = newUuidString();
    updateDBTaskID_ = taskID;
    if (!pushRequested_ && container())
        setPushPending(true);
    pushRequested_ = true;

    const QPointer<WorkflowMirror> self(this);
    scheduler_->schedule(kPauseLength, [self, taskID] {
        if (!self || self->updateDBTaskID_ != taskID)
            return;
        self->pauseWorkflowUpdatesFromDB_ = false;
        self->loadWorkflowsFromDB();
    });
    scheduler_->schedule(kPushDelay, [self, taskID] {
        if (!self)
            return;
        if (self->updateDBTaskID_ == taskID)
            self->saveAllWorkflowsToDB();
        else
            qCDebug(lcSync) << "self.updateDBTaskID != taskID";
    });
}

void WorkflowMirror::saveAllWorkflowsToDB()
{
    if (!preferences_.iCloudSyncEnabled())
        return;
    qCDebug(lcSync) << "-----saveAllWorkflowsToDB -------<>";
    if (push_) {
        pushAgain_ = true;
        return;
    }
    startPush();
}

void WorkflowMirror::startPush()
{
    // A pull under way first saves what it took and records what it exchanged.
    completePull();
    dbHasChanges_ = false;
    push_ = std::make_unique<Push>();
    // A copy: the list may change while rows are written.
    push_->list = library_.workflowsSeqArray();
    continuePush();
}

bool WorkflowMirror::changedSinceCompared(const TextActionSeqPtr& workflow, quint64 revision) const
{
    const auto found = compared_.find(workflow.get());
    if (found == compared_.end() || found->second.revision != revision)
        return true;
    // The same control block: the same object, not a new one where a freed one was.
    const std::weak_ptr<TextActionSeq>& held = found->second.workflow;
    return held.owner_before(workflow) || workflow.owner_before(held);
}

void WorkflowMirror::continuePush(bool whole)
{
    Push& push = *push_;
    MirrorStore* store = preferences_.iCloudSyncEnabled() ? container() : nullptr;
    if (!store) {
        endPush(false);
        return;
    }
    if (store != comparedStore_) {
        compared_.clear();
        comparedStore_ = store;
    }
    if (std::exchange(push.listShrank, false)) {
        QSet<const TextActionSeq*> current;
        for (const TextActionSeqPtr& workflow : library_.workflowsSeqArray())
            current.insert(workflow.get());
        push.inLibrary = std::move(current);
    }
    QElapsedTimer slice;
    slice.start();
    while (push.next < push.list.size() && (whole || slice.elapsed() < kPushSlice.count())) {
        const TextActionSeqPtr& workflow = push.list[push.next++];
        if (push.inLibrary && !push.inLibrary->contains(workflow.get()))
            continue;
        // Read before its text is made: a change meanwhile leaves it marked as changed.
        const quint64 revision = workflow->revision();
        if (!changedSinceCompared(workflow, revision))
            continue;
        if (saveWorkflowToDB(workflow, *store))
            compared_[workflow.get()] = {workflow, revision};
        else
            push.skipped = true;
    }
    if (push.next < push.list.size()) {
        // Each slice's rows are committed with it, so that no one commit writes them all.
        if (dbHasChanges_)
            saveContext();
        scheduler_->schedule(std::chrono::milliseconds(0), [self = QPointer<WorkflowMirror>(this)] {
            if (self && self->push_)
                self->continuePush();
        });
        return;
    }
    endPush(true);
}

void WorkflowMirror::endPush(bool completed)
{
    const bool skipped = push_->skipped;
    push_.reset();
    if (completed) {
        if (dbHasChanges_) {
            qCDebug(lcSync) << "will  save -------<1>";
            saveContext();
        } else {
            qCDebug(lcSync) << "will not save -------<2>";
        }
    }
    // Workflows removed since stay out of the cache.
    if (compared_.size() > 2 * library_.workflowsSeqArray().size() + 64)
        std::erase_if(compared_, [](const auto& entry) { return entry.second.workflow.expired(); });
    // A skipped workflow keeps the push pending, so that the next start tries it again; so does
    // a request made during this push, until the push after it.
    if (completed && pushRequested_ && !skipped && !pushAgain_) {
        pushRequested_ = false;
        setPushPending(false);
    }
    if (std::exchange(pushAgain_, false)) {
        scheduler_->schedule(std::chrono::milliseconds(0), [self = QPointer<WorkflowMirror>(this)] {
            if (self)
                self->saveAllWorkflowsToDB();
        });
    } else if (std::exchange(pullAgain_, false)) {
        scheduler_->schedule(std::chrono::milliseconds(0), [self = QPointer<WorkflowMirror>(this)] {
            if (self)
                self->loadWorkflowsFromDB();
        });
    }
}

bool WorkflowMirror::saveWorkflowToDB(const TextActionSeqPtr& workflow)
{
    MirrorStore* store = container();
    if (!store)
        return false;
    completePull();
    return saveWorkflowToDB(workflow, *store);
}

bool WorkflowMirror::saveWorkflowToDB(const TextActionSeqPtr& workflow, MirrorStore& store)
{
    const QString id = workflow->id();
    const std::optional<std::vector<MirrorRow>> found = store.rowsWithId(id);
    if (!found) {
        // Not knowing its rows, an insert could give the workflow a second row on every device.
        qCWarning(lcSync) << "Skipped workflow" << id << "in this push: its rows could not be looked up";
        return false;
    }
    const std::vector<MirrorRow>& rows = *found;
    const QString json = workflow->toJSONString();
    // Other devices would skip it: it stays on this one, and the user hears of it.
    if (isTooLargeToSync(json)) {
        qCWarning(lcSync) << "Workflow" << id << "is too large to sync";
        session_.reportWorkflowTooLarge(id, workflow->name());
        return true;
    }
    session_.clearWorkflowTooLarge(id);
    if (rows.empty()) {
        const MirrorRow inserted = session_.insertRow(id, workflow->name(), json);
        store.setExchangedText(inserted.rowKey, json);
        localChanges_ = true;
        dbHasChanges_ = true;
    }
    for (const MirrorRow& row : rows) {
        qCDebug(lcSync).noquote() << row.jsonString;
        if (row.jsonString.isEmpty())
            continue;
        if (row.jsonString == json) {
            store.setExchangedText(row.rowKey, json);
            continue;
        }
        // Unchanged here since this row was last exchanged, or never exchanged with it and not
        // edited here since the row's newest version (a copy held before this device joined): the
        // row holds a text from elsewhere, which the next pull brings in.
        const std::optional<QString> exchanged = store.exchangedText(row.rowKey);
        if ((!exchanged || *exchanged == json) && !editedAfter(store, row))
            continue;
        const QString dollars(33, u'$');
        qCDebug(lcSync).noquote() << dollars << row.jsonString << "|" << json << dollars;
        // Only the text changes: a hidden row stays hidden.
        session_.updateRowText(row, json);
        store.setExchangedText(row.rowKey, json);
        localChanges_ = true;
        dbHasChanges_ = true;
    }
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
    if (!preferences_.iCloudSyncEnabled())
        return;
    qCDebug(lcSync) << "------------------------------------loadWorkflowsFromDB <->";
    if (pauseWorkflowUpdatesFromDB_)
        return;
    // A push under way decides what goes out against the rows as they are.
    if (pull_ || push_) {
        pullAgain_ = true;
        return;
    }
    MirrorStore* store = observing_ ? session_.store() : nullptr;
    // Not reading them here, in one turn.
    if (store && session_.isReadingStoreRows()) {
        pullAfterRowsRead_ = true;
        return;
    }
    if (!store || !store->rowAfter(std::nullopt))
        return;
    pull_ = std::make_unique<Pull>();
    pull_->serial = ++pullSerial_;
    pull_->afterFolderRead = session_.folderRead();
    pull_->list = library_.workflowsSeqArray();
    pull_->storageRoom = library_.storageRoom();
    // Not in the turn that changed the rows, which may have done a slice of work already.
    scheduleContinuePull();
}

void WorkflowMirror::scheduleContinuePull()
{
    scheduler_->schedule(std::chrono::milliseconds(0), [self = QPointer<WorkflowMirror>(this)] {
        if (self && self->pull_)
            self->continuePull();
    });
}

void WorkflowMirror::continuePull()
{
    Pull& pull = *pull_;
    MirrorStore* store = session_.store();
    // Sync turned off or a local save opened a push window meanwhile: no more rows.
    if (pull.step <= Pull::Step::pullRows && (!preferences_.iCloudSyncEnabled() || pauseWorkflowUpdatesFromDB_ || !store))
        pull.step = Pull::Step::saveList;
    QElapsedTimer slice;
    slice.start();
    const auto sliceLeft = [&] { return slice.elapsed() < kPullSlice.count(); };
    switch (pull.step) {
    case Pull::Step::indexList:
        for (; pull.listed < pull.list.size() && sliceLeft(); ++pull.listed) {
            const TextActionSeqPtr& workflow = pull.list[pull.listed];
            if (!pull.byId.contains(workflow->id()))
                pull.byId.insert(workflow->id(), workflow);
        }
        if (pull.listed < pull.list.size())
            break;
        pull.list = {};
        pull.step = Pull::Step::pullRows;
        [[fallthrough]];
    case Pull::Step::pullRows:
        while (sliceLeft()) {
            const std::optional<MirrorRow> row = store->rowAfter(pull.place);
            if (!row) {
                session_.clearPulledWorkflowsDoNotFit();
                // Every edit made before the folder was read has met the rows it held.
                if (pull.afterFolderRead)
                    store->settleEditsBeforeFolderRead();
                // The list's save is a turn of its own.
                pull.step = Pull::Step::saveList;
                break;
            }
            // The answer of the sync thread goes on with this row.
            if (!pullRow(pull, *store, *row))
                return;
            // A list the settings file could not hold would never be saved: the rows from this one
            // on stay in the folder, and come again with the next pull.
            if (pull.rowsLeftOut) {
                session_.reportPulledWorkflowsDoNotFit();
                pull.step = Pull::Step::saveList;
                break;
            }
            pull.place = RowPlace{row->dateMs, row->rowKey};
        }
        break;
    case Pull::Step::saveList:
        // A pull that changed nothing would write the same list again (10,000 workflows: most of its time).
        if (pull.listChanged) {
            qCDebug(lcSync) << "will now call the save to defaults";
            library_.saveWorkFlowsToUserDefaults(false);
        }
        pull.step = Pull::Step::recordExchanged;
        break;
    case Pull::Step::recordExchanged:
        if (!store) {
            endPull();
            return;
        }
        // Each slice's texts are committed with it, so that no one commit writes them all; half a
        // slice leaves room for the commit.
        while (pull.recorded < pull.exchanged.size() && slice.elapsed() < kPullSlice.count() / 2) {
            const auto& [rowKey, text] = pull.exchanged[pull.recorded++];
            // Its answer goes on with the pull, whose commits would wait for the job meanwhile.
            if (recordElsewhere(*store, rowKey, text, pull.serial))
                return;
            store->setExchangedText(rowKey, text);
        }
        commitStore(*store);
        if (pull.recorded == pull.exchanged.size()) {
            endPull();
            return;
        }
        break;
    }
    scheduleContinuePull();
}

void WorkflowMirror::completePull()
{
    if (!pull_)
        return;
    Pull& pull = *pull_;
    // The rows not pulled yet wait for the pull after the push window.
    if (pull.step <= Pull::Step::saveList && pull.listChanged)
        library_.saveWorkFlowsToUserDefaults(false);
    if (MirrorStore* store = session_.store()) {
        for (; pull.recorded < pull.exchanged.size(); ++pull.recorded) {
            const auto& [rowKey, text] = pull.exchanged[pull.recorded];
            if (!recordElsewhere(*store, rowKey, text, 0))
                store->setExchangedText(rowKey, text);
        }
    }
    // The push that follows carries the edits the pull kept.
    pull.pushAfter = false;
    endPull();
}

bool WorkflowMirror::recordElsewhere(MirrorStore& store, const QString& rowKey, const QString& text, quint64 pullSerial)
{
    if (text.size() < MirrorStore::kLargeRecordText)
        return false;
    std::optional<MirrorStore::ExchangedWrite> write = store.beginExchangedElsewhere(rowKey, text);
    if (!write)
        return false;
    // The job waits for what this connection holds uncommitted.
    commitStore(store);
    session_.runOnSyncThread([self = QPointer<WorkflowMirror>(this), scheduler = scheduler_, write = std::move(*write),
                              written = &store, rowKey, pullSerial] {
        const bool done = write();
        scheduler->schedule(std::chrono::milliseconds(0), [self, written, rowKey, pullSerial, done] {
            if (!self)
                return;
            if (MirrorStore* current = self->session_.store(); current == written) {
                current->endExchangedElsewhere(rowKey, done);
                if (current->hasUncommittedChanges())
                    commitStore(*current);
            }
            if (pullSerial && self->pull_ && self->pull_->serial == pullSerial)
                self->continuePull();
        });
    });
    return true;
}

void WorkflowMirror::endPull()
{
    const bool replaced = pull_->replaced;
    const bool pushAfter = pull_->pushAfter;
    session_.reportEditsKeptAsCopies(pull_->keptCopies);
    pull_.reset();
    if (replaced)
        emit workflowsReplacedFromSync();
    if (pushAfter)
        updateDB();
    if (std::exchange(pullAgain_, false)) {
        scheduler_->schedule(std::chrono::milliseconds(0), [self = QPointer<WorkflowMirror>(this)] {
            if (self)
                self->loadWorkflowsFromDB();
        });
    }
}

bool WorkflowMirror::takeStorageRoom(Pull& pull, const SequenceList& adding, const TextActionSeqPtr& replacing)
{
    if (!pull.storageRoom)
        return true;
    SequenceList replaced;
    if (replacing)
        replaced.push_back(replacing);
    const qint64 growth = library_.storedGrowth(adding, replaced);
    if (pull.storageUsed + growth > *pull.storageRoom) {
        qCDebug(lcSync) << "a pulled workflow does not fit in the settings file:" << adding.front()->id();
        pull.rowsLeftOut = true;
        return false;
    }
    pull.storageUsed += growth;
    return true;
}

void WorkflowMirror::noteExchanged(Pull& pull, MirrorStore& store, const QString& rowKey, const QString& text)
{
    if (store.exchangedText(rowKey) != text)
        pull.exchanged.emplace_back(rowKey, text);
}

std::optional<TextActionSeqPtr> WorkflowMirror::readRow(Pull& pull, const MirrorRow& row)
{
    const std::optional<Pull::Read> read = std::exchange(pull.read, std::nullopt);
    if (read && read->rowKey == row.rowKey && read->text == row.jsonString)
        return read->workflow;
    if (row.jsonString.size() < kReadElsewhereText)
        return TextActionSeq::fromJSONString(row.jsonString);
    session_.runOnSyncThread([self = QPointer<WorkflowMirror>(this), scheduler = scheduler_, mainThread = thread(),
                              serial = pull.serial, rowKey = row.rowKey, text = row.jsonString] {
        const TextActionSeqPtr workflow = TextActionSeq::fromJSONString(text);
        if (workflow) {
            // Made here, but used and ended on the main thread.
            workflow->moveToThread(mainThread);
            for (const TextActionPtr& action : workflow->actionsArray())
                action->moveToThread(mainThread);
            // Made here while nothing can change it: the next pull compares it.
            (void)workflow->toJSONString();
        }
        scheduler->schedule(std::chrono::milliseconds(0), [self, serial, rowKey, text, workflow] {
            // A pull that ended meanwhile (before a push) leaves the row to the next one.
            if (!self || !self->pull_ || self->pull_->serial != serial)
                return;
            self->pull_->read = Pull::Read{rowKey, text, workflow};
            self->continuePull();
        });
    });
    return std::nullopt;
}

TextActionSeqPtr WorkflowMirror::copyToKeep(MirrorStore& store, const TextActionSeqPtr& local) const
{
    const std::optional<MirrorStore::LocalEdit> edited = store.localEdit(local->id());
    if (!edited || !edited->beforeFolderRead)
        return nullptr;
    TextActionSeqPtr copy = WorkflowLibrary::duplicateOf(local, local->name() + QStringLiteral(" copy"));
    copy->setAllowToEdit(true);
    return copy;
}

void WorkflowMirror::keepCopy(Pull& pull, const TextActionSeqPtr& local, const TextActionSeqPtr& copy)
{
    qCWarning(lcSync) << "Workflow" << local->id() << "was edited here before the sync folder was read and changed"
                      << "elsewhere; the edit stays as" << copy->id();
    library_.appendUnsaved(copy);
    const SequenceList& list = library_.workflowsSeqArray();
    if (const auto place = std::find(list.begin(), list.end(), local); place != list.end())
        library_.moveUnsaved(copy, int(place - list.begin()) + 1);
    pull.keptCopies << copy->name();
    pull.listChanged = true;
    // Its rows are made by the push.
    pull.pushAfter = true;
}

bool WorkflowMirror::pullRow(Pull& pull, MirrorStore& store, const MirrorRow& row)
{
    // Said once per row, not again when its workflow comes back from the sync thread.
    if (!pull.read || pull.read->rowKey != row.rowKey) {
        qCDebug(lcSync).noquote() << "dbID: " + row.id;
        qCDebug(lcSync).noquote() << "dbNamwe: " + row.name;
        qCDebug(lcSync).noquote() << QString(29, u'+');
    }
    if (row.id.isEmpty())
        return true;
    const auto firstWithId = [&](const QString& id) {
        for (const TextActionSeqPtr& workflow : library_.workflowsSeqArray()) {
            if (workflow->id() == id)
                return workflow;
        }
        return TextActionSeqPtr();
    };
    const TextActionSeqPtr local = pull.byId.value(row.id);
    if (local && row.hidden) {
        const TextActionSeqPtr copy = copyToKeep(store, local);
        if (copy && !takeStorageRoom(pull, {copy}, local))
            return true;
        if (copy)
            keepCopy(pull, local, copy);
        library_.removeAllWithIdUnsaved(row.id);
        pull.byId.remove(row.id);
        pull.listChanged = true;
        store.forgetLocalEdit(row.id);
        return true;
    }
    if (local) {
        const QString localText = local->toJSONString();
        if (row.jsonString.isEmpty())
            return true;
        if (row.jsonString == localText) {
            noteExchanged(pull, store, row.rowKey, localText);
            return true;
        }
        // The row's text is older than an edit made here, which stays; the push takes it there
        // (the next one compares this workflow again).
        if (editedAfter(store, row)) {
            if (!isTooLargeToSync(localText)) {
                compared_.erase(local.get());
                pull.pushAfter = true;
            }
            return true;
        }
        const std::optional<TextActionSeqPtr> read = readRow(pull, row);
        if (!read)
            return false;
        const TextActionSeqPtr& decoded = *read;
        if (!decoded)
            return true;
        const TextActionSeqPtr copy = copyToKeep(store, local);
        if (!takeStorageRoom(pull, copy ? SequenceList{decoded, copy} : SequenceList{decoded}, local))
            return true;
        if (copy)
            keepCopy(pull, local, copy);
        qCDebug(lcSync).noquote() << "1" + QString(23, u'*') << row.jsonString << "|" << localText
                                  << "1" + QString(20, u'*');
        pull.replaced = true;
        local->setName(decoded->name());
        local->setIcon(decoded->icon());
        local->setColor(decoded->color());
        local->setFilterText(decoded->filterText());
        local->setRunToLinesType(decoded->runToLinesType());
        local->setDescription(decoded->description());
        if (decoded->isFavorite() && !local->isFavorite()) {
            if (const TextActionSeqPtr first = firstWithId(row.id)) {
                first->setIsFavorite(true);
                library_.moveUnsaved(first, 0);
                library_.saveWorkFlowsToUserDefaults(true);
            }
        } else if (!decoded->isFavorite() && local->isFavorite()) {
            if (const TextActionSeqPtr first = firstWithId(row.id)) {
                first->setIsFavorite(false);
                const SequenceList& list = library_.workflowsSeqArray();
                const auto favourites = std::count_if(list.begin(), list.end(), [](const TextActionSeqPtr& w) { return w->isFavorite(); });
                library_.moveUnsaved(first, int(favourites));
                library_.saveWorkFlowsToUserDefaults(true);
            }
        }
        local->setIsFavorite(decoded->isFavorite());
        local->setIsDescriptionAlwaysVisible(decoded->isDescriptionAlwaysVisible());
        local->setActionsArray(decoded->actionsArray());
        {
            // Not an edit of this device's.
            const QScopedValueRollback<bool> applying(applyingRow_, true);
            library_.announceChanged(local);
        }
        pull.listChanged = true;
        noteExchanged(pull, store, row.rowKey, row.jsonString);
        // A newer version from elsewhere replaced it.
        store.forgetLocalEdit(row.id);
        return true;
    }
    if (row.hidden || row.jsonString.isEmpty())
        return true;
    const std::optional<TextActionSeqPtr> read = readRow(pull, row);
    if (!read)
        return false;
    const TextActionSeqPtr& added = *read;
    if (!added || !takeStorageRoom(pull, {added}, nullptr))
        return true;
    added->setAllowToEdit(true);
    library_.appendUnsaved(added);
    pull.listChanged = true;
    if (!pull.byId.contains(added->id()))
        pull.byId.insert(added->id(), added);
    noteExchanged(pull, store, row.rowKey, row.jsonString);
    if (added->isFavorite()) {
        if (const TextActionSeqPtr first = firstWithId(added->id())) {
            first->setIsFavorite(true);
            library_.moveUnsaved(first, 0);
            library_.saveWorkFlowsToUserDefaults(true);
        }
    }
    return true;
}

void WorkflowMirror::markWorkflowHiddenInDB(const QString& id)
{
    if (!preferences_.iCloudSyncEnabled())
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
    store->forgetLocalEdit(id);
    session_.clearWorkflowTooLarge(id);
    saveContext();
}

void WorkflowMirror::prepareForQuit()
{
    if (push_)
        continuePush(true);
    if (pushRequested_ && preferences_.iCloudSyncEnabled()) {
        saveAllWorkflowsToDB();
        if (push_)
            continuePush(true);
    }
    session_.flush();
}

} // namespace quillery
