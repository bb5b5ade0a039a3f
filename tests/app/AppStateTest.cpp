/*
 * Tests the app's stored state through AppManager and Preferences, backed by in-memory settings
 * suites and a fake secret store. It covers persisted switches and their change signals, initial
 * values, custom case words in the group suite, and the API key's move out of the standard suite
 * into the secret store, including a store that only answers later. It also covers version text,
 * SeqType decoding, the flag store, the shared AppManager, and plist-suite alerts for saves
 * blocked by a lock and for unreadable files. The plist tests use a ManualScheduler, so saves and
 * alerts happen only when the test advances time.
 */
#include "AppTestSupport.h"

#include "app/SettingsFlagStore.h"
#include "platform/PlistSettingsSuite.h"
#include "engine/BundleInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QThread>

#include <future>

using namespace quillery;
using namespace quillery::test;

namespace {

using AppState = AppTest;

// Counts emissions of one Preferences signal raised while change runs. The connection is removed
// before returning, so the lambda's reference to the local count never outlives it and later
// emissions go uncounted.
int countSignals(Preferences* sender, void (Preferences::*signal)(), const std::function<void()>& change)
{
    int count = 0;
    const QMetaObject::Connection connection = QObject::connect(sender, signal, [&count] { ++count; });
    change();
    QObject::disconnect(connection);
    return count;
}

} // namespace

TEST_F(AppState, PersistedSwitchesAreWrittenOnEveryAssignment)
{
    // Each case pairs a stored key with its setter, its change signal, and the value the field
    // starts with.
    struct Case {
        const char16_t* key;
        void (Preferences::*set)(bool);
        void (Preferences::*changed)();
        bool initial;
    };
    const Case cases[] = {
        {u"AutoLoadClipboard", &Preferences::setAutoLoadClipboard, &Preferences::autoLoadClipboardChanged, false},
        {u"LiveResults", &Preferences::setLiveResults, &Preferences::liveResultsChanged, true},
        {u"RememberSelection", &Preferences::setRememberSelection, &Preferences::rememberSelectionChanged, true},
        {u"iCloudSyncEnabled", &Preferences::setICloudSyncEnabled, &Preferences::iCloudSyncEnabledChanged, false},
    };
    Preferences& preferences = manager.preferences();
    for (const Case& c : cases) {
        const QString key = QString::fromUtf16(c.key);
        // The key must be absent first, so the value found afterwards can only come from the
        // assignment.
        ASSERT_FALSE(standard->contains(key));
        // Assigning the value the field already holds still stores it and announces it.
        EXPECT_EQ(countSignals(&preferences, c.changed, [&] { (preferences.*c.set)(c.initial); }), 1) << key.toStdString();
        EXPECT_EQ(standard->value(key), Value(c.initial)) << key.toStdString();
        (preferences.*c.set)(!c.initial);
        EXPECT_EQ(standard->value(key), Value(!c.initial)) << key.toStdString();
    }
}

TEST_F(AppState, InputAndActiveSequenceHandlersRunOnEqualValues)
{
    manager.runs().setInputString(QStringLiteral("same"));
    // Removing the stored copy and then assigning the same text again shows the handler runs on an
    // equal value; had it skipped, nothing would be rewritten.
    standard->removeValue(QStringLiteral("SavedInputString"));
    manager.runs().setInputString(QStringLiteral("same"));
    EXPECT_EQ(standard->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("same"));

    auto sequence = sequenceOf(QStringLiteral("s"), {});
    manager.setActiveActionsSeq(sequence);
    // Re-activating the same sequence must cancel the pending web tasks once more and store its id
    // again.
    const int cancelsBefore = webTasks->cancels;
    standard->removeValue(QStringLiteral("ActiveActionsSeq"));
    manager.setActiveActionsSeq(sequence);
    EXPECT_EQ(webTasks->cancels, cancelsBefore + 1);
    EXPECT_EQ(standard->stringValue(QStringLiteral("ActiveActionsSeq")), sequence->id());
}

TEST_F(AppState, InitialValues)
{
    EXPECT_EQ(manager.preferences().fontSize(), 16);
    EXPECT_TRUE(manager.preferences().liveResults());
    EXPECT_TRUE(manager.preferences().rememberSelection());
    EXPECT_FALSE(manager.preferences().autoLoadClipboard());
    EXPECT_TRUE(manager.viewState().isVisibleWorkflowEditorUI());
    EXPECT_EQ(manager.activeSeqType(), SeqType::action);
    EXPECT_TRUE(manager.runs().runIdentifier().current().isEmpty());
    EXPECT_TRUE(manager.runs().audioData().isNull());
    EXPECT_FALSE(manager.preferences().showWelcomeScreen());
    // Nothing is written until something is assigned.
    EXPECT_TRUE(standard->values().empty());
    EXPECT_TRUE(group->values().empty());
}

TEST_F(AppState, CustomCaseWordsLiveInTheGroupSuite)
{
    EXPECT_EQ(manager.preferences().customCaseWordsList(),
              QStringLiteral("iPhone, iPad, MacBook, AirPods, iOS, macOS, Pro, iPhone, visionOS, iPadOS, tvOS, TV, "
                             "HomePod, OS, vs, TikTok, MLS"));
    manager.preferences().setCustomCaseWordsList(QStringLiteral("GmbH, McDonald"));
    EXPECT_EQ(group->stringValue(QStringLiteral("CustomCaseWords_List")), QStringLiteral("GmbH, McDonald"));
    // An integer under the key is not a string, so the getter falls back to the default list
    // instead of coercing it.
    group->setValue(QStringLiteral("CustomCaseWords_List"), qint64(3));
    EXPECT_EQ(manager.preferences().customCaseWordsList(), Preferences::defaultCustomCaseWordsList());
}

TEST_F(AppState, ApiKeyMovesIntoTheSecretStoreOnlyWhenItHasNone)
{
    const QString key = QStringLiteral("apiKey");
    struct Case {
        std::optional<QString> plain;
        std::optional<QString> stored;
        std::optional<QString> expected;
    };
    // Each case gives the plain copy in the standard suite, the secret already stored, and the
    // secret expected after the move. A stored secret always wins over a plain one, and with
    // neither present the store stays empty.
    const Case cases[] = {
        {QStringLiteral("sk-plain"), std::nullopt, QStringLiteral("sk-plain")},
        {QStringLiteral(""), std::nullopt, QStringLiteral("")}, // an empty text is a key too
        {QStringLiteral("sk-plain"), QStringLiteral("sk-kept"), QStringLiteral("sk-kept")},
        {std::nullopt, QStringLiteral("sk-kept"), QStringLiteral("sk-kept")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Every case starts from empty suites so that no value carries over from the previous
        // case.
        standard->removeValue(key);
        secrets->removeSecret(key);
        if (c.plain)
            standard->setValue(key, *c.plain);
        if (c.stored)
            secrets->setSecret(key, *c.stored);
        manager.preferences().moveApiKeyToSecretStore();
        EXPECT_EQ(secrets->secret(key), c.expected);
        // No copy stays in the clear once the secret store holds one.
        EXPECT_FALSE(standard->contains(key));
    }
}

// A store that holds what it is given only once it has settled, as the keyring-backed one does
// until the keyring answers, and then tells its observer.
class SettlingSecretStore final : public SecretStore {
public:
    // Before settle() this answers nothing, even for keys already set, just as a keyring that has
    // not replied yet would.
    std::optional<QString> secret(const QString& key) const override
    {
        const auto it = secrets_.find(key);
        return settled_ && it != secrets_.end() ? std::optional<QString>(it->second) : std::nullopt;
    }
    // Writes are accepted before settling; they only become visible through secret() afterwards.
    void setSecret(const QString& key, const QString& secret) override { secrets_.insert_or_assign(key, secret); }
    void removeSecret(const QString& key) override { secrets_.erase(key); }
    // try_emplace leaves an existing value untouched, so the call only fills an absent key.
    void setSecretIfAbsent(const QString& key, const QString& secret) override { secrets_.try_emplace(key, secret); }
    void setChangeObserver(std::function<void()> observer) override { observer_ = std::move(observer); }

    // Marks the store settled and notifies the observer, which gives its owner the chance to
    // re-check what the store now holds.
    void settle()
    {
        settled_ = true;
        if (observer_)
            observer_();
    }

private:
    bool settled_ = false;
    std::map<QString, QString> secrets_;
    std::function<void()> observer_;
};

TEST(ApiKeyMove, TheCopyInTheClearGoesOnceAStoreThatAnswersLateHoldsTheKey)
{
    const QString key = Preferences::kApiKeyKey.toString();
    const auto standard = std::make_shared<MemorySettingsSuite>();
    standard->setValue(key, QStringLiteral("sk-plain"));
    const auto store = std::make_shared<SettlingSecretStore>();
    Preferences preferences(standard, std::make_shared<MemorySettingsSuite>(), store);
    // The move writes the key, but secret() still answers nothing, so the move cannot confirm it
    // and must keep the plain copy.
    preferences.moveApiKeyToSecretStore();
    // Until the store can tell that it holds the key, the copy is all there is.
    EXPECT_TRUE(standard->contains(key));
    // After settling, the test expects Preferences to notice through the observer and drop the
    // copy in the clear.
    store->settle();
    EXPECT_EQ(store->secret(key), QStringLiteral("sk-plain"));
    EXPECT_FALSE(standard->contains(key));
    EXPECT_EQ(preferences.apiKey(), QStringLiteral("sk-plain"));
}

TEST_F(AppState, ApiKeyIsReadOnceAndKeptInTheSecretStoreOnly)
{
    Preferences& preferences = manager.preferences();
    const QString key = Preferences::kApiKeyKey.toString();
    secrets->setSecret(key, QStringLiteral("sk-first"));
    // reads counts lookups on the fake store; two apiKey() calls costing one read show the value
    // is cached after the first.
    const int readsBefore = secrets->reads;
    EXPECT_EQ(preferences.apiKey(), QStringLiteral("sk-first"));
    EXPECT_EQ(preferences.apiKey(), QStringLiteral("sk-first"));
    EXPECT_EQ(secrets->reads - readsBefore, 1);

    struct Step {
        QString typed;
        int announced;
        std::optional<QString> stored;
    };
    // Each step gives the typed text, how many apiKeyChanged signals it should raise, and what the
    // store should then hold.
    const Step steps[] = {
        {QStringLiteral("sk-second"), 1, QStringLiteral("sk-second")},
        {QStringLiteral("sk-second"), 0, QStringLiteral("sk-second")}, // unchanged: nothing written
        {QStringLiteral(" "), 1, QStringLiteral(" ")},                 // blanks are a key
        {QString(), 1, std::nullopt},                                  // cleared: removed
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed.toStdString());
        EXPECT_EQ(countSignals(&preferences, &Preferences::apiKeyChanged, [&] { preferences.setApiKey(step.typed); }),
                  step.announced);
        EXPECT_EQ(preferences.apiKey(), step.typed);
        EXPECT_EQ(secrets->secret(key), step.stored);
        // Whatever is typed, neither settings suite ever receives the key.
        EXPECT_FALSE(standard->contains(key));
        EXPECT_FALSE(group->contains(key));
    }
}

TEST_F(AppState, ApiKeyFollowsTheStoreWhenItChangesElsewhere)
{
    Preferences& preferences = manager.preferences();
    const QString key = Preferences::kApiKeyKey.toString();
    EXPECT_EQ(preferences.apiKey(), QString());
    // The keyring answering after start.
    EXPECT_EQ(countSignals(&preferences, &Preferences::apiKeyChanged,
                           [&] { secrets->changeElsewhere(key, QStringLiteral("sk-keyring")); }),
              1);
    EXPECT_EQ(preferences.apiKey(), QStringLiteral("sk-keyring"));
    // Reporting the same value again must not raise a signal, since the cached key is unchanged.
    EXPECT_EQ(countSignals(&preferences, &Preferences::apiKeyChanged,
                           [&] { secrets->changeElsewhere(key, QStringLiteral("sk-keyring")); }),
              0);

    // A plain key moved in while the store had none is seen at once.
    secrets->removeSecret(key);
    standard->setValue(key, QStringLiteral("sk-plain"));
    EXPECT_EQ(countSignals(&preferences, &Preferences::apiKeyChanged, [&] { preferences.moveApiKeyToSecretStore(); }), 1);
    EXPECT_EQ(preferences.apiKey(), QStringLiteral("sk-plain"));
}

TEST_F(AppState, VersionTextJoinsVersionAndBuild)
{
    // The current bundle info is saved and restored at the end so later tests see the real values.
    const BundleInfo original = BundleInfo::current();
    BundleInfo::setCurrent({QStringLiteral("3.0"), QStringLiteral("12")});
    // Each save of a change writes the version.
    manager.library().addEmptyWorkflow(QStringLiteral("W"));
    EXPECT_EQ(group->stringValue(QStringLiteral("Version")), QStringLiteral("3.0(12)"));
    EXPECT_EQ(AppManager::appVersion(), QStringLiteral("3.0"));

    BundleInfo::setCurrent({});
    manager.library().addEmptyWorkflow(QStringLiteral("W"));
    // With both fields absent the text is just "()", while the accessors report nullopt instead of
    // an empty string.
    EXPECT_EQ(group->stringValue(QStringLiteral("Version")), QStringLiteral("()"));
    EXPECT_EQ(AppManager::appVersion(), std::nullopt);
    EXPECT_EQ(AppManager::appBuild(), std::nullopt);
    BundleInfo::setCurrent(original);
}

TEST(SeqType, FromRawValue)
{
    EXPECT_EQ(seqTypeFromRaw(0), SeqType::action);
    EXPECT_EQ(seqTypeFromRaw(1), SeqType::workFlow);
    // Only raw values 0 and 1 decode; anything else, negatives included, gives nullopt.
    EXPECT_EQ(seqTypeFromRaw(2), std::nullopt);
    EXPECT_EQ(seqTypeFromRaw(-1), std::nullopt);
}

TEST(SettingsFlagStore, FlagsLiveInTheSuite)
{
    auto suite = std::make_shared<MemorySettingsSuite>();
    SettingsFlagStore flags(suite);
    EXPECT_TRUE(flags.flag(QStringLiteral("isAddDateActionNew"), true));
    // A string where a bool belongs is ignored, so the default passed to flag() is returned.
    suite->setValue(QStringLiteral("isAddDateActionNew"), QStringLiteral("no")); // not a Bool
    EXPECT_TRUE(flags.flag(QStringLiteral("isAddDateActionNew"), true));
    flags.setFlag(QStringLiteral("isAddDateActionNew"), false);
    EXPECT_EQ(suite->value(QStringLiteral("isAddDateActionNew")), Value(false));
    EXPECT_FALSE(flags.flag(QStringLiteral("isAddDateActionNew"), true));
}

TEST(SharedAppManager, OneInstanceOnTheMainThreadWhoeverAsksFirst)
{
    MemoryServices memory;
    const std::shared_ptr<MemorySettingsSuite> standard = memory.standard;
    // The installed FlagStore is saved because installing the shared services replaces it; it is
    // put back at the end.
    const std::shared_ptr<FlagStore> previousFlags = FlagStore::current();
    AppManager::installSharedServices(memory.services());

    // std::launch::async forces both calls onto new threads, so two threads race for the first
    // shared() call.
    auto first = std::async(std::launch::async, [] { return &AppManager::shared(); });
    auto second = std::async(std::launch::async, [] { return &AppManager::shared(); });
    AppManager* instance = first.get();
    EXPECT_EQ(second.get(), instance);
    EXPECT_EQ(&AppManager::shared(), instance);
    // Whichever thread asks first, the instance lives on the application's main thread.
    EXPECT_EQ(instance->thread(), QCoreApplication::instance()->thread());

    // The engine's "new" flags live in the standard suite.
    FlagStore::current()->setFlag(QStringLiteral("isActionRepeatTextNew"), false);
    EXPECT_EQ(standard->value(QStringLiteral("isActionRepeatTextNew")), Value(false));
    FlagStore::install(previousFlags);
}

TEST(SettingsSaveAlerts, TheUserHearsWhenChangesWaitAndWhenTheyComeBack)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.plist"));
    MemoryServices memory;
    const std::shared_ptr<ManualScheduler>& scheduler = memory.scheduler;
    const std::shared_ptr<ScriptedAlertPresenter>& alerts = memory.alerts;
    const auto servicesWith = [&](std::shared_ptr<SettingsSuite> group) {
        AppServices services = memory.services();
        services.standardSuite = std::make_shared<MemorySettingsSuite>();
        services.groupSuite = std::move(group);
        return services;
    };
    // A 10 ms lock wait makes a blocked save give up quickly, and writeOnSchedulerThread keeps
    // writes on the manual scheduler the test drives.
    const PlistSettingsSuite::Options options{
        .scheduler = scheduler.get(), .lockWait = std::chrono::milliseconds(10), .writeOnSchedulerThread = true};
    // Another writer holds the settings lock and does not finish.
    QLockFile holder(path + QStringLiteral(".lock"));
    ASSERT_TRUE(holder.tryLock(0));
    {
        auto group = std::make_shared<PlistSettingsSuite>(path, options);
        AppManager manager(servicesWith(group));
        group->setValue(QStringLiteral("CustomCaseWords_List"), QStringLiteral("Quillery"));
        // Advancing by the save delay runs the pending save; it cannot get the lock, so exactly
        // one "Settings Not Saved Yet" alert opens.
        scheduler->advance(PlistSettingsSuite::kDefaultSaveDelay);
        ASSERT_EQ(alerts->open.size(), 1u);
        EXPECT_EQ(alerts->open.back().title, QStringLiteral("Settings Not Saved Yet"));
        alerts->press(QStringLiteral("OK"));
    }
    // The app quit with the lock still held; the next start takes the change back and says so.
    holder.unlock();
    auto group = std::make_shared<PlistSettingsSuite>(path, options);
    AppManager manager(servicesWith(group));
    // A zero advance runs only the work due at start-up, which restores the held-back change and
    // opens "Settings Restored".
    scheduler->advance(std::chrono::milliseconds(0));
    ASSERT_EQ(alerts->open.size(), 1u);
    EXPECT_EQ(alerts->open.back().title, QStringLiteral("Settings Restored"));
    EXPECT_EQ(group->stringValue(QStringLiteral("CustomCaseWords_List")), QStringLiteral("Quillery"));
}

// Freeing what an alert says is always enough.
TEST(SettingsSaveAlerts, SizesAreSaidRoundedUp)
{
    // Units step by 1024 and are rounded up to one decimal: 1025 bytes is about 1.001 KB and shows
    // as 1.1 KB, while 1048575 bytes is just under 1 MB and shows as 1.0 MB. Below 1024 the exact
    // count is shown, with "byte" for one.
    const std::pair<qint64, const char*> cases[] = {
        {1, "1 byte"},          {500, "500 bytes"},     {1024, "1.0 KB"},           {1025, "1.1 KB"},
        {1048575, "1.0 MB"},    {1048577, "1.1 MB"},    {qint64(5) << 30, "5.0 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(SettingsSaveAlerts::sizeText(bytes), QString::fromLatin1(text)) << bytes;
}

// Whenever a settings file cannot be read, the user hears of it and of the copy kept aside: the
// group file at start (an empty list never appears in silence), and the standard file that turns
// unreadable under the running app and is kept aside before its next save.
TEST(SettingsSaveAlerts, TheUserHearsOfEverySettingsFileKeptAsideAndOfItsCopy)
{
    QTemporaryDir folder;
    const auto writeBytes = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    // Finds the copy kept aside as <name>.corrupt-* and expects exactly one; the test fails if
    // there is none or several.
    const auto keptCopy = [&](const QString& name) {
        const QStringList copies = QDir(folder.path()).entryList({name + QStringLiteral(".corrupt-*")}, QDir::Files);
        EXPECT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
        return copies.isEmpty() ? QString() : folder.filePath(copies.front());
    };
    const auto expectAlertNaming = [](ScriptedAlertPresenter& alerts, const QString& file, const QString& copy) {
        ASSERT_EQ(alerts.open.size(), 1u);
        EXPECT_EQ(alerts.open.back().title, QStringLiteral("Settings Could Not Be Read"));
        EXPECT_TRUE(alerts.open.back().message.contains(file)) << alerts.open.back().message.toStdString();
        EXPECT_TRUE(alerts.open.back().message.contains(copy)) << alerts.open.back().message.toStdString();
        alerts.press(QStringLiteral("OK"));
    };
    // The group file is cut off inside an unclosed array, so it cannot be parsed at start.
    writeBytes(QStringLiteral("group.plist"), "<?xml version=\"1.0\"?><plist><dict><key>SavedWorkFlows</key><array>");

    MemoryServices memory;
    const PlistSettingsSuite::Options options{.scheduler = memory.scheduler.get(), .writeOnSchedulerThread = true};
    AppServices services = memory.services();
    services.groupSuite = std::make_shared<PlistSettingsSuite>(folder.filePath(QStringLiteral("group.plist")), options);
    const auto standard = std::make_shared<PlistSettingsSuite>(folder.filePath(QStringLiteral("standard.plist")), options);
    services.standardSuite = standard;
    AppManager manager(services);
    manager.startUp();
    // Advancing by zero lets the alert queued during start-up open.
    memory.scheduler->advance(std::chrono::milliseconds(0));
    expectAlertNaming(*memory.alerts, folder.filePath(QStringLiteral("group.plist")), keptCopy(QStringLiteral("group.plist")));
    // The unreadable group file yields an empty workflow list, and the alert checked above makes
    // sure that happens out loud.
    EXPECT_TRUE(manager.library().workflowsSeqArray().empty());

    // The first save writes standard.plist, so the file exists before it is spoiled under the
    // running app.
    memory.scheduler->advance(PlistSettingsSuite::kDefaultSaveDelay);
    ASSERT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("standard.plist"))));
    writeBytes(QStringLiteral("standard.plist"), "not a property list");
    // A change schedules the next save, which must find the file unreadable and keep it aside
    // before writing.
    standard->setValue(QStringLiteral("fontSize"), 20);
    memory.scheduler->advance(PlistSettingsSuite::kDefaultSaveDelay);
    expectAlertNaming(*memory.alerts, folder.filePath(QStringLiteral("standard.plist")), keptCopy(QStringLiteral("standard.plist")));
    // After OK is pressed no alert is left, so the spoiled standard file raised exactly one.
    EXPECT_TRUE(memory.alerts->open.empty());
}
