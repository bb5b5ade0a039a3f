#pragma once

#include "platform/SecretStore.h"
#include "platform/SettingsSuite.h"

#include <QObject>
#include <QProperty>
#include <QString>

#include <memory>
#include <optional>

namespace quillery {

// The user's settings and the app's own counters, each kept in its settings suite: the switches
// of the settings screen, the font size, the case-word list, the launch counter, the saved input
// and the remembered active sequence. Main thread, apart from customCaseWordsList(), which actions
// read during runs.
//
// The persisted switches store and announce every assignment, also of an unchanged value; the font
// size announces only a change.
class Preferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged BINDABLE bindableFontSize)
    Q_PROPERTY(bool autoLoadClipboard READ autoLoadClipboard WRITE setAutoLoadClipboard NOTIFY autoLoadClipboardChanged)
    Q_PROPERTY(bool liveResults READ liveResults WRITE setLiveResults NOTIFY liveResultsChanged)
    Q_PROPERTY(bool rememberSelection READ rememberSelection WRITE setRememberSelection NOTIFY rememberSelectionChanged)
    Q_PROPERTY(bool iCloudSyncEnabled READ iCloudSyncEnabled WRITE setICloudSyncEnabled NOTIFY iCloudSyncEnabledChanged)
    Q_PROPERTY(bool showWelcomeScreen READ showWelcomeScreen WRITE setShowWelcomeScreen NOTIFY showWelcomeScreenChanged)
    Q_PROPERTY(QString customCaseWordsList READ customCaseWordsList WRITE setCustomCaseWordsList NOTIFY customCaseWordsListChanged)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)

public:
    // Keys in the standard suite, apart from the case words (app-group suite).
    static constexpr QStringView kAutoLoadClipboardKey = u"AutoLoadClipboard";
    static constexpr QStringView kLiveResultsKey = u"LiveResults";
    static constexpr QStringView kRememberSelectionKey = u"RememberSelection";
    static constexpr QStringView kICloudSyncEnabledKey = u"iCloudSyncEnabled";
    static constexpr QStringView kSavedInputStringKey = u"SavedInputString";
    static constexpr QStringView kActiveActionsSeqKey = u"ActiveActionsSeq";
    static constexpr QStringView kShowWelcomeScreenKey = u"showWelcomeScreen_v2_1";
    static constexpr QStringView kApiKeyKey = u"apiKey";
    static constexpr QStringView kCustomCaseWordsKey = u"CustomCaseWords_List";
    static constexpr QStringView kFontSizeKey = u"fontSize";
    static constexpr QStringView kLaunchCountKey = u"launchCount";
    static constexpr QStringView kAlternateIconNameKey = u"AlternateIconName";
    // Read only: no part of the app writes it.
    static constexpr QStringView kLastRequestReviewLaunchCountKey = u"lastRequestReviewLaunchCount";

    // Reads and writes nothing until asked.
    Preferences(std::shared_ptr<SettingsSuite> standardSuite, std::shared_ptr<SettingsSuite> groupSuite,
                std::shared_ptr<SecretStore> secretStore, QObject* parent = nullptr);
    ~Preferences() override;

    int fontSize() const { return fontSize_; }
    void setFontSize(int size) { fontSize_ = size; }
    QBindable<int> bindableFontSize() { return &fontSize_; }
    // Stores the size under "fontSize" as given (drawing clamps it) and applies it.
    void saveFontSize(int size);

    // The app icon chosen instead of the primary one, as stored: nothing for the primary one.
    std::optional<QString> alternateIconName() const;
    // Nothing: back to the primary icon (the stored name is removed).
    void setAlternateIconName(const std::optional<QString>& name);

    bool autoLoadClipboard() const { return autoLoadClipboard_; }
    void setAutoLoadClipboard(bool value);
    bool liveResults() const { return liveResults_; }
    void setLiveResults(bool value);
    bool rememberSelection() const { return rememberSelection_; }
    void setRememberSelection(bool value);
    bool iCloudSyncEnabled() const { return iCloudSyncEnabled_; }
    // Stores the switch and writes the suite out after every assignment.
    void setICloudSyncEnabled(bool value);

    // Read and written straight in the suite.
    bool showWelcomeScreen() const;
    void setShowWelcomeScreen(bool value);
    // Comma-separated words whose capitalisation title case keeps. Read from any thread.
    QString customCaseWordsList() const;
    void setCustomCaseWordsList(const QString& words);
    static const QString& defaultCustomCaseWordsList();

    // The user's AI-service key, empty when none is stored. Read from the secret store once and
    // kept, so that drawing never waits on the keyring; read again when the store says its secrets
    // changed (the keyring answering after start) and after moveApiKeyToSecretStore().
    QString apiKey() const;
    // Stores the key in the secret store, never in a settings file; an empty text removes it. An
    // unchanged key writes nothing. Announces a change.
    void setApiKey(const QString& key);
    // True when the key is kept in the private settings file, no keyring service being in use.
    bool apiKeyInSettingsFile() const;

    // Copies the user's AI-service key from the standard suite into the secret store when the
    // store has none, and removes the copy in the clear once the store holds a key (a store still
    // asking the keyring may tell so only when it has answered). Run once per start, before any
    // other setting is read.
    void moveApiKeyToSecretStore();
    // The start's part: the stored font size, then the switches, written with their first-start
    // values when none was ever stored and written back at every start; the sync switch last.
    void restore();
    void restoreICloudSync();

    // Starts counted so far; countLaunch() adds this one (a counter at the largest number stays
    // there) and returns the new count.
    qint64 launchCount() const;
    qint64 countLaunch();
    qint64 lastRequestReviewLaunchCount() const;

    std::optional<QString> savedInputString() const;
    void saveInputString(const QString& text);
    std::optional<QString> activeSequenceId() const;
    void saveActiveSequenceId(const QString& id);

    // Writes the standard suite out.
    void synchronize();

signals:
    void fontSizeChanged();
    void autoLoadClipboardChanged();
    void liveResultsChanged();
    void rememberSelectionChanged();
    void iCloudSyncEnabledChanged();
    void showWelcomeScreenChanged();
    void customCaseWordsListChanged();
    void apiKeyChanged();
    // apiKeyInSettingsFile() may have changed.
    void apiKeyStorageChanged();

private:
    // Reads the key from the store again once it has been read, announcing a change.
    void reloadApiKey();
    // Removes the key's copy in the clear when one waits for the store and the store holds a key.
    void dropPlainApiKeyOnceStored();
    void setPersistedFlag(bool value, bool Preferences::*field, void (Preferences::*changed)(), QStringView key);

    std::shared_ptr<SettingsSuite> standard_;
    std::shared_ptr<SettingsSuite> group_;
    std::shared_ptr<SecretStore> secrets_;
    // Nothing until first read.
    mutable std::optional<QString> apiKey_;
    // A key in the clear was handed to a store that did not hold it yet.
    bool plainApiKeyWaitsForStore_ = false;

    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(Preferences, int, fontSize_, 16, &Preferences::fontSizeChanged)
    bool autoLoadClipboard_ = false;
    bool liveResults_ = true;
    bool rememberSelection_ = true;
    bool iCloudSyncEnabled_ = false;
};

} // namespace quillery
