#pragma once

#include "platform/SecretStore.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QThread;

namespace quillery {

class SettingsSuite;

// A keyring service that keeps secrets by name. Requests are asynchronous: they are made on the
// thread that owns the keyring and answered later on that thread's event loop. No answer arrives
// once the keyring is destroyed.
class Keyring {
public:
    enum class [[nodiscard]] Result {
        Ok,
        NotFound,    // reading or removing a name that holds no secret
        Unavailable, // no keyring service answered, or it refused
    };
    using ReadDone = std::function<void(Result, const QString& secret)>;
    using Done = std::function<void(Result)>;

    virtual ~Keyring() = default;
    virtual void read(const QString& name, ReadDone done) = 0;
    virtual void write(const QString& name, const QString& secret, Done done) = 0;
    virtual void remove(const QString& name, Done done) = 0;
};

// The desktop keyring (Secret Service, KWallet) under the given service name, from the keyring
// module, which is loaded the first time; when it cannot be, a keyring that answers every request
// as Unavailable (the reason is logged), so that the store keeps secrets in the file.
std::unique_ptr<Keyring> makeDesktopKeyring(const QString& service = QStringLiteral("Quillery"));

// Secrets in the desktop keyring, or in the private app-group settings file where no keyring
// service is reachable (headless sessions, CI).
//
// The keyring is asked once, when the store is built, for every name in names; its answers decide
// where secrets live for this run (a refusal, or no keyring given, means the file). Until it answers (a few milliseconds after start) the
// store is Pending: reads on the owning thread never wait (nothing blocks the main thread) and see
// what the file holds or what was set meanwhile; reads on other threads (runs on workers) wait up
// to loadWait for the answer first. Changes made while Pending are applied once the answer is in.
//
// With the keyring in use, a secret found in the file is moved into the keyring and removed from
// the file. Only a run without a keyring writes the file, so its copy is the newer one and replaces
// the keyring's. Should the keyring refuse a later write, the store falls back to the file for the
// rest of the run.
//
// A read-only store (the command line) reads but never writes the keyring or the file.
// Secrets are never logged. Thread-safe; keyring requests are made on the thread that built the
// store, which must run an event loop.
class KeychainSecretStore final : public SecretStore {
public:
    enum class Storage { Pending, Keyring, File };
    static constexpr std::chrono::milliseconds kDefaultLoadWait{2000};

    struct Options {
        QStringList names{QStringLiteral("apiKey")};
        bool readOnly = false;
        std::chrono::milliseconds loadWait = kDefaultLoadWait;
    };

    // fallback is the private app-group suite; it must outlive the store.
    KeychainSecretStore(SettingsSuite& fallback, std::unique_ptr<Keyring> keyring, Options options);
    KeychainSecretStore(SettingsSuite& fallback, std::unique_ptr<Keyring> keyring);
    ~KeychainSecretStore() override;

    KeychainSecretStore(const KeychainSecretStore&) = delete;
    KeychainSecretStore& operator=(const KeychainSecretStore&) = delete;

    std::optional<QString> secret(const QString& key) const override;
    void setSecret(const QString& key, const QString& secret) override;
    void removeSecret(const QString& key) override;
    // While Pending, decided once the keyring has answered.
    void setSecretIfAbsent(const QString& key, const QString& secret) override;
    // Runs once the keyring has answered, and when the store falls back to the file.
    void setChangeObserver(std::function<void()> observer) override;
    // Once the store has settled on the file.
    bool keptInSettingsFile() const override { return storage() == Storage::File; }

    Storage storage() const;
    // Waits until the keyring has answered, at most timeout; true once it has. On the owning
    // thread it runs that thread's event loop meanwhile, so it is meant for a program that has no
    // running loop (the command line), never for the app's main thread.
    bool waitUntilSettled(std::chrono::milliseconds timeout);

private:
    struct Entry {
        std::optional<QString> value;
        bool changedWhilePending = false;
    };

    void change(const QString& key, const std::optional<QString>& secret);
    void readAnswered(const QString& name, Keyring::Result result, const QString& secret);
    void settleOnKeyring();
    void settleOnFile();
    // On the owning thread: stores one change in the keyring, or in the file should the store
    // have fallen back meanwhile.
    void writeToKeyring(const QString& key, const std::optional<QString>& secret);
    void moveFileSecretToKeyring(const QString& name, const QString& secret);
    // On the owning thread, after the keyring refused a request.
    void fallBackToFile();
    void onOwnerThread(std::function<void()> job);
    void notifyObserver();

    SettingsSuite& fallback_;
    const Options options_;
    QThread* const ownerThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable settled_;
    Storage storage_ = Storage::Pending;
    // Secrets held in memory: all of them while the keyring is in use, changes made while
    // Pending, and the changes of a read-only store.
    std::map<QString, Entry> entries_;
    std::map<QString, std::pair<Keyring::Result, QString>> answers_;
    // setSecretIfAbsent() calls made while Pending.
    std::map<QString, QString> candidates_;
    std::function<void()> observer_;

    // Queued jobs for the owning thread die with it.
    QObject context_;
    // Declared last: destroyed first, so no keyring answer reaches a half-destroyed store.
    std::unique_ptr<Keyring> keyring_;
};

} // namespace quillery
