#include "ui/window/MainWindow.h"

#include "ui/components/IconLibrary.h"
#include "ui/components/ScreenPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace quillery {

namespace {

// The screen the rectangle lies on most, else the primary one; null without screens.
QScreen* screenFor(const QRect& rect)
{
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(rect);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillery"));
    setWindowIcon(IconLibrary::appIcon());
    setMinimumSize(kMinimumSize);
    fitFirstSize();
}

void MainWindow::setRoot(QWidget* root)
{
    setCentralWidget(root);
}

void MainWindow::fitFirstSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(kInitialSize);
        return;
    }
    // A tenth of the room is left for the frame and to show that the window is one.
    const QRect available = screen->availableGeometry();
    const QSize size = kInitialSize.boundedTo(available.size() * 0.9).expandedTo(kMinimumSize);
    QRect placed(QPoint(), size);
    placed.moveCenter(available.center());
    setGeometry(keptInside(placed, available));
}

void MainWindow::restoreSavedGeometry(const QByteArray& saved)
{
    if (saved.isEmpty() || !restoreGeometry(saved)) {
        fitFirstSize();
        return;
    }
    // A maximised or full-screen window covers its screen whatever its normal geometry.
    if (isMaximized() || isFullScreen())
        return;
    if (const QScreen* screen = screenFor(geometry()))
        setGeometry(keptInside(geometry(), screen->availableGeometry()));
}

void MainWindow::setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (closeGuard_ && !closeGuard_()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace quillery
