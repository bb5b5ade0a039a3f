// The list itself and its storage: the workflow list in the app-group suite, the workflows shipped
// with the app and the built-in one-action sequences.

#include "app/WorkflowLibrary.h"

#include "app/AppLogging.h"
#include "app/Preferences.h"
#include "app/SettingsSaveAlerts.h"
#include "app/StoredWorkflowList.h"
#include "base/MainThread.h"
#include "engine/ActionFactory.h"
#include "engine/BundleInfo.h"
#include "platform/plist/StoredSize.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <utility>

namespace quillery {

WorkflowLibrary::WorkflowLibrary(const AppServices& services, const Preferences& preferences, QObject* parent)
    : QObject(parent), services_(services), preferences_(preferences)
{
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
    emit workflowsReset();
    emit workflowsSeqArrayChanged();
}

namespace {

// A workflow held for its conversion on another thread (the settings writer's), which may drop the
// last reference there: the workflow, a QObject of the main thread, is let go of on that thread.
struct WorkflowHeldElsewhere {
    explicit WorkflowHeldElsewhere(TextActionSeqPtr held) : workflow(std::move(held)) {}
    WorkflowHeldElsewhere(const WorkflowHeldElsewhere&) = delete;
    WorkflowHeldElsewhere& operator=(const WorkflowHeldElsewhere&) = delete;
    ~WorkflowHeldElsewhere() { postToMainThread([last = std::move(workflow)] {}); }

    TextActionSeqPtr workflow;
};

// The depths of the settings file's root values and of the workflows in their list.
constexpr int kRootValueDepth = 1;
constexpr int kListEntryDepth = 2;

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
    emit workflowInserted(int(workflowsSeqArray_.size()) - 1);
    emit workflowsSeqArrayChanged();
}

void WorkflowLibrary::move(int from, int to)
{
    if (from == to)
        return;
    TextActionSeqPtr workflow = workflowsSeqArray_[from];
    workflowsSeqArray_.erase(workflowsSeqArray_.begin() + from);
    workflowsSeqArray_.insert(workflowsSeqArray_.begin() + to, std::move(workflow));
    emit workflowMoved(from, to);
    emit workflowsSeqArrayChanged();
}

void WorkflowLibrary::appendUnsaved(const TextActionSeqPtr& workflow)
{
    append(workflow);
    // Made now, a few per turn of a long merge, rather than all at once by the save that follows.
    refreshStoredEntry(storedEntries_[workflow.get()], workflow);
}

bool WorkflowLibrary::removeAllWithIdUnsaved(const QString& id)
{
    emit workflowRemoving(id);
    bool removed = false;
    for (int row = int(workflowsSeqArray_.size()) - 1; row >= 0; --row) {
        if (workflowsSeqArray_[row]->id() != id)
            continue;
        workflowsSeqArray_.erase(workflowsSeqArray_.begin() + row);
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
    refreshStoredEntry(storedEntries_[workflow.get()], workflow);
    emit workflowChanged(row);
}

bool WorkflowLibrary::editWorkflow(const TextActionSeqPtr& workflow, const std::function<void(TextActionSeq&)>& edit)
{
    const int row = rowOf(workflow);
    if (row < 0 || !admitsGrowth(fieldsGrowth(*workflow, edit)))
        return false;
    const QString id = workflow->id();
    edit(*workflow);
    // The id is what sync and the saved selection know the workflow by.
    workflow->setId(id);
    lastFieldsSize_.workflow = workflow;
    lastFieldsSize_.revision = workflow->revision();
    emit workflowChanged(row);
    saveWorkFlowsToUserDefaults(true);
    return true;
}

void WorkflowLibrary::saveWorkFlowsToUserDefaults(bool mirror)
{
    qCDebug(lcApp) << "saveWorkFlowsToUserDefaults";
    services_.groupSuite->setSharedList(kSavedWorkflowsKey.toString(), storedList());
    services_.groupSuite->setValue(kVersionKey.toString(), BundleInfo::current().versionText());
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
    const bool full = room && *room < 0;
    if (std::exchange(storageFull_, full) != full)
        emit storageFullChanged(full);
    return room;
}

SharedValueList WorkflowLibrary::storedList()
{
    const quint64 save = ++saves_;
    const auto storedOf = [&](const TextActionSeqPtr& workflow) {
        StoredEntry& entry = storedEntries_[workflow.get()];
        if (entry.save == save)
            return entry.stored;
        entry.save = save;
        refreshStoredEntry(entry, workflow);
        return entry.stored;
    };
    SharedValueList stored;
    stored.reserve(workflowsSeqArray_.size() + keptListEntries_.size());
    std::multimap<QString, const std::shared_ptr<const ListEntry>*> behind;
    for (const auto& [precedingId, entry] : keptListEntries_)
        behind.emplace(precedingId, &entry);
    const auto putBehind = [&](const QString& id) {
        if (behind.empty())
            return;
        const auto [first, last] = behind.equal_range(id);
        for (auto it = first; it != last; ++it)
            stored.push_back(*it->second);
        behind.erase(first, last);
    };
    putBehind(QString());
    for (const TextActionSeqPtr& workflow : workflowsSeqArray_) {
        stored.push_back(storedOf(workflow));
        putBehind(workflow->id());
    }
    // Those whose workflow is gone, in their original order.
    for (const auto& [precedingId, entry] : keptListEntries_) {
        if (behind.contains(precedingId))
            stored.push_back(entry);
    }
    // Workflows no longer in the list leave the cache.
    std::erase_if(storedEntries_, [save](const auto& entry) { return entry.second.save != save; });
    return stored;
}

void WorkflowLibrary::refreshStoredEntry(StoredEntry& entry, const TextActionSeqPtr& workflow)
{
    // Read before the dictionary is made: a change in between only makes the next save convert
    // again. An entry whose workflow is gone was left by another that had the same address.
    const quint64 revision = workflow->revision();
    if (entry.stored && entry.revision == revision && !entry.workflow.expired())
        return;
    entry.workflow = workflow;
    entry.revision = revision;
    // Workflows are safe to read on any thread, but end on the main thread.
    const auto held = std::make_shared<const WorkflowHeldElsewhere>(workflow);
    entry.stored = std::make_shared<const ListEntry>([held] { return Value(held->workflow->toDictionary(true)); });
}

bool WorkflowLibrary::savedWorkflowsUnreadable(const std::optional<Value>& stored) const
{
    // Something other than a list under the key is a damaged list, not a first start: seeding and
    // saving would write over it. A suite whose file could not be read at all holds nothing, which
    // must not pass for a first start either.
    return (stored && !stored->isList())
        || services_.groupSuite->storageState() == SettingsStorageState::Corrupt;
}

WorkflowLibrary::LoadOutcome WorkflowLibrary::loadWorkflowsFromUserDefaults()
{
    const std::optional<Value> stored = services_.groupSuite->value(kSavedWorkflowsKey.toString());
    if (savedWorkflowsUnreadable(stored)) {
        qCWarning(lcApp) << "The saved workflow list could not be read; it is left as it is";
        return LoadOutcome::unreadable;
    }
    const bool hasVersion = services_.groupSuite->stringValue(kVersionKey.toString()).has_value();

    setWorkflowsSeqArray({});
    keptListEntries_.clear();
    if (!stored) {
        loadBundledWorkflows();
        return LoadOutcome::firstStart;
    }
    SequenceList workflows;
    // What the list grows by once this version writes it: each workflow's dictionary as made now,
    // which the first save hands over, against the one read.
    qint64 formGrowth = 0;
    // An entry that is not a dictionary is no workflow; it is kept for the saves, and the rest of
    // the list still loads.
    QString precedingId;
    for (const Value& entry : *stored->asList()) {
        if (const Dictionary* dictionary = entry.asDictionary()) {
            TextActionSeqPtr workflow = TextActionSeq::fromDictionary(*dictionary);
            workflow->setAllowToEdit(true);
            precedingId = workflow->id();
            StoredEntry& saved = storedEntries_[workflow.get()];
            saved.workflow = workflow;
            saved.revision = workflow->revision();
            Value own(workflow->toDictionary(true));
            formGrowth += storedSizeOf(own, kListEntryDepth) - storedSizeOf(entry, kListEntryDepth);
            saved.stored = std::make_shared<const ListEntry>(std::move(own));
            workflows.push_back(std::move(workflow));
        } else {
            keptListEntries_.emplace_back(precedingId, std::make_shared<const ListEntry>(entry));
        }
    }
    setWorkflowsSeqArray(workflows);
    // A save writes this version's text under the version key too.
    const QString versionKey = kVersionKey.toString();
    const auto versionEntrySize = [&versionKey](const Value& version) {
        return storedEntrySize(versionKey, storedSizeOf(version, kRootValueDepth), kRootValueDepth - 1);
    };
    const std::optional<Value> version = services_.groupSuite->value(versionKey);
    unsavedFormGrowth_ = formGrowth + versionEntrySize(Value(BundleInfo::current().versionText()))
                       - (version ? versionEntrySize(*version) : 0);
    // A list saved before the version entry existed gets the shipped workflows once, and is saved.
    if (!hasVersion)
        loadBundledWorkflows();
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
