#pragma once

#include "tests/support/TestActions.h"

#include "app/AppManager.h"
#include "engine/RunContext.h"
#include "engine/TextAction.h"
#include "platform/Pasteboard.h"
#include "platform/PlistSettingsSuite.h"
#include "platform/Scheduler.h"
#include "platform/SettingsSuite.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quillery::test {

class MemorySecretStore final : public SecretStore {
public:
    std::optional<QString> secret(const QString& key) const override
    {
        ++reads;
        std::lock_guard lock(mutex_);
        const auto it = secrets_.find(key);
        return it == secrets_.end() ? std::nullopt : std::optional<QString>(it.value());
    }
    void setSecret(const QString& key, const QString& secret) override
    {
        std::lock_guard lock(mutex_);
        secrets_.insert(key, secret);
    }
    void removeSecret(const QString& key) override
    {
        std::lock_guard lock(mutex_);
        secrets_.remove(key);
    }
    void setChangeObserver(std::function<void()> observer) override { observer_ = std::move(observer); }

    // Changes a secret behind its readers' backs (nothing: removes it) and tells the observer, as
    // a keyring answering late does.
    void changeElsewhere(const QString& key, const std::optional<QString>& secret)
    {
        if (secret)
            setSecret(key, *secret);
        else
            removeSecret(key);
        if (observer_)
            observer_();
    }

    bool keptInSettingsFile() const override { return inSettingsFile_; }
    // Moves the secrets to the settings file or back, as a keyring going away does, and tells the
    // observer.
    void keepInSettingsFile(bool inFile)
    {
        inSettingsFile_ = inFile;
        if (observer_)
            observer_();
    }

    mutable std::atomic<int> reads{0};

private:
    std::atomic<bool> inSettingsFile_{false};
    mutable std::mutex mutex_;
    QHash<QString, QString> secrets_;
    std::function<void()> observer_;
};

class CountingWebTasks final : public WebTaskCanceller {
public:
    void cancelRunningTasks() override { ++cancels; }
    std::atomic<int> cancels{0};
};

// Records the alerts the state shows; a test presses their buttons like a user would.
class ScriptedAlertPresenter final : public AlertPresenter {
public:
    void present(Alert alert) override { open.push_back(std::move(alert)); }

    // Presses the button with that title on the newest open alert, which closes it; fieldText is
    // what the field holds (nothing: a field that cannot be read).
    void press(const QString& title, const std::optional<QString>& fieldText = std::nullopt)
    {
        ASSERT_FALSE(open.empty()) << "no alert is open";
        const Alert alert = std::move(open.back());
        open.pop_back();
        for (const AlertButton& button : alert.buttons) {
            if (button.title == title) {
                button.handler(fieldText);
                return;
            }
        }
        FAIL() << "no button " << title.toStdString() << " in " << alert.title.toStdString();
    }

    std::vector<Alert> open;
};

class CountingReviewRequester final : public ReviewRequester {
public:
    void requestReview() override { ++requests; }
    int requests = 0;
};

// Gates keyed by the text an action receives: a transform of that text waits until the test opens
// its gate, so a test decides in which order runs end.
class Gates {
public:
    void close(const QString& text)
    {
        std::lock_guard lock(mutex_);
        gates_[text] = Gate{};
    }
    void open(const QString& text)
    {
        std::lock_guard lock(mutex_);
        gates_[text].open = true;
        changed_.notify_all();
    }
    // Blocks until a transform waits at the gate of text.
    void waitUntilReached(const QString& text)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return gates_[text].reached; });
    }
    // Called by the transform.
    void pass(const QString& text)
    {
        std::unique_lock lock(mutex_);
        auto it = gates_.find(text);
        if (it == gates_.end())
            return;
        it->second.reached = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return gates_[text].open; });
    }

private:
    struct Gate {
        bool reached = false;
        bool open = false;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<QString, Gate> gates_;
};

inline std::shared_ptr<FunctionAction> gatedBy(Gates& gates)
{
    return std::make_shared<FunctionAction>([&gates](const QString& text) {
        gates.pass(text);
        return text;
    });
}

// Actions named by one letter or digit each, which return their input.
inline ActionList actionsNamed(const QString& names)
{
    ActionList actions;
    for (const QChar name : names) {
        auto action = std::make_shared<FunctionAction>([](const QString& text) { return text; });
        action->setName(QString(name));
        actions.push_back(action);
    }
    return actions;
}

// The actions' names run together.
inline QString namesOf(const ActionList& actions)
{
    QString names;
    for (const TextActionPtr& action : actions)
        names += action->name();
    return names;
}

inline TextActionSeqPtr sequenceOf(const QString& name, ActionList actions)
{
    auto sequence = std::make_shared<TextActionSeq>(name);
    sequence->setActionsArray(std::move(actions));
    return sequence;
}

// The application's outside parts as test doubles: settings in memory, a virtual clock, a
// clipboard, and recorders of alerts, review requests and cancels. Every fixture that builds an
// application state takes its services from here.
struct MemoryServices {
    // The services over these parts; documents go into dataFolder.
    AppServices services(const QString& bundledWorkflowsPath = QStringLiteral(":/workflows.json")) const
    {
        AppServices result;
        result.standardSuite = standard;
        result.groupSuite = group;
        result.secretStore = secrets;
        result.scheduler = scheduler;
        result.webTasks = webTasks;
        result.bundledWorkflowsPath = bundledWorkflowsPath;
        result.alertPresenter = alerts;
        result.reviewRequester = reviews;
        result.documentsFolder = dataFolder.filePath(QStringLiteral("Documents"));
        result.pasteboard = pasteboard;
        return result;
    }

    std::shared_ptr<MemorySettingsSuite> standard = std::make_shared<MemorySettingsSuite>();
    std::shared_ptr<MemorySettingsSuite> group = std::make_shared<MemorySettingsSuite>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<CountingWebTasks> webTasks = std::make_shared<CountingWebTasks>();
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<CountingReviewRequester> reviews = std::make_shared<CountingReviewRequester>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    QTemporaryDir dataFolder;
};

// A window program's state on the settings file at path: its own suite, which saves when flushed,
// and its list loaded.
struct ProgramOnFile {
    explicit ProgramOnFile(const QString& path, PlistSettingsSuite::Options options = {})
        : group(std::make_shared<PlistSettingsSuite>(path, options))
    {
        AppServices services = memory.services();
        services.groupSuite = group;
        manager = std::make_unique<AppManager>(services);
        manager->library().loadWorkflowsFromUserDefaults();
        memory.scheduler->advance(std::chrono::milliseconds(0));
    }
    WorkflowLibrary& library() { return manager->library(); }
    TextActionSeqPtr workflow(const QString& name) const
    {
        for (const TextActionSeqPtr& workflow : manager->library().workflowsSeqArray()) {
            if (workflow->name() == name)
                return workflow;
        }
        return nullptr;
    }
    void describe(const QString& name, const QString& description)
    {
        manager->editing().setDescription(workflow(name), description);
    }
    // Writes what waits, then takes what the save found (on the main thread's next turn).
    void save()
    {
        EXPECT_TRUE(group->flush());
        memory.scheduler->advance(std::chrono::milliseconds(0));
    }
    // "name: description" of each workflow, in order.
    QStringList shown() const
    {
        QStringList list;
        for (const TextActionSeqPtr& workflow : manager->library().workflowsSeqArray())
            list << workflow->name() + QStringLiteral(": ") + workflow->description();
        return list;
    }

    MemoryServices memory;
    std::shared_ptr<PlistSettingsSuite> group;
    std::unique_ptr<AppManager> manager;
};

// A fresh application state on memory settings and a virtual clock.
class AppTest : public testing::Test, protected MemoryServices {
protected:
    AppTest() : manager(services()) {}

    ~AppTest() override
    {
        manager.runs().waitForRunWorkers();
        QCoreApplication::processEvents();
    }

    // Lets every requested run finish and applies the finishes.
    void finishRuns()
    {
        manager.runs().waitForRunWorkers();
        QCoreApplication::processEvents();
    }

    // Applies finishes as they arrive until the condition holds (runs end on their own threads),
    // failing after 20 s.
    void processUntil(const std::function<bool()>& condition)
    {
        processUntil(condition, [] { return qint64(0); });
    }
    // The same for work whose steps the test can see (the editor's text growing as chunks load):
    // it fails only once 20 s pass without a step, so that a busy machine, which makes every step
    // slow, gets the time the work takes, and work that stalls still fails.
    void processUntil(const std::function<bool()>& condition, const std::function<qint64()>& progress)
    {
        constexpr auto kStall = std::chrono::seconds(20);
        qint64 reached = progress();
        auto deadline = std::chrono::steady_clock::now() + kStall;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            std::this_thread::yield();
            if (const qint64 now = progress(); now != reached) {
                reached = now;
                deadline = std::chrono::steady_clock::now() + kStall;
            }
        }
        ASSERT_TRUE(condition());
    }

    void activate(const TextActionSeqPtr& sequence) { manager.setSelectedworkflowSeq(sequence); }

    AppManager manager;
};

} // namespace quillery::test
