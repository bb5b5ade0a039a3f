#include "platform/PlistSettingsSuite.h"

#include "platform/Logging.h"
#include "platform/PlistTextCache.h"
#include "platform/Scheduler.h"
#include "platform/XmlPlistReader.h"
#include "platform/plist/PlistValues.h"
#include "platform/plist/SettingsFile.h"
#include "platform/plist/StoredSize.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <plist/plist.h>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <map>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quillery {

namespace {

// The first retry of a failed save; each further one waits twice as long, up to kMaxRetryDelay.
constexpr std::chrono::milliseconds kFirstRetryDelay{1000};
// Keys of a side file: the changed values, the removed keys, and for each list saved through a
// merge the forms of its changes that the merges kept (ListMerge::changesToKeep()), oldest first.
constexpr char kSideChangedKey[] = "Changed";
constexpr char kSideRemovedKey[] = "Removed";
constexpr char kSideListChangesKey[] = "ListChanges";

// A value of the suite's cache. Shared, so that a save takes its snapshot without copying a value
// and a value let go of can be freed elsewhere: whole, or, for a list handed over by its entries,
// those entries until something reads the list whole.
struct CachedValue {
    std::shared_ptr<const Value> whole;
    std::shared_ptr<const SharedValueList> entries;
    // How a save writes the list onto the one the file holds; none: it is written as it stands.
    std::shared_ptr<ListMerge> merge;

    explicit CachedValue(Value value) : whole(std::make_shared<const Value>(std::move(value))) {}
    explicit CachedValue(SharedValueList list, std::shared_ptr<ListMerge> listMerge = {})
        : entries(std::make_shared<const SharedValueList>(std::move(list))), merge(std::move(listMerge))
    {
    }

    // Whether other holds the same value, as far as telling costs no more than reading both: two
    // lists of entries are the same when they share every entry.
    bool sameAs(const CachedValue& other) const
    {
        // A list handed over with another merge is a change: that merge has yet to run.
        if (merge != other.merge)
            return false;
        if (whole && other.whole)
            return whole == other.whole || *whole == *other.whole;
        if (entries && other.entries)
            return *entries == *other.entries;
        return false;
    }

    // The list it holds as entries that share its elements (null entries left out); nothing when
    // it holds no list.
    std::optional<SharedValueList> listEntries() const
    {
        if (entries) {
            SharedValueList held;
            held.reserve(entries->size());
            std::copy_if(entries->begin(), entries->end(), std::back_inserter(held),
                         [](const std::shared_ptr<const ListEntry>& entry) { return bool(entry); });
            return held;
        }
        if (!whole->isList())
            return std::nullopt;
        return entriesOf(whole);
    }

    // The value whole, made from the entries on first use.
    const Value& read()
    {
        if (!whole) {
            ValueList list;
            list.reserve(entries->size());
            for (const std::shared_ptr<const ListEntry>& entry : *entries) {
                if (entry)
                    list.push_back(entry->value());
            }
            whole = std::make_shared<const Value>(std::move(list));
            entries.reset();
        }
        return *whole;
    }
};
using CachedValues = std::map<QString, CachedValue>;

CachedValues toCachedValues(Dictionary values)
{
    CachedValues cached;
    while (!values.empty()) {
        auto node = values.extract(values.begin());
        cached.emplace(std::move(node.key()), CachedValue(std::move(node.mapped())));
    }
    return cached;
}

PlistNode toPlist(const CachedValue& value)
{
    if (value.whole)
        return toPlist(*value.whole);
    PlistNode array(plist_new_array());
    for (const std::shared_ptr<const ListEntry>& entry : *value.entries) {
        if (PlistNode node = entry ? toPlist(entry->value()) : PlistNode())
            plist_array_append_item(array.get(), node.release());
    }
    return array;
}

PlistNode toPlist(const CachedValues& values)
{
    PlistNode dict(plist_new_dict());
    for (const auto& [key, value] : values) {
        if (PlistNode node = toPlist(value))
            plist_dict_set_item(dict.get(), plistKey(key).constData(), node.release());
    }
    return dict;
}

constexpr int kRootValueDepth = kStoredRootValueDepth;

qint64 storedSizeOfEntries(const SharedValueList& entries)
{
    qsizetype count = 0;
    qint64 elements = 0;
    for (const std::shared_ptr<const ListEntry>& entry : entries) {
        if (entry) {
            ++count;
            elements += storedSizeOf(entry->value(), kRootValueDepth + 1);
        }
    }
    return storedListSize(count, elements, kRootValueDepth);
}

// The bytes the entry of key takes in the root dictionary.
qint64 storedEntrySizeOf(const QString& key, const CachedValue& value)
{
    const qint64 size = value.whole ? storedSizeOf(*value.whole, kRootValueDepth) : storedSizeOfEntries(*value.entries);
    return storedEntrySize(key, size, kRootValueDepth - 1);
}

// The bytes a save of the values writes.
qint64 storedSizeOfValues(const CachedValues& values)
{
    qint64 entries = 0;
    for (const auto& [key, value] : values)
        entries += storedEntrySizeOf(key, value);
    return storedDocumentSize(qsizetype(values.size()), entries);
}

// The bytes the file grows by once the entry of key holds current rather than saved (nothing: the
// key is absent). Of two lists handed over by their entries, only the entries they do not share
// are measured: a change of a long list shares all but a few.
qint64 storedGrowth(const QString& key, const std::optional<CachedValue>& saved, const std::optional<CachedValue>& current)
{
    if (saved && current && !saved->whole && !current->whole) {
        std::unordered_map<const ListEntry*, qsizetype> unmatched;
        qsizetype savedCount = 0;
        for (const std::shared_ptr<const ListEntry>& entry : *saved->entries) {
            if (entry) {
                ++unmatched[entry.get()];
                ++savedCount;
            }
        }
        qint64 growth = 0;
        qsizetype currentCount = 0;
        for (const std::shared_ptr<const ListEntry>& entry : *current->entries) {
            if (!entry)
                continue;
            ++currentCount;
            if (const auto shared = unmatched.find(entry.get()); shared != unmatched.end() && shared->second > 0)
                --shared->second;
            else
                growth += storedSizeOf(entry->value(), kRootValueDepth + 1);
        }
        for (const std::shared_ptr<const ListEntry>& entry : *saved->entries) {
            if (entry && unmatched[entry.get()] > 0) {
                --unmatched[entry.get()];
                growth -= storedSizeOf(entry->value(), kRootValueDepth + 1);
            }
        }
        return growth + storedListSize(currentCount, 0, kRootValueDepth) - storedListSize(savedCount, 0, kRootValueDepth);
    }
    const auto entrySize = [&key](const std::optional<CachedValue>& value) -> qint64 {
        return value ? storedEntrySizeOf(key, *value) : 0;
    };
    return entrySize(current) - entrySize(saved);
}

// The changes one save writes, as they stood when it started: the values are shared, not copied,
// and never change.
struct SaveSnapshot {
    std::map<QString, quint64> pending;
    CachedValues known;
    // For each key with a merge, what the file holds there as last read or written (as read again,
    // once the save finds the file changed).
    std::map<QString, std::optional<CachedValue>> heldInFile;
    // No changes of a list wait to be taken back: the lists that took them back are among the
    // changes this save writes (or were written before), so the side files may go once it wrote.
    bool listsTaken = false;
};

// What a save wrote, or why it did not.
struct SaveAttempt {
    // What the file holds once written.
    CachedValues merged;
    std::vector<std::shared_ptr<ListMerge>> merges;
    QString problem;
    // The document's size, written or refused.
    qint64 writtenBytes = 0;
    bool tooLarge = false;
};

} // namespace

struct PlistSettingsSuite::State : std::enable_shared_from_this<PlistSettingsSuite::State> {
    QString path;
    Options options;

    mutable std::mutex mutex; // guards the members below it up to saveMutex
    CachedValues values;
    // Moves on with every change taken (changeStamp()).
    quint64 changesTaken = 0;
    // Keys changed or removed since the last save, with the stamp of their latest change.
    std::map<QString, quint64> changes;
    // For each key of changes, what the file holds there as last read or written (nothing: the key
    // is absent), so that the room left counts what the changes add.
    std::map<QString, std::optional<CachedValue>> savedValues;
    quint64 changeCounter = 0;
    bool saveScheduled = false;
    // Saves that failed in a row; sets the delay of the next retry.
    int failedSaves = 0;
    SettingsStorageState storageState = SettingsStorageState::Fresh;
    // What a save of the values as last read or written writes: the file's size once this suite
    // wrote it, the estimate of it for a file as read (a binary file, or another writer's XML, may
    // take far less than the XML a save writes). Unknown (read-only suites never save) until asked.
    std::optional<qint64> storedBytes;
    std::optional<CorruptSettingsFile> report;
    std::function<void(const SettingsSaveNotice&)> noticeHandler;
    // Notices raised before a handler was installed, in order.
    std::vector<SettingsSaveNotice> undeliveredNotices;
    // A deferral was told and no save has succeeded since.
    bool deferralTold = false;
    // The suite is being destroyed: nobody is left to tell.
    bool closing = false;
    // Scheduled saves are written by this thread of the suite's own, started by the first one, so
    // that the scheduler's thread only hands them over; several asked for while one is written
    // make one more save, of the latest values.
    std::thread writer;
    std::condition_variable writerWake;
    bool writeRequested = false;
    bool writerStopped = false;
    // Values the cache let go of while the writer is on, freed by the writer: freeing a long list
    // would stall the thread that changed it.
    std::vector<CachedValue> retired;
    // The changes of lists saved through a merge that side files kept, until a list with a merge
    // is handed over for the key (keptListChanges()).
    std::map<QString, ValueList> keptListChanges;

    // One save at a time; never held together with mutex while waiting.
    std::mutex saveMutex;
    // Guarded by saveMutex: an unreadable file that could not be moved was reported.
    bool stuckFileReported = false;
    // Guarded by saveMutex: side files whose changes are pending here (taken back at opening, or
    // written by this suite), removed by the first save that writes their changes and replaced by
    // the next side file written. Held, so that no other process takes them back meanwhile.
    std::vector<HeldSideFile> sideFilesHeld;
    // Guarded by saveMutex: they keep settings besides changes of lists (which may wait for longer),
    // and so must go, or be written again without them, once a save wrote those.
    bool sideFilesHoldValues = false;
    // Guarded by saveMutex: the file as this suite last read or wrote it, which the cache holds
    // apart from the changes not saved yet; nothing when not known. A save finding the file so
    // reads it no more.
    std::optional<FileIdentity> knownFile;

    void open();
    // Under mutex, before the cache changes: key has changed since the last save.
    void markChanged(const QString& key);
    // Stores or (value empty) removes a key and schedules a save.
    void recordChange(const QString& key, std::optional<CachedValue> value);
    bool writesInBackground() const { return options.scheduler && !options.writeOnSchedulerThread && !options.readOnly; }
    // Has the writer save now.
    void requestWrite();
    void runWriter();
    // Lets the writer finish the save it is writing and ends it.
    void stopWriter();
    // Takes back the changes of side files that earlier processes left.
    void recoverSideFiles();
    // What storageRoom() reports.
    qint64 roomLeft() const;
    // Writes the pending changes onto the file as it stands, through the steps below. False when
    // they stay pending: a retry is scheduled, unless the file would pass the size limit.
    bool save();
    // The changes the save writes; nothing when there are none.
    std::optional<SaveSnapshot> snapshotChanges() const;
    // Takes the settings lock for the steps that read, merge and write the file, and removes the
    // side files the save wrote.
    bool writeUnderLock(SaveSnapshot& snapshot, SaveAttempt& attempt);
    // What the file holds now, as attempt.merged: the cache's values when the file is as this suite
    // last read or wrote it, else the file read again, with what it holds under the keys of lists
    // with a merge. False when an unreadable file is in the way.
    bool readFileIfChanged(SaveSnapshot& snapshot, SaveAttempt& attempt);
    // The changes onto the file's values, the lists with a merge through their merges.
    bool mergeChanges(const SaveSnapshot& snapshot, SaveAttempt& attempt);
    // Appends the notes of a merge to the list the file holds under their key, as the merged values
    // stand.
    bool appendNotes(ListMerge::Notes notes, SaveAttempt& attempt);
    // Under the settings lock: copies the file to keep a value other than a list under the key of a
    // list with a merge, which the save then writes over. False when no copy could be made.
    bool keepOtherTypeAside(const QString& key, QString* problem);
    // Writes the merged values, which a document too large to read back is not; the merges are told.
    bool writeMerged(SaveAttempt& attempt);
    // The side files whose changes a save wrote go.
    void removeSideFilesWritten();
    // After a save refused for its size: the room is what that save found.
    void measureRefusedSave(qint64 writtenBytes);
    // After a save that failed: told once per run of failures, and tried again unless refused for
    // its size.
    void deferFailedSave(const SaveAttempt& attempt);
    // After a save that wrote: the cache holds what it wrote, with the changes made meanwhile on
    // top, still pending.
    void adoptWritten(const SaveSnapshot& snapshot, CachedValues merged, qint64 writtenBytes);
    // Schedules a save after delay unless one is scheduled already.
    void scheduleSave(std::chrono::milliseconds delay);
    // Under saveMutex: writes the pending changes, and the changes of lists waiting to be taken
    // back, into a new side file that replaces those held; the changes stay pending. False when
    // even that failed.
    bool writeSideFile();
    void notify(const SettingsSaveNotice& notice);
    // Under the settings lock: moves an unreadable file out of the way. False when it must stay.
    bool setAsideUnreadable(const QString& problem);
    // Under the settings lock, or for a file only this process writes: copies the file as it is
    // to keep the unreadable value under key. Nothing when no copy could be made; *made tells
    // whether a new copy was (one holding the same bytes may have been kept before).
    std::optional<CorruptSettingsFile> copyAsideFor(const QString& key, const QString& reason, bool* made);
    void reportCorrupt(const CorruptSettingsFile& file);
    void adopt(SettingsFileContents& contents);
};

void PlistSettingsSuite::State::adopt(SettingsFileContents& contents)
{
    switch (contents.kind) {
    case SettingsFileContents::Kind::Readable:
        knownFile = contents.identity;
        break;
    case SettingsFileContents::Kind::Absent:
        knownFile = FileIdentity{};
        break;
    case SettingsFileContents::Kind::Unreadable:
        knownFile.reset();
        break;
    }
    std::lock_guard lock(mutex);
    if (contents.kind == SettingsFileContents::Kind::Readable) {
        values = toCachedValues(contents.takeValues());
        storageState = SettingsStorageState::Loaded;
    } else {
        values.clear();
        storageState = contents.kind == SettingsFileContents::Kind::Absent ? SettingsStorageState::Fresh
                                                                   : SettingsStorageState::Corrupt;
    }
}

qint64 PlistSettingsSuite::State::roomLeft() const
{
    struct Change {
        QString key;
        std::optional<CachedValue> saved;
        std::optional<CachedValue> current;
    };
    std::vector<Change> pending;
    std::optional<qint64> stored;
    // A read-only suite's values are what a save would write.
    CachedValues unsaved;
    qsizetype savedCount = 0;
    qsizetype currentCount = 0;
    {
        std::lock_guard lock(mutex);
        stored = storedBytes;
        if (!stored)
            unsaved = values;
        currentCount = savedCount = qsizetype(values.size());
        for (const auto& [key, stamp] : changes) {
            const auto saved = savedValues.find(key);
            const auto current = values.find(key);
            pending.push_back({key, saved == savedValues.end() ? std::nullopt : saved->second,
                               current == values.end() ? std::nullopt : std::optional(current->second)});
            savedCount += (pending.back().saved ? 1 : 0) - (pending.back().current ? 1 : 0);
        }
    }
    // Measured without the lock: a long list takes a while.
    if (!stored)
        return options.maxFileSize - storedSizeOfValues(unsaved);
    qint64 room = options.maxFileSize - *stored;
    for (const Change& change : pending)
        room -= storedGrowth(change.key, change.saved, change.current);
    // An empty root dictionary is written shorter.
    return room - (storedDocumentSize(currentCount, 0) - storedDocumentSize(savedCount, 0));
}

void PlistSettingsSuite::State::open()
{
    SettingsFileContents contents = readSettingsFile(path, options.maxFileSize);
    adopt(contents);
    if (contents.kind == SettingsFileContents::Kind::Unreadable) {
        if (options.readOnly) {
            reportCorrupt({path, QString(), contents.problem, {}});
        } else {
            // Another process may have replaced the file meanwhile: look again under the lock
            // before moving anything.
            QLockFile lockFile(path + QLatin1String(".lock"));
            if (!lockFile.tryLock(int(options.lockWait.count()))) {
                stuckFileReported = true;
                reportCorrupt({path, QString(), contents.problem, {}});
            } else {
                contents = readSettingsFile(path, options.maxFileSize);
                if (contents.kind == SettingsFileContents::Kind::Unreadable)
                    setAsideUnreadable(contents.problem);
                else
                    adopt(contents);
            }
        }
    }
    // Before the side files' changes are taken back: those are pending.
    if (!options.readOnly) {
        std::lock_guard lock(mutex);
        storedBytes = storedSizeOfValues(values);
    }
    recoverSideFiles();
    if (options.readOnly)
        return;
    // A file that reads but could not be written again: said at once, before any change is made,
    // and not again by the saves it refuses until one succeeds.
    if (const qint64 room = roomLeft(); room < 0) {
        {
            std::lock_guard lock(mutex);
            deferralTold = true;
        }
        qCWarning(lcPlatform, "Settings file %s takes %lld bytes more than a save may write; no change is saved until "
                              "it takes less",
                  qUtf8Printable(path), static_cast<long long>(-room));
        notify({SettingsSaveNotice::Kind::TooLarge, path, tooLargeProblem(options.maxFileSize), -room});
    }
}

void PlistSettingsSuite::State::recoverSideFiles()
{
    const QStringList sideFiles = sideFilesOf(path);
    if (sideFiles.isEmpty())
        return;
    std::vector<HeldSideFile> recovered;
    QStringList recoveredPaths;
    {
        std::lock_guard lock(mutex);
        for (const QString& sidePath : sideFiles) {
            // Claimed before it is read: of the writers that find it, one takes it back, and the
            // others see its changes in the file once that one saved them.
            std::optional<HeldSideFile> held;
            if (!options.readOnly) {
                held = claimSideFile(sidePath);
                if (!held) {
                    qCInfo(lcPlatform, "Unsaved settings in %s are left to the process that holds them",
                           qUtf8Printable(sidePath));
                    continue;
                }
            }
            SettingsFileContents side = readSettingsFile(sidePath, options.maxFileSize);
            if (side.kind != SettingsFileContents::Kind::Readable) {
                qCWarning(lcPlatform, "Unsaved settings in %s cannot be read (%s); they are left as they are",
                          qUtf8Printable(sidePath), qUtf8Printable(side.problem));
                continue;
            }
            const Dictionary contents = side.takeValues();
            const auto changed = contents.find(QLatin1String(kSideChangedKey));
            if (changed != contents.end() && changed->second.asDictionary()) {
                for (const auto& [key, value] : *changed->second.asDictionary()) {
                    sideFilesHoldValues = true;
                    markChanged(key);
                    values.insert_or_assign(key, CachedValue(value));
                }
            }
            const auto removed = contents.find(QLatin1String(kSideRemovedKey));
            if (removed != contents.end() && removed->second.asList()) {
                for (const Value& key : *removed->second.asList()) {
                    if (const std::optional<QString> name = key.toString()) {
                        sideFilesHoldValues = true;
                        markChanged(*name);
                        values.erase(*name);
                    }
                }
            }
            // Left to whoever merges the list: only it can tell which of them still apply.
            const auto lists = contents.find(QLatin1String(kSideListChangesKey));
            if (lists != contents.end() && lists->second.asDictionary()) {
                for (const auto& [key, forms] : *lists->second.asDictionary()) {
                    if (const ValueList* kept = forms.asList()) {
                        ValueList& all = keptListChanges[key];
                        all.insert(all.end(), kept->begin(), kept->end());
                    }
                }
            }
            if (held) {
                recovered.push_back(std::move(*held));
                recoveredPaths.push_back(sidePath);
            }
        }
        // A read-only suite shows the changes, but leaves saving them to a writer.
        if (options.readOnly) {
            changes.clear();
            savedValues.clear();
        }
    }
    if (recovered.empty())
        return;
    qCWarning(lcPlatform, "Took back settings that could not be saved before from %s",
              qUtf8Printable(recoveredPaths.join(QStringLiteral(", "))));
    sideFilesHeld = std::move(recovered);
    notify({SettingsSaveNotice::Kind::Recovered, path, QString()});
    scheduleSave(options.saveDelay);
}

void PlistSettingsSuite::State::notify(const SettingsSaveNotice& notice)
{
    std::function<void(const SettingsSaveNotice&)> handler;
    {
        std::lock_guard lock(mutex);
        if (closing)
            return;
        if (!noticeHandler) {
            undeliveredNotices.push_back(notice);
            return;
        }
        handler = noticeHandler;
    }
    handler(notice);
}

void PlistSettingsSuite::State::scheduleSave(std::chrono::milliseconds delay)
{
    if (!options.scheduler || options.readOnly)
        return;
    {
        std::lock_guard lock(mutex);
        if (std::exchange(saveScheduled, true))
            return;
    }
    options.scheduler->schedule(delay, [weakState = std::weak_ptr<State>(shared_from_this())] {
        if (const std::shared_ptr<State> state = weakState.lock()) {
            {
                std::lock_guard lock(state->mutex);
                state->saveScheduled = false;
            }
            if (state->writesInBackground())
                state->requestWrite();
            else
                state->save();
        }
    });
}

void PlistSettingsSuite::State::requestWrite()
{
    std::lock_guard lock(mutex);
    if (writerStopped)
        return;
    writeRequested = true;
    if (!writer.joinable())
        writer = std::thread([this] { runWriter(); });
    writerWake.notify_one();
}

void PlistSettingsSuite::State::runWriter()
{
    for (;;) {
        std::vector<CachedValue> released;
        {
            std::unique_lock lock(mutex);
            writerWake.wait(lock, [this] { return writeRequested || writerStopped; });
            released.swap(retired);
            if (writerStopped)
                return;
            writeRequested = false;
        }
        released.clear();
        save();
    }
}

void PlistSettingsSuite::State::stopWriter()
{
    {
        std::lock_guard lock(mutex);
        writerStopped = true;
        writerWake.notify_one();
    }
    // No thread is started once writerStopped is set.
    if (writer.joinable())
        writer.join();
}

bool PlistSettingsSuite::State::writeSideFile()
{
    // One side file per settings file: the one written here holds the changes of those taken back
    // at opening too (they are pending from then on), which go once it is written. Its changes
    // stay pending, so that a later save, should this suite live on, writes them and removes it.
    CachedValues changed;
    ValueList removed;
    std::map<QString, ValueList> lists;
    std::map<QString, std::shared_ptr<ListMerge>> merges;
    {
        std::lock_guard lock(mutex);
        // Nothing waits that the side files held do not keep already.
        if (changes.empty() && !sideFilesHoldValues)
            return true;
        lists = keptListChanges;
        for (const auto& [key, stamp] : changes) {
            const auto it = values.find(key);
            if (it == values.end())
                removed.emplace_back(key);
            else if (it->second.merge)
                merges.emplace(key, it->second.merge);
            else
                changed.insert_or_assign(key, it->second);
        }
    }
    // Of a list with a merge, only what this process changed, so that taking it back keeps what
    // others saved meanwhile; its changes stand for those it took back.
    for (const auto& [key, merge] : merges) {
        if (Value kept = merge->changesToKeep(); !kept.isNull())
            lists.insert_or_assign(key, ValueList{std::move(kept)});
    }
    if (changed.empty() && removed.empty() && lists.empty()) {
        // All they kept was saved since.
        removeSideFilesWritten();
        return true;
    }
    const bool holdsValues = !changed.empty() || !removed.empty();
    const QString sidePath =
        newSideFilePath(path, options.sideFileClock ? options.sideFileClock() : QDateTime::currentDateTimeUtc());
    const PlistNode root(plist_new_dict());
    plist_dict_set_item(root.get(), kSideChangedKey, toPlist(changed).release());
    plist_dict_set_item(root.get(), kSideRemovedKey, toPlist(Value(std::move(removed))).release());
    if (!lists.empty()) {
        Dictionary listChanges;
        for (auto& [key, forms] : lists)
            listChanges.emplace(key, Value(std::move(forms)));
        plist_dict_set_item(root.get(), kSideListChangesKey, toPlist(Value(std::move(listChanges))).release());
    }
    QString problem;
    std::optional<HeldSideFile> written = writeHeldSideFile(sidePath, root.get(), options.maxFileSize, &problem);
    if (!written) {
        qCCritical(lcPlatform, "Unsaved settings could not be kept in %s either (%s); they are lost",
                   qUtf8Printable(sidePath), qUtf8Printable(problem));
        return false;
    }
    qCWarning(lcPlatform, "Unsaved settings were kept in %s; the next start takes them back",
              qUtf8Printable(sidePath));
    // A side file kept again within the same millisecond has the same name: it is the one just written.
    for (const HeldSideFile& superseded : std::exchange(sideFilesHeld, {})) {
        if (superseded.path != sidePath)
            QFile::remove(superseded.path);
    }
    sideFilesHeld.push_back(std::move(*written));
    sideFilesHoldValues = holdsValues;
    return true;
}

bool PlistSettingsSuite::State::setAsideUnreadable(const QString& problem)
{
    const QString aside = keepAside(path);
    if (aside.isEmpty()) {
        if (!stuckFileReported) {
            stuckFileReported = true;
            reportCorrupt({path, QString(), problem, {}});
        }
        return false;
    }
    reportCorrupt({path, aside, problem, {}});
    return true;
}

std::optional<CorruptSettingsFile> PlistSettingsSuite::State::copyAsideFor(const QString& key, const QString& reason,
                                                                          bool* made)
{
    const QString aside = copyAside(path, made);
    if (aside.isEmpty()) {
        qCWarning(lcPlatform, "The value under %s in %s cannot be read (%s) and could not be copied aside; it is not "
                              "written over",
                  qUtf8Printable(key), qUtf8Printable(path), qUtf8Printable(reason));
        return std::nullopt;
    }
    return CorruptSettingsFile{path, aside, reason, key};
}

void PlistSettingsSuite::State::reportCorrupt(const CorruptSettingsFile& file)
{
    if (!file.key.isEmpty())
        qCWarning(lcPlatform, "The value under %s in settings file %s cannot be read (%s); the file was copied to %s",
                  qUtf8Printable(file.key), qUtf8Printable(file.path), qUtf8Printable(file.reason),
                  qUtf8Printable(file.keptAsidePath));
    else if (file.keptAsidePath.isEmpty())
        qCWarning(lcPlatform, "Settings file %s cannot be read (%s); it is left as it is and not overwritten",
                  qUtf8Printable(file.path), qUtf8Printable(file.reason));
    else
        qCWarning(lcPlatform, "Settings file %s cannot be read (%s); it was kept as %s",
                  qUtf8Printable(file.path), qUtf8Printable(file.reason), qUtf8Printable(file.keptAsidePath));
    {
        std::lock_guard lock(mutex);
        report = file;
    }
    notify({SettingsSaveNotice::Kind::Unreadable, file.path, file.reason});
}

void PlistSettingsSuite::State::recordChange(const QString& key, std::optional<CachedValue> value)
{
    // Freed once the lock is released, unless the writer frees it.
    std::optional<CachedValue> previous;
    {
        std::lock_guard lock(mutex);
        // A list with a merge stands for the changes of it that side files kept, from the moment
        // it is among the changes.
        if (value && value->merge)
            keptListChanges.erase(key);
        // What the cache holds already is no change: no save for it.
        const auto held = values.find(key);
        if (held == values.end() ? !value : value && held->second.sameAs(*value))
            return;
        ++changesTaken;
        if (!options.readOnly)
            markChanged(key);
        if (const auto it = values.find(key); it != values.end()) {
            previous = std::move(it->second);
            values.erase(it);
        }
        if (value)
            values.insert_or_assign(key, std::move(*value));
        if (previous && writesInBackground() && !writerStopped)
            retired.push_back(*std::exchange(previous, std::nullopt));
        if (options.readOnly)
            return;
    }
    scheduleSave(options.saveDelay);
}

void PlistSettingsSuite::State::markChanged(const QString& key)
{
    if (!changes.contains(key)) {
        const auto saved = values.find(key);
        savedValues.insert_or_assign(key, saved == values.end() ? std::nullopt : std::optional(saved->second));
    }
    changes.insert_or_assign(key, ++changeCounter);
}

std::optional<SaveSnapshot> PlistSettingsSuite::State::snapshotChanges() const
{
    std::lock_guard lock(mutex);
    if (changes.empty())
        return std::nullopt;
    SaveSnapshot snapshot;
    snapshot.pending = changes;
    snapshot.known = values;
    snapshot.listsTaken = keptListChanges.empty();
    for (const auto& [key, stamp] : snapshot.pending) {
        if (const auto it = snapshot.known.find(key); it != snapshot.known.end() && it->second.merge)
            snapshot.heldInFile.emplace(key, savedValues.at(key));
    }
    return snapshot;
}

bool PlistSettingsSuite::State::readFileIfChanged(SaveSnapshot& snapshot, SaveAttempt& attempt)
{
    // A file as this suite last read or wrote it holds what the cache does, less the changes: it
    // is not read again.
    const std::optional<FileIdentity> found = fileIdentityOf(path);
    if (found && knownFile && *found == *knownFile) {
        attempt.merged = snapshot.known;
        return true;
    }
    SettingsFileContents contents = readSettingsFile(path, options.maxFileSize);
    if (contents.kind == SettingsFileContents::Kind::Unreadable && !setAsideUnreadable(contents.problem)) {
        attempt.problem = QStringLiteral("an unreadable settings file is in the way");
        return false;
    }
    // Without a readable file, everything this suite knows is written.
    const bool fromFile = contents.kind == SettingsFileContents::Kind::Readable;
    Dictionary fileValues = fromFile ? contents.takeValues() : Dictionary();
    for (auto& [key, held] : snapshot.heldInFile) {
        auto node = fileValues.extract(key);
        held.reset();
        if (node)
            held.emplace(std::move(node.mapped()));
    }
    attempt.merged = fromFile ? toCachedValues(std::move(fileValues)) : snapshot.known;
    return true;
}

bool PlistSettingsSuite::State::mergeChanges(const SaveSnapshot& snapshot, SaveAttempt& attempt)
{
    // The keys this suite changed come from its cache, every other one from the file, where another
    // process may have changed it. A list with a merge goes onto the file's list instead.
    for (const auto& [key, stamp] : snapshot.pending) {
        const auto it = snapshot.known.find(key);
        if (it == snapshot.known.end()) {
            attempt.merged.erase(key);
            continue;
        }
        if (!it->second.merge) {
            attempt.merged.insert_or_assign(key, it->second);
            continue;
        }
        const std::optional<CachedValue>& held = snapshot.heldInFile.at(key);
        std::optional<SharedValueList> inFile = held ? held->listEntries() : std::nullopt;
        // Nothing another writer put there is written over untold and without a copy.
        if (held && !inFile && !keepOtherTypeAside(key, &attempt.problem))
            return false;
        std::optional<SharedValueList> list = it->second.merge->merged(inFile ? &*inFile : nullptr, &attempt.problem);
        if (!list)
            return false;
        attempt.merged.insert_or_assign(key, CachedValue(std::move(*list)));
        attempt.merges.push_back(it->second.merge);
    }
    for (const std::shared_ptr<ListMerge>& merge : attempt.merges) {
        ListMerge::Notes notes = merge->notes();
        if (!notes.entries.empty() && !appendNotes(std::move(notes), attempt))
            return false;
    }
    return true;
}

bool PlistSettingsSuite::State::appendNotes(ListMerge::Notes notes, SaveAttempt& attempt)
{
    SharedValueList list;
    if (const auto held = attempt.merged.find(notes.key); held != attempt.merged.end()) {
        std::optional<SharedValueList> entries = held->second.listEntries();
        if (!entries && !keepOtherTypeAside(notes.key, &attempt.problem))
            return false;
        if (entries)
            list = std::move(*entries);
    }
    for (Value& note : notes.entries)
        list.push_back(std::make_shared<const ListEntry>(std::move(note)));
    attempt.merged.insert_or_assign(notes.key, CachedValue(std::move(list)));
    return true;
}

bool PlistSettingsSuite::State::keepOtherTypeAside(const QString& key, QString* problem)
{
    bool made = false;
    const std::optional<CorruptSettingsFile> kept =
        copyAsideFor(key, QStringLiteral("the value under %1 is no list").arg(key), &made);
    if (!kept) {
        *problem = QStringLiteral("the unreadable value under %1 could not be kept aside").arg(key);
        return false;
    }
    if (made)
        reportCorrupt(*kept);
    return true;
}

bool PlistSettingsSuite::State::writeMerged(SaveAttempt& attempt)
{
    // Every value is written through one conversion, which keeps the file well-formed whatever the
    // file held before.
    const PlistNode root = toPlist(attempt.merged);
    if (!writeSettingsFile(path, root.get(), options.maxFileSize, &attempt.problem, &attempt.writtenBytes,
                           &attempt.tooLarge))
        return false;
    knownFile = fileIdentityOf(path);
    for (const std::shared_ptr<ListMerge>& merge : attempt.merges)
        merge->written();
    return true;
}

void PlistSettingsSuite::State::removeSideFilesWritten()
{
    // Each lock goes once its file is gone, so that no other process claims what was saved.
    for (const HeldSideFile& held : std::exchange(sideFilesHeld, {}))
        QFile::remove(held.path);
    sideFilesHoldValues = false;
}

bool PlistSettingsSuite::State::writeUnderLock(SaveSnapshot& snapshot, SaveAttempt& attempt)
{
    if (!ensureFolder(QFileInfo(path).absolutePath(), &attempt.problem))
        return false;
    QLockFile lockFile(path + QLatin1String(".lock"));
    if (!lockFile.tryLock(int(options.lockWait.count()))) {
        attempt.problem = QStringLiteral("another process holds the settings lock");
        return false;
    }
    if (!readFileIfChanged(snapshot, attempt) || !mergeChanges(snapshot, attempt) || !writeMerged(attempt))
        return false;
    // Their changes were pending from the start, so this save wrote them, unless changes of a list
    // waited to be taken back. Removed under the lock, where no other process is saving.
    if (snapshot.listsTaken)
        removeSideFilesWritten();
    return true;
}

void PlistSettingsSuite::State::measureRefusedSave(qint64 writtenBytes)
{
    // The room is now what this save found: the file as it stands, another writer's changes
    // included, with the changes of this suite.
    const qint64 room = roomLeft();
    std::lock_guard lock(mutex);
    if (storedBytes)
        *storedBytes += room - (options.maxFileSize - writtenBytes);
}

void PlistSettingsSuite::State::deferFailedSave(const SaveAttempt& attempt)
{
    int failures = 0;
    bool tell = false;
    {
        std::lock_guard lock(mutex);
        failures = ++failedSaves;
        tell = !std::exchange(deferralTold, true);
    }
    if (tell && attempt.tooLarge)
        notify({SettingsSaveNotice::Kind::TooLarge, path, attempt.problem, attempt.writtenBytes - options.maxFileSize});
    else if (tell)
        notify({SettingsSaveNotice::Kind::Deferred, path, attempt.problem});
    // Waiting changes nothing for a save too large to read back: the next change tries again.
    if (attempt.tooLarge) {
        qCWarning(lcPlatform, "Settings were not saved to %s: %s; the changes stay pending until a later change",
                  qUtf8Printable(path), qUtf8Printable(attempt.problem));
        return;
    }
    const auto retryDelay = std::min<std::chrono::milliseconds>(
        kFirstRetryDelay * (qint64(1) << std::min(failures - 1, 16)), PlistSettingsSuite::kMaxRetryDelay);
    qCWarning(lcPlatform, "Settings could not be saved to %s: %s; the changes stay pending and saving is "
                          "tried again in %lld ms",
              qUtf8Printable(path), qUtf8Printable(attempt.problem), static_cast<long long>(retryDelay.count()));
    scheduleSave(retryDelay);
}

void PlistSettingsSuite::State::adoptWritten(const SaveSnapshot& snapshot, CachedValues merged, qint64 writtenBytes)
{
    // Keys changed again while the file was written keep the cache's newer value and stay
    // pending, with what this save wrote for them as what the file holds. The values let go of are
    // freed once the lock is released.
    std::vector<std::optional<CachedValue>> released;
    std::lock_guard lock(mutex);
    failedSaves = 0;
    deferralTold = false;
    storedBytes = writtenBytes;
    for (auto it = changes.begin(); it != changes.end();) {
        std::optional<CachedValue>& saved = savedValues[it->first];
        released.push_back(std::move(saved));
        const auto savedStamp = snapshot.pending.find(it->first);
        if (savedStamp != snapshot.pending.end() && savedStamp->second == it->second) {
            savedValues.erase(it->first);
            it = changes.erase(it);
            continue;
        }
        const auto inFile = merged.find(it->first);
        saved = inFile == merged.end() ? std::nullopt : std::optional(inFile->second);
        if (const auto current = values.find(it->first); current != values.end())
            merged.insert_or_assign(it->first, current->second);
        else
            merged.erase(it->first);
        ++it;
    }
    values.swap(merged);
}

bool PlistSettingsSuite::State::save()
{
    std::lock_guard saveLock(saveMutex);
    if (options.readOnly)
        return true;
    std::optional<SaveSnapshot> snapshot = snapshotChanges();
    if (!snapshot)
        return true;
    SaveAttempt attempt;
    if (!writeUnderLock(*snapshot, attempt)) {
        if (attempt.tooLarge)
            measureRefusedSave(attempt.writtenBytes);
        deferFailedSave(attempt);
        return false;
    }
    adoptWritten(*snapshot, std::move(attempt.merged), attempt.writtenBytes);
    // Changes of lists still wait to be taken back: the side files held keep them, and no longer
    // what this save wrote, which a later start would otherwise take back over newer values.
    if (!snapshot->listsTaken && sideFilesHoldValues)
        writeSideFile();
    return true;
}

PlistSettingsSuite::PlistSettingsSuite(QString filePath, Options options) : state_(std::make_shared<State>())
{
    state_->path = std::move(filePath);
    state_->options = options;
    state_->open();
}

PlistSettingsSuite::~PlistSettingsSuite()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    state_->stopWriter();
    saveBeforeQuit();
}

std::optional<Value> PlistSettingsSuite::value(const QString& key) const
{
    std::lock_guard lock(state_->mutex);
    const auto it = state_->values.find(key);
    if (it == state_->values.end())
        return std::nullopt;
    return it->second.read();
}

void PlistSettingsSuite::readValue(const QString& key, const std::function<void(const Value*)>& read) const
{
    std::lock_guard lock(state_->mutex);
    const auto it = state_->values.find(key);
    read(it == state_->values.end() ? nullptr : &it->second.read());
}

void PlistSettingsSuite::setValue(const QString& key, const Value& value)
{
    state_->recordChange(key, value.isNull() ? std::nullopt : std::optional<CachedValue>(CachedValue(value)));
}

void PlistSettingsSuite::setSharedList(const QString& key, SharedValueList entries, std::shared_ptr<ListMerge> merge)
{
    state_->recordChange(key, CachedValue(std::move(entries), std::move(merge)));
}

std::optional<SharedValueList> PlistSettingsSuite::sharedList(const QString& key) const
{
    std::lock_guard lock(state_->mutex);
    const auto it = state_->values.find(key);
    if (it == state_->values.end())
        return std::nullopt;
    return it->second.listEntries();
}

std::vector<Value> PlistSettingsSuite::keptListChanges(const QString& key) const
{
    std::lock_guard lock(state_->mutex);
    const auto kept = state_->keptListChanges.find(key);
    return kept == state_->keptListChanges.end() ? ValueList() : kept->second;
}

void PlistSettingsSuite::readSavedValue(const QString& key, const std::function<void(const Value*)>& read) const
{
    std::lock_guard lock(state_->mutex);
    if (const auto saved = state_->savedValues.find(key); saved != state_->savedValues.end()) {
        read(saved->second ? &saved->second->read() : nullptr);
        return;
    }
    const auto it = state_->values.find(key);
    read(it == state_->values.end() ? nullptr : &it->second.read());
}

quint64 PlistSettingsSuite::changeStamp() const
{
    std::lock_guard lock(state_->mutex);
    return state_->changesTaken;
}

std::optional<CorruptSettingsFile> PlistSettingsSuite::keepUnreadableValueAside(const QString& key, const QString& reason)
{
    // A read-only suite writes nothing, and so never writes over the value either.
    if (state_->options.readOnly)
        return CorruptSettingsFile{state_->path, QString(), reason, key};
    std::lock_guard saveLock(state_->saveMutex);
    QLockFile lockFile(state_->path + QLatin1String(".lock"));
    if (!lockFile.tryLock(int(state_->options.lockWait.count())))
        return std::nullopt;
    bool made = false;
    return state_->copyAsideFor(key, reason, &made);
}

void PlistSettingsSuite::removeValue(const QString& key)
{
    state_->recordChange(key, std::nullopt);
}

void PlistSettingsSuite::synchronize()
{
    state_->save();
}

bool PlistSettingsSuite::flush()
{
    return state_->save();
}

SettingsStorageState PlistSettingsSuite::storageState() const
{
    std::lock_guard lock(state_->mutex);
    return state_->storageState;
}

std::optional<CorruptSettingsFile> PlistSettingsSuite::takeCorruptFileReport()
{
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->report, std::nullopt);
}

void PlistSettingsSuite::setSaveNoticeHandler(std::function<void(const SettingsSaveNotice&)> handler)
{
    std::vector<SettingsSaveNotice> undelivered;
    {
        std::lock_guard lock(state_->mutex);
        state_->noticeHandler = std::move(handler);
        if (state_->noticeHandler)
            undelivered = std::exchange(state_->undeliveredNotices, {});
    }
    for (const SettingsSaveNotice& notice : undelivered)
        state_->notify(notice);
}

std::optional<qint64> PlistSettingsSuite::storageRoom() const
{
    return state_->roomLeft();
}

bool PlistSettingsSuite::saveBeforeQuit()
{
    if (state_->save())
        return true;
    std::lock_guard saveLock(state_->saveMutex);
    return state_->writeSideFile();
}

bool PlistSettingsSuite::hasPendingChanges() const
{
    std::lock_guard lock(state_->mutex);
    return !state_->changes.empty();
}

bool PlistSettingsSuite::hasUnsavedChange(const QString& key) const
{
    std::lock_guard lock(state_->mutex);
    return state_->changes.contains(key);
}

QString PlistSettingsSuite::filePath() const
{
    return state_->path;
}

bool PlistSettingsSuite::isReadOnly() const
{
    return state_->options.readOnly;
}

Dictionary PlistSettingsSuite::values() const
{
    std::lock_guard lock(state_->mutex);
    Dictionary whole;
    for (auto& [key, value] : state_->values)
        whole.emplace(key, value.read());
    return whole;
}

std::optional<Dictionary> PlistSettingsSuite::readWithStreamedList(const QString& filePath, const QString& listKey,
                                                                   const std::function<void(Value&&)>& entry,
                                                                   const QString& skippedKey,
                                                                   const std::function<bool(std::size_t)>& keepsSkipped)
{
    if (!sideFilesOf(filePath).isEmpty())
        return std::nullopt;
    QByteArray bytes;
    if (readSettingsBytes(filePath, kMaxFileSize, &bytes).kind != SettingsFileContents::Kind::Readable)
        return std::nullopt;
    XmlPlistReader reader;
    reader.streamRootArray(listKey, entry, skippedKey, keepsSkipped);
    return reader.readDictionary(bytes);
}

std::optional<Value> plistValueThroughLibrary(QByteArrayView bytes)
{
    QString problem;
    const PlistNode root = parseThroughLibrary(bytes, PlistSettingsSuite::kMaxFileSize, &problem);
    if (!root)
        return std::nullopt;
    if (plist_get_node_type(root.get()) == PLIST_DICT)
        return Value(toDictionary(root.get()));
    PlistTextCache texts;
    return toValue(root.get(), 0, texts);
}

} // namespace quillery
