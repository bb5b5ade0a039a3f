/*
 * Tests KeychainSecretStore over an in-memory FakeKeyring whose state the test keeps through a
 * shared pointer. That lets the test make the keyring unavailable, hold its answers back, and look
 * at the stored secrets after the store has acted. A MemorySettingsSuite serves as the private
 * settings file that the store falls back to. The cases cover which storage the store settles on
 * and how a copy in the file moves into the keyring. They also cover changes made before the
 * keyring answers, reads and writes from worker threads, and a read-only store.
 */
#include "PlatformTestSupport.h"

#include "platform/KeychainSecretStore.h"
#include "platform/SettingsSuite.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace quillery;

namespace {

const QString kApiKey = QStringLiteral("apiKey");
// Several tests check that this secret never appears in the captured log messages.
const QString kSecret = QStringLiteral("sk-test-7f3a9c");

// A keyring in memory. Answers come at once, or are held until release() to stand in for a
// keyring that has not answered yet.
struct FakeKeyringState {
    // When false, every operation answers Unavailable and leaves secrets untouched.
    bool available = true;
    // While true, answer() queues each job instead of running it, so the store has had no answer
    // yet.
    bool holdAnswers = false;
    std::map<QString, QString> secrets;
    std::vector<std::function<void()>> heldAnswers;
    // Counts only writes that succeeded; the read-only test expects it to stay zero.
    int writes = 0;

    void answer(std::function<void()> job)
    {
        if (holdAnswers)
            heldAnswers.push_back(std::move(job));
        else
            job();
    }
    void release()
    {
        holdAnswers = false;
        // holdAnswers is cleared first, so any answer requested while the held jobs run is given
        // at once. exchange empties the queue before the loop walks it, so those calls cannot
        // change the list under the loop.
        for (auto& job : std::exchange(heldAnswers, {}))
            job();
    }
};

class FakeKeyring final : public Keyring {
public:
    explicit FakeKeyring(std::shared_ptr<FakeKeyringState> state) : state_(std::move(state)) {}

    void read(const QString& name, ReadDone done) override
    {
        // The job captures the shared state, name and callback by value, so a held answer can
        // still run after read() returns, and it reads the secrets as they are at release rather
        // than at the request.
        state_->answer([state = state_, name, done] {
            if (!state->available)
                return done(Result::Unavailable, QString());
            const auto it = state->secrets.find(name);
            // Unavailable was checked first and wins; otherwise a missing name answers NotFound
            // with an empty string.
            done(it == state->secrets.end() ? Result::NotFound : Result::Ok,
                 it == state->secrets.end() ? QString() : it->second);
        });
    }
    void write(const QString& name, const QString& secret, Done done) override
    {
        state_->answer([state = state_, name, secret, done] {
            if (!state->available)
                return done(Result::Unavailable);
            ++state->writes;
            state->secrets.insert_or_assign(name, secret);
            done(Result::Ok);
        });
    }
    void remove(const QString& name, Done done) override
    {
        state_->answer([state = state_, name, done] {
            if (!state->available)
                return done(Result::Unavailable);
            // erase returns how many entries it removed, 0 or 1, and that picks NotFound or Ok.
            done(state->secrets.erase(name) ? Result::Ok : Result::NotFound);
        });
    }

private:
    std::shared_ptr<FakeKeyringState> state_;
};

class SecretStoreTest : public testing::Test {
protected:
    std::unique_ptr<KeychainSecretStore> makeStore(KeychainSecretStore::Options options = {})
    {
        // Each store gets a new FakeKeyring on the same shared state and the same file, so a store
        // made later in a test sees what earlier stores left behind.
        return std::make_unique<KeychainSecretStore>(file_, std::make_unique<FakeKeyring>(keyring_), options);
    }

    std::shared_ptr<FakeKeyringState> keyring_ = std::make_shared<FakeKeyringState>();
    MemorySettingsSuite file_;
};

} // namespace

TEST_F(SecretStoreTest, WithoutKeyringSecretsLiveInThePrivateFile)
{
    test::CapturedMessages messages;
    // The keyring is made unavailable before the store is constructed, so the store settles on
    // File at once.
    keyring_->available = false;
    auto store = makeStore();
    EXPECT_EQ(store->storage(), KeychainSecretStore::Storage::File);

    store->setSecret(kApiKey, kSecret);
    EXPECT_EQ(file_.stringValue(kApiKey), kSecret);
    EXPECT_EQ(store->secret(kApiKey), kSecret);
    // A value put into the file by someone else is seen too.
    file_.setValue(kApiKey, QStringLiteral("other"));
    EXPECT_EQ(store->secret(kApiKey), QStringLiteral("other"));
    store->removeSecret(kApiKey);
    EXPECT_FALSE(file_.contains(kApiKey));
    EXPECT_FALSE(store->secret(kApiKey));
    EXPECT_TRUE(keyring_->secrets.empty());
    EXPECT_FALSE(messages.joined().contains(kSecret));
}

TEST_F(SecretStoreTest, DesktopKeyringWithoutServiceFallsBackToTheFile)
{
#ifdef __SANITIZE_THREAD__
    // Qt's D-Bus connection thread synchronises through Qt code that ThreadSanitizer cannot see.
    GTEST_SKIP() << "Qt's D-Bus thread is not instrumented";
#endif
    // No session bus to reach, whatever the machine runs.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillery-test-bus");
    // The secret is in the file before the store opens. With no bus the desktop keyring cannot
    // answer, so the store must keep reading that copy and leave it in place.
    file_.setValue(kApiKey, kSecret);
    KeychainSecretStore store(file_, makeDesktopKeyring(QStringLiteral("Quillery tests")));
    // Waits at most ten seconds for the real keyring's answer before storage() is checked.
    EXPECT_TRUE(store.waitUntilSettled(std::chrono::seconds(10)));
    EXPECT_EQ(store.storage(), KeychainSecretStore::Storage::File);
    EXPECT_EQ(store.secret(kApiKey), kSecret);
    EXPECT_EQ(file_.stringValue(kApiKey), kSecret);
}

TEST_F(SecretStoreTest, KeyringTakesOverTheFileCopy)
{
    struct Case {
        const char* name;
        std::optional<QString> inKeyring;
    };
    // The file is written only while no keyring is reachable, so its copy is the newer one.
    for (const Case& c : {Case{"keyring empty", std::nullopt}, Case{"keyring older", QStringLiteral("sk-old")}}) {
        SCOPED_TRACE(c.name);
        test::CapturedMessages messages;
        // The keyring state and the file are shared across cases, so both are reset at the top of
        // each one.
        keyring_->secrets.clear();
        if (c.inKeyring)
            keyring_->secrets[kApiKey] = *c.inKeyring;
        file_.setValue(kApiKey, kSecret);

        auto store = makeStore();
        EXPECT_EQ(store->storage(), KeychainSecretStore::Storage::Keyring);
        EXPECT_EQ(store->secret(kApiKey), kSecret);
        EXPECT_EQ(keyring_->secrets[kApiKey], kSecret);
        EXPECT_FALSE(file_.contains(kApiKey));
        EXPECT_FALSE(messages.joined().contains(kSecret));
    }

    // From then on the keyring alone holds it.
    auto store = makeStore();
    EXPECT_EQ(store->secret(kApiKey), kSecret);
    store->setSecret(kApiKey, QStringLiteral("sk-new"));
    EXPECT_EQ(keyring_->secrets[kApiKey], QStringLiteral("sk-new"));
    store->removeSecret(kApiKey);
    EXPECT_FALSE(keyring_->secrets.contains(kApiKey));
    EXPECT_FALSE(store->secret(kApiKey));
    EXPECT_FALSE(file_.contains(kApiKey));
}

TEST_F(SecretStoreTest, ChangesMadeBeforeTheKeyringAnswersGoWhereSecretsLive)
{
    // Runs once with a keyring that answers and once with one that refuses; in both runs the store
    // reports Pending until release().
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available ? "keyring" : "no keyring");
        // The keyring already holds an older secret, and the change made while the store is
        // pending must win over it.
        keyring_->secrets = {{kApiKey, QStringLiteral("sk-stored")}};
        keyring_->available = available;
        keyring_->holdAnswers = true;
        file_.removeValue(kApiKey);

        auto store = makeStore();
        EXPECT_EQ(store->storage(), KeychainSecretStore::Storage::Pending);
        EXPECT_FALSE(store->secret(kApiKey)); // the owning thread does not wait
        store->setSecret(kApiKey, kSecret);
        EXPECT_EQ(store->secret(kApiKey), kSecret);

        // Releasing runs the held read. The pending change then lands in the keyring if it
        // answered, or in the file if it did not.
        keyring_->release();
        EXPECT_EQ(store->secret(kApiKey), kSecret);
        if (available) {
            EXPECT_EQ(keyring_->secrets[kApiKey], kSecret);
            EXPECT_FALSE(file_.contains(kApiKey));
        } else {
            EXPECT_EQ(file_.stringValue(kApiKey), kSecret);
        }
    }
}

TEST_F(SecretStoreTest, TheObserverLearnsWhenTheKeyringAnswers)
{
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available ? "keyring" : "no keyring");
        keyring_->secrets = {{kApiKey, kSecret}};
        keyring_->available = available;
        keyring_->holdAnswers = true;
        file_.removeValue(kApiKey);

        auto store = makeStore();
        std::vector<std::optional<QString>> seen;
        // The observer reads the secret from inside the callback, so it records what the store
        // gives at the moment it reports the change.
        store->setChangeObserver([&] { seen.push_back(store->secret(kApiKey)); });
        EXPECT_TRUE(seen.empty());
        keyring_->release();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], available ? std::optional(kSecret) : std::nullopt);
        // Cleared while store and seen still exist, because the lambda refers to both by
        // reference.
        store->setChangeObserver({});
    }
}

TEST_F(SecretStoreTest, SetSecretIfAbsentKeepsTheStoredSecret)
{
    struct Case {
        const char* name;
        std::optional<QString> inKeyring;
        QString expected;
    };
    // With sk-current in the keyring, the early call must not overwrite it. With nothing in the
    // keyring, sk-moved is written. A second call made after the answer changes neither outcome.
    const Case cases[] = {
        {"keyring holds one", QStringLiteral("sk-current"), QStringLiteral("sk-current")},
        {"keyring holds none", std::nullopt, QStringLiteral("sk-moved")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyring_->secrets.clear();
        if (c.inKeyring)
            keyring_->secrets[kApiKey] = *c.inKeyring;
        // Answers are held, so setSecretIfAbsent runs while the store is still Pending.
        keyring_->holdAnswers = true;
        auto store = makeStore();
        // Asked before the keyring has answered, as at start.
        store->setSecretIfAbsent(kApiKey, QStringLiteral("sk-moved"));
        keyring_->release();
        EXPECT_EQ(store->secret(kApiKey), c.expected);
        EXPECT_EQ(keyring_->secrets[kApiKey], c.expected);
        store->setSecretIfAbsent(kApiKey, QStringLiteral("sk-later"));
        EXPECT_EQ(store->secret(kApiKey), c.expected);
    }
}

TEST_F(SecretStoreTest, RefusedKeyringWriteFallsBackToTheFile)
{
    auto store = makeStore();
    ASSERT_EQ(store->storage(), KeychainSecretStore::Storage::Keyring);
    // The keyring answered at construction and only then goes away, so the next write is refused
    // and the store reports File afterwards.
    keyring_->available = false;
    store->setSecret(kApiKey, kSecret);
    EXPECT_EQ(store->storage(), KeychainSecretStore::Storage::File);
    EXPECT_EQ(file_.stringValue(kApiKey), kSecret);
    EXPECT_EQ(store->secret(kApiKey), kSecret);
}

TEST_F(SecretStoreTest, WorkerThreadReadsWhatTheKeyringAnswered)
{
    keyring_->secrets = {{kApiKey, kSecret}};
    keyring_->holdAnswers = true;
    auto store = makeStore();
    std::optional<QString> seenByWorker;
    // The worker may ask before or after release(). Either way it must end up with the secret,
    // whereas the owning thread does not wait.
    std::thread worker([&] { seenByWorker = store->secret(kApiKey); });
    keyring_->release();
    worker.join();
    EXPECT_EQ(seenByWorker, kSecret);

    // A change made on a worker reaches the keyring through the owning thread's event loop.
    std::thread([&] { store->setSecret(kApiKey, QStringLiteral("sk-from-worker")); }).join();
    EXPECT_EQ(store->secret(kApiKey), QStringLiteral("sk-from-worker"));
    // The keyring write was posted to the owning thread, so it lands only once that thread's
    // events are processed. The in-memory value is visible before that.
    QCoreApplication::processEvents();
    EXPECT_EQ(keyring_->secrets[kApiKey], QStringLiteral("sk-from-worker"));
}

TEST_F(SecretStoreTest, ReadOnlyStoreWritesNeitherKeyringNorFile)
{
    file_.setValue(kApiKey, kSecret);
    auto store = makeStore({.readOnly = true});
    EXPECT_EQ(store->secret(kApiKey), kSecret);
    store->setSecret(kApiKey, QStringLiteral("sk-memory"));
    EXPECT_EQ(store->secret(kApiKey), QStringLiteral("sk-memory"));
    // writes counts keyring writes, so zero shows the change stayed in memory.
    EXPECT_EQ(keyring_->writes, 0);
    EXPECT_TRUE(keyring_->secrets.empty());
    EXPECT_EQ(file_.stringValue(kApiKey), kSecret);
}
