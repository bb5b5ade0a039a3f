/*
 * Decides once per run whether secrets live in the desktop keyring or in the settings suite, and
 * serves every read and write from that choice. The constructor asks the keyring for each
 * configured name, and readAnswered gathers the answers. Once all are in, settleOnKeyring fixes
 * storage_; as soon as any answer is Unavailable, settleOnFile does. Either one replays changes
 * and candidates made while Pending, wakes waiters and calls the observer. mutex_ guards storage_,
 * entries_, answers_, candidates_ and observer_. Keyring requests go to the owner thread through
 * onOwnerThread, and a later Unavailable answer moves the store to the file through
 * fallBackToFile.
 */
#include "platform/KeychainSecretStore.h"

#include "base/LoadableModule.h"
#include "platform/KeyringModule.h"
#include "platform/Logging.h"
#include "platform/SettingsSuite.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace quillery {

namespace {

// Stands for the desktop keyring when its module cannot be loaded: it answers every request, later
// on the owning thread's event loop as a keyring does, as Unavailable, so the store keeps secrets
// in the file.
class UnavailableKeyring final : public Keyring {
public:
    void read(const QString&, ReadDone done) override
    {
        answerLater([done = std::move(done)] { done(Result::Unavailable, QString()); });
    }
    void write(const QString&, const QString&, Done done) override
    {
        answerLater([done = std::move(done)] { done(Result::Unavailable); });
    }
    void remove(const QString&, Done done) override
    {
        answerLater([done = std::move(done)] { done(Result::Unavailable); });
    }

private:
    // Queuing on context_ makes the answer arrive later on the thread that created this keyring,
    // never inside the request call; if the keyring is destroyed first, context_ goes with it and
    // the queued answer is dropped.
    void answerLater(std::function<void()> answer)
    {
        QMetaObject::invokeMethod(&context_, std::move(answer), Qt::QueuedConnection);
    }

    QObject context_;
};

// A function-local static: the module is loaded on the first call only, once even when several
// threads call at the same time, and kept for the process.
const ModuleEntry<KeyringModuleTable>& keyringModule()
{
    static const ModuleEntry<KeyringModuleTable> entry =
        loadModuleEntry<KeyringModuleTable>(QString::fromLatin1(kKeyringModuleFileName));
    return entry;
}

} // namespace

std::unique_ptr<Keyring> makeDesktopKeyring(const QString& service)
{
    const ModuleEntry<KeyringModuleTable>& module = keyringModule();
    // A null table means the module could not be loaded; its error is only logged, and every
    // request then answers Unavailable, so the store settles on the file.
    if (!module.table) {
        qCWarning(lcPlatform).noquote() << module.error->description();
        return std::make_unique<UnavailableKeyring>();
    }
    return module.table->makeDesktopKeyring(service);
}

// Default Options: the single name "apiKey", writable, and a 2000 ms load wait.
KeychainSecretStore::KeychainSecretStore(SettingsSuite& fallback, std::unique_ptr<Keyring> keyring)
    : KeychainSecretStore(fallback, std::move(keyring), Options{})
{
}

KeychainSecretStore::KeychainSecretStore(SettingsSuite& fallback, std::unique_ptr<Keyring> keyring, Options options)
    : fallback_(fallback), options_(std::move(options)), ownerThread_(QThread::currentThread()),
      keyring_(std::move(keyring))
{
    // With nothing to ask, or no keyring, the store is never Pending; no observer is set yet, so
    // notifyObserver has nothing to call.
    if (options_.names.isEmpty() || !keyring_) {
        settleOnFile();
        return;
    }
    // One read per name. The lambda holds this, which stays valid because keyring_ is destroyed
    // first and answers nothing afterwards.
    for (const QString& name : options_.names) {
        keyring_->read(name, [this, name](Keyring::Result result, const QString& secret) {
            readAnswered(name, result, secret);
        });
    }
}

KeychainSecretStore::~KeychainSecretStore() = default;

KeychainSecretStore::Storage KeychainSecretStore::storage() const
{
    std::lock_guard lock(mutex_);
    return storage_;
}

bool KeychainSecretStore::waitUntilSettled(std::chrono::milliseconds timeout)
{
    // On the owner thread the keyring's answer arrives through its event loop; each turn waits at
    // most this long for an event before the deadline is looked at again.
    constexpr qint64 kLongestEventWaitMs = 50;
    const QDeadlineTimer deadline(timeout);
    // Off the owner thread the answer is delivered by another thread's loop, so blocking on
    // settled_ is enough; both settle methods notify it.
    if (QThread::currentThread() != ownerThread_) {
        std::unique_lock lock(mutex_);
        return settled_.wait_for(lock, timeout, [this] { return storage_ != Storage::Pending; });
    }
    // Blocking here would starve the loop that delivers the answer, so events are processed in
    // slices of up to 50 ms; e.g. a 120 ms timeout gives waits of 50, 50 and 20 ms.
    while (storage() == Storage::Pending && !deadline.hasExpired()) {
        const qint64 wait = std::min(deadline.remainingTime(), kLongestEventWaitMs);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(wait));
    }
    return storage() != Storage::Pending;
}

std::optional<QString> KeychainSecretStore::secret(const QString& key) const
{
    std::unique_lock lock(mutex_);
    // Only other threads wait, up to loadWait; the owner thread never blocks and, while Pending,
    // reads the file.
    if (storage_ == Storage::Pending && QThread::currentThread() != ownerThread_)
        settled_.wait_for(lock, options_.loadWait, [this] { return storage_ != Storage::Pending; });
    const auto entry = entries_.find(key);
    // Under Keyring, entries_ is complete, so a missing key means no secret. While Pending, only a
    // change made while waiting, a removal included, overrides the suite. Under File, entries_
    // holds only a read-only store's values, which shadow the suite.
    switch (storage_) {
    case Storage::Keyring:
        return entry != entries_.end() ? entry->second.value : std::nullopt;
    case Storage::Pending:
        if (entry != entries_.end() && entry->second.changedWhilePending)
            return entry->second.value;
        break;
    case Storage::File:
        if (entry != entries_.end())
            return entry->second.value;
        break;
    }
    lock.unlock();
    return fallback_.stringValue(key);
}

void KeychainSecretStore::setSecret(const QString& key, const QString& secret)
{
    change(key, secret);
}

void KeychainSecretStore::removeSecret(const QString& key)
{
    change(key, std::nullopt);
}

void KeychainSecretStore::setSecretIfAbsent(const QString& key, const QString& secret)
{
    {
        std::lock_guard lock(mutex_);
        // While Pending, an unknown key becomes a candidate resolved at settle time, and an entry
        // emptied by a removal takes the secret at once; an entry that already has a value is
        // kept.
        if (storage_ == Storage::Pending) {
            // Whether a secret exists is known only once the keyring answered.
            const auto entry = entries_.find(key);
            if (entry == entries_.end())
                candidates_.insert_or_assign(key, secret);
            else if (!entry->second.value)
                entry->second.value = secret;
            return;
        }
    }
    // Once settled, a value found in memory or in the suite counts as present.
    if (!this->secret(key))
        change(key, secret);
}

void KeychainSecretStore::setChangeObserver(std::function<void()> observer)
{
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void KeychainSecretStore::notifyObserver()
{
    std::function<void()> observer;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock, so a concurrent setChangeObserver cannot replace the function
        // while it runs.
        observer = observer_;
    }
    // Outside the lock: the observer reads the store.
    if (observer)
        observer();
}

void KeychainSecretStore::change(const QString& key, const std::optional<QString>& secret)
{
    std::unique_lock lock(mutex_);
    if (storage_ == Storage::File && !options_.readOnly) {
        // The suite is the only copy; it is written under the lock so that a concurrent fall-back
        // cannot put an older value over this one.
        if (secret)
            fallback_.setValue(key, *secret);
        else
            fallback_.removeValue(key);
        // secret() prefers an entry under File, so a leftover one would hide the suite's new
        // value.
        entries_.erase(key);
        return;
    }
    // Otherwise the change is held in memory: as the live value under Keyring, as a change to
    // replay at settle time while Pending, or only in memory for a read-only store.
    Entry& entry = entries_[key];
    entry.value = secret;
    if (storage_ == Storage::Pending)
        entry.changedWhilePending = true;
    // Only a writable store already on the keyring sends the change now; changes made while
    // Pending are written when the store settles.
    if (storage_ != Storage::Keyring || options_.readOnly)
        return;
    // Unlocked first: writeToKeyring calls storage() and may call change() again, and both take
    // the non-recursive mutex_.
    lock.unlock();
    onOwnerThread([this, key, secret] { writeToKeyring(key, secret); });
}

void KeychainSecretStore::readAnswered(const QString& name, Keyring::Result result, const QString& secret)
{
    {
        std::lock_guard lock(mutex_);
        // Answers arriving after the store settled are ignored, e.g. one that comes after an
        // earlier Unavailable chose the file.
        if (storage_ != Storage::Pending)
            return;
        answers_.insert_or_assign(name, std::pair(result, secret));
        // Waits for the last name unless this answer is Unavailable, which decides for the file at
        // once. With names {a, b}, Ok for a returns here, and NotFound for b then settles on the
        // keyring.
        if (result != Keyring::Result::Unavailable && answers_.size() < std::size_t(options_.names.size()))
            return;
    }
    if (result == Keyring::Result::Unavailable) {
        qCInfo(lcPlatform, "No keyring service is reachable; secrets are kept in the private settings file");
        settleOnFile();
    } else {
        settleOnKeyring();
    }
}

void KeychainSecretStore::settleOnFile()
{
    {
        std::lock_guard lock(mutex_);
        storage_ = Storage::File;
        answers_.clear();
        // A writable store moves its in-memory values into the suite, an empty value becoming a
        // removal; after a fall-back from the keyring these are all the secrets it held. A
        // read-only store keeps them in memory.
        if (!options_.readOnly) {
            for (const auto& [key, entry] : entries_) {
                if (entry.value)
                    fallback_.setValue(key, *entry.value);
                else
                    fallback_.removeValue(key);
            }
            entries_.clear();
        }
        // A candidate applies only where neither memory nor the suite has a value; e.g. an apiKey
        // candidate is dropped when the suite already holds apiKey.
        for (const auto& [key, candidate] : candidates_) {
            if (entries_.contains(key) || fallback_.stringValue(key))
                continue;
            if (options_.readOnly)
                entries_[key].value = candidate;
            else
                fallback_.setValue(key, candidate);
        }
        candidates_.clear();
    }
    // Notified after unlocking, so woken readers can take mutex_ at once.
    settled_.notify_all();
    notifyObserver();
}

void KeychainSecretStore::settleOnKeyring()
{
    std::vector<std::pair<QString, std::optional<QString>>> pendingWrites;
    std::vector<std::pair<QString, QString>> moves;
    {
        std::lock_guard lock(mutex_);
        storage_ = Storage::Keyring;
        // Changes made while waiting win over what the keyring or the file held.
        for (auto& [key, entry] : entries_) {
            if (!entry.changedWhilePending)
                continue;
            entry.changedWhilePending = false;
            pendingWrites.emplace_back(key, entry.value);
            // Otherwise the file copy would be taken as the newer one on the next run with a
            // keyring.
            if (!options_.readOnly && fallback_.contains(key))
                fallback_.removeValue(key);
        }
        for (const auto& [name, answer] : answers_) {
            // Names changed while Pending already have their entry and are skipped.
            if (entries_.contains(name))
                continue;
            Entry& entry = entries_[name];
            // A copy in the file was written by a run without a keyring, after the keyring's copy:
            // it is the newer one.
            if (const std::optional<QString> fileCopy = fallback_.stringValue(name)) {
                entry.value = fileCopy;
                // Recorded so the file copy is written to the keyring and then removed from the
                // suite.
                moves.emplace_back(name, *fileCopy);
            } else if (answer.first == Keyring::Result::Ok) {
                // NotFound leaves the entry empty, so secret() answers none without asking the
                // suite.
                entry.value = answer.second;
            }
        }
        for (const auto& [key, candidate] : candidates_) {
            Entry& entry = entries_[key];
            // A candidate fills only a name still without a value after the answers and the file
            // copies.
            if (!entry.value) {
                entry.value = candidate;
                pendingWrites.emplace_back(key, candidate);
            }
        }
        candidates_.clear();
        answers_.clear();
    }
    settled_.notify_all();
    notifyObserver();
    if (options_.readOnly)
        return;
    // Done outside the lock, on the owner thread, whose loop delivered the keyring's answer.
    for (const auto& [key, secret] : pendingWrites)
        writeToKeyring(key, secret);
    for (const auto& [name, secret] : moves)
        moveFileSecretToKeyring(name, secret);
}

void KeychainSecretStore::writeToKeyring(const QString& key, const std::optional<QString>& secret)
{
    // The store may have fallen back between queuing and running; change() then records the value
    // in the suite.
    if (storage() == Storage::File) {
        change(key, secret);
        return;
    }
    auto done = [this](Keyring::Result result) {
        // Only Unavailable matters; NotFound when removing a name that holds nothing needs no
        // action.
        if (result == Keyring::Result::Unavailable)
            fallBackToFile();
    };
    if (secret)
        keyring_->write(key, *secret, done);
    else
        keyring_->remove(key, done);
}

void KeychainSecretStore::moveFileSecretToKeyring(const QString& name, const QString& secret)
{
    keyring_->write(name, secret, [this, name, secret](Keyring::Result result) {
        if (result == Keyring::Result::Unavailable) {
            fallBackToFile();
            return;
        }
        qCInfo(lcPlatform, "Moved %s from the private settings file into the keyring", qUtf8Printable(name));
        std::lock_guard lock(mutex_);
        // Removed only while the suite still holds the moved value; a newer value written
        // meanwhile stays.
        if (fallback_.stringValue(name) == secret)
            fallback_.removeValue(name);
    });
}

void KeychainSecretStore::fallBackToFile()
{
    {
        std::lock_guard lock(mutex_);
        // Several outstanding requests may be refused; only the first one logs and settles, since
        // settleOnFile leaves the store on File.
        if (storage_ != Storage::Keyring)
            return;
    }
    qCWarning(lcPlatform, "The keyring refused a request; secrets are kept in the private settings file");
    settleOnFile();
}

void KeychainSecretStore::onOwnerThread(std::function<void()> job)
{
    // Elsewhere the job is queued on context_, which lives on the owner thread, so it runs there
    // and is dropped if the store is destroyed first.
    if (QThread::currentThread() == ownerThread_)
        job();
    else
        QMetaObject::invokeMethod(&context_, std::move(job), Qt::QueuedConnection);
}

} // namespace quillery
