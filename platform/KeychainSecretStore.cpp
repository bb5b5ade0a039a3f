#include "platform/KeychainSecretStore.h"

#include "platform/Logging.h"
#include "platform/SettingsSuite.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <algorithm>

namespace quillery {

namespace {

class DesktopKeyring final : public Keyring {
public:
    explicit DesktopKeyring(QString service) : service_(std::move(service)) {}

    void read(const QString& name, ReadDone done) override
    {
        auto* job = new QKeychain::ReadPasswordJob(service_);
        prepare(*job, name);
        QObject::connect(job, &QKeychain::Job::finished, &context_, [done = std::move(done)](QKeychain::Job* finished) {
            const Result result = resultOf(*finished);
            done(result, result == Result::Ok ? static_cast<QKeychain::ReadPasswordJob*>(finished)->textData() : QString());
        });
        job->start();
    }

    void write(const QString& name, const QString& secret, Done done) override
    {
        auto* job = new QKeychain::WritePasswordJob(service_);
        prepare(*job, name);
        job->setTextData(secret);
        QObject::connect(job, &QKeychain::Job::finished, &context_,
                         [done = std::move(done)](QKeychain::Job* finished) { done(resultOf(*finished)); });
        job->start();
    }

    void remove(const QString& name, Done done) override
    {
        auto* job = new QKeychain::DeletePasswordJob(service_);
        prepare(*job, name);
        QObject::connect(job, &QKeychain::Job::finished, &context_,
                         [done = std::move(done)](QKeychain::Job* finished) { done(resultOf(*finished)); });
        job->start();
    }

private:
    static void prepare(QKeychain::Job& job, const QString& name)
    {
        job.setAutoDelete(true);
        // Our own fallback is the private settings file; never the library's plain-text one.
        job.setInsecureFallback(false);
        job.setKey(name);
    }

    static Result resultOf(const QKeychain::Job& job)
    {
        switch (job.error()) {
        case QKeychain::NoError:
            return Result::Ok;
        case QKeychain::EntryNotFound:
            return Result::NotFound;
        default:
            qCDebug(lcPlatform, "Keyring request for %s failed: %s", qUtf8Printable(job.key()),
                    qUtf8Printable(job.errorString()));
            return Result::Unavailable;
        }
    }

    QString service_;
    // Answers arriving after the keyring is gone are dropped with it.
    QObject context_;
};

} // namespace

std::unique_ptr<Keyring> makeDesktopKeyring(const QString& service)
{
    return std::make_unique<DesktopKeyring>(service);
}

KeychainSecretStore::KeychainSecretStore(SettingsSuite& fallback, std::unique_ptr<Keyring> keyring)
    : KeychainSecretStore(fallback, std::move(keyring), Options{})
{
}

KeychainSecretStore::KeychainSecretStore(SettingsSuite& fallback, std::unique_ptr<Keyring> keyring, Options options)
    : fallback_(fallback), options_(std::move(options)), ownerThread_(QThread::currentThread()),
      keyring_(std::move(keyring))
{
    if (options_.names.isEmpty() || !keyring_) {
        settleOnFile();
        return;
    }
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
    if (QThread::currentThread() != ownerThread_) {
        std::unique_lock lock(mutex_);
        return settled_.wait_for(lock, timeout, [this] { return storage_ != Storage::Pending; });
    }
    while (storage() == Storage::Pending && !deadline.hasExpired()) {
        const qint64 wait = std::min(deadline.remainingTime(), kLongestEventWaitMs);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(wait));
    }
    return storage() != Storage::Pending;
}

std::optional<QString> KeychainSecretStore::secret(const QString& key) const
{
    std::unique_lock lock(mutex_);
    if (storage_ == Storage::Pending && QThread::currentThread() != ownerThread_)
        settled_.wait_for(lock, options_.loadWait, [this] { return storage_ != Storage::Pending; });
    const auto entry = entries_.find(key);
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
    if (!this->secret(key))
        change(key, secret);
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
        entries_.erase(key);
        return;
    }
    Entry& entry = entries_[key];
    entry.value = secret;
    if (storage_ == Storage::Pending)
        entry.changedWhilePending = true;
    if (storage_ != Storage::Keyring || options_.readOnly)
        return;
    lock.unlock();
    onOwnerThread([this, key, secret] { writeToKeyring(key, secret); });
}

void KeychainSecretStore::readAnswered(const QString& name, Keyring::Result result, const QString& secret)
{
    {
        std::lock_guard lock(mutex_);
        if (storage_ != Storage::Pending)
            return;
        answers_.insert_or_assign(name, std::pair(result, secret));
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
        if (!options_.readOnly) {
            for (const auto& [key, entry] : entries_) {
                if (entry.value)
                    fallback_.setValue(key, *entry.value);
                else
                    fallback_.removeValue(key);
            }
            entries_.clear();
        }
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
    settled_.notify_all();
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
            if (!options_.readOnly && fallback_.contains(key))
                fallback_.removeValue(key);
        }
        for (const auto& [name, answer] : answers_) {
            if (entries_.contains(name))
                continue;
            Entry& entry = entries_[name];
            // A copy in the file was written by a run without a keyring, after the keyring's copy:
            // it is the newer one.
            if (const std::optional<QString> fileCopy = fallback_.stringValue(name)) {
                entry.value = fileCopy;
                moves.emplace_back(name, *fileCopy);
            } else if (answer.first == Keyring::Result::Ok) {
                entry.value = answer.second;
            }
        }
        for (const auto& [key, candidate] : candidates_) {
            Entry& entry = entries_[key];
            if (!entry.value) {
                entry.value = candidate;
                pendingWrites.emplace_back(key, candidate);
            }
        }
        candidates_.clear();
        answers_.clear();
    }
    settled_.notify_all();
    if (options_.readOnly)
        return;
    for (const auto& [key, secret] : pendingWrites)
        writeToKeyring(key, secret);
    for (const auto& [name, secret] : moves)
        moveFileSecretToKeyring(name, secret);
}

void KeychainSecretStore::writeToKeyring(const QString& key, const std::optional<QString>& secret)
{
    if (storage() == Storage::File) {
        change(key, secret);
        return;
    }
    auto done = [this](Keyring::Result result) {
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
        if (fallback_.stringValue(name) == secret)
            fallback_.removeValue(name);
    });
}

void KeychainSecretStore::fallBackToFile()
{
    {
        std::lock_guard lock(mutex_);
        if (storage_ != Storage::Keyring)
            return;
    }
    qCWarning(lcPlatform, "The keyring refused a request; secrets are kept in the private settings file");
    settleOnFile();
}

void KeychainSecretStore::onOwnerThread(std::function<void()> job)
{
    if (QThread::currentThread() == ownerThread_)
        job();
    else
        QMetaObject::invokeMethod(&context_, std::move(job), Qt::QueuedConnection);
}

} // namespace quillery
