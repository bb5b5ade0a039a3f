// The list itself and its storage: the workflow list in the app-group suite, the workflows shipped
// with the app and the built-in one-action sequences.

#include "app/WorkflowLibrary.h"

#include "app/AppLogging.h"
#include "app/Preferences.h"
#include "app/SettingsSaveAlerts.h"
#include "app/StoredLayout.h"
#include "app/StoredWorkflowList.h"
#include "base/MainThread.h"
#include "engine/ActionFactory.h"
#include "engine/BundleInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <span>
#include <utility>

namespace quillery {

// What saves hand over of the notes of workflows kept apart, on their thread.
struct WorkflowLibrary::SavedNotes {
    std::mutex mutex;
    // Written beside the list.
    ValueList written;
    // Taken out of the file by a removal, to be told.
    ValueList taken;
    // The notes a written removal was for: taken out, or gone from the file before.
    QSet<QString> settled;
    // The removal handed over last was written.
    bool removalWritten = false;

    // Has the library tell, on its own thread, what saves handed over.
    static void tellLater(Scheduler& scheduler, const QPointer<WorkflowLibrary>& library)
    {
        scheduler.schedule(std::chrono::milliseconds(0), [library] {
            if (library)
                library->tellKeptApart();
        });
    }
};

WorkflowLibrary::WorkflowLibrary(const AppServices& services, const Preferences& preferences, QObject* parent)
    : QObject(parent), services_(services), preferences_(preferences), savedNotes_(std::make_shared<SavedNotes>())
{
}

WorkflowLibrary::~WorkflowLibrary()
{
    if (notesRemoval_)
        notesRemoval_->withdraw();
}

void WorkflowLibrary::setActionsSeqArray(const SequenceList& sequences)
{
    actionsSeqArray_ = sequences;
    emit actionsSeqArrayChanged();
}

void WorkflowLibrary::setWorkflowsSeqArray(const SequenceList& workflows)
{
    workflowsSeqArray_ = workflows;
    editRoomKnown_ = false;
    noteListChange();
    emit workflowsReset();
    emit workflowsSeqArrayChanged();
}

namespace {

// The revision of a version that the workflow's own differs from: none reaches it.
constexpr quint64 kChangedHere = std::numeric_limits<quint64>::max();

// A workflow held for its conversion on another thread (the settings writer's), which may drop the
// last reference there: the workflow, a QObject of the main thread, is let go of on that thread.
struct WorkflowHeldElsewhere {
    explicit WorkflowHeldElsewhere(TextActionSeqPtr held) : workflow(std::move(held)) {}
    WorkflowHeldElsewhere(const WorkflowHeldElsewhere&) = delete;
    WorkflowHeldElsewhere& operator=(const WorkflowHeldElsewhere&) = delete;
    ~WorkflowHeldElsewhere() { postToMainThread([last = std::move(workflow)] {}); }

    TextActionSeqPtr workflow;
};

// The entries a save hands over: the items' with the kept entries behind them.
SharedValueList entriesOf(const WorkflowListSave& save)
{
    SharedValueList entries;
    entries.reserve(save.items.size() + save.kept.size());
    std::size_t kept = 0;
    const auto putKept = [&](qsizetype behind) {
        for (; kept < save.kept.size() && save.kept[kept].first == behind; ++kept)
            entries.push_back(save.kept[kept].second);
    };
    putKept(-1);
    for (std::size_t i = 0; i < save.items.size(); ++i) {
        entries.push_back(save.items[i].entry);
        putKept(qsizetype(i));
    }
    for (; kept < save.kept.size(); ++kept)
        entries.push_back(save.kept[kept].second);
    return entries;
}

TextActionSeqPtr firstWithId(const SequenceList& list, const QString& id)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](const TextActionSeqPtr& s) { return s->id() == id; });
    return found == list.end() ? nullptr : *found;
}

} // namespace

TextActionSeqPtr WorkflowLibrary::workflowWithId(const QString& id) const { return firstWithId(workflowsSeqArray_, id); }

TextActionSeqPtr WorkflowLibrary::actionSequenceWithId(const QString& id) const
{
    return firstWithId(actionsSeqArray_, id);
}

int WorkflowLibrary::rowOf(const TextActionSeqPtr& workflow) const
{
    const auto found = std::find(workflowsSeqArray_.begin(), workflowsSeqArray_.end(), workflow);
    return found == workflowsSeqArray_.end() ? -1 : int(found - workflowsSeqArray_.begin());
}

void WorkflowLibrary::append(const TextActionSeqPtr& workflow)
{
    workflowsSeqArray_.push_back(workflow);
    editRoomKnown_ = false;
    noteListChange();
    emit workflowsInserted(int(workflowsSeqArray_.size()) - 1, int(workflowsSeqArray_.size()) - 1);
    emit workflowsSeqArrayChanged();
}

void WorkflowLibrary::appendImported(const SequenceList& imported)
{
    // What appending each workflow and moving each favourite to the top as it comes would give,
    // worked out first: moved one at a time, a file of many favourites would take time in the
    // square of its length. The first workflow of an id stays the first as workflows move to the
    // top, so each favourite's is looked up once.
    QHash<QString, TextActionSeqPtr> firstOfId;
    firstOfId.reserve(qsizetype(workflowsSeqArray_.size() + imported.size()));
    QSet<const TextActionSeq*> held;
    held.reserve(qsizetype(workflowsSeqArray_.size()));
    for (const TextActionSeqPtr& workflow : workflowsSeqArray_) {
        held.insert(workflow.get());
        if (!firstOfId.contains(workflow->id()))
            firstOfId.insert(workflow->id(), workflow);
    }
    std::vector<TextActionSeqPtr> movedToTop;
    for (const TextActionSeqPtr& workflow : imported) {
        auto first = firstOfId.find(workflow->id());
        if (first == firstOfId.end())
            first = firstOfId.insert(workflow->id(), workflow);
        if (workflow->isFavorite())
            movedToTop.push_back(*first);
    }
    // The top of the list: the last moved first, each once.
    SequenceList top;
    QSet<const TextActionSeq*> onTop;
    for (auto it = movedToTop.rbegin(); it != movedToTop.rend(); ++it) {
        if (!onTop.contains(it->get())) {
            onTop.insert(it->get());
            top.push_back(*it);
        }
    }

    // Workflows the list held move to the top one by one, in the order of their last moves, each
    // its place here winning over the one the file gives it; the imported ones are inserted in runs
    // where they end up, with their moves stamped in the same order.
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        const TextActionSeqPtr& workflow = *it;
        const bool wasFavorite = workflow->isFavorite();
        if (!wasFavorite)
            workflow->setIsFavorite(true);
        if (!held.contains(workflow.get())) {
            storedEntryOf(workflow).moved = ++moves_;
            continue;
        }
        const int row = rowOf(workflow);
        if (!wasFavorite)
            emit workflowChanged(row);
        move(row, 0);
    }
    const auto insertRun = [this](int at, SequenceList::const_iterator first, SequenceList::const_iterator last) {
        if (first == last)
            return;
        workflowsSeqArray_.insert(workflowsSeqArray_.begin() + at, first, last);
        emit workflowsInserted(at, at + int(last - first) - 1);
    };
    for (auto run = top.cbegin(); run != top.cend();) {
        const auto end = std::find_if(run, top.cend(), [&](const TextActionSeqPtr& w) { return held.contains(w.get()); });
        insertRun(int(run - top.cbegin()), run, end);
        run = end == top.cend() ? end : end + 1;
    }
    SequenceList rest;
    rest.reserve(imported.size());
    for (const TextActionSeqPtr& workflow : imported) {
        if (!onTop.contains(workflow.get()))
            rest.push_back(workflow);
    }
    insertRun(int(workflowsSeqArray_.size()), rest.cbegin(), rest.cend());
    editRoomKnown_ = false;
    noteListChange();
    emit workflowsSeqArrayChanged();
}

void WorkflowLibrary::move(int from, int to)
{
    if (from == to)
        return;
    TextActionSeqPtr workflow = workflowsSeqArray_[from];
    // Its place here wins over the one the file gives it.
    storedEntryOf(workflow).moved = ++moves_;
    noteListChange();
    workflowsSeqArray_.erase(workflowsSeqArray_.begin() + from);
    workflowsSeqArray_.insert(workflowsSeqArray_.begin() + to, std::move(workflow));
    emit workflowMoved(from, to);
    emit workflowsSeqArrayChanged();
}

void WorkflowLibrary::appendUnsaved(const TextActionSeqPtr& workflow)
{
    append(workflow);
    // Made now, a few per turn of a long merge, rather than all at once by the save that follows.
    refreshStoredEntry(storedEntryOf(workflow), workflow);
}

bool WorkflowLibrary::removeAllWithIdUnsaved(const QString& id)
{
    emit workflowRemoving(id);
    bool removed = false;
    for (int row = int(workflowsSeqArray_.size()) - 1; row >= 0; --row) {
        if (workflowsSeqArray_[row]->id() != id)
            continue;
        workflowsSeqArray_.erase(workflowsSeqArray_.begin() + row);
        noteListChange();
        emit workflowRemoved(row);
        removed = true;
        editRoomKnown_ = false;
    }
    if (removed)
        emit workflowsSeqArrayChanged();
    return removed;
}

void WorkflowLibrary::moveUnsaved(const TextActionSeqPtr& workflow, int to)
{
    const int row = rowOf(workflow);
    if (row >= 0)
        move(row, std::clamp(to, 0, int(workflowsSeqArray_.size()) - 1));
}

bool WorkflowLibrary::moveWorkflow(const TextActionSeqPtr& workflow, int to)
{
    if (!admitsChange())
        return false;
    moveUnsaved(workflow, to);
    saveWorkFlowsToUserDefaults(true);
    return true;
}

void WorkflowLibrary::announceChanged(const TextActionSeqPtr& workflow)
{
    // A change made elsewhere (by sync), whose size nothing here counted.
    if (contains(workflow))
        editRoomKnown_ = false;
    announceEdited(workflow);
}

void WorkflowLibrary::announceEdited(const TextActionSeqPtr& workflow)
{
    const int row = rowOf(workflow);
    if (row < 0)
        return;
    noteListChange();
    refreshStoredEntry(storedEntryOf(workflow), workflow);
    emit workflowChanged(row);
}

bool WorkflowLibrary::editWorkflow(const TextActionSeqPtr& workflow, const std::function<void(TextActionSeq&)>& edit)
{
    const int row = rowOf(workflow);
    if (row < 0)
        return false;
    const std::optional<qint64> growth = fieldsGrowth(*workflow, edit);
    // An edit that changes nothing (a sheet writing back what it shows) saves nothing.
    if (!growth)
        return true;
    if (!admitsGrowth(*growth))
        return false;
    const QString id = workflow->id();
    edit(*workflow);
    // The id is what sync and the saved selection know the workflow by.
    workflow->setId(id);
    lastFieldsSize_.workflow = workflow;
    lastFieldsSize_.revision = workflow->revision();
    noteListChange();
    emit workflowChanged(row);
    saveWorkFlowsToUserDefaults(true);
    return true;
}

void WorkflowLibrary::saveWorkFlowsToUserDefaults(bool mirror)
{
    const std::shared_ptr<WorkflowListSave> save = listSave();
    SharedValueList entries = entriesOf(*save);
    if (handedOver_ == entries && save->removed.empty())
        return;
    qCDebug(lcApp) << "saveWorkFlowsToUserDefaults";
    if (unreadableListInPlace_) {
        qCWarning(lcApp) << "The workflows are not saved: the unreadable list in the settings file could not be kept aside";
        return;
    }
    // A hand-over after changes admitsGrowth() counted keeps the room it counted.
    const bool counted = editRoomKnown_ && services_.groupSuite->changeStamp() == suiteStamp_;
    handedOver_ = entries;
    auto merge = std::make_shared<WorkflowListMerge>(
        save, [scheduler = services_.scheduler, notes = savedNotes_,
               self = QPointer<WorkflowLibrary>(this)](WorkflowListSaveOutcome outcome) {
            if (!outcome.notes.empty()) {
                {
                    std::lock_guard lock(notes->mutex);
                    notes->written.insert(notes->written.end(), outcome.notes.begin(), outcome.notes.end());
                }
                SavedNotes::tellLater(*scheduler, self);
            }
            if (!outcome.changedElsewhere)
                return;
            scheduler->schedule(std::chrono::milliseconds(0), [self, outcome = std::move(outcome)]() mutable {
                if (self)
                    self->takeSavedList(std::move(outcome));
            });
        });
    services_.groupSuite->setSharedList(kSavedWorkflowsKey.toString(), std::move(entries), std::move(merge));
    services_.groupSuite->setValue(kVersionKey.toString(), BundleInfo::current().versionText());
    if (counted)
        suiteStamp_ = services_.groupSuite->changeStamp();
    // The list is handed over as this version writes it: the suite counts it from now on.
    unsavedFormGrowth_ = 0;
    emit workflowsSaved();
    if (mirror && preferences_.iCloudSyncEnabled())
        emit workflowMirrorRequested();
    // A deletion may have made room.
    if (storageFull_)
        measureStorage();
}

std::optional<qint64> WorkflowLibrary::measureStorage()
{
    const std::optional<qint64> room = storageRoom();
    editRoom_ = room;
    editRoomKnown_ = true;
    suiteStamp_ = services_.groupSuite->changeStamp();
    const bool full = room && *room < 0;
    if (std::exchange(storageFull_, full) != full)
        emit storageFullChanged(full);
    return room;
}

WorkflowLibrary::StoredEntry& WorkflowLibrary::storedEntryOf(const TextActionSeqPtr& workflow)
{
    StoredEntry& entry = storedEntries_[workflow.get()];
    if (entry.workflow.lock() != workflow) {
        if (entry.version && entry.version->state().entry)
            removedVersions_.push_back(std::move(entry.version));
        entry = StoredEntry{};
        entry.workflow = workflow;
    }
    return entry;
}

std::shared_ptr<WorkflowListSave> WorkflowLibrary::listSave()
{
    const quint64 save = ++saves_;
    auto list = std::make_shared<WorkflowListSave>();
    list->stamp = listStamp_;
    list->notes = notesToWrite_;
    list->items.reserve(workflowsSeqArray_.size());
    std::multimap<QString, const std::shared_ptr<const ListEntry>*> behind;
    for (const auto& [precedingId, entry] : keptListEntries_)
        behind.emplace(precedingId, &entry);
    const auto putBehind = [&](const QString& id, qsizetype item) {
        if (behind.empty())
            return;
        const auto [first, last] = behind.equal_range(id);
        for (auto it = first; it != last; ++it)
            list->kept.emplace_back(item, *it->second);
        behind.erase(first, last);
    };
    putBehind(QString(), -1);
    for (const TextActionSeqPtr& workflow : workflowsSeqArray_) {
        StoredEntry& entry = storedEntryOf(workflow);
        if (entry.save != save) {
            entry.save = save;
            refreshStoredEntry(entry, workflow);
        }
        // A workflow new here: the file holds no version of it.
        if (!entry.version)
            entry.version = std::make_shared<StoredVersion>();
        list->items.push_back({entry.version, entry.stored, entry.revision, entry.moved, workflow});
        putBehind(workflow->id(), qsizetype(list->items.size()) - 1);
    }
    // Those whose workflow is gone, in their original order.
    for (const auto& [precedingId, entry] : keptListEntries_) {
        if (behind.contains(precedingId))
            list->kept.emplace_back(qsizetype(list->items.size()), entry);
    }
    // Workflows no longer in the list leave the cache; the file's versions of them are deleted
    // once a save wrote that.
    std::erase_if(storedEntries_, [&](auto& entry) {
        if (entry.second.save == save)
            return false;
        if (entry.second.version && entry.second.version->state().entry)
            removedVersions_.push_back(std::move(entry.second.version));
        return true;
    });
    std::erase_if(removedVersions_, [](const std::shared_ptr<StoredVersion>& version) { return !version->state().entry; });
    list->removed = removedVersions_;
    return list;
}

void WorkflowLibrary::refreshStoredEntry(StoredEntry& entry, const TextActionSeqPtr& workflow)
{
    // Read before the dictionary is made: a change in between only makes the next save convert
    // again.
    const quint64 revision = workflow->revision();
    if (entry.stored && entry.revision == revision && entry.workflow.lock() == workflow)
        return;
    entry.workflow = workflow;
    entry.revision = revision;
    // Workflows are safe to read on any thread, but end on the main thread.
    const auto held = std::make_shared<const WorkflowHeldElsewhere>(workflow);
    entry.stored = std::make_shared<const ListEntry>([held] { return Value(held->workflow->toDictionary(true)); });
}

WorkflowLibrary::LoadOutcome WorkflowLibrary::loadWorkflowsFromUserDefaults()
{
    // A suite whose file could not be read at all holds nothing, which must not pass for a first
    // start: seeding and saving would write over the file it keeps aside.
    if (services_.groupSuite->storageState() == SettingsStorageState::Corrupt) {
        qCWarning(lcApp) << "The saved workflow list could not be read; it is left as it is";
        return LoadOutcome::unreadable;
    }
    const QString listKey = kSavedWorkflowsKey.toString();
    // Looked at in place: a long list is too large to copy.
    bool stored = false;
    bool storedAsList = false;
    services_.groupSuite->readValue(listKey, [&](const Value* value) {
        stored = value;
        storedAsList = value && value->isList();
    });
    const bool hasVersion = services_.groupSuite->stringValue(kVersionKey.toString()).has_value();

    setWorkflowsSeqArray({});
    keptListEntries_.clear();
    storedEntries_.clear();
    removedVersions_.clear();
    handedOver_.reset();
    // Workflows kept apart that the file holds untold: told once a save took their notes out.
    services_.groupSuite->readValue(kKeptApartNotesKey.toString(), [this](const Value* notes) {
        if (!notes || !notes->asList())
            return;
        QSet<QString> seen;
        for (const Value& note : untoldNotes_)
            seen.insert(keptApartNoteId(note));
        for (const Value& note : *notes->asList()) {
            const QString id = keptApartNoteId(note);
            if (id.isEmpty() || seen.contains(id) || !keptApartOfNote(note))
                continue;
            seen.insert(id);
            untoldNotes_.push_back(note);
        }
    });
    handOverNotesRemoval();
    if (stored && !storedAsList) {
        // Neither a first start nor a list: what it holds is kept in a copy of its file, told, and
        // the list starts empty. Without a copy, nothing may write over it.
        const QString reason = QStringLiteral("they are stored as something other than a list");
        qCWarning(lcApp) << "The saved workflow list could not be read:" << reason;
        std::optional<CorruptSettingsFile> kept = services_.groupSuite->keepUnreadableValueAside(listKey, reason);
        unreadableListInPlace_ = !kept;
        if (!kept)
            unreadableList_ = CorruptSettingsFile{services_.groupSuite->filePath(), QString(), reason, listKey};
        presentStorageAlert(SettingsSaveAlerts::alertFor(kept ? *kept : *unreadableList_));
        return LoadOutcome::unreadable;
    }
    // The file's list, with the changes that earlier processes could not save taken back onto it
    // through the merged save's table.
    const std::vector<Value> kept = services_.groupSuite->keptListChanges(listKey);
    if (!stored && kept.empty()) {
        loadBundledWorkflows();
        return LoadOutcome::firstStart;
    }
    const std::optional<SharedValueList> inFile = services_.groupSuite->sharedList(listKey);
    TakenBackList taken;
    if (!kept.empty()) {
        taken = takeBackChanges(inFile.value_or(SharedValueList()), kept);
    } else if (inFile) {
        taken.list.reserve(inFile->size());
        for (const std::shared_ptr<const ListEntry>& entry : *inFile)
            taken.list.push_back({entry, entry, false});
    }
    SequenceList workflows;
    // What the list grows by once this version writes it: each workflow's dictionary as made now,
    // which the first save hands over, against the one read.
    qint64 formGrowth = 0;
    // An entry that is not a dictionary is no workflow; it is kept for the saves, and the rest of
    // the list still loads.
    QString precedingId;
    for (TakenBackList::Element& element : taken.list) {
        const Value& entry = element.entry->value();
        if (const Dictionary* dictionary = entry.asDictionary()) {
            TextActionSeqPtr workflow = TextActionSeq::fromDictionary(*dictionary);
            workflow->setAllowToEdit(true);
            precedingId = workflow->id();
            StoredEntry& saved = storedEntries_[workflow.get()];
            saved.workflow = workflow;
            saved.revision = workflow->revision();
            Value own(workflow->toDictionary(true));
            formGrowth += storedLayout::workflowSize(own) - storedLayout::workflowSize(entry);
            saved.stored = std::make_shared<const ListEntry>(std::move(own));
            // What the file holds, which changes made here start from; a version taken back
            // differs from it.
            const quint64 startedFrom = element.inFile == element.entry ? saved.revision : kChangedHere;
            saved.version = element.inFile ? std::make_shared<StoredVersion>(std::move(element.inFile), startedFrom)
                                           : std::make_shared<StoredVersion>();
            if (element.placed)
                saved.moved = ++moves_;
            workflows.push_back(std::move(workflow));
        } else {
            keptListEntries_.emplace_back(precedingId, element.entry);
        }
    }
    for (std::shared_ptr<const ListEntry>& removed : taken.removed)
        removedVersions_.push_back(std::make_shared<StoredVersion>(std::move(removed), 0));
    setWorkflowsSeqArray(workflows);
    if (!taken.keptApart.empty()) {
        qCWarning(lcApp) << taken.keptApart.size() << "workflows kept from an earlier run were changed meanwhile by another"
                         << "writer of the settings file; both changes are kept";
        // Told once the save that writes the list taking them back wrote them.
        notesToWrite_->add(keptApartNotes(taken.keptApart));
    }
    // Changes taken back from a side file stand over the file's list, which the versions are.
    const bool takenBack = services_.groupSuite->hasUnsavedChange(listKey);
    if (takenBack) {
        services_.groupSuite->readSavedValue(listKey, [this](const Value* saved) {
            versionsFromSavedList(saved && saved->isList() ? *saved->asList() : ValueList());
        });
    }
    // A save writes this version's text under the version key too.
    const QString versionKey = kVersionKey.toString();
    const std::optional<Value> version = services_.groupSuite->value(versionKey);
    unsavedFormGrowth_ = formGrowth + storedLayout::rootEntrySize(versionKey, Value(BundleInfo::current().versionText()))
                       - (version ? storedLayout::rootEntrySize(versionKey, *version) : 0);
    // A list saved before the version entry existed gets the shipped workflows once, and is saved;
    // one taken back is handed over at once, to be written onto the file's list.
    if (!hasVersion)
        loadBundledWorkflows();
    else if (takenBack || !kept.empty())
        saveWorkFlowsToUserDefaults(false);
    else
        handedOver_ = entriesOf(*listSave());
    // A file that was read may be one that no save could write again; the suite tells of one that
    // it could not write itself, this of one that this version could not.
    const std::optional<qint64> suiteRoom = services_.groupSuite->storageRoom();
    const std::optional<qint64> room = measureStorage();
    if (room && *room < 0 && suiteRoom && *suiteRoom >= 0) {
        qCWarning(lcApp) << "The saved workflows take" << -*room << "bytes more than their settings file can hold once saved";
        presentStorageAlert(SettingsSaveAlerts::fullFileAlert(services_.groupSuite->filePath(), -*room));
    }
    return LoadOutcome::loaded;
}

void WorkflowLibrary::versionsFromSavedList(const ValueList& saved)
{
    // The changes come without the versions they started from: each differing workflow counts as
    // changed on both sides, so that neither version is lost.
    const QString idKey = QStringLiteral("Id");
    QHash<QString, std::vector<std::size_t>> byId;
    for (std::size_t at = 0; at < saved.size(); ++at) {
        if (const Dictionary* dictionary = saved[at].asDictionary()) {
            if (const std::optional<QString> id = stringValue(*dictionary, idKey))
                byId[*id].push_back(at);
        }
    }
    QHash<QString, std::size_t> seen;
    for (const TextActionSeqPtr& workflow : workflowsSeqArray_) {
        StoredEntry& entry = storedEntries_[workflow.get()];
        const QString id = workflow->id();
        const auto candidates = byId.constFind(id);
        std::size_t& next = seen[id];
        if (candidates == byId.constEnd() || next >= candidates->size()) {
            // New in the changes taken back.
            entry.version = std::make_shared<StoredVersion>();
            continue;
        }
        const std::size_t at = (*candidates)[next++];
        const auto inFile = std::make_shared<const ListEntry>(saved[at]);
        if (readTheSame(*entry.version->state().entry, *inFile))
            entry.version = std::make_shared<StoredVersion>(inFile, entry.revision);
        else
            entry.version = std::make_shared<StoredVersion>(
                std::make_shared<const ListEntry>(Value(Dictionary{{idKey, id}})), kChangedHere);
    }
}

void WorkflowLibrary::takeSavedList(WorkflowListSaveOutcome outcome)
{
    const WorkflowListSave& save = *outcome.save;
    if (!outcome.changedElsewhere || save.stamp != listStamp_)
        return;
    std::vector<TextActionSeqPtr> items;
    items.reserve(save.items.size());
    for (const WorkflowListSave::Item& item : save.items) {
        TextActionSeqPtr workflow = item.workflow.lock();
        // Changed here since that save: the next one finds what changed elsewhere again.
        if (!workflow || workflow->revision() != item.revision)
            return;
        items.push_back(std::move(workflow));
    }
    qCDebug(lcApp) << "the list takes what another writer of the settings file changed";
    SequenceList list;
    list.reserve(outcome.list.size());
    keptListEntries_.clear();
    std::vector<bool> stays(items.size(), false);
    std::vector<TextActionSeqPtr> replaced;
    QString precedingId;
    for (const WorkflowListSaveOutcome::Element& element : outcome.list) {
        TextActionSeqPtr workflow;
        const Dictionary* dictionary = element.entry->value().asDictionary();
        switch (element.source) {
        case WorkflowListSaveOutcome::Source::mine:
            workflow = items[std::size_t(element.item)];
            break;
        case WorkflowListSaveOutcome::Source::theirs:
            workflow = items[std::size_t(element.item)];
            if (dictionary) {
                workflow->takeStoredFields(*TextActionSeq::fromDictionary(*dictionary));
                save.items[std::size_t(element.item)].version->set(element.entry, workflow->revision());
                replaced.push_back(workflow);
            }
            break;
        case WorkflowListSaveOutcome::Source::other:
            if (!dictionary) {
                keptListEntries_.emplace_back(precedingId, element.entry);
                continue;
            }
            workflow = TextActionSeq::fromDictionary(*dictionary);
            workflow->setAllowToEdit(true);
            break;
        }
        if (element.item >= 0)
            stays[std::size_t(element.item)] = true;
        // A workflow read here is handed over as the file holds it until it changes.
        if (element.source != WorkflowListSaveOutcome::Source::mine) {
            StoredEntry& entry = storedEntryOf(workflow);
            entry.revision = workflow->revision();
            entry.stored = element.entry;
            if (!entry.version)
                entry.version = std::make_shared<StoredVersion>(element.entry, entry.revision);
        }
        precedingId = workflow->id();
        list.push_back(std::move(workflow));
    }
    // Deleted elsewhere: the file holds them no more.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (stays[i])
            continue;
        save.items[i].version->forget();
        storedEntries_.erase(items[i].get());
        emit workflowRemoving(items[i]->id());
        // Also with sync off, as a deletion made here: it goes out once sync is on.
        emit workflowHideRequested(items[i]->id(), true);
    }
    setWorkflowsSeqArray(list);
    for (const TextActionSeqPtr& workflow : replaced)
        emit workflowChanged(rowOf(workflow));
    handedOver_ = entriesOf(*listSave());
    emit workflowsChangedElsewhere();
    if (preferences_.iCloudSyncEnabled())
        emit workflowMirrorRequested();
}

std::vector<WorkflowKeptApart> WorkflowLibrary::takeSavedNotes()
{
    ValueList written;
    ValueList taken;
    QSet<QString> settled;
    bool removalWritten = false;
    {
        std::lock_guard lock(savedNotes_->mutex);
        written.swap(savedNotes_->written);
        taken.swap(savedNotes_->taken);
        settled.swap(savedNotes_->settled);
        removalWritten = std::exchange(savedNotes_->removalWritten, false);
    }
    if (removalWritten)
        notesRemoval_.reset();
    QSet<QString> untold;
    for (const Value& note : untoldNotes_)
        untold.insert(keptApartNoteId(note));
    for (Value& note : written) {
        const QString id = keptApartNoteId(note);
        if (!settled.contains(id) && !untold.contains(id)) {
            untold.insert(id);
            untoldNotes_.push_back(std::move(note));
        }
    }
    std::erase_if(untoldNotes_, [&settled](const Value& note) { return settled.contains(keptApartNoteId(note)); });
    if (!written.empty())
        qCWarning(lcApp) << written.size() << "workflows were changed here and by another writer of the settings file;"
                         << "both changes are kept";
    std::vector<WorkflowKeptApart> keptApart;
    for (const Value& note : taken) {
        if (std::optional<WorkflowKeptApart> told = keptApartOfNote(note))
            keptApart.push_back(std::move(*told));
    }
    return keptApart;
}

void WorkflowLibrary::handOverNotesRemoval(qsizetype room)
{
    // Each removal takes out what one alert names, and the next waits until that alert was
    // answered: the notes of workflows nobody was shown stay in the file.
    if (notesRemoval_ || !unansweredKeptApart_.empty() || untoldNotes_.empty() || room <= 0)
        return;
    QSet<QString> ids;
    for (qsizetype i = 0; i < std::min(room, qsizetype(untoldNotes_.size())); ++i)
        ids.insert(keptApartNoteId(untoldNotes_[std::size_t(i)]));
    const auto told = [notes = savedNotes_, ids, scheduler = services_.scheduler,
                       self = QPointer<WorkflowLibrary>(this)](ValueList taken) {
        {
            std::lock_guard lock(notes->mutex);
            notes->taken.insert(notes->taken.end(), taken.begin(), taken.end());
            notes->settled.unite(ids);
            notes->removalWritten = true;
        }
        SavedNotes::tellLater(*scheduler, self);
    };
    notesRemoval_ = std::make_shared<KeptApartNotesRemoval>(ids, told);
    // What the file holds once they are out, as far as this program knows.
    const QString key = kKeptApartNotesKey.toString();
    SharedValueList remaining;
    if (const std::optional<SharedValueList> held = services_.groupSuite->sharedList(key)) {
        std::copy_if(held->begin(), held->end(), std::back_inserter(remaining), [&ids](const std::shared_ptr<const ListEntry>& note) {
            return !ids.contains(keptApartNoteId(note->value()));
        });
    }
    services_.groupSuite->setSharedList(key, std::move(remaining), notesRemoval_);
}

void WorkflowLibrary::tellKeptApart()
{
    const std::vector<WorkflowKeptApart> keptApart = takeSavedNotes();
    if (!keptApart.empty()) {
        Alert alert = keptApartAlert(services_.groupSuite->filePath(), keptApart, qsizetype(untoldNotes_.size()));
        // Their notes are out of the file: until the alert is answered, a quit tells them again.
        const quint64 number = ++keptApartAlerts_;
        unansweredKeptApart_.emplace(number, keptApart);
        alert.buttons.front().handler = [self = QPointer<WorkflowLibrary>(this), number](const std::optional<QString>&) {
            if (self)
                self->keptApartAnswered(number);
        };
        presentAlert(std::move(alert));
    }
    handOverNotesRemoval();
}

void WorkflowLibrary::keptApartAnswered(quint64 alert)
{
    unansweredKeptApart_.erase(alert);
    handOverNotesRemoval();
}

std::optional<Alert> WorkflowLibrary::takeKeptApartBeforeQuit()
{
    std::vector<WorkflowKeptApart> keptApart;
    for (const auto& [number, told] : std::exchange(unansweredKeptApart_, {}))
        keptApart.insert(keptApart.end(), told.begin(), told.end());
    const std::vector<WorkflowKeptApart> taken = takeSavedNotes();
    keptApart.insert(keptApart.end(), taken.begin(), taken.end());
    handOverNotesRemoval(kKeptApartNamed - qsizetype(keptApart.size()));
    if (notesRemoval_) {
        services_.groupSuite->synchronize();
        const std::vector<WorkflowKeptApart> takenNow = takeSavedNotes();
        keptApart.insert(keptApart.end(), takenNow.begin(), takenNow.end());
        // Not taken out of the file: no later save of this program may take them out untold.
        if (notesRemoval_)
            notesRemoval_->withdraw();
    }
    if (!untoldNotes_.empty())
        qCWarning(lcApp) << untoldNotes_.size() << "workflows kept apart are told at the next start";
    if (keptApart.empty())
        return std::nullopt;
    return keptApartAlert(services_.groupSuite->filePath(), keptApart, qsizetype(untoldNotes_.size()));
}

namespace {

// A name as an alert shows it: a long one cut, never inside a surrogate pair.
QString shownName(const QString& name)
{
    if (name.size() <= WorkflowLibrary::kKeptApartNameShown)
        return name;
    qsizetype kept = WorkflowLibrary::kKeptApartNameShown - 1;
    if (name[kept].isLowSurrogate())
        --kept;
    return name.first(kept) + u'\u2026';
}

} // namespace

Alert WorkflowLibrary::keptApartAlert(const QString& path, const std::vector<WorkflowKeptApart>& keptApart, qsizetype later)
{
    QStringList lines;
    const qsizetype named = std::min(qsizetype(keptApart.size()), kKeptApartNamed);
    for (const WorkflowKeptApart& workflow : std::span(keptApart).first(std::size_t(named))) {
        const QString name = shownName(workflow.name);
        switch (workflow.kind) {
        case WorkflowKeptApart::Kind::changedInBoth:
            lines << QStringLiteral("\u201C%1\u201D: yours is kept, the other program\u2019s version as \u201C%2\u201D")
                         .arg(name, shownName(workflow.copyName));
            break;
        case WorkflowKeptApart::Kind::deletedElsewhere:
            lines << QStringLiteral("\u201C%1\u201D: deleted by the other program, kept with your changes").arg(name);
            break;
        case WorkflowKeptApart::Kind::deletedHere:
            lines << QStringLiteral("\u201C%1\u201D: changed by the other program after you deleted it, kept with its changes")
                         .arg(name);
            break;
        }
    }
    if (const qsizetype more = qsizetype(keptApart.size()) - named + later; more > 0) {
        lines << (more == 1 ? QStringLiteral("and 1 more workflow, named in the next alert")
                            : QStringLiteral("and %1 more workflows, named in the next alert").arg(QLocale().toString(more)));
    }
    return {QStringLiteral("Workflows Changed Elsewhere"),
            QStringLiteral("Another program changed saved workflows in %1 that you changed here too:\n%2")
                .arg(QFileInfo(path).fileName(), lines.join(u'\n')),
            std::nullopt,
            {{QStringLiteral("OK"), AlertButtonRole::Default, [](const std::optional<QString>&) {}}}};
}

void WorkflowLibrary::loadBundledWorkflows()
{
    if (!QFile::exists(services_.bundledWorkflowsPath))
        return;
    if (const std::optional<SequenceList> shipped = readBundledWorkflows(services_.bundledWorkflowsPath)) {
        qCDebug(lcApp) << "shipped workflows:" << shipped->size();
        for (const TextActionSeqPtr& workflow : *shipped) {
            append(workflow);
            // The first workflow with that id moves to the top, which may be a saved one.
            if (workflow->isFavorite())
                moveFavoriteToTopUnsaved(workflow->id());
        }
    }
    saveWorkFlowsToUserDefaults(true);
}

bool WorkflowLibrary::moveFavoriteToTopUnsaved(const QString& id)
{
    const TextActionSeqPtr workflow = workflowWithId(id);
    if (!workflow)
        return false;
    const int row = rowOf(workflow);
    if (!workflow->isFavorite()) {
        workflow->setIsFavorite(true);
        noteListChange();
        emit workflowChanged(row);
    }
    move(row, 0);
    return true;
}

void WorkflowLibrary::buildActionSequences()
{
    SequenceList sequences;
    sequences.reserve(kTextActionTypeCount);
    for (TextActionType kind : allTextActionTypes()) {
        auto sequence = std::make_shared<TextActionSeq>(displayName(kind));
        sequence->setId(builtInID(kind));
        TextActionPtr action = makeAction(kind);
        sequence->setIcon(iconName(action->type()));
        sequence->setActionsArray({std::move(action)});
        sequences.push_back(std::move(sequence));
    }
    sortByLowercasedName(sequences);
    setActionsSeqArray(sequences);
}

} // namespace quillery
