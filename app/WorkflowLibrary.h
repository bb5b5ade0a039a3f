#pragma once

#include "app/AppServices.h"
#include "app/SequenceOrder.h"
#include "app/WorkflowListSave.h"
#include "base/Value.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace quillery {

class Preferences;

// The user's workflows and the built-in one-action sequences: loading and saving the list, the
// list commands with the alerts that ask for a name or a confirmation, and the workflow files.
// The only code that changes the list, a workflow's fields or the saved copy; every change ends in
// a save of the list, and a save without a change writes nothing. A change that could not be saved
// is never accepted: while the list takes more than its settings file can hold, every command but
// deletion refuses with an alert (admitsChange()), and a change whose save would pass that limit
// (an edit of a workflow, a new or copied workflow, a favourite, the custom case words) is refused
// before it is made (admitsGrowth()). Main thread, apart from deleteWorkflow() and
// requestDeleteWorkflow().
//
// A save writes each workflow this process changed onto the list as the settings file holds it
// then (WorkflowListMerge): what another writer of the file changed meanwhile stays, comes into
// this list once nothing changed here since the save, and a workflow changed on both sides keeps
// both versions, told in an alert. Changes that no save could write before a quit are kept beside
// the file as what changed here, and the next load takes them back through the same table
// (takeBackChanges()). Workflows kept apart are told once the save that wrote them and then one
// that took their notes out of the file (kKeptApartNotesKey) ran, before the program quits where
// it can, else at the next start: a screenful at a time, the notes of the next taken out once the
// alert of the last was answered. One not answered when the program quits is told again then.
//
// Each change is announced precisely (rows inserted, a row removed, moved or changed), and a change of
// membership or order also as workflowsSeqArrayChanged.
class WorkflowLibrary : public QObject {
    Q_OBJECT
    Q_PROPERTY(quillery::SequenceList actionsSeqArray READ actionsSeqArray WRITE setActionsSeqArray NOTIFY actionsSeqArrayChanged)
    Q_PROPERTY(quillery::SequenceList workflowsSeqArray READ workflowsSeqArray WRITE setWorkflowsSeqArray NOTIFY workflowsSeqArrayChanged)

public:
    // Keys in the app-group suite.
    static constexpr QStringView kSavedWorkflowsKey = u"SavedWorkFlows";
    static constexpr QStringView kVersionKey = u"Version";
    // The name a workflow gets when the user leaves the name field empty.
    static constexpr QStringView kDefaultWorkflowName = u"New Workflow";
    // The file an export writes into the documents folder, replacing the previous export.
    static constexpr QStringView kExportFileName = u"workflow.json";

    // How loading went.
    enum class LoadOutcome { loaded, firstStart, unreadable };

    WorkflowLibrary(const AppServices& services, const Preferences& preferences, QObject* parent = nullptr);
    // Notes of workflows kept apart that were not told stay in the settings file for the next start.
    ~WorkflowLibrary() override;

    const SequenceList& actionsSeqArray() const { return actionsSeqArray_; }
    void setActionsSeqArray(const SequenceList& sequences);
    const SequenceList& workflowsSeqArray() const { return workflowsSeqArray_; }
    // Replaces the whole list (announced as a reset); saves nothing.
    void setWorkflowsSeqArray(const SequenceList& workflows);

    // Whether the workflow is in the list, which is saved.
    bool contains(const TextActionSeqPtr& workflow) const { return rowOf(workflow) >= 0; }
    // The first workflow or built-in sequence with that id; null when there is none.
    TextActionSeqPtr workflowWithId(const QString& id) const;
    TextActionSeqPtr actionSequenceWithId(const QString& id) const;
    // A copy of workflow under a new id and the given name, never a favourite, as Duplicate makes it.
    static TextActionSeqPtr duplicateOf(const TextActionSeqPtr& workflow, const QString& name);
    // The most workflows one alert of workflows kept apart names (a screenful), and the characters
    // of each name it shows: a longer name is cut.
    static constexpr qsizetype kKeptApartNamed = 10;
    static constexpr qsizetype kKeptApartNameShown = 60;
    // The alert telling of workflows changed both here and by another writer of the settings file
    // at path, and how both changes were kept: the first kKeptApartNamed by name, then how many
    // more there are, with the later ones still to be told in the next alert.
    static Alert keptApartAlert(const QString& path, const std::vector<WorkflowKeptApart>& keptApart, qsizetype later = 0);
    // name, or where a workflow holds that one already, the first of "NAME 2", "NAME 3", ... that
    // none holds.
    QString freeName(const QString& name) const;

    // Storage.

    // Hands the list and the version text to the app-group suite, which writes the workflows
    // changed since they were last written (see WorkflowListMerge); with mirror and sync on, also
    // asks for the list to be mirrored into the shared store. Nothing when nothing changed since
    // the list was last handed over.
    void saveWorkFlowsToUserDefaults(bool mirror);
    // Loads the saved list; on the first start (nothing saved) seeds it from the shipped file. A
    // settings file that cannot be read leaves the list empty and unseeded. A saved list of another
    // type is copied aside with its file and told ("Settings Could Not Be Read"); the list starts
    // empty. When no copy can be made, nothing writes over it: every change is refused.
    LoadOutcome loadWorkflowsFromUserDefaults();
    // Appends the workflows of the shipped file, favourites moved to the top, and saves.
    void loadBundledWorkflows();
    // The 48 one-action sequences with their fixed ids, sorted by name.
    void buildActionSequences();

    // Changes fields of the workflow (never its id or actions) in one step: one row
    // change, then a save. An unknown workflow, or an edit the list cannot take (admitsGrowth()),
    // changes nothing: false then.
    bool editWorkflow(const TextActionSeqPtr& workflow, const std::function<void(TextActionSeq&)>& edit);

    // True while the saved workflows take more than their settings file can hold (storageRoom()
    // below zero): no change of the list can be saved until workflows are deleted. Measured when
    // the list is loaded (a file that this version could not save raises the "Settings File Full"
    // alert then), after each save while it is full, and by measureStorage().
    bool storageFull() const { return storageFull_; }
    // Measures the room left (storageRoom()), announces when the list turns full or fits again,
    // and returns the room. The app calls it when a save was refused for its size: measuring after
    // every save would convert and measure the whole list on the main thread.
    std::optional<qint64> measureStorage();
    // Whether the list can take a change now. While it is full it cannot: the "Settings File Full"
    // alert is presented (once until it is closed) and the command that asked must change nothing.
    // Every command below asks before it changes anything, apart from deleting workflows, the way
    // out: each deletion is saved like any change, so the list is written as soon as it fits.
    bool admitsChange();
    // Whether the list's settings file can take a change that makes it grow by growth bytes (less
    // than zero: shrink): of a saved workflow, of the list, or of another value of the file. When it
    // has no room for it, or the list is full (admitsChange()), the "Settings File Full" alert says
    // how much to free and the caller must change nothing. Asked before the change is made; an
    // admitted change is counted in the room the next one is asked against, so that typing
    // measures only what it types. A change of the file that was not asked about here (by another
    // part of the app) has the room measured anew.
    bool admitsGrowth(qint64 growth);
    // The same for a change another computer sent (the custom case words): when it does not fit,
    // that is told once until one fits again, and the change must not be taken.
    bool admitsPulledGrowth(qint64 growth);
    // The bytes the custom case-word list takes in the settings file once it is words (less than
    // zero: it shrinks).
    qint64 caseWordsGrowth(const QString& words) const;
    // True when changes of the list are waiting to be saved and their save would pass what the
    // settings file can hold, measured by saving them onto the file as it stands now: quitting
    // now would lose them.
    bool holdsChangesThatCannotBeSaved();
    // Whether the app may quit now. While it holds changes that cannot be saved it asks first
    // (keep the window open, or quit and lose them): false then, and quit runs once the user chose
    // to quit, after which this answers true.
    bool confirmQuit(std::function<void()> quit);
    // The user chose to quit and lose them: not to be told again that they were not saved.
    bool changesGivenUp() const { return quitConfirmed_; }
    // For a program about to quit, once its last save ran: the alert telling of the workflows kept
    // apart whose alert nobody answered, and of those that saves wrote and no alert told yet, once
    // a save (made now) took their notes out of the settings file, as many as one alert names.
    // Nothing when there are none; the notes that save could not take out, or that did not fit,
    // stay in the file for the next start.
    std::optional<Alert> takeKeptApartBeforeQuit();

    // List commands. An id that matches nothing changes nothing.

    // Asks for a new name; an empty one gives "New Workflow".
    void showRenameWorkflowAlert(const QString& id);
    // Asks for the copy's name; the copy, never a favourite, goes to the end. An empty name
    // creates nothing.
    void showDuplicateWorkflowAlert(const QString& id);
    // Asks for a name, then addWorkflowFromAction().
    void showNewWorkflowFromActionAlert(const QString& id);
    // Asks for a name, then addEmptyWorkflow().
    void showNewWorkflowAlert();
    // Appends an editable copy of the built-in sequence with that id, its action with the options it
    // has now; announced as created.
    void addWorkflowFromAction(const QString& id, const QString& name);
    // Appends a workflow without actions; announced as created and to be opened.
    void addEmptyWorkflow(const QString& name);
    // Moves the workflow to row to (clamped) and saves, also when it was there already. False when
    // the list cannot take a change.
    bool moveWorkflow(const TextActionSeqPtr& workflow, int to);
    // The workflow becomes a favourite and moves to the top of the list.
    void addToFavorites(const QString& id);
    // The workflow stops being a favourite and moves behind the remaining favourites.
    void removeFromFavorites(const QString& id);
    // Deletes without asking, on the main thread's next turn. Any thread.
    void deleteWorkflow(const QString& id);
    // Asks for confirmation on the main thread's next turn, then deletes. Any thread.
    void requestDeleteWorkflow(const QString& id);
    void showDeleteWorkflowAlert(const QString& id);
    // Removes every workflow with that id; with sync on, asks for its shared copies to be hidden.
    void removeWorkflow(const QString& id);

    // Shows the alert over the window; without a presenter nothing shows and no handler runs.
    void presentAlert(Alert alert);

    // Workflow files.

    // Appends the workflows of an exchange file (its whole text) and reports the outcome in an
    // alert; without keepIds each gets a fresh id. Favourites go to the top. A text that is not
    // such a file, holds no workflow, or whose workflows the settings file could not hold (see
    // storageShortfall(); the alert then says how much would have to be freed) changes nothing.
    void importWorkflows(const QString& data, bool keepIds);
    // Reads the picked file as UTF-8 text and its workflows on a worker and imports them with fresh
    // ids on the main thread's next turn. Anything but a regular file (a folder, a FIFO, a device) is
    // refused without being opened; it and a file that cannot be read, is not UTF-8 or is larger
    // than the settings file may grow (see readWorkflowFile()) get the failure alert.
    void importWorkflowsFromFile(const QString& path);
    // Writes the exchange file of the workflow with that id into the documents folder as
    // "workflow.json". Empty when nothing was written.
    QUrl exportWorkflow(const QString& id);
    // The exchange-file text of the workflows with that id (every workflow for an empty id); ""
    // when it cannot be written.
    QString workflowsJSON(const QString& id) const;
    // Writes the bytes atomically into the documents folder under that plain file name and returns
    // the file's address; empty on failure.
    QUrl writeToDocuments(const QString& fileName, const QByteArray& data);

    // The bytes that would have to be freed before the settings file could hold the list once the
    // workflows of adding join it and those of replacing leave it, the changes not saved yet
    // counted; 0 when it can. An import or a merge that lacks room is refused whole: the save would
    // be refused.
    qint64 storageShortfall(const SequenceList& adding, const SequenceList& replacing = {}) const;
    // The room the settings file has left once the changes not saved yet are and the list is
    // saved as this version writes it (its version key, every action's options), whatever wrote
    // the file; nothing when it has no limit.
    std::optional<qint64> storageRoom() const;
    // The same room from what the suite says it has left (measured elsewhere, as on the sync
    // thread, where measuring costs no turn of the main loop).
    std::optional<qint64> storageRoomFrom(std::optional<qint64> suiteRoom) const;
    // The bytes the settings file grows by once the workflows of adding join the list and those of
    // replacing leave it (less than zero when it shrinks).
    qint64 storedGrowth(const SequenceList& adding, const SequenceList& replacing = {}) const;

    // Merges from the shared store: announced like any change, saved by the caller; the saved form
    // of the workflows they add or change is made at once, so that the caller's save of a long
    // merge has little left to do.
    void appendUnsaved(const TextActionSeqPtr& workflow);
    // Every workflow with that id leaves the list; true when one did.
    bool removeAllWithIdUnsaved(const QString& id);
    void moveUnsaved(const TextActionSeqPtr& workflow, int to);
    void announceChanged(const TextActionSeqPtr& workflow);
    // Announces a change of the workflow that admitsGrowth() admitted, which counted it already.
    void announceEdited(const TextActionSeqPtr& workflow);

signals:
    void actionsSeqArrayChanged();
    // Membership or order changed (after the precise signal below).
    void workflowsSeqArrayChanged();
    void workflowsReset();
    // The rows first to last are new.
    void workflowsInserted(int first, int last);
    void workflowRemoved(int row);
    void workflowMoved(int from, int to);
    // Fields of the workflow in that row changed.
    void workflowChanged(int row);
    // A command created this workflow; open: it should be opened for editing.
    void workflowCreated(const quillery::TextActionSeqPtr& workflow, bool open);
    // The workflows with that id are about to be removed by a command.
    void workflowRemoving(const QString& id);
    // The list was written to the app-group suite.
    void workflowsSaved();
    // A save asked for the list to be mirrored into the shared store; the store that syncs
    // between devices listens.
    void workflowMirrorRequested();
    // A deleted workflow's copies in the shared store should be hidden, so that the user's other
    // devices drop it too; removed: the list held it.
    void workflowHideRequested(const QString& id, bool removed);
    // The list took what another writer of the settings file changed: a view showing a workflow
    // should show it again.
    void workflowsChangedElsewhere();
    // storageFull() changed.
    void storageFullChanged(bool full);

private:
    void append(const TextActionSeqPtr& workflow);
    // Appends the imported workflows, each favourite among them moved to the top as it comes (the
    // first workflow with its id, which may be one the list held), in time linear in the list.
    void appendImported(const SequenceList& imported);
    void move(int from, int to);
    // The first workflow with that id becomes a favourite at the top of the list, unsaved: the
    // loops that call it save once at their end (a save per favourite made imports quadratic).
    // False when no workflow has that id.
    bool moveFavoriteToTopUnsaved(const QString& id);
    int rowOf(const TextActionSeqPtr& workflow) const;
    // The list as a save hands it over: each workflow's dictionary with the version of it the file
    // held, and the kept entries in their places. Only the workflows changed since the last save are
    // converted again.
    std::shared_ptr<WorkflowListSave> listSave();
    // Takes into the list what a save found another writer had changed, unless the list changed
    // here since (a later save then finds it again), and tells of workflows changed on both sides.
    void takeSavedList(WorkflowListSaveOutcome outcome);
    // A change of the list here: what a save found elsewhere waits for the next save.
    void noteListChange() { ++listStamp_; }
    // What the saves handed over of the notes of workflows kept apart: those written join the
    // untold ones; those a removal took out are given, to be told now.
    std::vector<WorkflowKeptApart> takeSavedNotes();
    // Hands the removal of the first untold notes (at most room) from the settings file over,
    // unless a removal is on its way or an alert of the last one is not answered yet.
    void handOverNotesRemoval(qsizetype room = kKeptApartNamed);
    // Tells the workflows kept apart whose notes a save took out of the file, then hands the
    // removal of the next ones over.
    void tellKeptApart();
    // The alert of workflows kept apart with that number was answered: the next ones may go.
    void keptApartAnswered(quint64 alert);
    // The bytes an edit of the workflow's fields (never its actions) makes its stored form grow by,
    // measured on copies of its fields: the workflow does not change. Nothing when the edit changes
    // no field. The size after it is kept (lastFieldsSize_), so that the next edit of the same
    // workflow, a key typed after a key, measures only its own result.
    std::optional<qint64> fieldsGrowth(const TextActionSeq& workflow, const std::function<void(TextActionSeq&)>& edit);
    // Whether the list can take the workflow becoming a favourite or no longer one.
    bool admitsFavorite(const TextActionSeq& workflow, bool favorite);
    // Presents an alert of the settings file's room; a command refused while it is open is refused
    // again without another.
    void presentStorageAlert(Alert alert);
    // The room asked by admitsGrowth(): measured when a change it did not count was made since.
    std::optional<qint64> roomForEdits();
    Alert nameAlert(const QString& title, const QString& message, const QString& fieldText,
                    std::function<void(const QString& name)> onOK);
    void presentImportAlert(const QString& message);
    // Imports the workflow dictionaries of a file (nothing: it could not be read).
    void importRead(std::optional<std::vector<Dictionary>> dictionaries, bool keepIds);
    void finishImport(bool succeeded);

    const AppServices services_;
    const Preferences& preferences_;
    SequenceList actionsSeqArray_;
    SequenceList workflowsSeqArray_;
    // Entries of the saved list that are not workflows (not dictionaries), each with the id of the
    // workflow it followed (empty: it stood first). Nothing here reads them; every save writes
    // them back behind that workflow, or at the end once it is gone.
    std::vector<std::pair<QString, std::shared_ptr<const ListEntry>>> keptListEntries_;
    // Each workflow's stored dictionary as the last save handed it over, made by whoever reads it
    // first (the settings writer), and the workflow's revision at that save.
    struct StoredEntry {
        // The key's workflow while it lives: its address cannot pass to another meanwhile.
        std::weak_ptr<TextActionSeq> workflow;
        quint64 revision = 0;
        std::shared_ptr<const ListEntry> stored;
        // The last save that listed the workflow.
        quint64 save = 0;
        // The version the file holds, which changes here start from.
        std::shared_ptr<StoredVersion> version;
        // The workflow's latest move here (moves_ then; 0: none).
        quint64 moved = 0;
    };
    // Updated in place: a table made anew for every save costs more than the save.
    std::unordered_map<const TextActionSeq*, StoredEntry> storedEntries_;
    // The workflow's entry; one left by a workflow gone from that address is started anew, its
    // version counted as deleted.
    StoredEntry& storedEntryOf(const TextActionSeqPtr& workflow);
    // Makes the entry's stored dictionary anew when the workflow changed since it was made.
    static void refreshStoredEntry(StoredEntry& entry, const TextActionSeqPtr& workflow);
    // Fills the versions from the list the file holds, over which a side file of an earlier version
    // put its whole list back: each workflow's is the element with its id, the k-th of several, and
    // one that does not read the same counts as changed on both sides (those side files kept no
    // version started from); elements no workflow took stay as another writer's.
    void versionsFromSavedList(const ValueList& saved);
    quint64 saves_ = 0;
    // Versions of workflows deleted here whose deletion no save has written yet.
    std::vector<std::shared_ptr<StoredVersion>> removedVersions_;
    // Moves on with every change of the list here.
    quint64 listStamp_ = 0;
    quint64 moves_ = 0;
    // The entries of the list as last handed over (or read): a save that would hand over the same is
    // none. Nothing while the suite holds no list of this library's.
    std::optional<SharedValueList> handedOver_;
    // The saved list is of another type and could not be copied aside: nothing may write over it,
    // and every change is refused with this report.
    bool unreadableListInPlace_ = false;
    std::optional<CorruptSettingsFile> unreadableList_;
    // The group suite's change stamp when the room for edits was measured or last counted.
    quint64 suiteStamp_ = 0;
    bool storageFull_ = false;
    // The "Settings File Full" alert of a refused command is open: another waits for nothing.
    bool fullAlertOpen_ = false;
    // The bytes the list grows by once this version saves it, from the form it was read in (another
    // version's, without the keys this one adds); zero once it has been saved.
    qint64 unsavedFormGrowth_ = 0;
    // What admitsGrowth() asks against: the room as measured less the changes admitted since; it
    // is measured again once the list changes otherwise (editRoomKnown_ false).
    std::optional<qint64> editRoom_;
    bool editRoomKnown_ = false;
    // The stored size of a workflow's fields at a revision, as fieldsGrowth() last measured them;
    // the revision is set once the edit measured is made.
    struct FieldsSize {
        std::weak_ptr<const TextActionSeq> workflow;
        quint64 revision = 0;
        qint64 size = 0;
    };
    FieldsSize lastFieldsSize_;
    // The user chose to quit and lose the changes that cannot be saved.
    bool quitConfirmed_ = false;
    // Notes of workflows kept apart, as saves hand them over on their thread.
    struct SavedNotes;
    std::shared_ptr<SavedNotes> savedNotes_;
    // Notes the settings file holds that this program is to tell, once a save took them out.
    ValueList untoldNotes_;
    // The removal of the first of untoldNotes_ handed over and not written yet (or withdrawn).
    std::shared_ptr<KeptApartNotesRemoval> notesRemoval_;
    // The alerts of workflows kept apart that were presented and not answered, by number; their
    // notes are out of the file.
    std::map<quint64, std::vector<WorkflowKeptApart>> unansweredKeptApart_;
    quint64 keptApartAlerts_ = 0;
    // Notes of workflows kept apart when the changes of side files were taken back, which the
    // saves of the list write beside it.
    std::shared_ptr<NotesToWrite> notesToWrite_ = std::make_shared<NotesToWrite>();
    // A change from another computer was refused for its size, and that was told.
    bool pulledRefusalTold_ = false;
};

} // namespace quillery
