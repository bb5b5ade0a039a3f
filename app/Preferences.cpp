/*
 * Keeps the app's settings in two settings suites and the AI-service key in a secret store.
 * Switches are held in members; each assignment writes its suite and emits its signal. Other
 * values are read straight from the suites. The key is read from the store once and cached. The
 * store's change observer removes a plain-text copy left in the standard suite, re-reads the cache
 * and announces a storage change. At start, moveApiKeyToSecretStore runs before restore and
 * restoreICloudSync.
 */
#include "app/Preferences.h"

#include "engine/RunContext.h"

#include <limits>

namespace quillery {

Preferences::Preferences(std::shared_ptr<SettingsSuite> standardSuite, std::shared_ptr<SettingsSuite> groupSuite,
                         std::shared_ptr<SecretStore> secretStore, QObject* parent)
    : QObject(parent), standard_(std::move(standardSuite)), group_(std::move(groupSuite)), secrets_(std::move(secretStore))
{
    secrets_->setChangeObserver([this] {
        dropPlainApiKeyOnceStored();
        reloadApiKey();
        emit apiKeyStorageChanged();
    });
}

// Clears the observer, whose closure holds this, so the store cannot call into a destroyed object.
Preferences::~Preferences() { secrets_->setChangeObserver({}); }

QString Preferences::apiKey() const
{
    // The first read fills the cache, and a missing secret is cached as empty text. Later reads do
    // not ask the store again until reloadApiKey or setApiKey replace the cached value.
    if (!apiKey_)
        apiKey_ = secrets_->secret(kApiKeyKey.toString()).value_or(QString());
    return *apiKey_;
}

void Preferences::setApiKey(const QString& key)
{
    // The comparison goes through apiKey(), so an uncached key is read first. An unchanged key
    // then writes nothing and emits nothing.
    if (key == apiKey())
        return;
    if (key.isEmpty())
        secrets_->removeSecret(kApiKeyKey.toString());
    else
        secrets_->setSecret(kApiKeyKey.toString(), key);
    // Sets the cache to the new key, so the next apiKey() does not read the store.
    apiKey_ = key;
    emit apiKeyChanged();
}

bool Preferences::apiKeyInSettingsFile() const { return secrets_->keptInSettingsFile(); }

void Preferences::reloadApiKey()
{
    // If nothing has been read yet, nothing has been shown and there is nothing to announce; the
    // next apiKey() reads the store anyway.
    if (!apiKey_)
        return;
    const QString stored = secrets_->secret(kApiKeyKey.toString()).value_or(QString());
    // The signal is emitted only when the stored key differs from the cached one.
    if (stored == *apiKey_)
        return;
    apiKey_ = stored;
    emit apiKeyChanged();
}

void Preferences::saveFontSize(int size)
{
    // The size is stored as given, even if it is zero or negative; restore() applies only values
    // from 1 up to the largest int.
    standard_->setValue(kFontSizeKey.toString(), qint64(size));
    setFontSize(size);
}

std::optional<QString> Preferences::alternateIconName() const
{
    return standard_->stringValue(kAlternateIconNameKey.toString());
}

void Preferences::setAlternateIconName(const std::optional<QString>& name)
{
    if (name)
        standard_->setValue(kAlternateIconNameKey.toString(), *name);
    else
        standard_->removeValue(kAlternateIconNameKey.toString());
}

// Assigns through the member pointer and emits the signal even when the value is unchanged, then
// writes the member's value under key.
void Preferences::setPersistedFlag(bool value, bool Preferences::*field, void (Preferences::*changed)(), QStringView key)
{
    this->*field = value;
    emit(this->*changed)();
    standard_->setValue(key.toString(), this->*field);
}

void Preferences::setAutoLoadClipboard(bool value)
{
    setPersistedFlag(value, &Preferences::autoLoadClipboard_, &Preferences::autoLoadClipboardChanged, kAutoLoadClipboardKey);
}

void Preferences::setLiveResults(bool value)
{
    setPersistedFlag(value, &Preferences::liveResults_, &Preferences::liveResultsChanged, kLiveResultsKey);
}

void Preferences::setRememberSelection(bool value)
{
    setPersistedFlag(value, &Preferences::rememberSelection_, &Preferences::rememberSelectionChanged, kRememberSelectionKey);
}

void Preferences::setICloudSyncEnabled(bool value)
{
    iCloudSyncEnabled_ = value;
    emit iCloudSyncEnabledChanged();
    standard_->setValue(kICloudSyncEnabledKey.toString(), iCloudSyncEnabled_);
    // Unlike the other switches, this one is written out to storage at once.
    standard_->synchronize();
}

bool Preferences::showWelcomeScreen() const { return standard_->boolValue(kShowWelcomeScreenKey.toString()); }

void Preferences::setShowWelcomeScreen(bool value)
{
    standard_->setValue(kShowWelcomeScreenKey.toString(), value);
    emit showWelcomeScreenChanged();
}

const QString& Preferences::defaultCustomCaseWordsList() { return defaultCustomCaseWords(); }

QString Preferences::customCaseWordsList() const
{
    return group_->stringValue(kCustomCaseWordsKey.toString()).value_or(defaultCustomCaseWordsList());
}

void Preferences::setCustomCaseWordsList(const QString& words)
{
    group_->setValue(kCustomCaseWordsKey.toString(), words);
    emit customCaseWordsListChanged();
}

void Preferences::moveApiKeyToSecretStore()
{
    const QString key = kApiKeyKey.toString();
    const std::optional<QString> plain = standard_->stringValue(key);
    // With no plain key in the standard suite, there is nothing to move.
    if (!plain)
        return;
    // The store may still be asking the keyring; this never replaces the key the user keeps there.
    secrets_->setSecretIfAbsent(key, *plain);
    // Set before the drop is attempted, so that if the store has not answered yet, its change
    // observer removes the plain copy later.
    plainApiKeyWaitsForStore_ = true;
    dropPlainApiKeyOnceStored();
    reloadApiKey();
}

void Preferences::dropPlainApiKeyOnceStored()
{
    const QString key = kApiKeyKey.toString();
    // Once the secret store holds a key, a copy in the clear has no reader left.
    if (plainApiKeyWaitsForStore_ && secrets_->secret(key)) {
        standard_->removeValue(key);
        plainApiKeyWaitsForStore_ = false;
    }
}

void Preferences::restore()
{
    const qint64 storedFontSize = standard_->integerValue(kFontSizeKey.toString());
    // A value below 1, or one beyond int's range, leaves the current size in place (16 unless it
    // was set before).
    if (storedFontSize >= 1 && storedFontSize <= std::numeric_limits<int>::max())
        setFontSize(int(storedFontSize));

    // The first start is the one without any value under "AutoLoadClipboard".
    if (!standard_->contains(kAutoLoadClipboardKey.toString())) {
        // Each setter also writes its value, so the key exists from now on and later starts skip
        // this block.
        setAutoLoadClipboard(false);
        setLiveResults(true);
        setRememberSelection(true);
    }
    // Read back and written again at every start.
    setAutoLoadClipboard(standard_->boolValue(kAutoLoadClipboardKey.toString()));
    setLiveResults(standard_->boolValue(kLiveResultsKey.toString()));
    setRememberSelection(standard_->boolValue(kRememberSelectionKey.toString()));
}

void Preferences::restoreICloudSync()
{
    // An absent switch counts as off.
    setICloudSyncEnabled(standard_->contains(kICloudSyncEnabledKey.toString())
                         && standard_->boolValue(kICloudSyncEnabledKey.toString()));
}

qint64 Preferences::launchCount() const { return standard_->integerValue(kLaunchCountKey.toString()); }

qint64 Preferences::countLaunch()
{
    const qint64 count = launchCount();
    // Stays at the largest qint64 instead of overflowing; for example, a stored 5 becomes 6.
    const qint64 newCount = count < std::numeric_limits<qint64>::max() ? count + 1 : count;
    standard_->setValue(kLaunchCountKey.toString(), newCount);
    return newCount;
}

qint64 Preferences::lastRequestReviewLaunchCount() const
{
    return standard_->integerValue(kLastRequestReviewLaunchCountKey.toString());
}

std::optional<QString> Preferences::savedInputString() const
{
    return standard_->stringValue(kSavedInputStringKey.toString());
}

void Preferences::saveInputString(const QString& text) { standard_->setValue(kSavedInputStringKey.toString(), text); }

std::optional<QString> Preferences::activeSequenceId() const
{
    return standard_->stringValue(kActiveActionsSeqKey.toString());
}

void Preferences::saveActiveSequenceId(const QString& id) { standard_->setValue(kActiveActionsSeqKey.toString(), id); }

void Preferences::synchronize() { standard_->synchronize(); }

} // namespace quillery

// Its meta-object here rather than with the library's others (see RunController.cpp).
#include "moc_Preferences.cpp"
