#include "app/WorkflowMirror.h"

#include "app/Preferences.h"
#include "app/WorkflowLibrary.h"
#include "base/Uuid.h"
#include "platform/SettingsSuite.h"
#include "sync/MirrorStore.h"
#include "sync/SyncFiles.h"
#include "sync/SyncLogging.h"
#include "sync/SyncSession.h"
#include "sync/TextHash.h"
#include "sync/WorkflowLineage.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>
#include <tuple>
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

WorkflowMirror::WorkflowMirror(WorkflowLibrary& library, Preferences& preferences,
                               std::shared_ptr<SettingsSuite> listSuite, std::shared_ptr<Scheduler> scheduler,
                               SyncSession& session, QObject* parent)
    : QObject(parent), library_(library), preferences_(preferences), listSuite_(std::move(listSuite)),
      scheduler_(std::move(scheduler)), session_(session)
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
    connect(&library_, &WorkflowLibrary::workflowsSaved, this, &WorkflowMirror::markListHandedOver);
    session_.setWorkflowSyncOn(preferences_.iCloudSyncEnabled());
}

void WorkflowMirror::noteLocalEdit(int row)
{
    const SequenceList& list = library_.workflowsSeqArray();
    if (applyingRow_ || row < 0 || std::size_t(row) >= list.size())
        return;
    // Also while sync is off: an edit made then is this device's all the same, and meets the
    // folder's versions once sync is on. One row of the local database, whatever the list's length,
    // written every so often while the user types.
    const QString id = list[std::size_t(row)]->id();
    if (!storeSettled())
        return;
    session_.keepLocalEdit(id);
}

void WorkflowMirror::settleHeldVersionsAtStart()
{
    // Where none was made, none holds anything to settle; one made later is settled at its first use.
    if (session_.existingStore())
        storeSettled();
}

MirrorStore* WorkflowMirror::storeSettled()
{
    MirrorStore* store = session_.store();
    if (store && store != settledStore_) {
        settledStore_ = store;
        settleHeldVersions(*store);
    }
    return store;
}

QString WorkflowMirror::listMark(const QString& identity, quint64 mark)
{
    return identity + u' ' + QString::number(mark);
}

std::optional<quint64> WorkflowMirror::markedIn(const Value* mark, const QString& identity)
{
    const std::optional<QString> text = mark ? mark->toString() : std::nullopt;
    if (!text || identity.isEmpty() || !text->startsWith(identity + u' '))
        return std::nullopt;
    bool read = false;
    const quint64 marked = QStringView(*text).mid(identity.size() + 1).toULongLong(&read);
    return read ? std::optional(marked) : std::nullopt;
}

void WorkflowMirror::settleHeldVersions(MirrorStore& store)
{
    // Most starts find none.
    if (!store.hasPreviousHeldVersions())
        return;
    // Where the list's mark names them, the list as loaded holds the versions held after them, or
    // edits of those, whatever their texts.
    std::optional<quint64> marked;
    listSuite_->readValue(kListMarkKey.toString(), [&](const Value* mark) { marked = markedIn(mark, store.identity()); });
    if (marked)
        store.forgetPreviousHeldVersions(*marked);
    std::map<QString, std::vector<MirrorStore::HeldVersion>> previous = store.previousHeldVersions();
    // Workflows that take back this device's edit, and the version held before that the list holds.
    std::vector<std::tuple<TextActionSeqPtr, TextActionSeqPtr, MirrorStore::HeldVersion>> takenBack;
    // One walk of the list, the first workflow per id, up to the last one left to settle.
    for (const TextActionSeqPtr& workflow : library_.workflowsSeqArray()) {
        if (previous.empty())
            break;
        const auto found = previous.find(workflow->id());
        if (found == previous.end())
            continue;
        const QByteArray hash = textHash(workflow->toJSONString());
        const std::vector<MirrorStore::HeldVersion>& kept = found->second;
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const MirrorStore::HeldVersion& before) {
            return before.textHash == hash;
        });
        if (same != kept.end()) {
            // Held since: this device's edit, which went out (the settings file refused the list
            // holding it), and nothing changed here after it. Given up here, a version made apart
            // from it elsewhere would take its place, and nobody would keep it.
            if (TextActionSeqPtr sent = ownEditSent(store, found->first)) {
                qCDebug(lcSync) << "workflow" << found->first << "is as it was before this device's edit that went out: taken back";
                takenBack.emplace_back(workflow, std::move(sent), *same);
                previous.erase(found);
                continue;
            }
            qCDebug(lcSync) << "workflow" << found->first << "is as it was before the last pulls or pushes: not taken yet";
            // Nothing kept before it: the list never held another.
            store.setHeldVersion(found->first, *same, *same);
            // An edit after the new version was held never reached the settings file either.
            store.forgetLocalEdit(found->first);
        }
        previous.erase(found);
    }
    store.forgetPreviousHeldVersions();
    for (const auto& [workflow, sent, before] : takenBack) {
        takeContents(workflow, sent);
        // The settings file holds the version before until the list holding the edit is written.
        if (const std::optional<MirrorStore::HeldVersion> held = store.heldVersion(workflow->id()))
            store.setHeldVersion(workflow->id(), *held, before);
    }
    commitStore(store);
    if (!takenBack.empty())
        library_.saveWorkFlowsToUserDefaults(false);
}

TextActionSeqPtr WorkflowMirror::ownEditSent(MirrorStore& store, const QString& id)
{
    const std::optional<MirrorStore::HeldVersion> held = store.heldVersion(id);
    if (!held || held->lineage.by != session_.deviceId() || store.localEdit(id))
        return nullptr;
    for (const MirrorRow& row : store.rowsWithId(id).value_or(std::vector<MirrorRow>{})) {
        const std::optional<MirrorVersion> mine = store.recordVersion(session_.deviceId(), row.rowKey);
        if (!mine || mine->lineage != held->lineage)
            continue;
        const std::optional<QString> text = store.recordText(session_.deviceId(), row.rowKey);
        if (text && textHash(*text) == held->textHash)
            return TextActionSeq::fromJSONString(*text);
    }
    return nullptr;
}

MirrorStore* WorkflowMirror::container()
{
    MirrorStore* store = storeSettled();
    if (!store && !storeFailureReported_) {
        storeFailureReported_ = true;
        qCDebug(lcSync).noquote() << "Unresolved error " + session_.storeError() + QStringLiteral(", {}");
    }
    return store;
}

void WorkflowMirror::applyICloudSync()
{
    preferences_.synchronize();
    session_.setWorkflowSyncOn(preferences_.iCloudSyncEnabled());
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
    MirrorStore* store = storeSettled();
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
    if (MirrorStore* store = storeSettled()) {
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
    // Later requests put the push off, never past kLongestPushWait after the first one it serves.
    const std::chrono::milliseconds now = scheduler_->now();
    if (!pushDueBy_)
        pushDueBy_ = now + kLongestPushWait;
    const std::chrono::milliseconds delay = std::clamp(*pushDueBy_ - now, std::chrono::milliseconds(0), kPushDelay);
    scheduler_->schedule(delay, [self, taskID] {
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
    // A pull under way first saves what it took and records the versions it holds now.
    completePull();
    // It carries every change requested until now.
    pushDueBy_.reset();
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

void WorkflowMirror::continuePush(bool whole, bool logCopied)
{
    Push& push = *push_;
    MirrorStore* store = preferences_.iCloudSyncEnabled() ? container() : nullptr;
    if (!store) {
        endPush(false);
        return;
    }
    // The log starts over at the next commit once it has been copied whole.
    if (!whole && !logCopied && store->isLogFull()) {
        push.waitsForLog = true;
        session_.copyLog([self = QPointer<WorkflowMirror>(this)] {
            if (self && self->push_ && std::exchange(self->push_->waitsForLog, false))
                self->continuePush(false, true);
        });
        return;
    }
    push.waitsForLog = false;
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
    // The versions pushed are held now; the list holding them is most likely written already.
    if (completed)
        forgetPreviousOnceWritten({});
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
    const LocalVersion local = localVersion(store, id, json);
    const auto hold = [&] {
        store.setHeldVersion(id, {local.textHash, local.lineage});
        store.forgetLocalEdit(id);
        localChanges_ = true;
        dbHasChanges_ = true;
    };
    if (rows.empty()) {
        session_.insertRow(id, workflow->name(), json, local.lineage);
        hold();
        return true;
    }
    // This device's version goes out when the folder's rows come to it or to one it was made from,
    // or to one made apart that is older; a newer one from elsewhere is the pull's to take in.
    // Rows behind it get it, so that every row comes to the same version.
    const MirrorRow* prevailing = prevailingRow(rows);
    if (!prevailing)
        return true; // deleted elsewhere: the next pull weighs the deletion against this version
    const Standing overall = standing(local, json, prevailing->version, prevailing->jsonString);
    if (overall == Standing::behind || overall == Standing::apartAndOlder)
        return true;
    bool written = false;
    for (const MirrorRow& row : rows) {
        if (row.hidden || row.jsonString == json)
            continue;
        const Standing against = standing(local, json, row.version, row.jsonString);
        if (against != Standing::ahead && against != Standing::apartAndNewer)
            continue;
        const QString dollars(33, u'$');
        qCDebug(lcSync).noquote() << dollars << row.jsonString << "|" << json << dollars;
        session_.putVersion(row, json, local.lineage);
        written = true;
    }
    if (written)
        hold();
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
    MirrorStore* store = observing_ ? storeSettled() : nullptr;
    // Not reading them here, in one turn.
    if (store && session_.isReadingStoreRows()) {
        pullAfterRowsRead_ = true;
        return;
    }
    if (!store || !store->idAfter(std::nullopt))
        return;
    pull_ = std::make_unique<Pull>();
    pull_->serial = ++pullSerial_;
    enterStep(*pull_, PullStep::measureRoom);
    // Not in the turn that changed the rows, which may have done a slice of work already.
    measureStorageRoom();
}

void WorkflowMirror::enterStep(Pull& pull, PullStep step)
{
    pull.step = step;
    if (pullStepObserver_)
        pullStepObserver_(step);
}

void WorkflowMirror::measureStorageRoom()
{
    session_.runOnSyncThread([self = QPointer<WorkflowMirror>(this), scheduler = scheduler_, suite = listSuite_,
                              serial = pull_->serial] {
        const std::optional<qint64> room = suite->storageRoom();
        scheduler->schedule(std::chrono::milliseconds(0), [self, serial, room] {
            // A pull that ended meanwhile (before a push) leaves its rows to the next one.
            if (!self || !self->pull_ || self->pull_->serial != serial)
                return;
            Pull& pull = *self->pull_;
            pull.storageRoom = self->library_.storageRoomFrom(room);
            pull.list = self->library_.workflowsSeqArray();
            self->enterStep(pull, PullStep::indexList);
            self->continuePull();
        });
    });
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
    MirrorStore* store = storeSettled();
    // Sync turned off or a local save opened a push window meanwhile: no more rows.
    if (pull.step <= Pull::Step::pullWorkflows && (!preferences_.iCloudSyncEnabled() || pauseWorkflowUpdatesFromDB_ || !store))
        enterStep(pull, Pull::Step::recordHeld);
    QElapsedTimer slice;
    slice.start();
    const auto sliceLeft = [&] { return slice.elapsed() < kPullSlice.count(); };
    switch (pull.step) {
    case Pull::Step::measureRoom:
        // The answer goes on.
        return;
    case Pull::Step::indexList:
        for (; pull.listed < pull.list.size() && sliceLeft(); ++pull.listed) {
            const TextActionSeqPtr& workflow = pull.list[pull.listed];
            if (!pull.byId.contains(workflow->id()))
                pull.byId.insert(workflow->id(), workflow);
        }
        if (pull.listed < pull.list.size())
            break;
        pull.list = {};
        enterStep(pull, Pull::Step::pullWorkflows);
        [[fallthrough]];
    case Pull::Step::pullWorkflows:
        while (sliceLeft()) {
            const std::optional<QString> id = store->idAfter(pull.placeId);
            if (!id) {
                session_.clearPulledWorkflowsDoNotFit();
                commitCopiesKept(pull);
                // The records are a turn of their own.
                enterStep(pull, Pull::Step::recordHeld);
                break;
            }
            // The answer of the sync thread goes on with this workflow.
            if (!pullWorkflow(pull, *store, *id)) {
                commitCopiesKept(pull);
                return;
            }
            // A list the settings file could not hold would never be saved: the workflows from
            // this one on stay in the folder, and come again with the next pull.
            if (pull.rowsLeftOut) {
                session_.reportPulledWorkflowsDoNotFit();
                commitCopiesKept(pull);
                enterStep(pull, Pull::Step::recordHeld);
                break;
            }
            pull.placeId = *id;
        }
        commitCopiesKept(pull);
        break;
    case Pull::Step::recordHeld:
        if (store) {
            // Each slice's records are committed with it, so that no one commit writes them all;
            // half a slice leaves room for the commit.
            while (pull.recorded < pull.held.size() && slice.elapsed() < kPullSlice.count() / 2)
                recordHeld(*store, pull.held[pull.recorded++]);
            commitStore(*store);
            if (pull.recorded < pull.held.size())
                break;
        }
        enterStep(pull, Pull::Step::saveList);
        break;
    case Pull::Step::saveList:
        // A pull that changed nothing would write the same list again (10,000 workflows: most of its time).
        if (pull.listChanged) {
            qCDebug(lcSync) << "will now call the save to defaults";
            library_.saveWorkFlowsToUserDefaults(false);
        }
        enterStep(pull, Pull::Step::awaitListWritten);
        forgetPreviousOnceWritten([self = QPointer<WorkflowMirror>(this), serial = pull.serial] {
            if (self && self->pull_ && self->pull_->serial == serial)
                self->endPull();
        });
        return;
    case Pull::Step::awaitListWritten:
        // The answer ends the pull.
        return;
    }
    scheduleContinuePull();
}

void WorkflowMirror::completePull()
{
    if (!pull_)
        return;
    Pull& pull = *pull_;
    if (MirrorStore* store = storeSettled(); store && pull.recorded < pull.held.size()) {
        for (; pull.recorded < pull.held.size(); ++pull.recorded)
            recordHeld(*store, pull.held[pull.recorded]);
        // Before the list holding them is handed over.
        commitStore(*store);
    }
    // The workflows not pulled yet wait for the pull after the push window.
    if (pull.step <= Pull::Step::saveList && pull.listChanged)
        library_.saveWorkFlowsToUserDefaults(false);
    // The push that follows carries the versions the pull kept.
    pull.pushAfter = false;
    endPull();
}

void WorkflowMirror::forgetPreviousOnceWritten(std::function<void()> then)
{
    MirrorStore* store = session_.store();
    if (!store || !store->hasPreviousHeldVersions()) {
        if (then)
            then();
        return;
    }
    const quint64 mark = store->previousHeldMark();
    // Every list handed over before is on disk (a push after the saves of its edits, mostly).
    if (!listSuite_->hasUnsavedChange(WorkflowLibrary::kSavedWorkflowsKey.toString())) {
        store->forgetPreviousHeldVersions(mark);
        commitStore(*store);
        if (then)
            then();
        return;
    }
    const QString identity = store->identity();
    const QString key = kListMarkKey.toString();
    // Written here it would hold the main loop; the suite would write it a moment later anyway.
    session_.runOnSyncThread([self = QPointer<WorkflowMirror>(this), scheduler = scheduler_, suite = listSuite_,
                              asked = static_cast<const MirrorStore*>(store), identity, key, then = std::move(then)] {
        suite->synchronize();
        // What the file holds: changes made since may wait, and the write may have failed.
        std::optional<quint64> written;
        suite->readSavedValue(key, [&](const Value* saved) { written = markedIn(saved, identity); });
        scheduler->schedule(std::chrono::milliseconds(0), [self, asked, written, then] {
            if (!self)
                return;
            if (MirrorStore* current = self->session_.store(); written && current == asked) {
                current->forgetPreviousHeldVersions(*written);
                commitStore(*current);
            }
            if (then)
                then();
        });
    });
}

void WorkflowMirror::markListHandedOver()
{
    // Not before the start settled the versions a store kept then against the list as loaded.
    MirrorStore* store = settledStore_ ? session_.store() : nullptr;
    if (!store || store != settledStore_ || !store->hasPreviousHeldVersions())
        return;
    // The list handed over is the list here, which holds what replaced each version held before kept
    // by now, or an edit made since: a pull keeps them as it records what it took into the list, a
    // push as it holds the versions of a list handed over already, each committed in the turn that
    // kept it. After the list: whatever save writes the mark writes that list, or a later one, with it.
    if (const QString identity = store->identity(); !identity.isEmpty())
        listSuite_->setValue(kListMarkKey.toString(), listMark(identity, store->previousHeldMark()));
}

void WorkflowMirror::endPull()
{
    const bool replaced = pull_->replaced;
    const bool pushAfter = pull_->pushAfter;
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

void WorkflowMirror::noteHeld(Pull& pull, const QString& id, std::optional<MirrorStore::HeldVersion> held,
                              std::optional<MirrorStore::HeldVersion> before)
{
    pull.held.push_back({id, std::move(held), std::move(before)});
}

void WorkflowMirror::recordHeld(MirrorStore& store, const Pull::Held& held)
{
    if (held.version)
        store.setHeldVersion(held.id, *held.version, held.before);
    else
        store.forgetHeldVersion(held.id, held.before);
    store.forgetLocalEdit(held.id);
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
            // Made here while nothing can change it: the pull compares it.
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

std::optional<MirrorStore::HeldVersion> WorkflowMirror::heldVersion(MirrorStore& store, const QString& id)
{
    if (std::optional<MirrorStore::HeldVersion> held = store.heldVersion(id))
        return held;
    std::optional<MirrorVersion> newest;
    QString rowKey;
    for (const MirrorRow& row : store.rowsWithId(id).value_or(std::vector<MirrorRow>{})) {
        const std::optional<MirrorVersion> mine = store.recordVersion(session_.deviceId(), row.rowKey);
        if (mine && mine->lineage && (!newest || isNewerVersion(*mine, *newest))) {
            newest = mine;
            rowKey = row.rowKey;
        }
    }
    if (!newest)
        return std::nullopt;
    const std::optional<QString> text = store.recordText(session_.deviceId(), rowKey);
    if (!text)
        return std::nullopt;
    MirrorStore::HeldVersion held{textHash(*text), *newest->lineage};
    store.setHeldVersion(id, held);
    return held;
}

WorkflowMirror::LocalVersion WorkflowMirror::localVersion(MirrorStore& store, const QString& id, const QString& text)
{
    LocalVersion local{{}, textHash(text), heldVersion(store, id), false};
    const std::optional<Stamp> edit = store.localEdit(id);
    // A held version whose text is not known stands for whatever this device holds, until an edit.
    const bool heldText = local.held && (local.held->textHash == local.textHash || (local.held->textHash.isEmpty() && !edit));
    if (heldText) {
        local.lineage = local.held->lineage;
        // Changed and changed back: nothing of it is left to send.
        if (edit)
            store.forgetLocalEdit(id);
        return local;
    }
    // Never held in step with the folder, nor changed here since this device looked: a version given
    // to it, which claims no edit.
    if (!local.held && !edit)
        return local;
    // A change made while this device did not look (sync off, or before this version) is stamped
    // when it is first seen, and keeps that stamp until it goes out.
    const WorkflowLineage base = local.held ? local.held->lineage : WorkflowLineage{};
    local.lineage = base.editedBy(session_.deviceId(), editStamp(id, base, edit));
    local.edited = true;
    return local;
}

Stamp WorkflowMirror::editStamp(const QString& id, const WorkflowLineage& base, const std::optional<Stamp>& note)
{
    if (note && *note > base.latest())
        return *note;
    return session_.noteLocalEdit(id, base.latest());
}

Standing WorkflowMirror::standing(const LocalVersion& local, const QString& localText, const MirrorVersion& theirs,
                                 const QString& theirText) const
{
    TextMatch texts = TextMatch::differ;
    if (localText == theirText)
        texts = TextMatch::same;
    else if (!theirs.lineage && local.edited && local.held && local.held->textHash == textHash(theirText))
        texts = TextMatch::editedFromTheirs;
    return standingOf(session_.deviceId(), local.lineage, theirs, texts);
}

const MirrorRow* WorkflowMirror::prevailingRow(const std::vector<MirrorRow>& rows)
{
    std::vector<MirrorVersion> versions;
    std::vector<const MirrorRow*> shown;
    for (const MirrorRow& row : rows) {
        if (!row.hidden && !row.jsonString.isEmpty()) {
            versions.push_back(row.version);
            shown.push_back(&row);
        }
    }
    return shown.empty() ? nullptr : shown[prevailingVersion(versions)];
}

bool WorkflowMirror::keepCopy(Pull& pull, MirrorStore& store, const TextActionSeqPtr& local,
                              const MirrorStore::HeldVersion& kept, const QString& workflowName, bool deletedElsewhere)
{
    // Its id is made from the version it keeps: a pull that keeps that version again, as its list
    // never reached the settings file before a kill, finds the copy made already, in the list or
    // in the store, whose row the pull brings into the list.
    const QString id = uuidStringFor((session_.deviceId() + u' ' + local->id() + u' ' + writeLineage(kept.lineage)).toUtf8()
                                     + ' ' + kept.textHash.toHex());
    if (pull.byId.contains(id) || !store.rowsWithId(id).value_or(std::vector<MirrorRow>{}).empty())
        return true;
    // Named after this computer; with the start of its id where another computer has the same name
    // (both could pick one name before they see each other's copies) or that name is taken.
    QString name = conflictCopyName(local->name(), session_.deviceName());
    if (session_.deviceNameShared() || library_.freeName(name) != name)
        name = conflictCopyName(local->name(), session_.distinctDeviceName());
    TextActionSeqPtr copy = WorkflowLibrary::duplicateOf(local, library_.freeName(name));
    copy->setId(id);
    copy->setAllowToEdit(true);
    if (!takeStorageRoom(pull, {copy}, nullptr))
        return false;
    qCWarning(lcSync) << "Workflow" << local->id() << (deletedElsewhere ? "was deleted elsewhere" : "was changed elsewhere")
                      << "apart from an edit made here, which stays as" << copy->id();
    library_.appendUnsaved(copy);
    const SequenceList& list = library_.workflowsSeqArray();
    if (const auto place = std::find(list.begin(), list.end(), local); place != list.end())
        library_.moveUnsaved(copy, int(place - list.begin()) + 1);
    pull.byId.insert(id, copy);
    pull.keptCopies.push_back({workflowName, copy->name(), deletedElsewhere});
    pull.listChanged = true;
    // Its rows go into the store in this turn (commitCopiesKept()): the list holding it may not
    // reach the settings file for a while, and the edit it keeps is no longer held anywhere else.
    // Where they cannot be looked up, the push tries again.
    if (saveWorkflowToDB(copy, store))
        compared_[copy.get()] = {copy, copy->revision()};
    else
        pull.pushAfter = true;
    return true;
}

void WorkflowMirror::commitCopiesKept(Pull& pull)
{
    if (pull.keptCopies.empty())
        return;
    // Told in the turn that commits them, so that a kill from here on leaves each one kept, and
    // told once.
    saveContext();
    session_.reportEditsKeptAsCopies(std::exchange(pull.keptCopies, {}));
}

void WorkflowMirror::takeContents(const TextActionSeqPtr& local, const TextActionSeqPtr& decoded)
{
    local->setName(decoded->name());
    local->setIcon(decoded->icon());
    local->setColor(decoded->color());
    local->setFilterText(decoded->filterText());
    local->setRunToLinesType(decoded->runToLinesType());
    local->setDescription(decoded->description());
    const QString id = local->id();
    if (decoded->isFavorite() && !local->isFavorite()) {
        if (const TextActionSeqPtr first = library_.workflowWithId(id)) {
            first->setIsFavorite(true);
            library_.moveUnsaved(first, 0);
            library_.saveWorkFlowsToUserDefaults(true);
        }
    } else if (!decoded->isFavorite() && local->isFavorite()) {
        if (const TextActionSeqPtr first = library_.workflowWithId(id)) {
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
    // Not an edit of this device's.
    const QScopedValueRollback<bool> applying(applyingRow_, true);
    library_.announceChanged(local);
}

bool WorkflowMirror::pullWorkflow(Pull& pull, MirrorStore& store, const QString& id)
{
    const std::optional<std::vector<MirrorRow>> found = store.rowsWithId(id);
    if (id.isEmpty() || !found || found->empty())
        return true;
    const std::vector<MirrorRow>& rows = *found;
    const MirrorRow* prevailing = prevailingRow(rows);
    // Said once per workflow, not again when its workflow comes back from the sync thread.
    if (!pull.read || !prevailing || pull.read->rowKey != prevailing->rowKey) {
        qCDebug(lcSync).noquote() << "dbID: " + id;
        qCDebug(lcSync).noquote() << "dbNamwe: " + rows.front().name;
        qCDebug(lcSync).noquote() << QString(29, u'+');
    }
    const auto firstWithId = [&](const QString& wanted) {
        for (const TextActionSeqPtr& workflow : library_.workflowsSeqArray()) {
            if (workflow->id() == wanted)
                return workflow;
        }
        return TextActionSeqPtr();
    };
    const TextActionSeqPtr local = pull.byId.value(id);
    const auto deletion = std::find_if(rows.begin(), rows.end(), [](const MirrorRow& row) { return row.hidden; });
    if (deletion != rows.end()) {
        if (!local)
            return true;
        const LocalVersion mine = localVersion(store, id, local->toJSONString());
        const MirrorVersion& deleted = deletion->deleted ? *deletion->deleted : deletion->version;
        std::vector<MirrorVersion> others;
        for (const MirrorRow& row : rows) {
            const std::vector<MirrorVersion> versions = store.recordVersions(row.rowKey);
            others.insert(others.end(), versions.begin(), versions.end());
        }
        if (keepsCopyFromDeletion(session_.deviceId(), mine.lineage, deleted, others)
            && !keepCopy(pull, store, local, {mine.textHash, mine.lineage}, local->name(), true))
            return true;
        library_.removeAllWithIdUnsaved(id);
        pull.byId.remove(id);
        pull.listChanged = true;
        noteHeld(pull, id, std::nullopt, MirrorStore::HeldVersion{mine.textHash, mine.lineage});
        return true;
    }
    if (!prevailing)
        return true;
    const MirrorRow& row = *prevailing;
    // Rows of the workflow made apart that still hold an older version get this one from the push.
    const auto pushToRowsBehind = [&](const LocalVersion& held, const QString& text, const TextActionSeqPtr& workflow) {
        const bool behind = std::any_of(rows.begin(), rows.end(), [&](const MirrorRow& other) {
            if (other.hidden || other.jsonString.isEmpty() || other.jsonString == text)
                return false;
            const Standing against = standing(held, text, other.version, other.jsonString);
            return against == Standing::ahead || against == Standing::apartAndNewer;
        });
        if (behind && !isTooLargeToSync(text)) {
            compared_.erase(workflow.get());
            pull.pushAfter = true;
        }
    };
    if (local) {
        const QString localText = local->toJSONString();
        // Most workflows are as this device holds them already: nothing to hash or record.
        if (localText == row.jsonString) {
            const std::optional<MirrorStore::HeldVersion> held = store.heldVersion(id);
            if (held && (!row.version.lineage || *row.version.lineage == held->lineage)) {
                if (rows.size() > 1)
                    pushToRowsBehind({held->lineage, held->textHash, held, false}, localText, local);
                return true;
            }
        }
        const LocalVersion mine = localVersion(store, id, localText);
        const Standing standing = this->standing(mine, localText, row.version, row.jsonString);
        if (standing == Standing::same) {
            // One version: the folder's lineage says more of it when it covers this device's.
            const bool theirsSaysMore = row.version.lineage
                && (mine.edited || compareLineages(*row.version.lineage, mine.lineage) == LineageOrder::after);
            if (theirsSaysMore || !mine.held)
                noteHeld(pull, id, MirrorStore::HeldVersion{mine.textHash, row.version.lineage.value_or(mine.lineage)});
            if (rows.size() > 1)
                pushToRowsBehind(mine, localText, local);
            return true;
        }
        // This device's version is the newer: it stays, and the push takes it there (the next one
        // compares this workflow again).
        if (standing == Standing::ahead || standing == Standing::apartAndNewer) {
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
        // Made apart, this device's edit loses its place to the newer version but stays beside it.
        if (!takeStorageRoom(pull, {decoded}, local))
            return true;
        if (keepsCopy(session_.deviceId(), mine.lineage, standing)
            && !keepCopy(pull, store, local, {mine.textHash, mine.lineage}, decoded->name(), false))
            return true;
        qCDebug(lcSync).noquote() << "1" + QString(23, u'*') << row.jsonString << "|" << localText
                                  << "1" + QString(20, u'*');
        pull.replaced = true;
        takeContents(local, decoded);
        pull.listChanged = true;
        const MirrorStore::HeldVersion taken{textHash(row.jsonString),
                                             row.version.lineage.value_or(WorkflowLineage{})};
        noteHeld(pull, id, taken, MirrorStore::HeldVersion{mine.textHash, mine.lineage});
        if (rows.size() > 1)
            pushToRowsBehind({taken.lineage, taken.textHash, taken, false}, row.jsonString, local);
        return true;
    }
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
    noteHeld(pull, id, MirrorStore::HeldVersion{textHash(row.jsonString),
                                                row.version.lineage.value_or(WorkflowLineage{})});
    if (added->isFavorite()) {
        if (const TextActionSeqPtr first = firstWithId(added->id())) {
            first->setIsFavorite(true);
            library_.moveUnsaved(first, 0);
            library_.saveWorkFlowsToUserDefaults(true);
        }
    }
    return true;
}

void WorkflowMirror::markWorkflowHiddenInDB(const QString& id, bool removedHere)
{
    // Also while sync is off: the deletion goes out once it is on, as an edit made then would.
    MirrorStore* store = container();
    if (!store)
        return;
    const std::optional<std::vector<MirrorRow>> rows = store->rowsWithId(id);
    if (!rows) {
        qCWarning(lcSync) << "Could not hide workflow" << id << "for the other devices: its rows could not be looked up";
        return;
    }
    qCDebug(lcSync).noquote() << rowsDescription(*rows);
    // The version deleted: the one this device held, else the one the rows came to, which it showed;
    // with the edit made here since, if any.
    WorkflowLineage deleted;
    if (const std::optional<MirrorStore::HeldVersion> held = heldVersion(*store, id))
        deleted = held->lineage;
    else if (const MirrorRow* prevailing = prevailingRow(*rows); prevailing && prevailing->version.lineage)
        deleted = *prevailing->version.lineage;
    if (const std::optional<Stamp> edit = store->localEdit(id))
        deleted = deleted.editedBy(session_.deviceId(), editStamp(id, deleted, edit));
    bool hidden = false;
    for (const MirrorRow& row : *rows) {
        if (row.id == id && !row.hidden) {
            session_.hideRow(row, row.jsonString, deleted);
            hidden = true;
        } else if (row.hidden) {
            hidden = true;
        }
    }
    // Not in the folder as this device knows it (never pushed, or sync never on): a row of its own
    // says it is deleted, to devices that hold it under the same id.
    if (!hidden && removedHere)
        session_.insertHiddenRow(id, deleted);
    localChanges_ = true;
    store->forgetLocalEdit(id);
    store->forgetHeldVersion(id);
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
