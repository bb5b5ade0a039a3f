/*
 * Tracks the on-screen keyboard's frame from the application's input method and announces each
 * change through keyboardFrameChanged; screens read the frame from the one shared instance.
 */
#include "ui/main/KeybordManager.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace quillery {

KeybordManager& KeybordManager::shared()
{
    static KeybordManager* manager = new KeybordManager; // never released
    return *manager;
}

KeybordManager::KeybordManager()
{
    QInputMethod* inputMethod = QGuiApplication::inputMethod();
    connect(inputMethod, &QInputMethod::visibleChanged, this, [this, inputMethod] {
        if (!inputMethod->isVisible())
            willHide();
    });
    // Rectangle reports while the keyboard is hidden are ignored, so after hiding the frame stays
    // the zero rectangle that willHide stored.
    connect(inputMethod, &QInputMethod::keyboardRectangleChanged, this, [this, inputMethod] {
        if (inputMethod->isVisible())
            adjustForKeyboard(inputMethod->keyboardRectangle());
    });
}

bool KeybordManager::isKeyboardVisible() const
{
    return keyboardFrame_ && !keyboardFrame_->isNull();
}

void KeybordManager::willHide()
{
    keyboardFrame_ = QRectF();
    emit keyboardFrameChanged();
}

void KeybordManager::adjustForKeyboard(const QRectF& endFrame)
{
    keyboardFrame_ = endFrame;
    emit keyboardFrameChanged();
}

} // namespace quillery
