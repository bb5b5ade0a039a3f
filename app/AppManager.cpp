/*
 * Builds and wires the application state: preferences, view state, library, sync, cloud storage,
 * mirror, editing, results and runs, all owned by one AppManager. A process-wide instance is made
 * lazily from services installed beforehand, moved to the application's thread and started.
 * Selection changes pass through selectSequence into the run controller, which recomputes results.
 * Creating or removing a workflow steps the list screen through delayed stages on the scheduler.
 * The custom case-word list is reconciled between local preferences and a cloud key whenever
 * either side reports a change.
 */
#include "app/AppManager.h"

#include "app/AppLogging.h"
#include "app/SettingsFlagStore.h"
#include "engine/BundleInfo.h"
#include "text/StringOrder.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <mutex>

namespace quillery {

namespace {

// Guards the stored services, which installSharedServices writes and the first shared() call
// reads.
std::mutex sharedServicesMutex;

// A function-local static, so it exists on first use whatever the order of static initialisation.
std::optional<AppServices>& sharedServices()
{
    static std::optional<AppServices> services;
    return services;
}

// True when any action converts CSV to Markdown; such a sequence is shown in a monospaced font.
bool holdsTable(const TextActionSeq& sequence)
{
    const ActionList actions = sequence.actionsArray();
    return std::any_of(actions.begin(), actions.end(),
                       [](const TextActionPtr& action) { return action->type() == TextActionType::csvToMarkdown; });
}

// Stops the program at once when any required service is missing, because the members below use
// the suites, store and scheduler without checking them.
AppServices checked(AppServices services)
{
    if (!services.standardSuite || !services.groupSuite || !services.secretStore || !services.scheduler)
        qFatal("AppManager needs its settings suites, secret store and scheduler");
    return services;
}

} // namespace

// Every deferred callback set up here and below holds a QPointer, so it does nothing once its
// target is gone.
AppManager::AppManager(AppServices services, QObject* parent)
    : QObject(parent), services_(checked(std::move(services))),
      preferences_(services_.standardSuite, services_.groupSuite, services_.secretStore, this), viewState_(this),
      library_(services_, preferences_, this), sync_(services_.sync, services_.standardSuite, services_.scheduler, this),
      cloudStorage_(sync_, services_.scheduler, this),
      cloudCaseWords_(CloudStorageObject::make(cloudStorage_, kCloudCaseWordsKey.toString(),
                                               CloudStorageObject::Kind::string, QVariant(kCloudEmptyList.toString()))),
      mirror_(library_, preferences_, services_.groupSuite, services_.scheduler, sync_, this), editing_(library_, runs_, this),
      results_(services_, preferences_, runs_, this), runs_(services_, preferences_, library_, this)
{
    // A save refused for its size leaves the list full: its commands refuse from then on.
    saveAlerts_.setWorkflowsFullHandler([library = QPointer<WorkflowLibrary>(&library_)] {
        if (library)
            library->measureStorage();
    });
    connect(&library_, &WorkflowLibrary::workflowCreated, this, &AppManager::selectCreatedWorkflow);
    connect(&library_, &WorkflowLibrary::workflowRemoving, this, &AppManager::workflowRemoving);
    connect(&library_, &WorkflowLibrary::workflowMirrorRequested, &mirror_, &WorkflowMirror::updateDB);
    connect(&library_, &WorkflowLibrary::workflowHideRequested, &mirror_, &WorkflowMirror::markWorkflowHiddenInDB);
    connect(&preferences_, &Preferences::iCloudSyncEnabledChanged, &mirror_, &WorkflowMirror::applyICloudSync);
    connect(&mirror_, &WorkflowMirror::workflowsReplacedFromSync, this, &AppManager::stateChanged);
    // An editor showing a workflow that sync or another writer of the settings file just replaced
    // is drawn anew from the new copy.
    const auto showEditorAnew = [this] {
        // Hiding first and showing again after kEditorHiddenFor makes the editor build itself anew
        // from the replaced workflow instead of keeping its old copy.
        viewState_.setIsVisibleWorkflowEditorUI(false);
        services_.scheduler->schedule(WorkflowMirror::kEditorHiddenFor, [self = QPointer<AppManager>(this)] {
            if (self)
                self->viewState_.setIsVisibleWorkflowEditorUI(true);
        });
    };
    connect(&mirror_, &WorkflowMirror::workflowsReplacedFromSync, this, showEditorAnew);
    connect(&library_, &WorkflowLibrary::workflowsChangedElsewhere, this, &AppManager::stateChanged);
    connect(&library_, &WorkflowLibrary::workflowsChangedElsewhere, this, showEditorAnew);
    // Case words are reconciled both on an external cloud change and when sync reports its key
    // values ready.
    connect(&cloudStorage_, &CloudStorageSync::externalChangeArrived, this, &AppManager::reconcileCustomCaseWords);
    connect(&sync_, &SyncSession::keyValuesReady, this, &AppManager::reconcileCustomCaseWords);
    connect(cloudCaseWords_.get(), &CloudStorageObject::valueChanged, this,
            &AppManager::iCloud_CustomCaseWords_ListChanged);
}

AppManager::~AppManager() = default;

void AppManager::installSharedServices(AppServices services)
{
    // The flag store is installed at once; the services themselves are only copied out by the
    // first shared() call.
    FlagStore::install(std::make_shared<SettingsFlagStore>(services.standardSuite));
    std::lock_guard lock(sharedServicesMutex);
    sharedServices() = std::move(services);
}

AppManager& AppManager::shared()
{
    // Made once, on the first call, with thread-safe static initialisation, and never deleted;
    // later installSharedServices calls do not affect an instance already made.
    static AppManager* const instance = [] {
        AppServices services;
        {
            std::lock_guard lock(sharedServicesMutex);
            if (!sharedServices())
                qFatal("AppManager::shared() was used before installSharedServices()");
            // Copied under the lock, so a concurrent install cannot tear the value being read.
            services = *sharedServices();
        }
        auto* manager = new AppManager(std::move(services));
        CloudStorageSync::setShared(&manager->cloudStorage());
        // Views and the queued finishes of runs expect it on the main thread, whoever made it.
        if (QCoreApplication* application = QCoreApplication::instance())
            manager->moveToThread(application->thread());
        manager->startUp();
        // The connection has the manager as its context, so it runs on the manager's thread before
        // the application quits.
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, manager,
                             [manager] { manager->mirror().prepareForQuit(); });
        return manager;
    }();
    return *instance;
}

std::optional<QString> AppManager::appVersion()
{
    const QString version = BundleInfo::current().shortVersion;
    // An empty string counts as no version.
    return version.isEmpty() ? std::nullopt : std::optional<QString>(version);
}

std::optional<QString> AppManager::appBuild()
{
    const QString build = BundleInfo::current().buildNumber;
    return build.isEmpty() ? std::nullopt : std::optional<QString>(build);
}

QString AppManager::versionText() { return BundleInfo::current().versionText(); }

void AppManager::setActiveSeqType(SeqType type)
{
    // Emits only on a real change, so setting the same type twice sends nothing.
    if (activeSeqType_ == type)
        return;
    activeSeqType_ = type;
    emit activeSeqTypeChanged();
}

// Selection and the active sequence.

void AppManager::setSelectedActionsSeq(const TextActionSeqPtr& sequence)
{
    selectSequence(sequence, &AppManager::selectedActionsSeq_, &AppManager::selectedActionsSeqChanged);
}

void AppManager::setSelectedworkflowSeq(const TextActionSeqPtr& sequence)
{
    selectSequence(sequence, &AppManager::selectedworkflowSeq_, &AppManager::selectedworkflowSeqChanged);
}

// Shared by both setters: stores the sequence in the given member, emits its signal, makes it the
// active sequence and asks the runs to recompute results, so either setter also replaces the
// active sequence.
void AppManager::selectSequence(const TextActionSeqPtr& sequence, TextActionSeqPtr AppManager::*field,
                                void (AppManager::*changed)())
{
    this->*field = sequence;
    emit(this->*changed)();
    setActiveActionsSeq(this->*field);
    runs_.updateResults(true);
}

void AppManager::setActiveActionsSeq(const TextActionSeqPtr& sequence)
{
    runs_.setActiveSequence(sequence);
    emit activeActionsSeqChanged();
    // A null sequence leaves the saved id unchanged.
    if (sequence)
        preferences_.saveActiveSequenceId(sequence->id());
    // Monospaced only for a non-null sequence that holds a CSV-to-Markdown action.
    viewState_.setUseMonospacedFont(sequence && holdsTable(*sequence));
}

void AppManager::restoreActiveSequence()
{
    // Looks for the saved id first among workflows, then among action sequences; no saved id, or
    // an id found in neither list, changes nothing.
    const std::optional<QString> id = preferences_.activeSequenceId();
    if (!id)
        return;
    const SequenceList& actions = library_.actionsSeqArray();
    const SequenceList& workflows = library_.workflowsSeqArray();

    if (const TextActionSeqPtr workflow = library_.workflowWithId(*id)) {
        // Result updates are held off while the other list gets its default selection, because
        // selecting also makes that sequence active; only the final selection recomputes results,
        // and its saved id replaces the one saved by this step.
        runs_.setDisableUpdateResults(true);
        setSelectedActionsSeq(actions.empty() ? nullptr : actions.front());
        runs_.setDisableUpdateResults(false);
        setActiveSeqType(SeqType::workFlow);
        emit stateChanged();
        setSelectedworkflowSeq(workflow);
        viewState_.setPushActive(true);
        return;
    }
    if (const TextActionSeqPtr sequence = library_.actionSequenceWithId(*id)) {
        runs_.setDisableUpdateResults(true);
        setSelectedworkflowSeq(workflows.empty() ? nullptr : workflows.front());
        runs_.setDisableUpdateResults(false);
        setActiveSeqType(SeqType::action);
        setSelectedActionsSeq(sequence);
        viewState_.setPushActive(true);
    }
}

// Selects the first workflow, or null for an empty list, and makes it active too.
void AppManager::selectFirstWorkflow()
{
    const SequenceList& workflows = library_.workflowsSeqArray();
    const TextActionSeqPtr first = workflows.empty() ? nullptr : workflows.front();
    setSelectedworkflowSeq(first);
    setActiveActionsSeq(first);
    if (selectedworkflowSeq_)
        qCDebug(lcApp) << selectedworkflowSeq_->name();
    setActiveSeqType(SeqType::workFlow);
}

// Example with delay d = kListFollowUpDelay: now the type becomes action, and the workflow is
// selected on the next scheduler turn; at d the state changes and the type becomes workFlow; at 2d
// the state changes again, the workflow is selected again and, when open is true, the editor is
// pushed.
void AppManager::selectCreatedWorkflow(const TextActionSeqPtr& workflow, bool open)
{
    // The list screen first sees the built-in list, then the workflows, and only then the new
    // workflow selected; each step acts on the workflow itself, wherever the list has moved it.
    const QPointer<AppManager> self(this);
    services_.scheduler->schedule(std::chrono::milliseconds(0), [self, workflow] {
        if (self)
            self->setSelectedworkflowSeq(workflow);
    });
    setActiveSeqType(SeqType::action);
    services_.scheduler->schedule(kListFollowUpDelay, [self, workflow, open] {
        if (!self)
            return;
        emit self->stateChanged();
        self->setActiveSeqType(SeqType::workFlow);
        self->services_.scheduler->schedule(kListFollowUpDelay, [self, workflow, open] {
            if (!self)
                return;
            emit self->stateChanged();
            self->setSelectedworkflowSeq(workflow);
            if (open)
                self->viewState_.setPushActive(true);
        });
    });
}

void AppManager::workflowRemoving(const QString& id)
{
    // When the selected workflow goes, the built-in list becomes active at once and the first
    // remaining workflow shortly after.
    if (!selectedworkflowSeq_ || selectedworkflowSeq_->id() != id)
        return;
    emit stateChanged();
    setActiveSeqType(SeqType::action);
    // The manager may be gone after the delay; the QPointer then makes this step a no-op.
    services_.scheduler->schedule(kListFollowUpDelay, [self = QPointer<AppManager>(this)] {
        if (self)
            self->selectFirstWorkflow();
    });
}

QString AppManager::iCloud_CustomCaseWords_List() const { return cloudCaseWords_->value().toString(); }

void AppManager::setICloud_CustomCaseWords_List(const QString& words) { cloudCaseWords_->setValue(words); }

void AppManager::reconcileCustomCaseWords()
{
    // Decides which side wins: a real cloud list replaces the local one if the library admits its
    // growth, while the marker is overwritten by the local list only once the first key-value scan
    // is done.
    const QString local = preferences_.customCaseWordsList();
    const QString cloud = iCloud_CustomCaseWords_List();
    // Canonically: a list another device stored in another normal form is the same list, and
    // rewriting it would only bounce it between devices.
    if (compareUnicodeScalars(local, cloud) == 0)
        return;
    // The marker only says that no device has written the list: it never becomes the local list.
    if (cloud != kCloudEmptyList)
        takeCustomCaseWords(cloud, true);
    // Before this device has read the folder the marker may only mean "not read yet"; the local
    // list written now would be newer than, and replace, the list of every other device.
    else if (!sync_.awaitsFirstKeyValueScan())
        setICloud_CustomCaseWords_List(local);
}

bool AppManager::takeCustomCaseWords(const QString& words, bool fromOtherComputer)
{
    // Plain equality here: an unchanged list skips the growth check and counts as taken.
    if (words == preferences_.customCaseWordsList())
        return true;
    // Lists pulled from another computer go through the pulled-growth check and the user's own
    // edits through the ordinary one; a refused growth leaves the preferences untouched and
    // returns false.
    const qint64 growth = library_.caseWordsGrowth(words);
    if (!(fromOtherComputer ? library_.admitsPulledGrowth(growth) : library_.admitsGrowth(growth)))
        return false;
    preferences_.setCustomCaseWordsList(words);
    return true;
}

void AppManager::beginCustomCaseWordsEditing()
{
    // Remembered so that endCustomCaseWordsEditing can tell whether results must be recomputed;
    // reconciling then lets the editor start from a newer cloud list.
    caseWordsBeforeEditing_ = preferences_.customCaseWordsList();
    reconcileCustomCaseWords();
}

void AppManager::endCustomCaseWordsEditing()
{
    // An edit that ends with the same list recomputes nothing.
    if (preferences_.customCaseWordsList() != caseWordsBeforeEditing_)
        runs_.updateResults(true);
}

void AppManager::appBecameActive()
{
    // Each activation asks sync for a fresh scan and the key-value storage to synchronise.
    sync_.requestScan();
    cloudStorage_.synchronize();
}

ScreenContext AppManager::screenContext()
{
    return {*this, services_, preferences_, viewState_, library_, editing_, runs_, results_};
}

QUrl AppManager::exportWorkflow(const QString& id)
{
    // The exported URL is also stored in the view state for sharing.
    const QUrl url = library_.exportWorkflow(id);
    viewState_.setShareWorkflowUrl(url);
    return url;
}

} // namespace quillery
