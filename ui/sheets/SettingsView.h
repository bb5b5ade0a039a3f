#pragma once

#include "app/ScreenContext.h"

#include <QDialog>
#include <QString>
#include <QUrl>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace quillery {

class ElidedLabel;
class NavigationStack;
class SecretField;

// Where the settings' about and support rows lead. An empty address hides its row.
struct SettingsLinks {
    QString developerName;
    QUrl developer;
    QUrl support;
    // The project's page, which stands for the store's review page.
    QUrl project;

    // The build's QUILLERY_DEVELOPER_NAME, QUILLERY_DEVELOPER_URL, QUILLERY_SUPPORT_URL and
    // QUILLERY_PROJECT_URL.
    [[nodiscard]] static SettingsLinks fromBuild();
};

// The settings sheet: a scrolling form of the behaviour switches, the sync folder, the font size
// with a live preview, the app icon, the AI-service key, and the about and support rows. Every
// control writes at once; "Done" (in the bar and at the bottom) only closes it, as Esc does.
class SettingsView final : public QDialog {
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Settings");
    static inline const QString kDemoText =
        QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor...");
    // The key's usual prefix and eleven dots.
    static inline const QString kApiKeyPlaceholder = QStringLiteral("sk-...........");
    static inline const QString kApiKeyInFileNote =
        QStringLiteral("No keyring service: the key is kept in the settings file, readable only by you.");
    static inline const QUrl kApiKeysPage = QUrl(QStringLiteral("https://platform.openai.com/account/api-keys"));
    static constexpr int kFontSizeMinimum = 1;
    static constexpr int kFontSizeMaximum = 999912;
    static constexpr int kIconPreviewSize = 40;

    explicit SettingsView(const ScreenContext& context, QWidget* parent = nullptr,
                          SettingsLinks links = SettingsLinks::fromBuild());

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    void chooseSyncFolder();
    void showSyncFolder();
    void showApiKeyStorage();
    void chooseIcon(const QString& name);
    void showVersionNotes();
    void pushSuggestFeature();

    ScreenContext context_;
    SettingsLinks links_;
    NavigationStack* stack_ = nullptr;
    QScrollArea* form_ = nullptr;
    QLabel* syncFolder_ = nullptr;
    SecretField* apiKey_ = nullptr;
    ElidedLabel* apiKeyStorage_ = nullptr;
    QString selectedIcon_;
};

} // namespace quillery
