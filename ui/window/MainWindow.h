#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QRect>

#include <functional>

namespace quillery {

// The app's one window: titled "Quillery", with our icon, never smaller than 360 × 360 so that it
// fits an 800 × 450 screen with its panels. It opens at 1100 × 720, or less where the screen has
// less room, centred; restoreSavedGeometry brings back where the user left it. It shows the root
// screen it is given. Closing it may be held back by a guard (changes that would be lost).
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kInitialSize{1100, 720};
    static constexpr QSize kMinimumSize{360, 360};

    explicit MainWindow(QWidget* parent = nullptr);

    // Shows root (owned) as the window's content.
    void setRoot(QWidget* root);

    // Before the window is shown: the size, position and maximised state that saveGeometry() gave,
    // kept inside the available area of a screen that exists (the nearest, else the primary one).
    // Saved bytes that cannot be read leave the first size.
    void restoreSavedGeometry(const QByteArray& saved);

    // Asked before the window closes: false keeps it open.
    void setCloseGuard(std::function<bool()> guard);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fitFirstSize();

    std::function<bool()> closeGuard_;
};

} // namespace quillery
