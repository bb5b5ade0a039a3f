#pragma once

#include "engine/TextActionSeq.h"
#include "platform/SettingsSuite.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillery {

// The version of one workflow that the settings file held when this process last read or wrote
// it: what the edits made here start from. Shared by the list and the settings writer, which moves
// it on once a save wrote the workflow. Any thread.
class StoredVersion {
public:
    struct State {
        // Null: the file holds no version of it (a new workflow, or one whose deletion was written).
        std::shared_ptr<const ListEntry> entry;
        // The workflow's revision that entry holds.
        quint64 revision = 0;
        // The latest move of the workflow that a save wrote.
        quint64 placed = 0;
    };

    StoredVersion() = default;
    StoredVersion(std::shared_ptr<const ListEntry> entry, quint64 revision) : state_{std::move(entry), revision, 0} {}

    State state() const;
    void set(std::shared_ptr<const ListEntry> entry, quint64 revision);
    void place(quint64 move);
    // The file holds no version of it any more.
    void forget();

private:
    mutable std::mutex mutex_;
    State state_;
};

// Notes that wait for a save of the list to write them beside it (see kKeptApartNotesKey): of
// workflows kept apart when the changes a side file kept were taken back, which the list handed
// over holds. Shared by the list and the settings writer; any thread.
class NotesToWrite {
public:
    void add(const ValueList& notes);
    ValueList notes() const;
    // A save wrote these: they wait no more.
    void written(const ValueList& notes);

private:
    mutable std::mutex mutex_;
    ValueList notes_;
};

// The list as one save hands it to the settings suite.
struct WorkflowListSave {
    struct Item {
        std::shared_ptr<StoredVersion> version;
        // The workflow as this version writes it now.
        std::shared_ptr<const ListEntry> entry;
        quint64 revision = 0;
        // The workflow's latest move here (0: none).
        quint64 moved = 0;
        // Main thread only.
        std::weak_ptr<TextActionSeq> workflow;
    };
    std::vector<Item> items;
    // Workflows deleted here whose deletion no save has written yet.
    std::vector<std::shared_ptr<StoredVersion>> removed;
    // Entries of the list that are no workflows, each behind the item it followed (-1: first);
    // written only where the file holds no list.
    std::vector<std::pair<qsizetype, std::shared_ptr<const ListEntry>>> kept;
    // The list's change stamp when it was handed over.
    quint64 stamp = 0;
    // Notes the save writes beside the list, besides those of what it keeps apart itself (none: null).
    std::shared_ptr<NotesToWrite> notes;
};

// A workflow changed here and by another writer of the file, and how both changes were kept.
struct WorkflowKeptApart {
    enum class Kind {
        // Both changed it: this process's version (named name) stays, the other's is kept as
        // copyName.
        changedInBoth,
        // Deleted by the other writer, changed here: it stays.
        deletedElsewhere,
        // Deleted here, changed by the other writer: the other's version stays.
        deletedHere,
    };
    Kind kind = Kind::changedInBoth;
    QString name;
    QString copyName;

    friend bool operator==(const WorkflowKeptApart&, const WorkflowKeptApart&) = default;
};

// The settings file's list of the workflows kept apart that saves wrote and no program has told
// yet. Each note goes into the file with the save that writes the list keeping them apart, and
// out of it with a save that comes before its telling, so that a program that ends (or crashes)
// in between leaves it to the next start and none tells it twice. Other versions ignore the key.
inline constexpr QStringView kKeptApartNotesKey = u"WorkflowsKeptApartUntold";

// A note of each workflow kept apart, under an id of its own.
ValueList keptApartNotes(const std::vector<WorkflowKeptApart>& keptApart);
// What a note tells; nothing when it is no such note.
std::optional<WorkflowKeptApart> keptApartOfNote(const Value& note);
// The note's id; empty when it has none.
QString keptApartNoteId(const Value& note);

// What a save wrote of the list.
struct WorkflowListSaveOutcome {
    enum class Source {
        mine,   // the item's workflow as handed over
        theirs, // the item's workflow as another writer changed it
        other,  // what another writer added, or kept as a copy
    };
    struct Element {
        Source source = Source::other;
        // For mine and theirs: the item of the save.
        qsizetype item = -1;
        std::shared_ptr<const ListEntry> entry;
        // The element of the file's list it stands for; null for a workflow the file did not hold
        // (new here, deleted there, or a copy made now).
        std::shared_ptr<const ListEntry> inFile;
    };
    // The list as written.
    std::vector<Element> list;
    // It holds what another writer changed, which this process's list does not show yet.
    bool changedElsewhere = false;
    std::vector<WorkflowKeptApart> keptApart;
    // The notes written beside the list: of keptApart, and those the save was handed.
    ValueList notes;
    std::shared_ptr<const WorkflowListSave> save;
};

// Whether two stored workflows are the same as this version reads them: a dictionary another version
// or a tool wrote (another "APPVersion", other number forms, another key order) is the one this
// version writes of it. Any thread.
bool readTheSame(const ListEntry& first, const ListEntry& second);

// Writes the list of a save onto the list the settings file holds when the save runs, so that a
// save writes only what this process changed since it last read or wrote each workflow and keeps
// what other writers of the file changed meanwhile. Workflows are told apart by their ids (the
// k-th of several with one id by the version it holds) and compared as this version reads them
// (readTheSame()). A workflow:
//   - changed here only, or on neither side: this process's version is written in its place (the
//     same workflow, as this version writes it);
//   - changed by the other writer only: its version stays, and the outcome tells the list;
//   - changed by both: this process's version takes its place, the other's is appended as a copy
//     under a new id and a free name ("NAME copy", "NAME copy 2", …), as an import adds a file's
//     workflow, and the outcome tells it;
//   - deleted by one and changed by the other: the changed version stays, told;
//   - deleted by one and unchanged by the other: it goes;
//   - new here: placed behind the workflow it follows here.
// Workflows moved here take their place behind the one they follow here; the rest keep the file's
// order. Where the file holds no list, the list is written as it stands. The workflows kept apart,
// and the notes the save was handed, are written beside the list as notes to tell.
class WorkflowListMerge final : public ListMerge {
public:
    // written runs on the saving thread once the file holds the list.
    WorkflowListMerge(std::shared_ptr<const WorkflowListSave> save, std::function<void(WorkflowListSaveOutcome)> written);

    std::optional<SharedValueList> merged(const SharedValueList* inFile, QString* problem) override;
    void written() override;
    // Per workflow changed, new, moved or deleted here since the file last held it: the version it
    // started from, its own, and the workflow it follows here. takeBackChanges() reads it.
    Value changesToKeep() const override;
    Notes notes() const override;

private:
    struct Update {
        std::shared_ptr<StoredVersion> version;
        std::shared_ptr<const ListEntry> entry; // null: forgotten
        quint64 revision = 0;
        quint64 placed = 0;
        bool set = false;
    };

    // Notes of what merged() kept apart, and those the save was handed, into outcome_.
    void noteKeptApart();

    std::shared_ptr<const WorkflowListSave> save_;
    std::function<void(WorkflowListSaveOutcome)> written_;
    WorkflowListSaveOutcome outcome_;
    // Those of outcome_'s notes that the save was handed.
    ValueList handedNotes_;
    std::vector<Update> updates_;
};

// Takes the notes with the given ids out of the settings file's list of them (kKeptApartNotesKey)
// ahead of their telling: taken runs on the saving thread once the file holds the list without
// them, with the notes of those it held (another program may have taken the others). Withdrawn,
// it takes none and taken does not run, so that notes no program will tell now stay for the next
// start.
class KeptApartNotesRemoval final : public ListMerge {
public:
    KeptApartNotesRemoval(QSet<QString> ids, std::function<void(ValueList taken)> taken);

    std::optional<SharedValueList> merged(const SharedValueList* inFile, QString* problem) override;
    void written() override;
    // Nothing: notes not taken out stay in the file, where the next start finds them.
    Value changesToKeep() const override { return Value(); }

    // Any thread; a save merging already may still take them.
    void withdraw() { withdrawn_ = true; }

private:
    const QSet<QString> ids_;
    std::function<void(ValueList)> taken_;
    std::atomic<bool> withdrawn_{false};
    // The saving thread's: what the last merged() took out, and whether it was withdrawn then.
    ValueList removed_;
    bool mergedWithdrawn_ = false;
};

// The list the settings file holds (inFile) with the changes that side files kept of earlier
// processes' lists (WorkflowListMerge::changesToKeep() forms, oldest first) taken back onto it, as
// their merged saves would have written them: a workflow another writer saved meanwhile keeps that
// writer's version, or both where both changed it (told in keptApart). Elements of the result that
// stand for a workflow of inFile say which (inFile); placed: the workflow was placed where it stands
// by the changes. The workflows of inFile that the changes deleted are in removed.
struct TakenBackList {
    struct Element {
        std::shared_ptr<const ListEntry> entry;
        std::shared_ptr<const ListEntry> inFile;
        bool placed = false;
    };
    std::vector<Element> list;
    SharedValueList removed;
    std::vector<WorkflowKeptApart> keptApart;
};
TakenBackList takeBackChanges(const SharedValueList& inFile, const std::vector<Value>& kept);

} // namespace quillery
