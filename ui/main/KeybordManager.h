#pragma once

#include <QObject>
#include <QRectF>

#include <optional>

namespace quillery {

// The one tracker of the on-screen keyboard, fed by QInputMethod. On a desktop no keyboard
// shows and the frame stays empty; screens still read it the same way.
class KeybordManager final : public QObject {
    Q_OBJECT

public:
    // Made on first use (after the QGuiApplication), kept for the life of the process.
    [[nodiscard]] static KeybordManager& shared();

    // The last frame reported; the zero rectangle after the keyboard hid; nothing at first.
    [[nodiscard]] std::optional<QRectF> keyboardFrame() const { return keyboardFrame_; }
    // A frame is present and is not the zero rectangle.
    [[nodiscard]] bool isKeyboardVisible() const;

    // The handlers of the input method's reports.
    void willHide();
    void adjustForKeyboard(const QRectF& endFrame);

signals:
    void keyboardFrameChanged();

private:
    KeybordManager();
    std::optional<QRectF> keyboardFrame_;
};

} // namespace quillery
