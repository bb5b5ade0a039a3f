#pragma once

#include <QObject>
#include <QPalette>

namespace quillery {

// Light or dark, as the application's palette says: dark when the lightness of the window colour is
// below 128. Emits `changed` when the palette changes between the two; template icons re-tint on it.
class Appearance final : public QObject {
    Q_OBJECT

public:
    enum class Mode { System, Light, Dark };

    // The one instance; needs a QGuiApplication.
    [[nodiscard]] static Appearance& instance();
    [[nodiscard]] static bool isDark();

    // Puts the indigo accent on the application's palette. With QUILLERY_APPEARANCE=light or dark
    // (for tests and screenshots) it applies the Fusion style with our own palette of that mode
    // instead of the system's. Call once after the application object exists.
    static void applyFromEnvironment();
    // Fusion with our palette of that mode; System keeps the current palette and adds the accent.
    static void apply(Mode mode);

    // Our own palettes, with the accent.
    [[nodiscard]] static QPalette palette(bool dark);

signals:
    void changed(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Appearance();
    void update();

    bool dark_ = false;
};

} // namespace quillery
