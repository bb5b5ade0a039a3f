/*
 * Merges this process's workflow list with the list that another writer left in the shared file.
 * StoredVersion keeps, under a mutex, the entry each workflow was last written as, with its
 * revision and move count. WorkflowListMerge::merged matches those versions to the file's
 * elements, decides per item whether to write its own, take the file's or drop it, rebuilds the
 * order, and adds renamed copies when both sides changed one workflow; written() then applies the
 * recorded updates and hands the outcome on. changesToKeep turns unsaved changes into values that
 * takeBackChanges can later replay onto a file's list through the same merge.
 */
#include "app/WorkflowListSave.h"

#include "app/SequenceOrder.h"
#include "base/Uuid.h"
#include "engine/TextActionSeq.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quillery {

// Returns a copy taken under the lock, so a caller on another thread sees an entry, revision and
// move count from one moment.
StoredVersion::State StoredVersion::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void StoredVersion::set(std::shared_ptr<const ListEntry> entry, quint64 revision)
{
    std::lock_guard lock(mutex_);
    state_.entry = std::move(entry);
    state_.revision = revision;
}

// Keeps the highest move count seen, so a smaller count recorded later cannot lower it.
void StoredVersion::place(quint64 move)
{
    std::lock_guard lock(mutex_);
    state_.placed = std::max(state_.placed, move);
}

// Drops only the entry; a state without one counts as never written, and merged() then places the
// item by this process's order.
void StoredVersion::forget()
{
    std::lock_guard lock(mutex_);
    state_.entry.reset();
}

void NotesToWrite::add(const ValueList& notes)
{
    std::lock_guard lock(mutex_);
    notes_.insert(notes_.end(), notes.begin(), notes.end());
}

ValueList NotesToWrite::notes() const
{
    std::lock_guard lock(mutex_);
    return notes_;
}

// Removes each note equal to one in the given list, so notes added after notes() was read stay for
// the next write.
void NotesToWrite::written(const ValueList& notes)
{
    std::lock_guard lock(mutex_);
    std::erase_if(notes_, [&](const Value& note) { return std::find(notes.begin(), notes.end(), note) != notes.end(); });
}

namespace {

const QString kIdKey = QStringLiteral("Id");
const QString kNameKey = QStringLiteral("Name");
// The keys of one change that changesToKeep() keeps.
const QString kBaseKey = QStringLiteral("Base");
const QString kOwnKey = QStringLiteral("Own");
const QString kDeletedKey = QStringLiteral("Deleted");
const QString kPlacedKey = QStringLiteral("Placed");
const QString kAfterKey = QStringLiteral("After");
// The keys of a note of a workflow kept apart.
const QString kKindKey = QStringLiteral("Kind");
const QString kCopyNameKey = QStringLiteral("CopyName");

// Both keptApartNotes and keptApartOfNote go through this table: a note whose Kind names no entry
// here reads back as nullopt.
constexpr std::pair<WorkflowKeptApart::Kind, QStringView> kKeptApartKinds[] = {
    {WorkflowKeptApart::Kind::changedInBoth, u"ChangedInBoth"},
    {WorkflowKeptApart::Kind::deletedElsewhere, u"DeletedElsewhere"},
    {WorkflowKeptApart::Kind::deletedHere, u"DeletedHere"},
};

// Gives nullopt for a value that is no dictionary or that stringValue finds no Id in.
std::optional<QString> idOf(const Value& value)
{
    const Dictionary* dictionary = value.asDictionary();
    return dictionary ? stringValue(*dictionary, kIdKey) : std::nullopt;
}

QString nameOf(const Value& value)
{
    const Dictionary* dictionary = value.asDictionary();
    return dictionary ? stringValue(*dictionary, kNameKey).value_or(QString()) : QString();
}

// One version this process started from (an item's or a deleted workflow's) and the element of the
// file's list that stands for it now.
struct Match {
    std::optional<qsizetype> element;
    // The element holds that version unchanged.
    bool unchanged = false;
};

// Finds for each version the element of the file's list that stands for it: one with its id that
// holds it unchanged, else the first other with its id that no version took.
std::vector<Match> matchVersions(const std::vector<const ListEntry*>& versions, const SharedValueList& theirs)
{
    // Element indexes per id in file order, so that each pass takes the earliest element still
    // free.
    QHash<QString, std::vector<qsizetype>> byId;
    for (qsizetype i = 0; i < qsizetype(theirs.size()); ++i) {
        if (const std::optional<QString> id = idOf(theirs[std::size_t(i)]->value()))
            byId[*id].push_back(i);
    }
    std::vector<Match> matches(versions.size());
    // Marks elements already matched, so no element stands for two versions.
    std::vector<bool> taken(theirs.size(), false);
    std::vector<std::optional<QString>> ids(versions.size());
    for (std::size_t v = 0; v < versions.size(); ++v) {
        // A null version (an item never written) keeps no id and matches nothing.
        if (versions[v])
            ids[v] = idOf(versions[v]->value());
    }
    // The first pass takes only elements that read the same as the version, the second any left
    // with its id. For example, with a version of id X and X at elements 2 (changed) and 5
    // (unchanged), the version takes 5 as unchanged, and a second version of id X can still take 2
    // in the second pass.
    for (const bool unchanged : {true, false}) {
        for (std::size_t v = 0; v < versions.size(); ++v) {
            if (!ids[v] || matches[v].element)
                continue;
            const auto candidates = byId.constFind(*ids[v]);
            if (candidates == byId.constEnd())
                continue;
            for (const qsizetype i : *candidates) {
                if (taken[std::size_t(i)] || (unchanged && !readTheSame(*theirs[std::size_t(i)], *versions[v])))
                    continue;
                taken[std::size_t(i)] = true;
                matches[v] = {i, unchanged};
                break;
            }
        }
    }
    return matches;
}

} // namespace

// Each note gets a fresh id, which is what keptApartNoteId reads and KeptApartNotesRemoval removes
// by; the copy name is stored only for changedInBoth.
ValueList keptApartNotes(const std::vector<WorkflowKeptApart>& keptApart)
{
    ValueList notes;
    notes.reserve(keptApart.size());
    for (const WorkflowKeptApart& workflow : keptApart) {
        Dictionary note{{kIdKey, newUuidString()}, {kNameKey, workflow.name}};
        for (const auto& [kind, name] : kKeptApartKinds) {
            if (kind == workflow.kind)
                note.emplace(kKindKey, name.toString());
        }
        if (workflow.kind == WorkflowKeptApart::Kind::changedInBoth)
            note.emplace(kCopyNameKey, workflow.copyName);
        notes.push_back(std::move(note));
    }
    return notes;
}

// Missing Name or CopyName read back as empty strings; a note without a known Kind gives nullopt.
std::optional<WorkflowKeptApart> keptApartOfNote(const Value& note)
{
    const Dictionary* dictionary = note.asDictionary();
    const std::optional<QString> kindName = dictionary ? stringValue(*dictionary, kKindKey) : std::nullopt;
    if (!kindName)
        return std::nullopt;
    for (const auto& [kind, name] : kKeptApartKinds) {
        if (name == *kindName)
            return WorkflowKeptApart{kind, stringValue(*dictionary, kNameKey).value_or(QString()),
                                     stringValue(*dictionary, kCopyNameKey).value_or(QString())};
    }
    return std::nullopt;
}

QString keptApartNoteId(const Value& note)
{
    return idOf(note).value_or(QString());
}

// Two dictionaries that differ in the file but write the same after a round trip through
// TextActionSeq count as the same, so a difference the reader does not keep is no change; other
// values compare only as equal or not.
bool readTheSame(const ListEntry& first, const ListEntry& second)
{
    const Value& a = first.value();
    const Value& b = second.value();
    if (&a == &b || a == b)
        return true;
    const Dictionary* x = a.asDictionary();
    const Dictionary* y = b.asDictionary();
    return x && y && TextActionSeq::fromDictionary(*x)->toDictionary(true) == TextActionSeq::fromDictionary(*y)->toDictionary(true);
}

WorkflowListMerge::WorkflowListMerge(std::shared_ptr<const WorkflowListSave> save,
                                     std::function<void(WorkflowListSaveOutcome)> written)
    : save_(std::move(save)), written_(std::move(written))
{
}

std::optional<SharedValueList> WorkflowListMerge::merged(const SharedValueList* inFile, QString*)
{
    using Source = WorkflowListSaveOutcome::Source;
    const WorkflowListSave& save = *save_;
    // Everything is reset first, so that a merge called again starts clean; only written() applies
    // updates_.
    outcome_ = {};
    outcome_.save = save_;
    updates_.clear();
    std::vector<WorkflowListSaveOutcome::Element>& list = outcome_.list;
    const auto entries = [&list] {
        SharedValueList written;
        written.reserve(list.size());
        for (const WorkflowListSaveOutcome::Element& element : list)
            written.push_back(element.entry);
        return written;
    };
    const std::size_t count = save.items.size();
    // One snapshot of each version's state, so all decisions below rest on the same view even if
    // another thread sets a version meanwhile.
    std::vector<StoredVersion::State> bases(count);
    for (std::size_t i = 0; i < count; ++i)
        bases[i] = save.items[i].version->state();
    // Each deleted workflow's version is forgotten on write, whatever the file holds.
    for (const std::shared_ptr<StoredVersion>& removed : save.removed)
        updates_.push_back({removed, nullptr, 0, 0, true});

    const SharedValueList* theirs = inFile;
    if (!theirs) {
        // Nothing to write onto: the list as it stands, with the entries that are no workflows.
        std::size_t kept = 0;
        // Puts back every kept entry whose index equals behind, reading save.kept in order: kept
        // {(-1,a),(0,b),(0,c)} gives a, item 0, b, c, item 1. Entries whose index no item reaches
        // go last.
        const auto putKept = [&](qsizetype behind) {
            for (; kept < save.kept.size() && save.kept[kept].first == behind; ++kept)
                list.push_back({Source::other, -1, save.kept[kept].second, nullptr});
        };
        putKept(-1);
        for (std::size_t i = 0; i < count; ++i) {
            const WorkflowListSave::Item& item = save.items[i];
            list.push_back({Source::mine, qsizetype(i), item.entry, nullptr});
            updates_.push_back({item.version, item.entry, item.revision, item.moved, true});
            putKept(qsizetype(i));
        }
        for (; kept < save.kept.size(); ++kept)
            list.push_back({Source::other, -1, save.kept[kept].second, nullptr});
        noteKeptApart();
        return entries();
    }

    // The versions started from: the items' first, then the deleted workflows'.
    std::vector<const ListEntry*> versions;
    std::vector<std::shared_ptr<const ListEntry>> removedEntries;
    versions.reserve(count + save.removed.size());
    // versions holds item i's base at i and deleted workflow r's at count + r; matches shares that
    // layout.
    for (const StoredVersion::State& base : bases)
        versions.push_back(base.entry.get());
    for (const std::shared_ptr<StoredVersion>& removed : save.removed) {
        // removedEntries keeps the shared pointers alive so the raw pointers in versions stay
        // valid.
        removedEntries.push_back(removed->state().entry);
        versions.push_back(removedEntries.back().get());
    }
    const std::vector<Match> matches = matchVersions(versions, *theirs);

    enum class Decision { write, takeTheirs, drop };
    std::vector<Decision> decisions(count, Decision::write);
    // Placed behind the item they follow here rather than where the file has them.
    std::vector<bool> placedHere(count, false);
    // Per element of the file's list: the item or deleted workflow it stands for.
    std::vector<qsizetype> itemAt(theirs->size(), -1);
    std::vector<bool> removedAt(theirs->size(), false);
    std::vector<bool> keptAt(theirs->size(), false);
    // Elements kept as copies, each of another writer's version of a workflow changed here too,
    // with that workflow's item.
    std::vector<std::pair<std::size_t, qsizetype>> copies;
    for (std::size_t i = 0; i < count; ++i) {
        const WorkflowListSave::Item& item = save.items[i];
        const Match& match = matches[i];
        // Moved here since the last write: its move count is above the one recorded as written.
        const bool moved = item.moved > bases[i].placed;
        if (match.element)
            itemAt[std::size_t(*match.element)] = qsizetype(i);
        // Never written, it has no base to compare with, so it is written and placed by this
        // process's order.
        if (!bases[i].entry) {
            placedHere[i] = true;
            continue;
        }
        // Its revision differs from the one last written. A workflow changed here but deleted
        // elsewhere keeps the write decision and is reported as deletedElsewhere; one changed on
        // both sides is also written, and the other side's version is saved as a copy below.
        const bool changedHere = item.revision != bases[i].revision;
        placedHere[i] = moved || !match.element;
        if (!changedHere) {
            // Unchanged on both sides, it is written as this version writes it, which holds the same.
            decisions[i] = !match.element ? Decision::drop : match.unchanged ? Decision::write : Decision::takeTheirs;
            outcome_.changedElsewhere |= decisions[i] != Decision::write;
        } else if (!match.element) {
            outcome_.keptApart.push_back({WorkflowKeptApart::Kind::deletedElsewhere, nameOf(item.entry->value()), {}});
        } else if (!match.unchanged && !readTheSame(*(*theirs)[std::size_t(*match.element)], *item.entry)) {
            // Both made it the same: there is nothing to keep apart.
            copies.emplace_back(i, *match.element);
        }
    }
    // A workflow deleted here is left out where the file holds it unchanged; one changed elsewhere
    // is kept in the list and reported as deletedHere.
    for (std::size_t r = 0; r < save.removed.size(); ++r) {
        const Match& match = matches[count + r];
        if (!match.element)
            continue;
        const std::size_t at = std::size_t(*match.element);
        removedAt[at] = true;
        if (!match.unchanged) {
            keptAt[at] = true;
            outcome_.changedElsewhere = true;
            outcome_.keptApart.push_back({WorkflowKeptApart::Kind::deletedHere, nameOf((*theirs)[at]->value()), {}});
        }
    }

    // takeTheirs gives the file's entry as both entry and inFile; otherwise this process's entry,
    // with the matched element (or null) as inFile.
    const auto element = [&](std::size_t i, qsizetype at) -> WorkflowListSaveOutcome::Element {
        const std::shared_ptr<const ListEntry> held = at >= 0 ? (*theirs)[std::size_t(at)] : nullptr;
        switch (decisions[i]) {
        case Decision::takeTheirs:
            return {Source::theirs, qsizetype(i), held, held};
        case Decision::write:
        case Decision::drop:
            break;
        }
        return {Source::mine, qsizetype(i), save.items[i].entry, held};
    };
    std::vector<bool> emitted(count, false);
    // The file's order, with the items placed here left out; the entries that are no workflows
    // behind such an item go with it.
    std::vector<WorkflowListSaveOutcome::Element> inPlace;
    std::map<qsizetype, std::vector<WorkflowListSaveOutcome::Element>> attached;
    inPlace.reserve(theirs->size());
    // The item last taken out of the file's order; entries that are no workflows and follow it go
    // with it, until a workflow or another item breaks the run.
    qsizetype movingItem = -1;
    for (std::size_t at = 0; at < theirs->size(); ++at) {
        const qsizetype i = itemAt[at];
        if (i >= 0) {
            movingItem = -1;
            if (decisions[std::size_t(i)] == Decision::drop)
                continue;
            if (placedHere[std::size_t(i)]) {
                movingItem = i;
                continue;
            }
            inPlace.push_back(element(std::size_t(i), qsizetype(at)));
            emitted[std::size_t(i)] = true;
            continue;
        }
        // A workflow deleted here and unchanged elsewhere is dropped and ends any run.
        if (removedAt[at] && !keptAt[at]) {
            movingItem = -1;
            continue;
        }
        const bool workflow = (*theirs)[at]->value().isDictionary();
        // Added by another writer, or changed there after its deletion here.
        outcome_.changedElsewhere |= !removedAt[at] && workflow;
        WorkflowListSaveOutcome::Element other{Source::other, -1, (*theirs)[at], (*theirs)[at]};
        if (movingItem >= 0 && !workflow) {
            attached[movingItem].push_back(std::move(other));
            continue;
        }
        movingItem = -1;
        inPlace.push_back(std::move(other));
    }
    // Each item placed here goes behind the nearest item before it here that kept its place.
    std::map<qsizetype, std::vector<std::size_t>> behind;
    qsizetype anchor = -1;
    // Example: items 0 (in place), 1 (placed here), 2 (placed here), 3 (in place), 4 (placed here)
    // give behind[0] = {1, 2} and behind[3] = {4}; anchor -1 means before every workflow.
    for (std::size_t i = 0; i < count; ++i) {
        if (placedHere[i] && decisions[i] != Decision::drop)
            behind[anchor].push_back(i);
        else if (emitted[i])
            anchor = qsizetype(i);
    }
    const auto putBehind = [&](qsizetype item) {
        const auto group = behind.find(item);
        if (group == behind.end())
            return;
        for (const std::size_t i : group->second) {
            // matches[i] is used rather than the element's position, so a workflow placed here but
            // taken from the file still carries the file's entry.
            list.push_back(element(i, matches[i].element.value_or(-1)));
            if (const auto trailing = attached.find(qsizetype(i)); trailing != attached.end()) {
                for (WorkflowListSaveOutcome::Element& entry : trailing->second)
                    list.push_back(std::move(entry));
            }
        }
    };
    list.reserve(inPlace.size() + count + copies.size());
    // Entries that are no workflows and stood first stay first.
    std::size_t leading = 0;
    // Leading entries that are no workflows stay at the front, with the items placed first going
    // right after them.
    for (; leading < inPlace.size() && inPlace[leading].source == Source::other
           && !inPlace[leading].entry->value().isDictionary();
         ++leading)
        list.push_back(std::move(inPlace[leading]));
    putBehind(-1);
    for (std::size_t at = leading; at < inPlace.size(); ++at) {
        const qsizetype item = inPlace[at].source == Source::other ? -1 : inPlace[at].item;
        list.push_back(std::move(inPlace[at]));
        if (item >= 0)
            putBehind(item);
    }
    // Another writer's order of the workflows is news to this list too.
    qsizetype previous = -1;
    // Items written out of their index order mean another writer reordered: items written as 0, 2,
    // 1 flag it at 1, which is below 2.
    for (const WorkflowListSaveOutcome::Element& written : list) {
        if (written.source == Source::other)
            continue;
        outcome_.changedElsewhere |= written.item < previous;
        previous = written.item;
    }
    if (!copies.empty()) {
        // Names of everything written, so each copy's name is free among them and among the copies
        // named before it.
        QSet<QString> names;
        for (const WorkflowListSaveOutcome::Element& written : list)
            names.insert(nameOf(written.entry->value()));
        for (const auto& [i, at] : copies) {
            const Value& version = (*theirs)[std::size_t(at)]->value();
            // The other writer's version becomes a new workflow with a fresh id, a free copy name
            // and no favorite mark, appended last without inFile; this process's version keeps the
            // original's place.
            Dictionary copy = *version.asDictionary();
            const QString name = nameOf(save.items[i].entry->value());
            const QString copyName = freeNameAmong(copyNameOf(nameOf(version)), names);
            names.insert(copyName);
            copy.insert_or_assign(kIdKey, newUuidString());
            copy.insert_or_assign(kNameKey, copyName);
            copy.insert_or_assign(QStringLiteral("isFavorite"), false);
            list.push_back({Source::other, -1, std::make_shared<const ListEntry>(Value(std::move(copy))), nullptr});
            outcome_.keptApart.push_back({WorkflowKeptApart::Kind::changedInBoth, name, copyName});
            outcome_.changedElsewhere = true;
        }
    }

    // Written items record their entry, revision and any move; items taken from the file or
    // dropped record only a move made here, and nothing when there is none.
    for (std::size_t i = 0; i < count; ++i) {
        const WorkflowListSave::Item& item = save.items[i];
        const quint64 placed = placedHere[i] ? item.moved : 0;
        if (decisions[i] == Decision::write)
            updates_.push_back({item.version, item.entry, item.revision, placed, true});
        else if (placed > 0)
            updates_.push_back({item.version, nullptr, 0, placed, false});
    }
    noteKeptApart();
    return entries();
}

void WorkflowListMerge::noteKeptApart()
{
    // handedNotes_ remembers which pending notes went into this write, so written() removes
    // exactly those.
    outcome_.notes = keptApartNotes(outcome_.keptApart);
    if (save_->notes) {
        handedNotes_ = save_->notes->notes();
        outcome_.notes.insert(outcome_.notes.end(), handedNotes_.begin(), handedNotes_.end());
    }
}

ListMerge::Notes WorkflowListMerge::notes() const
{
    return {kKeptApartNotesKey.toString(), outcome_.notes};
}

void WorkflowListMerge::written()
{
    // Meant to follow a successful merged(): it applies updates_, settles the handed notes, hands
    // the outcome on, and clears it.
    for (const Update& update : updates_) {
        if (update.set && update.entry)
            update.version->set(update.entry, update.revision);
        else if (update.set)
            update.version->forget();
        if (update.placed > 0)
            update.version->place(update.placed);
    }
    updates_.clear();
    if (save_->notes)
        save_->notes->written(std::exchange(handedNotes_, {}));
    if (written_)
        written_(std::move(outcome_));
    outcome_ = {};
}

// One change per item changed or placed since it was last written (a never-written item counts as
// both), with the base it started from; After is the id of the item before it, or an empty string
// when that entry has none. Deleted workflows with a known base follow, marked Deleted.
Value WorkflowListMerge::changesToKeep() const
{
    ValueList changes;
    const std::vector<WorkflowListSave::Item>& items = save_->items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const WorkflowListSave::Item& item = items[i];
        const StoredVersion::State base = item.version->state();
        const bool changed = !base.entry || item.revision != base.revision;
        const bool placed = !base.entry || item.moved > base.placed;
        if (!changed && !placed)
            continue;
        Dictionary change;
        if (base.entry)
            change.emplace(kBaseKey, base.entry->value());
        if (changed)
            change.emplace(kOwnKey, item.entry->value());
        if (placed) {
            change.emplace(kPlacedKey, true);
            if (i > 0)
                change.emplace(kAfterKey, idOf(items[i - 1].entry->value()).value_or(QString()));
        }
        changes.emplace_back(std::move(change));
    }
    for (const std::shared_ptr<StoredVersion>& removed : save_->removed) {
        if (const std::shared_ptr<const ListEntry> base = removed->state().entry)
            changes.emplace_back(Dictionary{{kBaseKey, base->value()}, {kDeletedKey, true}});
    }
    return changes;
}

KeptApartNotesRemoval::KeptApartNotesRemoval(QSet<QString> ids, std::function<void(ValueList taken)> taken)
    : ids_(std::move(ids)), taken_(std::move(taken))
{
}

// The withdrawn flag is read once, so written() acts on the same choice that this merge made;
// without a file the list is empty and nothing is removed.
std::optional<SharedValueList> KeptApartNotesRemoval::merged(const SharedValueList* inFile, QString*)
{
    removed_.clear();
    mergedWithdrawn_ = withdrawn_;
    SharedValueList list;
    if (!inFile)
        return list;
    for (const std::shared_ptr<const ListEntry>& note : *inFile) {
        // Notes with an id in ids_ leave the list and are remembered for written(); all others
        // stay.
        if (!mergedWithdrawn_ && ids_.contains(keptApartNoteId(note->value())))
            removed_.push_back(note->value());
        else
            list.push_back(note);
    }
    return list;
}

void KeptApartNotesRemoval::written()
{
    // Withdrawn, it took nothing and settles nothing.
    if (taken_ && !mergedWithdrawn_)
        taken_(std::exchange(removed_, {}));
}

namespace {

// One change that a side file kept (see changesToKeep()).
struct KeptChange {
    std::shared_ptr<const ListEntry> base;
    std::shared_ptr<const ListEntry> own;
    bool deleted = false;
    bool placed = false;
    std::optional<QString> after;
};

// A form that is no list gives no changes; elements that are no dictionaries are skipped, and Base
// or Own count only when they hold a dictionary.
std::vector<KeptChange> keptChangesOf(const Value& form)
{
    std::vector<KeptChange> changes;
    const ValueList* list = form.asList();
    if (!list)
        return changes;
    const auto entryAt = [](const Dictionary& change, const QString& key) -> std::shared_ptr<const ListEntry> {
        const auto it = change.find(key);
        return it != change.end() && it->second.isDictionary() ? std::make_shared<const ListEntry>(it->second) : nullptr;
    };
    for (const Value& element : *list) {
        const Dictionary* change = element.asDictionary();
        if (!change)
            continue;
        KeptChange kept{entryAt(*change, kBaseKey), entryAt(*change, kOwnKey), boolValue(*change, kDeletedKey).value_or(false),
                        boolValue(*change, kPlacedKey).value_or(false), stringValue(*change, kAfterKey)};
        // Neither a version started from nor one of its own: nothing to take back.
        if (!kept.base && !kept.own)
            continue;
        changes.push_back(std::move(kept));
    }
    return changes;
}

// The list that the process that kept the changes held, as far as they tell: each workflow of the
// file's list unchanged, with the changes made on it, as a save of that process would hand it
// over. Elements that are no workflows are left to the merge, which keeps them where they stand.
WorkflowListSave listWithChanges(const SharedValueList& inFile, const std::vector<KeptChange>& changes)
{
    struct Here {
        WorkflowListSave::Item item;
        std::optional<QString> id;
        bool changed = false;
        bool deleted = false;
        // Placed by a change, after the workflow with that id (none: first).
        bool placed = false;
        std::optional<QString> after;
    };
    WorkflowListSave save;
    std::vector<Here> here;
    // Those placed by a change, in the order of the changes.
    std::vector<std::size_t> placed;
    QHash<QString, std::vector<std::size_t>> byId;
    const auto add = [&here](std::shared_ptr<const ListEntry> entry, std::shared_ptr<StoredVersion> version) {
        Here next;
        next.id = idOf(entry->value());
        next.item.entry = std::move(entry);
        next.item.version = std::move(version);
        here.push_back(std::move(next));
    };
    // Each workflow of the file becomes an item whose base is itself at revision 0, with revision
    // and move count 0, so the merge writes it unchanged.
    for (const std::shared_ptr<const ListEntry>& entry : inFile) {
        if (!entry->value().isDictionary())
            continue;
        add(entry, std::make_shared<StoredVersion>(entry, 0));
        if (here.back().id)
            byId[*here.back().id].push_back(here.size() - 1);
    }
    // Items from here on were added for changes whose workflow the file no longer holds.
    const std::size_t inFileCount = here.size();
    // The workflow that a change started from: one with its id that reads the same, else the
    // first with its id that no change took.
    const auto find = [&](const KeptChange& change) -> std::optional<std::size_t> {
        const std::optional<QString> id = idOf(change.base->value());
        const auto candidates = id ? byId.constFind(*id) : byId.constEnd();
        if (candidates == byId.constEnd())
            return std::nullopt;
        for (const bool same : {true, false}) {
            for (const std::size_t i : *candidates) {
                if (!here[i].changed && (!same || readTheSame(*here[i].item.entry, *change.base)))
                    return i;
            }
        }
        return std::nullopt;
    };
    for (const KeptChange& change : changes) {
        const std::optional<std::size_t> at = change.base ? find(change) : std::nullopt;
        // A deletion marks its workflow and hands the base over as removed, so the merge drops the
        // file's element only if it still reads the same.
        if (change.deleted) {
            if (at) {
                here[*at].changed = true;
                here[*at].deleted = true;
            }
            save.removed.push_back(std::make_shared<StoredVersion>(change.base, 0));
            continue;
        }
        // New here, or deleted by another writer meanwhile: it goes where it stood here.
        if (!at && !change.own)
            continue;
        // The new item's version is empty, like a workflow never written; here.size() - 1 then
        // points at it.
        if (!at)
            add(change.own, std::make_shared<StoredVersion>());
        Here& taken = here[at.value_or(here.size() - 1)];
        taken.changed = true;
        // The base at revision 0 and the own entry at revision 1 make the merge see a change here;
        // without Own the item keeps the file's entry and revision 0, so only its place can
        // change.
        taken.item.version = change.base ? std::make_shared<StoredVersion>(change.base, 0) : std::make_shared<StoredVersion>();
        if (change.own) {
            taken.item.entry = change.own;
            taken.item.revision = 1;
        }
        // A move count of 1 is above the base's 0, so the merge treats the item as moved here.
        if (change.placed || !at) {
            taken.placed = true;
            taken.after = change.after;
            taken.item.moved = 1;
            placed.push_back(at.value_or(here.size() - 1));
        }
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < inFileCount; ++i) {
        if (!here[i].deleted && !here[i].placed)
            order.push_back(i);
    }
    // Each goes behind the workflow it followed.
    for (const std::size_t i : placed) {
        // No After puts the item first; an After id not found puts it last. Example: order [A, B]
        // with C after A gives [A, C, B]; with C after an unknown id, [A, B, C].
        std::size_t to = here[i].after ? order.size() : 0;
        if (here[i].after) {
            const auto behind = std::find_if(order.begin(), order.end(), [&](std::size_t j) { return here[j].id == here[i].after; });
            if (behind != order.end())
                to = std::size_t(behind - order.begin()) + 1;
        }
        order.insert(order.begin() + qsizetype(to), i);
    }
    save.items.reserve(order.size());
    for (const std::size_t i : order)
        save.items.push_back(std::move(here[i].item));
    return save;
}

} // namespace

// Replays each kept form in turn onto the list left by the one before, through a full merge.
// origins maps each element of the current list back to the inFile element it came from, and
// placed records whether a replay moved it; a form whose merge gives no list is skipped.
TakenBackList takeBackChanges(const SharedValueList& inFile, const std::vector<Value>& kept)
{
    TakenBackList taken;
    // Each element of the list as it stands, with the element of inFile it stands for.
    std::unordered_map<const ListEntry*, std::shared_ptr<const ListEntry>> origins;
    for (const std::shared_ptr<const ListEntry>& entry : inFile)
        origins.emplace(entry.get(), entry);
    SharedValueList current = inFile;
    std::unordered_map<const ListEntry*, bool> placed;
    for (const Value& form : kept) {
        const auto save = std::make_shared<const WorkflowListSave>(listWithChanges(current, keptChangesOf(form)));
        WorkflowListSaveOutcome outcome;
        WorkflowListMerge merge(save, [&outcome](WorkflowListSaveOutcome written) { outcome = std::move(written); });
        QString problem;
        if (!merge.merged(&current, &problem))
            continue;
        merge.written();
        taken.keptApart.insert(taken.keptApart.end(), outcome.keptApart.begin(), outcome.keptApart.end());
        std::unordered_map<const ListEntry*, std::shared_ptr<const ListEntry>> next;
        std::unordered_map<const ListEntry*, bool> nextPlaced;
        current.clear();
        for (const WorkflowListSaveOutcome::Element& element : outcome.list) {
            // The element's inFile is an entry of the previous round's list; copies, and own
            // entries matched to nothing, have no origin.
            const auto origin = element.inFile ? origins.find(element.inFile.get()) : origins.end();
            next.emplace(element.entry.get(), origin == origins.end() ? nullptr : origin->second);
            // Placed when its item was moved in this round, or when the entry it came from was
            // placed in an earlier one.
            const bool wasPlaced = (element.item >= 0 && save->items[std::size_t(element.item)].moved > 0)
                                   || (element.inFile && placed[element.inFile.get()]);
            nextPlaced.emplace(element.entry.get(), wasPlaced);
            current.push_back(element.entry);
        }
        origins = std::move(next);
        placed = std::move(nextPlaced);
    }
    taken.list.reserve(current.size());
    // Workflows of inFile that no element of the final list traces back to are reported removed;
    // entries that are no workflows never are.
    std::unordered_map<const ListEntry*, bool> stays;
    for (const std::shared_ptr<const ListEntry>& entry : current) {
        std::shared_ptr<const ListEntry>& origin = origins[entry.get()];
        if (origin)
            stays[origin.get()] = true;
        taken.list.push_back({entry, std::move(origin), placed[entry.get()]});
    }
    for (const std::shared_ptr<const ListEntry>& entry : inFile) {
        if (!stays[entry.get()] && entry->value().isDictionary())
            taken.removed.push_back(entry);
    }
    return taken;
}

} // namespace quillery
