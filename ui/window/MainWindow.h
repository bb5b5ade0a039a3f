#pragma once

#include <QMainWindow>

namespace quillery {

// The app's one window: titled "Quillery", with our icon, opening at 1100 × 720 and never smaller
// than 360 × 480. It shows the root screen it is given.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kInitialSize{1100, 720};
    static constexpr QSize kMinimumSize{360, 480};

    explicit MainWindow(QWidget* parent = nullptr);

    // Shows root (owned) as the window's content.
    void setRoot(QWidget* root);
};

} // namespace quillery
