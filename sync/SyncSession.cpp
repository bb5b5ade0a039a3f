/*
 * Runs syncing for one app instance: it shares key-value entries and workflow records with other
 * devices through files in a sync folder, and keeps the workflow records in a mirror database
 * (MirrorStore). start() sets things up in order: it creates the sync thread, takes the
 * configuration folder's lock, picks the device id and loads the key-value cache, then scans and
 * polls. Each scan runs on the sync thread and is merged on the main loop in slices. Writes of
 * this device's files also run on the sync thread, with their outcome handled back on the main
 * loop. The flags scanInFlight_ and writeInFlight_ and the tickets for writes and log cuts keep at
 * most one of each going. Every callback holds a QPointer, so nothing happens once the session is
 * gone.
 */
#include "sync/SyncSession.h"

#include "base/Environment.h"
#include "base/Json.h"
#include "base/Uuid.h"
#include "platform/XdgFolder.h"
#include "sync/ShardReader.h"
#include "sync/SyncIoQueue.h"
#include "sync/SyncLogging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSysInfo>

#include <future>
#include <utility>
#include <set>

namespace quillery {

namespace {

// Meta keys in the mirror database. persistClock() writes the clock keys and restoreClock() reads
// them back. kPublishedFolderKey names the folder the mirror's records were last published to,
// which store(), requestScan() and applyScan() compare with the current folder.
const QString kClockMsKey = QStringLiteral("clockMs");
const QString kClockCounterKey = QStringLiteral("clockCounter");
const QString kClockGivenAheadKey = QStringLiteral("clockGivenAhead");
const QString kPublishedFolderKey = QStringLiteral("folder");

// options.clock, when set, replaces the wall clock, for example in tests. Otherwise the result is
// the environment's current time in milliseconds since the epoch.
std::function<qint64()> wallClock(const SyncOptions& options)
{
    if (options.clock)
        return options.clock;
    return [] { return Environment::current()->now().toMSecsSinceEpoch(); };
}

// Two missing winners count as the same, and a missing one never equals a present one. Otherwise
// the winners are the same only with an equal stamp and an equal author. So a key whose winner
// moves from device B to device C at the same stamp still counts as changed.
bool sameWinner(const KeyValueEntry* a, const QString& authorA, const KeyValueEntry* b, const QString& authorB)
{
    if (!a || !b)
        return a == b;
    return a->stamp == b->stamp && authorA == authorB;
}

} // namespace

// Does no I/O: the thread, the lock, the device id and the files all come with start().
// clockLeads_ gets the wall clock and also the scheduler's monotonic time.
SyncSession::SyncSession(SyncOptions options, std::shared_ptr<SettingsSuite> standardSuite,
                         std::shared_ptr<Scheduler> scheduler, QObject* parent)
    : QObject(parent), options_(std::move(options)), standard_(std::move(standardSuite)),
      scheduler_(std::move(scheduler)), clock_(wallClock(options_)),
      clockLeads_(wallClock(options_), [scheduler = scheduler_] { return qint64(scheduler->now().count()); })
{
}

SyncSession::~SyncSession()
{
    // A cache save still waiting for its timer would never run once this object is gone.
    if (keyValueCacheSavePending_)
        saveKeyValueCache();
    // A job on the sync thread that writes through a connection of its own waits for what this one
    // holds uncommitted.
    commitStore();
    // Jobs still queued on the sync thread hold no pointer to this object.
    io_.reset();
    // The store goes only after io_ has finished the job that was running, so that no sync-thread
    // job is still using the database when it closes.
    store_.reset();
}

QString SyncSession::folderPath() const
{
    // Reads the folder from the standard settings suite. An unset value gives an empty string,
    // which everywhere below means no sync folder.
    return standard_->stringValue(kFolderPathKey.toString()).value_or(QString());
}

// An instance without the configuration lock never writes to the sync folder, and neither does one
// with no folder set.
bool SyncSession::mayWrite() const { return lock_ && !folderPath().isEmpty(); }

void SyncSession::start()
{
    // start() runs once. Its order matters: io_ must exist before anything posts, the lock decides
    // whether takeDeviceId() may save the id, and loadKeyValueCache() sorts the cached files into
    // own and other entries by deviceId_.
    if (started_)
        return;
    started_ = true;
    io_ = std::make_unique<SyncIoQueue>(options_.inlineIo);
    // Without a configuration folder, or when it cannot be made private, lock_ stays null and the
    // instance writes nothing to the folder or to the cache.
    if (!options_.configFolder.isEmpty() && makePrivateFolder(options_.configFolder)) {
        const QString lockPath = QDir(options_.configFolder).filePath(kLockFileName.toString());
        auto lock = std::make_unique<QLockFile>(lockPath);
        // Only a holder that is gone loses its lock, however old it is.
        lock->setStaleLockTime(0);
        // tryLock(0) does not wait. A lock held by a live instance makes this one a second
        // instance.
        if (lock->tryLock(0)) {
            QFile::setPermissions(lockPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            lock_ = std::move(lock);
        } else
            qCWarning(lcSync) << "Another instance uses this configuration; this one writes nothing to the sync folder";
    }
    // The device id must be settled before the cache is loaded and before the first scan sends it
    // to the sync thread.
    takeDeviceId();
    loadKeyValueCache();
    requestScan();
    schedulePoll();
}

void SyncSession::takeDeviceId()
{
    // The saved id is kept only when it is well formed and was saved on this same machine.
    // Otherwise a new UUID is made, and it is saved only by the lock holder, so an instance
    // without the lock gets a new id at each start.
    const QString machine = QString::fromLatin1(QSysInfo::machineUniqueId());
    const std::optional<QString> id = standard_->stringValue(kDeviceIdKey.toString());
    const std::optional<QString> idMachine = standard_->stringValue(kDeviceMachineKey.toString());
    // A configuration copied to another machine is another device.
    if (id && syncnames::isDeviceId(*id) && idMachine == machine) {
        deviceId_ = *id;
        return;
    }
    deviceId_ = newUuidString();
    if (lock_) {
        standard_->setValue(kDeviceIdKey.toString(), deviceId_);
        standard_->setValue(kDeviceMachineKey.toString(), machine);
    }
}

namespace {

QString hostName(const SyncOptions& options)
{
    // The deviceName option wins over the host name, and either is cut to kLongestDeviceName
    // characters.
    return (options.deviceName.isEmpty() ? QSysInfo::machineHostName() : options.deviceName).left(kLongestDeviceName);
}

} // namespace

QString SyncSession::deviceName() const
{
    const QString name = hostName(options_);
    // With no name at all, the first eight characters of the device id stand in.
    return name.isEmpty() ? deviceId_.left(8) : name;
}

QString SyncSession::distinctDeviceName() const
{
    const QString name = hostName(options_);
    // The name is followed by ", " and the first eight characters of the id, so that two machines
    // with the same host name can be told apart. With no name, only those eight characters are
    // given.
    return name.isEmpty() ? deviceId_.left(8) : name + QStringLiteral(", ") + deviceId_.left(8);
}

bool SyncSession::deviceNameShared() const
{
    // True when some other device's note carries this device's name. Notes filed under this
    // device's own id are skipped.
    const QString name = deviceName();
    return std::any_of(otherNotes_.begin(), otherNotes_.end(),
                       [&](const auto& other) { return other.first != deviceId_ && other.second.name == name; });
}

QByteArray SyncSession::ownKeyValueFile()
{
    // say() gives the clock this device claims now and the devices it finds ahead. Both go into
    // the file beside the name, and saidClockHolds() later tells whether that claim is out of
    // date.
    ClockLeads::Said said = clockLeads_.say();
    return writeKeyValueFile(deviceId_, ownEntries_, {deviceName(), said.clockMs, std::move(said.clocksAhead), {}});
}

QString SyncSession::nameOf(const QString& device) const
{
    // The name from the device's last read note, or the first eight characters of its id when
    // there is no note or the name in it is empty.
    const auto note = otherNotes_.find(device);
    return note != otherNotes_.end() && !note->second.name.isEmpty() ? note->second.name : device.left(8);
}

void SyncSession::takeStamp(const QString& device, const Stamp& stamp)
{
    // Stamps this device gave itself, read back from the folder or the cache, go to keepGiven().
    // Stamps of other devices go to observe(). So a stamp is never given out twice after a
    // restart, and the clock never falls behind what it has seen.
    if (device == deviceId_)
        clock_.keepGiven(stamp);
    else
        clock_.observe(stamp);
}

void SyncSession::noteClockLeads()
{
    // The other computers hear of it from this one's key-value file.
    const ClockLeads::Weighing weighing = clockLeads_.weigh();
    // A changed weighing makes the own key-value file dirty, and the next write sends it out.
    if (weighing.changed)
        ownKeyValueDirty_ = true;
    // Each device newly found ahead is logged and emitted at once, outside the once-only set of
    // reportProblem(). The detail is the name, a newline, then how many milliseconds ahead.
    for (const auto& [device, lead] : weighing.newlyAhead) {
        qCWarning(lcSyncProblems).nospace() << "The clock of the computer " << nameOf(device) << " (" << device << ") is "
                                            << lead.aheadMs / 1000 << " s ahead of this one's";
        emit problemFound(SyncProblem::peerClockAhead, nameOf(device) + u'\n' + QString::number(lead.aheadMs));
    }

    // This computer's clock found ahead elsewhere: said once, until none finds it so.
    const ClockLeads::Finders finders = clockLeads_.findersOf(deviceId_, otherNotes_);
    // Clearing clockAhead from the reported set lets the next finding be reported again.
    if (finders.devices.isEmpty()) {
        reportedProblems_.erase(SyncProblem::clockAhead);
        return;
    }
    QStringList names;
    for (const QString& device : finders.devices)
        names << u'\u201C' + nameOf(device) + u'\u201D';
    // The detail lists the quoted names, separated by commas, then a newline and the milliseconds
    // ahead, as reportProblem() expects for clock details.
    reportProblem(SyncProblem::clockAhead, names.join(QStringLiteral(", ")) + u'\n' + QString::number(finders.aheadMs));
}

// The mirror database.

MirrorStore* SyncSession::store()
{
    // Opening is tried once, until rebuildStore() clears storeTried_. A failure returns null, with
    // the reason in storeError_.
    if (store_ || storeTried_)
        return store_.get();
    storeTried_ = true;
    if (options_.configFolder.isEmpty()) {
        storeError_ = QStringLiteral("no configuration folder");
        return nullptr;
    }
    if (!lock_) {
        storeError_ = QStringLiteral("another instance of the app uses this configuration");
        return nullptr;
    }
    openStore();
    if (!store_)
        return nullptr;
    // The clock is restored before any stamp is given for records in the store.
    restoreClock();
    const QString folder = folderPath();
    const std::optional<QString> published = store_->meta(kPublishedFolderKey);
    // When the mirror was published to a different folder than the current one, every record goes
    // to the current folder. Otherwise the current folder is recorded. Nothing is recorded until a
    // scan has found the folder's tree.
    if (folderReady_ && published && !published->isEmpty() && *published != folder)
        republishAll();
    else if (folderReady_)
        store_->setMeta(kPublishedFolderKey, folder);
    commitStore();
    // Shards left dirty by an earlier run get written soon.
    if (!store_->dirtyShards().empty())
        scheduleWrite(kWriteDelay);
    // Now the workflow files are wanted too.
    requestScan();
    return store_.get();
}

MirrorStore* SyncSession::existingStore()
{
    // Never creates a database: without the file it returns null and leaves storeTried_ unset, so
    // a later store() call can still create one.
    if (store_ || storeTried_ || options_.configFolder.isEmpty())
        return store_.get();
    if (!QFileInfo::exists(QDir(options_.configFolder).filePath(kDatabaseFileName.toString())))
        return nullptr;
    return store();
}

void SyncSession::openStore()
{
    const QString path = QDir(options_.configFolder).filePath(kDatabaseFileName.toString());
    QString keptAside;
    store_ = MirrorStore::open(path, &storeError_, &keptAside);
    // A damaged file was moved aside. The problem is reported, and then erased again so that the
    // next set-aside is reported too. A fresh database is then opened, and rebuilding_ lasts until
    // a scan requested after rebuildSerial_ has been merged.
    if (!store_ && !keptAside.isEmpty()) {
        reportProblem(SyncProblem::databaseSetAside, keptAside);
        reportedProblems_.erase(SyncProblem::databaseSetAside);
        store_ = MirrorStore::open(path, &storeError_);
        rebuilding_ = store_ != nullptr;
        rebuildSerial_ = scanSerial_;
    }
    if (!store_)
        return;
    // The main thread would wait for the disk at each checkpoint.
    store_->setCheckpointRunner([self = QPointer<SyncSession>(this)](std::function<void()> checkpoint) {
        if (self && self->io_)
            self->io_->post(std::move(checkpoint));
        else
            checkpoint();
    });
    // The first pull would read the rows in a turn of the main loop; the sync thread reads them
    // before the folder.
    if (const std::optional<quint64> ticket = store_->indexTicket(); ticket && io_ && !io_->isInline()) {
        readingStoreRows_ = true;
        io_->post([self = QPointer<SyncSession>(this), scheduler = scheduler_, path = store_->path(), ticket = *ticket] {
            std::shared_ptr<MirrorStore::ReadIndex> read = MirrorStore::readIndexElsewhere(path);
            scheduler->schedule(std::chrono::milliseconds(0), [self, read, ticket]() mutable {
                if (!self)
                    return;
                // readingStoreRows_ is cleared and storeRowsRead is emitted whether or not the
                // index was adopted.
                self->readingStoreRows_ = false;
                // Read too late, freeing it would take as long again.
                if (read && !(self->store_ && self->store_->adoptIndex(ticket, std::move(*read))))
                    self->runOnSyncThread([unused = std::move(read)] {});
                emit self->storeRowsRead();
            });
        });
    }
    store_->setLongLogHandler([self = QPointer<SyncSession>(this)] {
        if (!self)
            return;
        // Each long log starts the count of cut attempts from zero.
        self->logCutTries_ = 0;
        self->cutLogSoon();
    });
    // Later, from the main loop: whoever met the damage may still hold the store.
    store_->setDamageHandler([self = QPointer<SyncSession>(this), scheduler = scheduler_] {
        // The rebuild runs on a later turn, never inside the call that found the damage.
        scheduler->schedule(std::chrono::milliseconds(0), [self] {
            if (self)
                self->rebuildStore();
        });
    });
}

void SyncSession::rebuildStore()
{
    // Acts only on a store that reports damage, so repeated handler calls after a rebuild do
    // nothing.
    if (!store_ || !store_->isDamaged())
        return;
    const QString path = QDir(options_.configFolder).filePath(kDatabaseFileName.toString());
    store_.reset();
    const QString keptAside = MirrorStore::keepAside(path);
    reportProblem(SyncProblem::databaseSetAside, keptAside);
    reportedProblems_.erase(SyncProblem::databaseSetAside);
    // With storeTried_ cleared, store() opens a new database. An empty keptAside means the file
    // could not be moved, and no store is opened.
    storeTried_ = false;
    if (keptAside.isEmpty())
        return;
    // store() reads the folder into the new database; the list follows once it is merged.
    rebuildSerial_ = scanSerial_;
    if (store()) {
        rebuilding_ = true;
        // Without a folder there is nothing to wait for.
        if (folderPath().isEmpty()) {
            rebuilding_ = false;
            emit storeRebuilt();
        }
    }
}

void SyncSession::reportProblem(SyncProblem problem, const QString& detail)
{
    // Each problem is logged and emitted only once, until something erases it from
    // reportedProblems_.
    if (!reportedProblems_.insert(problem).second)
        return;
    const char* what = "";
    switch (problem) {
    case SyncProblem::folderMissing:
        what = "The sync folder is not there:";
        break;
    case SyncProblem::folderUnwritable:
        what = "The sync folder cannot be written:";
        break;
    case SyncProblem::databaseSetAside:
        what = "The damaged mirror database was set aside, to be rebuilt, as";
        break;
    case SyncProblem::workflowTooLarge:
        what = "A workflow is too large to sync:";
        break;
    case SyncProblem::pulledWorkflowsDoNotFit:
        what = "Workflows of the sync folder do not fit in the settings file:";
        break;
    case SyncProblem::editsKeptAsCopies:
        what = "Edits were kept as copies:";
        break;
    case SyncProblem::peerClockAhead:
        what = "The clock of another computer is far ahead:";
        break;
    case SyncProblem::clockAhead:
        what = "Other computers find this computer's clock far ahead:";
        break;
    }
    // Details of clocks end in how far ahead, on a line of its own.
    qCWarning(lcSyncProblems).noquote() << what << QString(detail).replace(u'\n', QStringLiteral(", ms ahead: "));
    emit problemFound(problem, detail);
}

void SyncSession::insertRow(const QString& id, const QString& name, const QString& jsonString,
                            const WorkflowLineage& lineage)
{
    // A new row gets a fresh UUID as its key, today's wall-clock date and a new tick. Without a
    // store, the edit is not recorded.
    if (store_)
        store_->putRecord(
            {newUuidString(), deviceId_, id, name, clock_.wallMs(), false, jsonString, clock_.tick(), lineage}, true);
}

Stamp SyncSession::recordStampFor(const MirrorRow& row)
{
    // After this device's record of the row, which the others hold until a later one comes.
    const std::optional<MirrorVersion> held = store_->recordVersion(deviceId_, row.rowKey);
    // Example: if this device's record of the row has stamp S, the new stamp comes after S even
    // when the local clock has fallen behind S. A row this device never recorded gets a plain
    // tick.
    return held ? clock_.tickAfter(held->recordStamp) : clock_.tick();
}

void SyncSession::putVersion(const MirrorRow& row, const QString& jsonString, const WorkflowLineage& lineage)
{
    // Keeps the row's key, date and hidden flag, and replaces the text and lineage under a fresh
    // stamp.
    if (store_)
        store_->putRecord(
            {row.rowKey, deviceId_, row.id, row.name, row.dateMs, row.hidden, jsonString, recordStampFor(row), lineage},
            true);
}

void SyncSession::hideRow(const MirrorRow& row, const QString& jsonString, const WorkflowLineage& lineage)
{
    // The row stays, marked hidden, with its text. That is how removal travels to the other
    // devices.
    if (store_)
        store_->putRecord(
            {row.rowKey, deviceId_, row.id, row.name, row.dateMs, true, jsonString, recordStampFor(row), lineage}, true);
}

void SyncSession::insertHiddenRow(const QString& id, const WorkflowLineage& lineage)
{
    // A new row, hidden from the start, with no name or text: it marks a workflow id as gone.
    if (store_)
        store_->putRecord({newUuidString(), deviceId_, id, QString(), clock_.wallMs(), true, QString(), clock_.tick(), lineage},
                          true);
}

Stamp SyncSession::noteLocalEdit(const QString& id, const Stamp& madeFrom)
{
    // The stamp follows madeFrom. It is returned even when there is no store.
    const Stamp stamp = clock_.tickAfter(madeFrom);
    if (store_)
        store_->setLocalEdit(id, stamp);
    return stamp;
}

void SyncSession::keepLocalEdit(const QString& id)
{
    // Commits at once when setting the note left changes uncommitted. Otherwise one commit after
    // kEditNoteDelay covers the notes of that while.
    noteLocalEdit(id);
    if (!store_)
        return;
    // The first note of the workflow: kept also if the process ends now.
    if (store_->hasUncommittedChanges()) {
        commitEditNotes();
        return;
    }
    scheduleOnce(&SyncSession::editNotesPending_, kEditNoteDelay, &SyncSession::commitEditNotes);
}

void SyncSession::commitEditNotes()
{
    // Nothing to do when there is no store, or nothing is uncommitted and no local edit waits.
    // Otherwise the clock goes into the same commit as the notes.
    if (!store_ || (!store_->hasUncommittedChanges() && !store_->hasWaitingLocalEdits()))
        return;
    persistClock();
    commitStore();
}

void SyncSession::reportWorkflowTooLarge(const QString& id, const QString& name)
{
    // Reported once per workflow id, until clearWorkflowTooLarge() forgets it.
    if (!tooLargeReported_.insert(id).second)
        return;
    // A name may be as long as the workflow: the start of it says which one.
    constexpr qsizetype kShownName = 200;
    QString shown = name;
    // Example: a 500-unit name keeps 199 units plus an ellipsis, 200 in all. If unit 199 starts a
    // surrogate pair, only 198 are kept, so that no character is split.
    if (shown.size() > kShownName) {
        const qsizetype kept = kShownName - 1;
        shown.truncate(shown.at(kept - 1).isHighSurrogate() ? kept - 1 : kept);
        shown += u'\u2026';
    }
    qCWarning(lcSyncProblems).nospace() << "The workflow " << shown << " (id " << id << ") is larger than "
                                        << (kLargestRecordText >> 20) << " MiB: it is not synced and stays on this device";
    emit problemFound(SyncProblem::workflowTooLarge, shown);
}

void SyncSession::clearWorkflowTooLarge(const QString& id) { tooLargeReported_.erase(id); }

void SyncSession::reportEditsKeptAsCopies(const std::vector<KeptCopy>& copies)
{
    // Unlike reportProblem(), this is emitted at every call that has copies. The detail has one
    // line per copy, with a different wording when the workflow was deleted on another computer.
    if (copies.empty())
        return;
    QStringList lines;
    for (const KeptCopy& kept : copies) {
        lines << (kept.deletedElsewhere ? QStringLiteral("\u201C%1\u201D, deleted on another computer: kept as \u201C%2\u201D")
                                        : QStringLiteral("\u201C%1\u201D: kept as \u201C%2\u201D"))
                     .arg(kept.workflow, kept.copy);
    }
    qCWarning(lcSyncProblems) << copies.size() << "edits made here met versions made apart from them and were kept as copies";
    emit problemFound(SyncProblem::editsKeptAsCopies, lines.join(u'\n'));
}

void SyncSession::reportPulledWorkflowsDoNotFit()
{
    // Reported once, until clearPulledWorkflowsDoNotFit() re-arms it.
    reportProblem(SyncProblem::pulledWorkflowsDoNotFit, QStringLiteral("they stay in the sync folder"));
}

void SyncSession::clearPulledWorkflowsDoNotFit() { reportedProblems_.erase(SyncProblem::pulledWorkflowsDoNotFit); }

void SyncSession::commitStore()
{
    QString error;
    // A failed commit is only logged. Callers go on as if the commit had succeeded.
    if (store_ && !store_->commit(&error))
        qCWarning(lcSync) << "Unresolved error" << error;
}

void SyncSession::persistClock()
{
    if (!store_)
        return;
    // The givenAhead stamps are saved as "ms.counter" separated by spaces: (10,2) and (11,0)
    // become "10.2 11.0".
    store_->setMeta(kClockMsKey, QString::number(clock_.last().ms));
    store_->setMeta(kClockCounterKey, QString::number(clock_.last().counter));
    QStringList ahead;
    for (const Stamp& given : clock_.givenAhead())
        ahead << QString::number(given.ms) + u'.' + QString::number(given.counter);
    store_->setMeta(kClockGivenAheadKey, ahead.join(u' '));
}

void SyncSession::restoreClock()
{
    // Clock values that are not numbers read as 0. restoreClock() splits the list saved by
    // persistClock() back into stamps.
    const std::optional<QString> ms = store_->meta(kClockMsKey);
    const std::optional<QString> counter = store_->meta(kClockCounterKey);
    if (ms && counter)
        clock_.restore({ms->toLongLong(), counter->toLongLong()});
    for (const QString& given : store_->meta(kClockGivenAheadKey).value_or(QString()).split(u' ', Qt::SkipEmptyParts))
        clock_.keepGiven({given.section(u'.', 0, 0).toLongLong(), given.section(u'.', 1, 1).toLongLong()});
    // Notes of edits are written without the clock (commitEditNotes() is not the only commit).
    for (const Stamp& edit : store_->localEditStamps())
        clock_.keepGiven(edit);
}

void SyncSession::copyLog(std::function<void()> then)
{
    // Without a store, then runs at once. Otherwise the checkpoint runs on the sync thread on its
    // own connection to the database at that path, and then runs on the main loop only if the
    // session still exists.
    if (!store_) {
        then();
        return;
    }
    io_->post([self = QPointer<SyncSession>(this), scheduler = scheduler_, path = store_->path(), then = std::move(then)] {
        (void)MirrorStore::checkpoint(path);
        scheduler->schedule(std::chrono::milliseconds(0), [self, then] {
            if (self)
                then();
        });
    });
}

void SyncSession::cutLogSoon()
{
    // Every call takes a new ticket, so only the latest delayed cut goes ahead. Earlier timers
    // find the ticket moved on and do nothing.
    const quint64 ticket = ++logCutTicket_;
    scheduler_->schedule(kLogCutDelay, [self = QPointer<SyncSession>(this), ticket] {
        if (!self || self->logCutTicket_ != ticket || !self->store_)
            return;
        self->io_->post([self, scheduler = self->scheduler_, path = self->store_->path(), ticket] {
            if (MirrorStore::cutLog(path))
                return;
            // Another connection used the log: tried again a while, then at the next long commit.
            scheduler->schedule(std::chrono::milliseconds(0), [self, ticket] {
                // A failed cut is retried until kLogCutTries attempts, counted from the last
                // long-log call, have been used. After that the next long log starts again.
                if (self && self->logCutTicket_ == ticket && ++self->logCutTries_ < kLogCutTries)
                    self->cutLogSoon();
            });
        });
    });
}

bool SyncSession::commitLocalChanges(QString* error)
{
    // Returns true when there is no store. A failed commit returns false with the error, and
    // leaves the generation and the write untouched.
    if (!store_)
        return true;
    persistClock();
    if (!store_->commit(error))
        return false;
    // The generation lets a write that is running tell whether changes were committed after it
    // read its shards.
    ++localGeneration_;
    // Once the commits stop: a push commits slice after slice, and each write would make every
    // shard it changed anew.
    scheduleWrite(std::max(kWriteDelay, retryDelay_), true);
    // contentChanged comes on a later turn, after the caller's commit has returned.
    scheduler_->schedule(std::chrono::milliseconds(0), [self = QPointer<SyncSession>(this)] {
        if (self)
            emit self->contentChanged();
    });
    return true;
}

// Looking at the folder.

void SyncSession::requestScan()
{
    const QString folder = folderPath();
    // Nothing is scanned before start() or without a folder.
    if (!started_ || folder.isEmpty())
        return;
    // One scan at a time: a request during a scan sets scanAgain_, and mergeShards() starts that
    // scan when the merge is over.
    if (scanInFlight_) {
        scanAgain_ = true;
        return;
    }
    scanInFlight_ = true;
    scanAgain_ = false;
    // The serial lets a rebuild tell a scan requested after it from an older one.
    const quint64 serial = ++scanSerial_;
    syncfolder::ScanRequest request;
    request.syncFolder = folder;
    request.device = deviceId_;
    // The tree may be created only by the lock holder, and only when the folder is not yet known
    // as this device's: not flagged ready, not adopted and not published in the mirror.
    request.mayCreateTree = lock_ && standard_->stringValue(kFolderReadyKey.toString()) != folder
        && adoptedFolder_ != folder && !(store_ && store_->meta(kPublishedFolderKey) == folder);
    // Workflow files are scanned only once the mirror is open and workflow sync is on. Before
    // that, only key-value files are read.
    request.includeWorkflows = store_ && workflowSyncOn_;
    request.removeOwnTemporaries = mayWrite();
    request.writesWorkflowFiles = mayWriteWorkflows();
    // Files with their last known states, from both the mirror and the key-value reads, so that
    // the scan can mark the ones that have not changed.
    if (store_)
        request.knownFiles = store_->knownFiles();
    request.knownFiles.insert(keyValueFiles_.begin(), keyValueFiles_.end());

    const QPointer<SyncSession> self(this);
    SyncIoQueue* io = io_.get();
    std::shared_ptr<Scheduler> scheduler = scheduler_;
    // On the sync thread: scan, then replace the watched folders (never when inline), then hand
    // the result to the main loop. The watcher's callback only schedules watchChanged(), which
    // runs on the main loop.
    io_->post([self, io, scheduler, serial, request = std::move(request)] {
        auto result = std::make_shared<syncfolder::ScanResult>(syncfolder::scan(request));
        if (!io->isInline()) {
            io->watch(result->watchPaths, [self, scheduler] {
                scheduler->schedule(std::chrono::milliseconds(0), [self] {
                    if (self)
                        self->watchChanged();
                });
            });
        }
        scheduler->schedule(std::chrono::milliseconds(0), [self, result, folder = request.syncFolder, serial] {
            if (!self)
                return;
            // applyScan() and mergeShards() run later on the main loop. mergingSerial_ records
            // which scan they belong to, for the rebuild check.
            self->mergingSerial_ = serial;
            self->applyScan(std::move(*result), folder);
        });
    });
}

void SyncSession::scheduleOnce(bool SyncSession::*pending, std::chrono::milliseconds delay, void (SyncSession::*run)())
{
    // Uses a flag member: while it is set, further calls are dropped. The flag is cleared before
    // run starts, so run may schedule itself again.
    if (this->*pending)
        return;
    this->*pending = true;
    scheduler_->schedule(delay, [self = QPointer<SyncSession>(this), pending, run] {
        if (!self)
            return;
        self.data()->*pending = false;
        (self.data()->*run)();
    });
}

void SyncSession::watchChanged()
{
    // The folder may have become writable: a write waiting out its back-off goes now. Once per
    // back-off step, as a failed write itself changes the folder (its temporary file comes and goes).
    if (writeFailures_ > 0 && changeRetryAllowed_) {
        changeRetryAllowed_ = false;
        scheduleWrite(std::chrono::milliseconds(0), true);
    }
    // Changes that arrive within kWatchDebounce of each other lead to one scan.
    scheduleOnce(&SyncSession::watchDebouncing_, kWatchDebounce, &SyncSession::requestScan);
}

void SyncSession::schedulePoll()
{
    // Network shares do not report other machines' writes: look every 30 s as well.
    scheduler_->schedule(kPollInterval, [self = QPointer<SyncSession>(this)] {
        if (!self)
            return;
        self->requestScan();
        self->schedulePoll();
    });
}

void SyncSession::applyScan(syncfolder::ScanResult result, QString folder)
{
    // The folder changed while the scan ran: its result is dropped, and a scan of the new folder
    // starts.
    if (folder != folderPath()) {
        scanInFlight_ = false;
        requestScan();
        return;
    }
    skippedFiles_.tell(result);
    folderReady_ = result.treePresent;
    if (folderReady_)
        reportedProblems_.erase(SyncProblem::folderMissing);
    else
        reportProblem(SyncProblem::folderMissing, folder);
    // The empty merge still runs the end of a scan: it clears scanInFlight_, writes a dirty
    // key-value file when it can, and honours scanAgain_.
    if (!folderReady_) {
        // Unmounted, or not there yet: nothing is written until the tree is back.
        mergeShards({}, 0, 0, false);
        return;
    }
    const std::optional<QString> flag = standard_->stringValue(kFolderReadyKey.toString());
    // Only the lock holder flags folders. A folder not yet flagged is either claimed as this
    // device's own or adopted as new, which drops what belonged to the old folder.
    if (lock_ && flag != folder) {
        // The flag is saved with the settings, which a device killed early never wrote: the
        // key-value cache, the mirror and (with no flag at all) this device's files there tell too.
        const bool ownFiles = result.ownFolderPresent || result.ownKeyValuePresent;
        if (adoptedFolder_ == folder || (store_ && store_->meta(kPublishedFolderKey) == folder)
            || ((!flag || flag->isEmpty()) && ownFiles))
            standard_->setValue(kFolderReadyKey.toString(), folder);
        else
            adoptFolder(folder);
    }

    // Key-value entries of the other devices.
    std::set<QString> changedKeys;
    for (syncfolder::KeyValueRead& read : result.keyValues) {
        // The file state is kept even when it has not changed, so the next scan can skip the file
        // again.
        keyValueFiles_[read.path] = read.file;
        if (read.unchanged)
            continue;
        otherNotes_[read.device] = read.note;
        // Both the clock the device says and the furthest stamp in its file go to clockLeads_,
        // which weighs them in noteClockLeads().
        clockLeads_.readClock(read.device, read.note.clockMs);
        qint64 furthest = 0;
        for (const auto& [key, entry] : read.entries)
            furthest = std::max(furthest, entry.stamp.ms);
        clockLeads_.readStamps(read.path, read.device, furthest);
        KeyValueEntries& held = otherEntries_[read.device];
        std::set<QString> keys;
        for (const auto& [key, entry] : held)
            keys.insert(key);
        for (const auto& [key, entry] : read.entries)
            keys.insert(key);
        // The winners of every key this device touches, from before the read, so they can be
        // compared with the winners after it.
        std::map<QString, std::pair<KeyValueEntry, QString>> before;
        for (const QString& key : keys) {
            const KeyValueWinner old = winner(key);
            if (old.entry)
                before[key] = {*old.entry, old.author};
        }
        // Entries only move forward, so that an old copy of the file changes nothing.
        for (auto& [key, entry] : read.entries) {
            takeStamp(read.device, entry.stamp);
            const auto found = held.find(key);
            // Only a newer stamp replaces a held entry. An entry that gets no older stamp stays as
            // it is.
            if (found == held.end() || found->second.stamp < entry.stamp)
                held[key] = std::move(entry);
        }
        // Example: B's entry for a key goes from (5,0) to (7,0). If B's entry was the winner, the
        // key changed. If this device's own entry at (9,0) still wins, the key did not change.
        for (const QString& key : keys) {
            const KeyValueWinner now = winner(key);
            const auto old = before.find(key);
            if (!sameWinner(old == before.end() ? nullptr : &old->second.first,
                            old == before.end() ? QString() : old->second.second, now.entry, now.author))
                changedKeys.insert(key);
        }
    }
    if (!changedKeys.empty()) {
        saveKeyValueCache();
        // Changes found by the first scan with the folder present count as the initial sync. Later
        // ones count as changes on the server.
        const KeyValueChangeReason reason
            = firstKeyValueScanDone_ ? KeyValueChangeReason::serverChange : KeyValueChangeReason::initialSyncChange;
        emit keyValuesChangedExternally(reason, QStringList(changedKeys.begin(), changedKeys.end()));
    }
    // keyValuesReady comes only after a scan that found the folder's tree, because a missing tree
    // returns before this point.
    if (!firstKeyValueScanDone_) {
        firstKeyValueScanDone_ = true;
        emit keyValuesReady();
    }
    noteClockLeads();
    // The own file is rewritten when it is missing from the folder, when it is dirty, or when the
    // clock it says no longer holds.
    if (!result.ownKeyValuePresent || ownKeyValueDirty_ || !clockLeads_.saidClockHolds())
        writeOwnKeyValueFile();

    if (store_ && result.workflowsScanned) {
        // An own file that is missing, unreadable or not as this device last wrote it is written
        // again from the mirror (after its records are merged below), so that devices joining
        // later find every record.
        for (const QString& shard : store_->carriedShards()) {
            // Each shard this device carries but did not find in the folder is marked dirty.
            if (!result.ownShards.count(shard))
                store_->markShardDirty(shard);
        }
        for (const QString& shard : result.ownShardsChanged)
            store_->markShardDirty(shard);
        if (!store_->dirtyShards().empty())
            scheduleWrite(kWriteDelay);
    }
    mergeShards(std::move(result.shards), 0, 0, false);
}

void SyncSession::mergeShards(std::vector<syncfolder::ShardRead> shards, std::size_t shardIndex,
                              std::size_t recordIndex, bool changed, bool logCopied)
{
    // When the log is full, it is copied first, and the merge resumes with logCopied set so that
    // it does not come back here.
    if (store_ && !logCopied && store_->isLogFull() && shardIndex < shards.size()) {
        auto rest = std::make_shared<std::vector<syncfolder::ShardRead>>(std::move(shards));
        copyLog([self = QPointer<SyncSession>(this), rest, shardIndex, recordIndex, changed] {
            self->mergeShards(std::move(*rest), shardIndex, recordIndex, changed, true);
        });
        return;
    }
    if (store_) {
        // Merges from (shardIndex, recordIndex). Each pass stops when the time slice or the text
        // budget runs out, when a large record must be written elsewhere, or when a streamed shard
        // needs its next batch.
        QElapsedTimer slice;
        slice.start();
        qsizetype sliceTexts = 0;
        bool sliceOver = false;
        bool fetching = false;
        // A large record of another device, written on the sync thread.
        std::optional<MirrorStore::PlannedPut> elsewhere;
        while (shardIndex < shards.size() && !sliceOver && !elsewhere) {
            syncfolder::ShardRead& shard = shards[shardIndex];
            const bool own = shard.device == deviceId_;
            for (; recordIndex < shard.records.size() && !sliceOver; ++recordIndex) {
                const WorkflowRecord& record = shard.records[recordIndex];
                // Every record's stamp, and every stamp in its lineage clock, reaches the clock,
                // including records already stored.
                takeStamp(record.author, record.stamp);
                if (record.author == shard.device)
                    shard.furthestOwnStampMs = std::max(shard.furthestOwnStampMs, record.stamp.ms);
                if (record.lineage) {
                    for (const auto& [device, stamp] : record.lineage->clock)
                        takeStamp(device, stamp);
                }
                // A large record of another device gets a plan and is written on the sync thread.
                // When planPut() returns no plan, the record is passed over here.
                if (!own && recordTexts(record) >= MirrorStore::kLargeRecordText) {
                    elsewhere = store_->planPut(record, false);
                    if (elsewhere)
                        break;
                    continue;
                }
                changed = store_->putRecord(record, own) || changed;
                sliceTexts += recordTexts(record);
                // The slice ends after kMergeSlice of time or kMergeSliceTexts of text, whichever
                // comes first.
                sliceOver = slice.elapsed() >= kMergeSlice.count() || sliceTexts >= kMergeSliceTexts;
            }
            // The slice ended in the middle of the shard: recordIndex stays where it is for the
            // next turn.
            if (recordIndex < shard.records.size())
                break;
            // A shard too large to hold comes batch by batch from the sync thread.
            if (shard.stream && !shard.stream->ended()) {
                shard.records = {};
                fetching = true;
                break;
            }
            // One that changed while it was read, or whose records could not all be stored, is read
            // again at the next look.
            if ((!shard.stream || shard.stream->intact()) && !shard.storeFailed)
                store_->setKnownFile(shard.path, shard.file);
            // Changed shards of other devices tell clockLeads_ the furthest stamp their author
            // gave itself.
            if (!shard.unchanged && !own)
                clockLeads_.readStamps(shard.path, shard.device, shard.furthestOwnStampMs);
            // Freed shard by shard: all at the end (60,000 records) would hold one turn.
            shard.records = {};
            ++shardIndex;
            recordIndex = 0;
        }
        // Each slice is committed with the clock, so an interrupted merge keeps what it has
        // already done.
        persistClock();
        commitStore();
        if (changed)
            ++localGeneration_;
        if (elsewhere) {
            // Its text and row, and their commit, would hold the main loop for as long as they take
            // to write; meanwhile the loop goes on and the merge waits.
            auto rest = std::make_shared<std::vector<syncfolder::ShardRead>>(std::move(shards));
            // Copied out, so that the job and its continuation do not depend on rest's records
            // staying where they are.
            const WorkflowRecord record = (*rest)[shardIndex].records[recordIndex];
            io_->post([self = QPointer<SyncSession>(this), scheduler = scheduler_, rest, record, plan = *elsewhere,
                       path = store_->path(), planned = store_.get(), shardIndex, recordIndex, changed] {
                auto error = std::make_shared<QString>();
                const bool written = MirrorStore::putElsewhere(path, record, plan, error.get());
                scheduler->schedule(std::chrono::milliseconds(0), [self, rest, record, plan, planned, written, error,
                                                                   shardIndex, recordIndex, changed] {
                    if (!self)
                        return;
                    bool now = changed;
                    // Adopted only into the store the plan was made for. A store rebuilt meanwhile
                    // has a different pointer. Any failure marks the shard, so its file is read
                    // again next time.
                    if (written && self->store_.get() == planned)
                        now = self->store_->adoptPut(record, plan) || now;
                    else {
                        qCWarning(lcSync) << "A record could not be stored:" << *error;
                        (*rest)[shardIndex].storeFailed = true;
                    }
                    // Whether written or failed, the merge goes on with the record after this one.
                    self->mergeShards(std::move(*rest), shardIndex, recordIndex + 1, now);
                });
            });
            return;
        }
        if (fetching) {
            auto rest = std::make_shared<std::vector<syncfolder::ShardRead>>(std::move(shards));
            io_->post([self = QPointer<SyncSession>(this), scheduler = scheduler_, rest, shardIndex, changed,
                       stream = (*rest)[shardIndex].stream] {
                // nextBatch() reads on the sync thread. The merge resumes at record 0 of the same
                // shard with the new batch.
                auto batch = std::make_shared<std::vector<WorkflowRecord>>(stream->nextBatch());
                scheduler->schedule(std::chrono::milliseconds(0), [self, rest, batch, shardIndex, changed] {
                    if (!self)
                        return;
                    (*rest)[shardIndex].records = std::move(*batch);
                    self->mergeShards(std::move(*rest), shardIndex, 0, changed);
                });
            });
            return;
        }
        if (shardIndex < shards.size()) {
            // The rest on the next turns, so that a large first merge does not freeze the app.
            auto rest = std::make_shared<std::vector<syncfolder::ShardRead>>(std::move(shards));
            // Records remain: the merge goes on at the same place on the next turn.
            scheduler_->schedule(std::chrono::milliseconds(0),
                                 [self = QPointer<SyncSession>(this), rest, shardIndex, recordIndex, changed] {
                                     if (self)
                                         self->mergeShards(std::move(*rest), shardIndex, recordIndex, changed);
                                 });
            return;
        }
    }
    // The scan is over. What follows runs also when there is no store.
    scanInFlight_ = false;
    noteClockLeads();
    if (ownKeyValueDirty_)
        writeOwnKeyValueFile();
    if (changed)
        emit contentChanged();
    // Example: with rebuildSerial_ at 4 while scan 4 was in flight, the end of scan 4's merge does
    // not count, and scan 5's does.
    if (rebuilding_ && store_ && folderReady_ && mergingSerial_ > rebuildSerial_) {
        rebuilding_ = false;
        emit storeRebuilt();
    }
    if (scanAgain_)
        requestScan();
}

void SyncSession::adoptFolder(const QString& folder)
{
    // Records this folder as ready and adopted, for the cache and for requestScan()'s tree check.
    standard_->setValue(kFolderReadyKey.toString(), folder);
    adoptedFolder_ = folder;
    // The other devices' entries belonged to the old folder.
    const std::set<QString> keys = heldKeys();
    otherEntries_.clear();
    keyValueFiles_.clear();
    saveKeyValueCache();
    // Cleared first, so the cache and the own file describe only what this device holds.
    writeOwnKeyValueFile();
    if (store_)
        republishAll();
    if (!keys.empty())
        emit keyValuesChangedExternally(KeyValueChangeReason::accountChange, QStringList(keys.begin(), keys.end()));
}

void SyncSession::republishAll()
{
    // A new folder gets every record this device holds.
    store_->carryAllRecords();
    store_->forgetKnownFiles();
    for (const QString& shard : store_->carriedShards())
        store_->markShardDirty(shard);
    store_->setMeta(kPublishedFolderKey, folderPath());
    commitStore();
    scheduleWrite(std::chrono::milliseconds(0));
}

// Writing this device's files.

void SyncSession::scheduleWrite(std::chrono::milliseconds delay, bool replace)
{
    // Without replace, a write already scheduled stands. With replace, a new ticket makes the
    // earlier timer do nothing, so repeated commits push the write back.
    if (writeScheduled_ && !replace)
        return;
    writeScheduled_ = true;
    const quint64 ticket = ++writeTicket_;
    scheduler_->schedule(delay, [self = QPointer<SyncSession>(this), ticket, delay, replace] {
        if (!self || self->writeTicket_ != ticket)
            return;
        self->writeScheduled_ = false;
        // Only a zero-delay replacing write, the one watchChanged() makes, counts as a change
        // retry.
        self->changeRetryPending_ = delay.count() == 0 && replace;
        self->writeDirtyShards();
    });
}

void SyncSession::noteWriteOutcome(bool succeeded, const QString& reason)
{
    // A success resets the delay and the failure count, and re-arms the unwritable report.
    if (succeeded) {
        retryDelay_ = kWriteDelay;
        writeFailures_ = 0;
        reportedProblems_.erase(SyncProblem::folderUnwritable);
        return;
    }
    // Each failure doubles the delay (d, 2d, 4d ...) up to kLongestWriteDelay. The problem is
    // reported once kWriteFailuresReported writes in a row have failed.
    retryDelay_ = std::min(retryDelay_ * 2, kLongestWriteDelay);
    // The failure of a change retry gives no further change retry. Any other failure allows one.
    changeRetryAllowed_ = !changeRetryPending_;
    if (++writeFailures_ >= kWriteFailuresReported)
        reportProblem(SyncProblem::folderUnwritable, reason);
}

void SyncSession::writeDirtyShards()
{
    // Writes need the store, leave to write workflows, and a folder whose tree the last scan
    // found.
    if (!store_ || !mayWriteWorkflows() || !folderReady_)
        return;
    // One write at a time: another one is tried again after kWriteDelay.
    if (writeInFlight_) {
        scheduleWrite(kWriteDelay);
        return;
    }
    const std::vector<QString> shards = store_->dirtyShards();
    if (shards.empty())
        return;
    // The records and their texts are read and built on the sync thread, through a connection of
    // its own, which sees what this one has committed; a failed commit leaves them to this one.
    commitStore();
    std::optional<MirrorStore::ShardRecords> heldHere;
    // Changes still uncommitted after the commit are invisible to the sync thread's connection, so
    // the records are read here and travel with the job.
    if (store_->hasUncommittedChanges()) {
        heldHere.emplace();
        for (const QString& shard : shards)
            heldHere->emplace_back(shard, store_->carriedRecords(shard));
    }
    writeInFlight_ = true;
    // Snapshot: shards are marked clean afterwards only if no local commit came after this point.
    const quint64 generation = localGeneration_;
    const QString folder = folderPath();
    const QString device = deviceId_;
    const QPointer<SyncSession> self(this);
    std::shared_ptr<Scheduler> scheduler = scheduler_;
    io_->post([self, scheduler, shards, heldHere = std::move(heldHere), path = store_->path(), generation, folder,
               device] {
        auto written = std::make_shared<std::vector<std::pair<QString, KnownFile>>>();
        auto failure = std::make_shared<QString>();
        // Records of shards are read on the sync thread from its own connection, unless they came
        // along from here.
        const std::optional<MirrorStore::ShardRecords> records
            = heldHere ? heldHere : MirrorStore::carriedRecordsElsewhere(path, shards);
        // Unread shards are not written: an empty file would take their records from the others.
        for (const auto& [shard, held] : records.value_or(MirrorStore::ShardRecords())) {
            QString error;
            if (std::optional<KnownFile> file = syncfolder::writeOwnFile(
                    folder, syncfolder::shardPath(device, shard), writeWorkflowShard(device, held), &error))
                written->emplace_back(shard, *file);
            else
                *failure = folder + QStringLiteral(": ") + error;
        }
        scheduler->schedule(std::chrono::milliseconds(0), [self, written, failure, read = records.has_value(),
                                                           generation, folder, device] {
            if (!self)
                return;
            self->writeInFlight_ = false;
            // Results for a folder that is no longer current are dropped, and the new folder is
            // written by later writes.
            if (!self->store_ || folder != self->folderPath())
                return;
            if (!read) {
                // Not the folder's fault; tried again later.
                self->retryDelay_ = std::min(self->retryDelay_ * 2, kLongestWriteDelay);
                self->scheduleWrite(self->retryDelay_);
                return;
            }
            for (const auto& [shard, file] : *written) {
                self->store_->setKnownFile(syncfolder::shardPath(device, shard), file);
                // A change committed meanwhile is written by the next write.
                if (generation == self->localGeneration_)
                    self->store_->clearDirtyShard(shard);
            }
            // Commits the new known files and the cleared shards. Then the outcome adjusts the
            // delay and the reports.
            self->commitStore();
            self->noteWriteOutcome(failure->isEmpty(), *failure);
            // What the others read of this clock with the stamps just written.
            if (!self->clockLeads_.saidClockHolds())
                self->writeOwnKeyValueFile();
            // Shards still dirty, including those changed during the write, go out after the
            // current retry delay.
            if (!self->store_->dirtyShards().empty())
                self->scheduleWrite(self->retryDelay_);
        });
    });
}

void SyncSession::flush(std::chrono::milliseconds maxWait)
{
    // Flushes a pending cache save and commits, even when nothing can be written to the folder.
    if (keyValueCacheSavePending_) {
        keyValueCacheSavePending_ = false;
        saveKeyValueCache();
    }
    // The program quits: what is not committed now is lost.
    commitStore();
    if (!started_ || !mayWrite() || !folderReady_)
        return;
    std::vector<std::pair<QString, QByteArray>> files;
    // Shard texts are built here, on the calling thread. Only the file writes go to the sync
    // thread.
    if (store_ && workflowSyncOn_) {
        for (const QString& shard : store_->dirtyShards())
            files.emplace_back(syncfolder::shardPath(deviceId_, shard),
                               writeWorkflowShard(deviceId_, store_->carriedRecords(shard)));
    }
    if (ownKeyValueDirty_ || !clockLeads_.saidClockHolds())
        files.emplace_back(syncfolder::keyValuePath(deviceId_), ownKeyValueFile());
    if (files.empty())
        return;
    auto done = std::make_shared<std::promise<std::vector<std::optional<KnownFile>>>>();
    std::future<std::vector<std::optional<KnownFile>>> result = done->get_future();
    // The job runs after the jobs already queued. When inline, it runs at once, and the future is
    // already ready.
    io_->post([done, files, folder = folderPath()] {
        std::vector<std::optional<KnownFile>> written;
        for (const auto& [path, data] : files)
            written.push_back(syncfolder::writeOwnFile(folder, path, data));
        done->set_value(std::move(written));
    });
    // The database keeps whatever does not make it in time.
    if (result.wait_for(maxWait) != std::future_status::ready)
        return;
    const std::vector<std::optional<KnownFile>> written = result.get();
    if (!store_)
        return;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const QString& path = files[i].first;
        // Only shard files, under workflows/, update the mirror. The shard is taken from the file
        // name after the last slash.
        if (!written[i] || !path.startsWith(QLatin1String("workflows/")))
            continue;
        store_->setKnownFile(path, *written[i]);
        store_->clearDirtyShard(syncnames::shardOf(path.section(u'/', -1)));
    }
    commitStore();
}

void SyncSession::runOnSyncThread(std::function<void()> job)
{
    // Before start(), or with no queue, the job runs on the calling thread.
    if (io_)
        io_->post(std::move(job));
    else
        job();
}

void SyncSession::setWorkflowSyncOn(bool on)
{
    // Only turning sync on does something. Turning it off only stops later scans and writes from
    // handling workflows.
    if (std::exchange(workflowSyncOn_, on) == on || !on)
        return;
    // What waited comes in, and goes out, now.
    requestScan();
    if (store_ && !store_->dirtyShards().empty())
        scheduleWrite(kWriteDelay);
}

void SyncSession::setFolderPath(const QString& path)
{
    // folderReady_ stays false until a scan finds the new tree, which stops writes to it before
    // then.
    standard_->setValue(kFolderPathKey.toString(), path);
    folderReady_ = false;
    reportedProblems_.erase(SyncProblem::folderMissing);
    requestScan();
}

// Key-value entries.

SyncSession::KeyValueWinner SyncSession::winner(const QString& key) const
{
    // The newest entry for the key across this device's and every other device's entries. isNewer
    // weighs both stamp and author. The pointer points into those maps, so it is valid only until
    // they change.
    KeyValueWinner best;
    const auto consider = [&](const KeyValueEntries& entries, const QString& author) {
        const auto found = entries.find(key);
        if (found == entries.end())
            return;
        if (!best.entry || isNewer(found->second.stamp, author, best.entry->stamp, best.author))
            best = {&found->second, author};
    };
    consider(ownEntries_, deviceId_);
    for (const auto& [device, entries] : otherEntries_)
        consider(entries, device);
    return best;
}

std::optional<QVariant> SyncSession::keyValue(const QString& key) const
{
    const KeyValueWinner best = winner(key);
    // A removed entry that wins still hides any older value.
    if (!best.entry || best.entry->removed)
        return std::nullopt;
    return best.entry->value;
}

void SyncSession::setKeyValue(const QString& key, const std::optional<QVariant>& value)
{
    // A value of a type that cannot be stored is logged and dropped, and the held entry is left as
    // it is.
    if (value && !isStorableKeyValue(*value)) {
        qCWarning(lcSync) << "A value of this type cannot be synced:" << value->typeName();
        return;
    }
    // After the entry it replaces: the newest of every device's, which this device shows, and its
    // own, which the others hold until a later one comes.
    Stamp replaced;
    // Example: the shown winner is at (20,1) from another device, and this device's own entry is
    // at (15,0). The new stamp comes after (20,1), so the new value wins on every device.
    if (const KeyValueWinner shown = winner(key); shown.entry)
        replaced = shown.entry->stamp;
    if (const auto own = ownEntries_.find(key); own != ownEntries_.end())
        replaced = std::max(replaced, own->second.stamp);
    const Stamp stamp = clock_.tickAfter(replaced);
    // A removal stores an empty value with the removed flag, so the removal itself travels to the
    // other devices.
    ownEntries_[key] = {value.value_or(QVariant()), stamp, !value.has_value()};
    ownKeyValueDirty_ = true;
    // A stamp given beside the clock's run is kept with the clock before the file goes out, so that
    // a start after a crash never gives it again.
    if (stamp > clock_.last()) {
        saveKeyValueCache();
        return;
    }
    // A value written at each keystroke (a long word list) would rewrite the whole cache each
    // time; the writes of a short while make one.
    scheduleOnce(&SyncSession::keyValueCacheSavePending_, kWriteDelay, &SyncSession::saveKeyValueCache);
}

std::set<QString> SyncSession::heldKeys() const
{
    // Includes keys whose winning entry is a removal. keyValueKeys() drops those.
    std::set<QString> keys;
    for (const auto& [key, entry] : ownEntries_)
        keys.insert(key);
    for (const auto& [device, entries] : otherEntries_) {
        for (const auto& [key, entry] : entries)
            keys.insert(key);
    }
    return keys;
}

QStringList SyncSession::keyValueKeys() const
{
    QStringList result;
    for (const QString& key : heldKeys()) {
        if (keyValue(key))
            result << key;
    }
    return result;
}

void SyncSession::synchronizeKeyValues()
{
    // Sends this device's file now and reads the others' files.
    writeOwnKeyValueFile();
    requestScan();
}

void SyncSession::synchronizeKeyValuesSoon()
{
    // Calls within kWriteDelay make one synchronization.
    scheduleOnce(&SyncSession::keyValueSyncPending_, kWriteDelay, &SyncSession::synchronizeKeyValues);
}

void SyncSession::writeOwnKeyValueFile()
{
    // Also without entries: it says this computer's name.
    if (!started_ || !mayWrite() || !folderReady_)
        return;
    // Cleared before the write, so a change made meanwhile marks the file dirty again. A failure
    // marks it dirty again as well.
    ownKeyValueDirty_ = false;
    io_->post([self = QPointer<SyncSession>(this), scheduler = scheduler_, folder = folderPath(),
               path = syncfolder::keyValuePath(deviceId_), data = ownKeyValueFile()] {
        QString error;
        if (syncfolder::writeOwnFile(folder, path, data, &error))
            return;
        scheduler->schedule(std::chrono::milliseconds(0), [self, folder, error] {
            if (!self || folder != self->folderPath())
                return;
            // Written again at the next look.
            self->ownKeyValueDirty_ = true;
            self->noteWriteOutcome(false, folder + QStringLiteral(": ") + error);
        });
    });
}

void SyncSession::loadKeyValueCache()
{
    // The cache layout: "folder" (adopted), "clock" as [ms, counter], "clockGivenAhead" as a list
    // of such pairs, and "files" with each device's key-value file text. At most kLargestFile
    // bytes are read, and a malformed root is ignored.
    if (options_.configFolder.isEmpty())
        return;
    QFile file(QDir(options_.configFolder).filePath(kKeyValueFileName.toString()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const std::optional<json::Json> root = json::parse(file.read(syncfolder::kLargestFile));
    if (!root || !root->is_object())
        return;
    const auto adopted = root->find("folder");
    if (adopted != root->end() && adopted->is_string())
        adoptedFolder_ = QString::fromStdString(adopted->get<std::string>());
    // A stamp must be a pair of two integers. Anything else is skipped.
    const auto stampAt = [](const json::Json& value) -> std::optional<Stamp> {
        if (!value.is_array() || value.size() != 2 || !value[0].is_number_integer() || !value[1].is_number_integer())
            return std::nullopt;
        return Stamp{value[0].get<qint64>(), value[1].get<qint64>()};
    };
    if (const auto clock = root->find("clock"); clock != root->end()) {
        if (const std::optional<Stamp> stamp = stampAt(*clock))
            clock_.restore(*stamp);
    }
    if (const auto ahead = root->find("clockGivenAhead"); ahead != root->end() && ahead->is_array()) {
        for (const json::Json& given : *ahead) {
            if (const std::optional<Stamp> stamp = stampAt(given))
                clock_.keepGiven(*stamp);
        }
    }
    const auto files = root->find("files");
    if (files == root->end() || !files->is_array())
        return;
    // Entries without a string device and a string text, or with a text that does not parse, are
    // skipped. The rest are filed by whether they are this device's.
    for (const json::Json& entry : *files) {
        if (!entry.is_object() || !entry.contains("device") || !entry["device"].is_string() || !entry.contains("text")
            || !entry["text"].is_string())
            continue;
        const QString device = QString::fromStdString(entry["device"].get<std::string>());
        const std::string& text = entry["text"].get_ref<const std::string&>();
        std::optional<KeyValueEntries> entries = readKeyValueFile(QByteArrayView(text), device);
        if (!entries)
            continue;
        for (const auto& [key, value] : *entries)
            takeStamp(device, value.stamp);
        if (device == deviceId_)
            ownEntries_ = std::move(*entries);
        else
            otherEntries_[device] = std::move(*entries);
    }
}

void SyncSession::saveKeyValueCache()
{
    // A second instance keeps its writes in memory.
    if (!lock_ || options_.configFolder.isEmpty())
        return;
    json::Json files = json::Json::array();
    // This device's file is kept here without its note. The note is written only into the folder's
    // copy.
    files.push_back({{"device", deviceId_.toStdString()}, {"text", writeKeyValueFile(deviceId_, ownEntries_).toStdString()}});
    for (const auto& [device, entries] : otherEntries_)
        files.push_back({{"device", device.toStdString()}, {"text", writeKeyValueFile(device, entries).toStdString()}});
    json::Json givenAhead = json::Json::array();
    for (const Stamp& given : clock_.givenAhead())
        givenAhead.push_back(json::Json::array({given.ms, given.counter}));
    const json::Json root{{"clock", json::Json::array({clock_.last().ms, clock_.last().counter})},
                          {"clockGivenAhead", givenAhead},
                          {"files", files},
                          {"folder", adoptedFolder_.toStdString()}};
    const std::optional<QByteArray> data = json::write(root);
    if (!data)
        return;
    // QSaveFile replaces the old cache only on commit, and the file is readable and writable by
    // its owner only.
    QSaveFile file(QDir(options_.configFolder).filePath(kKeyValueFileName.toString()));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(*data);
    if (!file.commit())
        qCWarning(lcSync) << "Could not write the key-value cache:" << file.errorString();
}

} // namespace quillery
