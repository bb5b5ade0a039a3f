#include "app/AppManager.h"

#include "app/AppLogging.h"
#include "app/RunSnapshot.h"
#include "app/SettingsFlagStore.h"
#include "engine/BundleInfo.h"
#include "engine/LiveRunState.h"
#include "engine/MainThread.h"
#include "text/Graphemes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRunnable>
#include <QThread>

#include <algorithm>
#include <initializer_list>
#include <mutex>

namespace quillery {

namespace {

std::mutex sharedServicesMutex;

std::optional<AppServices>& sharedServices()
{
    static std::optional<AppServices> services;
    return services;
}

bool holdsKind(const TextActionSeq& sequence, std::initializer_list<TextActionType> kinds)
{
    const ActionList actions = sequence.actionsArray();
    return std::any_of(actions.begin(), actions.end(), [&](const TextActionPtr& action) {
        return std::find(kinds.begin(), kinds.end(), action->type()) != kinds.end();
    });
}

// Live runs never start web requests: these kinds run only on the explicit run command.
constexpr std::initializer_list<TextActionType> kWebKinds = {
    TextActionType::chatGPT, TextActionType::generateImage, TextActionType::textToSpeech};

} // namespace

// One runnable, started once per run; each start takes the oldest queued snapshot. It is made
// before any worker thread exists, so workers see it complete.
class AppManager::RunWorker final : public QRunnable {
public:
    explicit RunWorker(AppManager& manager) : manager_(manager) { setAutoDelete(false); }
    void run() override { manager_.runNextQueued(); }

private:
    AppManager& manager_;
};

// What runs show at once: each change is posted to the main thread and made there on the manager.
class AppManager::PostedLiveState final : public LiveRunState {
public:
    explicit PostedLiveState(AppManager& manager) : manager_(&manager) {}

    void setLoadingWebResults(bool loading) override
    {
        post([loading](AppManager& manager) { manager.setLoadingWebResults(loading); });
    }

    void setImageData(const QByteArray& data) override
    {
        post([data](AppManager& manager) { manager.setImageData(data); });
    }

private:
    void post(std::function<void(AppManager&)> change)
    {
        postToMainThread([manager = manager_, change = std::move(change)] {
            if (manager)
                change(*manager);
        });
    }

    const QPointer<AppManager> manager_;
};

AppManager::AppManager(AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), runWorker_(std::make_unique<RunWorker>(*this)),
      runPool_(this)
{
    if (!services_.standardSuite || !services_.groupSuite || !services_.secretStore || !services_.scheduler)
        qFatal("AppManager needs its settings suites, secret store and scheduler");
    runFlags_ = std::make_shared<SettingsFlagStore>(services_.standardSuite);
    liveState_ = std::make_shared<PostedLiveState>(*this);
}

AppManager::~AppManager()
{
    // Workers read the run identifier; let them end before it goes.
    runPool_.waitForDone();
}

void AppManager::installSharedServices(AppServices services)
{
    FlagStore::install(std::make_shared<SettingsFlagStore>(services.standardSuite));
    std::lock_guard lock(sharedServicesMutex);
    sharedServices() = std::move(services);
}

AppManager& AppManager::shared()
{
    static AppManager* const instance = [] {
        AppServices services;
        {
            std::lock_guard lock(sharedServicesMutex);
            if (!sharedServices())
                qFatal("AppManager::shared() was used before installSharedServices()");
            services = *sharedServices();
        }
        auto* manager = new AppManager(std::move(services));
        // Views and the queued finishes of runs expect it on the main thread, whoever made it.
        if (QCoreApplication* application = QCoreApplication::instance())
            manager->moveToThread(application->thread());
        manager->startUp();
        return manager;
    }();
    return *instance;
}

template <typename T>
void AppManager::assign(T& field, const T& value, void (AppManager::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void AppManager::setOpenSettingOnStart(bool value) { assign(openSettingOnStart_, value, &AppManager::openSettingOnStartChanged); }
void AppManager::setUseMonospacedFont(bool value) { assign(useMonospacedFont_, value, &AppManager::useMonospacedFontChanged); }
void AppManager::setPushActive(bool value) { assign(pushActive_, value, &AppManager::pushActiveChanged); }
void AppManager::setDraggingAction(const TextActionPtr& action) { assign(draggingAction_, action, &AppManager::draggingActionChanged); }
void AppManager::setShowMenu(bool value) { assign(showMenu_, value, &AppManager::showMenuChanged); }
void AppManager::setVewFullResultsScreen(bool value) { assign(vewFullResultsScreen_, value, &AppManager::vewFullResultsScreenChanged); }
void AppManager::setShareWorkflowUrl(const QUrl& url) { assign(shareWorkflowUrl_, url, &AppManager::shareWorkflowUrlChanged); }
void AppManager::setLoadingWebResults(bool value) { assign(loadingWebResults_, value, &AppManager::loadingWebResultsChanged); }
void AppManager::setIsSharePresented(bool value) { assign(isSharePresented_, value, &AppManager::isSharePresentedChanged); }
void AppManager::setFontSize(int size) { assign(fontSize_, size, &AppManager::fontSizeChanged); }
void AppManager::setOpenIntroScreen(bool value) { assign(openIntroScreen_, value, &AppManager::openIntroScreenChanged); }
void AppManager::setIsVisibleWorkflowEditorUI(bool value) { assign(isVisibleWorkflowEditorUI_, value, &AppManager::isVisibleWorkflowEditorUIChanged); }
void AppManager::setLoadingResults(bool value) { assign(loadingResults_, value, &AppManager::loadingResultsChanged); }
void AppManager::setResultString(const QString& text) { assign(resultString_, text, &AppManager::resultStringChanged); }
void AppManager::setActiveSeqType(SeqType type) { assign(activeSeqType_, type, &AppManager::activeSeqTypeChanged); }

void AppManager::setAudioData(const QByteArray& data)
{
    // A null array (none) and an empty one differ.
    if (audioData_.isNull() == data.isNull() && audioData_ == data)
        return;
    audioData_ = data;
    emit audioDataChanged();
}

void AppManager::setActionsSeqArray(const SequenceList& sequences)
{
    actionsSeqArray_ = sequences;
    emit actionsSeqArrayChanged();
}

void AppManager::setWorkflowsSeqArray(const SequenceList& workflows)
{
    workflowsSeqArray_ = workflows;
    emit workflowsSeqArrayChanged();
}

void AppManager::setPersistedFlag(bool value, bool AppManager::*field, void (AppManager::*changed)(), QStringView key)
{
    this->*field = value;
    emit(this->*changed)();
    services_.standardSuite->setValue(key.toString(), this->*field);
}

void AppManager::setAutoLoadClipboard(bool value)
{
    setPersistedFlag(value, &AppManager::autoLoadClipboard_, &AppManager::autoLoadClipboardChanged, kAutoLoadClipboardKey);
}

void AppManager::setLiveResults(bool value)
{
    setPersistedFlag(value, &AppManager::liveResults_, &AppManager::liveResultsChanged, kLiveResultsKey);
}

void AppManager::setRememberSelection(bool value)
{
    setPersistedFlag(value, &AppManager::rememberSelection_, &AppManager::rememberSelectionChanged, kRememberSelectionKey);
}

void AppManager::setICloudSyncEnabled(bool value)
{
    iCloudSyncEnabled_ = value;
    emit iCloudSyncEnabledChanged();
    applyICloudSync();
}

void AppManager::applyICloudSync()
{
    services_.standardSuite->setValue(kICloudSyncEnabledKey.toString(), iCloudSyncEnabled_);
    services_.standardSuite->synchronize();
}

void AppManager::updateDB() { emit workflowMirrorRequested(); }

bool AppManager::showWelcomeScreen() const { return services_.standardSuite->boolValue(kShowWelcomeScreenKey.toString()); }

void AppManager::setShowWelcomeScreen(bool value)
{
    services_.standardSuite->setValue(kShowWelcomeScreenKey.toString(), value);
    emit showWelcomeScreenChanged();
}

const QString& AppManager::defaultCustomCaseWordsList() { return defaultCustomCaseWords(); }

QString AppManager::customCaseWordsList() const
{
    return services_.groupSuite->stringValue(kCustomCaseWordsKey.toString()).value_or(defaultCustomCaseWordsList());
}

void AppManager::setCustomCaseWordsList(const QString& words)
{
    services_.groupSuite->setValue(kCustomCaseWordsKey.toString(), words);
    emit customCaseWordsListChanged();
}

std::optional<QString> AppManager::appVersion()
{
    const QString version = BundleInfo::current().shortVersion;
    return version.isEmpty() ? std::nullopt : std::optional<QString>(version);
}

std::optional<QString> AppManager::appBuild()
{
    const QString build = BundleInfo::current().buildNumber;
    return build.isEmpty() ? std::nullopt : std::optional<QString>(build);
}

QString AppManager::versionText() { return BundleInfo::current().versionText(); }

void AppManager::moveApiKeyToSecretStore()
{
    const QString key = kApiKeyKey.toString();
    const std::optional<QString> plain = services_.standardSuite->stringValue(key);
    if (!plain)
        return;
    // The store may still be asking the keyring; this never replaces the key the user keeps there.
    services_.secretStore->setSecretIfAbsent(key, *plain);
    // The key is in the secret store now; a copy in the clear has no reader left.
    if (services_.secretStore->secret(key))
        services_.standardSuite->removeValue(key);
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

void AppManager::selectSequence(const TextActionSeqPtr& sequence, TextActionSeqPtr AppManager::*field,
                                void (AppManager::*changed)())
{
    this->*field = sequence;
    emit(this->*changed)();
    setActiveActionsSeq(this->*field);
    updateResults(true);
}

void AppManager::setActiveActionsSeq(const TextActionSeqPtr& sequence)
{
    activeActionsSeq_ = sequence;
    emit activeActionsSeqChanged();
    activeSequenceDidChange();
}

void AppManager::activeSequenceDidChange()
{
    // Answers to AI requests of the former sequence would be dropped anyway.
    cancelTask();
    if (resultString_.contains(kErrorMarker))
        setResultString(QString());
    if (activeActionsSeq_)
        services_.standardSuite->setValue(kActiveActionsSeqKey.toString(), activeActionsSeq_->id());
    setUseMonospacedFont(activeActionsSeq_ && holdsKind(*activeActionsSeq_, {TextActionType::csvToMarkdown}));
    setAudioData(QByteArray());
}

void AppManager::restoreActiveSequence()
{
    const std::optional<QString> id = services_.standardSuite->stringValue(kActiveActionsSeqKey.toString());
    if (!id)
        return;
    const auto withId = [&](const SequenceList& list) {
        return std::find_if(list.begin(), list.end(), [&](const TextActionSeqPtr& s) { return s->id() == *id; });
    };

    if (const auto found = withId(workflowsSeqArray_); found != workflowsSeqArray_.end()) {
        const TextActionSeqPtr workflow = *found;
        disableUpdateResults_ = true;
        setSelectedActionsSeq(actionsSeqArray_.empty() ? nullptr : actionsSeqArray_.front());
        disableUpdateResults_ = false;
        setActiveSeqType(SeqType::workFlow);
        emit stateChanged();
        setSelectedworkflowSeq(workflow);
        setPushActive(true);
        return;
    }
    if (const auto found = withId(actionsSeqArray_); found != actionsSeqArray_.end()) {
        const TextActionSeqPtr sequence = *found;
        disableUpdateResults_ = true;
        setSelectedworkflowSeq(workflowsSeqArray_.empty() ? nullptr : workflowsSeqArray_.front());
        disableUpdateResults_ = false;
        setActiveSeqType(SeqType::action);
        setSelectedActionsSeq(sequence);
        setPushActive(true);
    }
}

// Input and runs.

void AppManager::setInputString(const QString& text)
{
    inputString_ = text;
    emit inputStringChanged();
    inputDidChange();
}

void AppManager::saveInputString(const QString& text)
{
    services_.standardSuite->setValue(kSavedInputStringKey.toString(), text);
}

void AppManager::inputDidChange()
{
    // Clusters never outnumber UTF-16 units, so a short text needs no counting.
    const bool isLong = inputString_.size() >= kLongInputThreshold && graphemeCount(inputString_) >= kLongInputThreshold;
    if (!isLong) {
        saveInputString(inputString_);
        disableUpdateResults_ = false;
        updateResults(true);
        return;
    }
    disableUpdateResults_ = true;
    const int remembered = ++helperCounter_;
    services_.scheduler->schedule(kInputDebounce, [self = QPointer<AppManager>(this), remembered] {
        if (!self || self->helperCounter_ != remembered)
            return;
        self->disableUpdateResults_ = false;
        self->updateResults(true);
        self->saveInputString(self->inputString_);
    });
}

void AppManager::pauseResultUpdates()
{
    disableUpdateResults_ = true;
    services_.scheduler->schedule(kEditorPause, [self = QPointer<AppManager>(this)] {
        if (!self)
            return;
        self->disableUpdateResults_ = false;
        self->updateResults(true);
    });
}

void AppManager::runNow() { updateResults(false); }

void AppManager::cancelTask()
{
    if (services_.webTasks)
        services_.webTasks->cancelRunningTasks();
}

void AppManager::updateResults(bool live)
{
    qCDebug(lcApp) << "updateResults" << (activeActionsSeq_ ? activeActionsSeq_->name() : QStringLiteral("(none)"));
    if (!activeActionsSeq_)
        return;
    if (live && (!liveResults_ || holdsKind(*activeActionsSeq_, kWebKinds)))
        return;
    if (disableUpdateResults_)
        return;
    setLoadingResults(true);
    startRun(*activeActionsSeq_);
}

void AppManager::startRun(const TextActionSeq& sequence)
{
    // The id is stamped and the run counted here, on the main thread, so that a finish can always
    // tell whether a newer run was requested, even one no worker has picked up yet.
    auto run = std::make_shared<const RunSnapshot>(sequence, inputString_, workflowsSeqArray_, runIdentifier_.startNew(),
                                                   RunSetup{.flags = runFlags_, .liveState = liveState_,
                                                            .customCaseWords = customCaseWordsList()});
    ++pendingUpdateTasks_;
    {
        std::lock_guard lock(runQueueMutex_);
        runQueue_.push_back(std::move(run));
    }
    runPool_.start(runWorker_.get());
}

void AppManager::runNextQueued()
{
    std::shared_ptr<const RunSnapshot> run;
    {
        std::lock_guard lock(runQueueMutex_);
        run = std::move(runQueue_.front());
        runQueue_.pop_front();
    }
    qCDebug(lcApp) << "---------->" << run->sequenceId();
    RunResult result = run->run(runIdentifier_);
    // Posted behind any change the run's actions showed at once, so the finish comes last. The
    // manager outlives its workers, so the pointer is safe to take here.
    postToMainThread([self = QPointer<AppManager>(this), run = std::move(run), result = std::move(result)] {
        if (self)
            self->applyRunResult(*run, result);
    });
}

void AppManager::applyRunResult(const RunSnapshot& run, const RunResult& result)
{
    --pendingUpdateTasks_;
    run.applyReports();
    // Only the newest run may publish: an older one can end with a real result when its last
    // action was under way as the newer run began, or with the cancel marker in place of a line.
    // Nor is a text shown that is the cancel marker itself, whatever produced it.
    const bool newest = run.runId() == runIdentifier_.current();
    if (newest && !result.cancelled && activeActionsSeq_ && activeActionsSeq_->id() == run.sequenceId()
        && loadingResults_ && result.text != kCancelMarker)
        setResultString(result.text);
    if (pendingUpdateTasks_ == 0)
        setLoadingResults(false);
}

void AppManager::waitForRunWorkers() { runPool_.waitForDone(); }

} // namespace quillery
