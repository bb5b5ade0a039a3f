#include "ui/components/ScreenPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quillery {

namespace {
// Less room than this beside the anchor (and than the popup wants) is no room for a popup: a
// search, a few rows and a button.
constexpr int kLeastRoom = 240;
} // namespace

QRect keptInside(const QRect& rect, const QRect& available)
{
    const QSize size = rect.size().boundedTo(available.size());
    const int x = std::clamp(rect.x(), available.left(), available.left() + available.width() - size.width());
    const int y = std::clamp(rect.y(), available.top(), available.top() + available.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QRect popupGeometry(const QSize& wanted, const QRect& anchor, const QRect& window, const QRect& available)
{
    const int below = available.top() + available.height() - (anchor.top() + anchor.height());
    const int above = anchor.top() - available.top();
    const bool flip = below < wanted.height() && above > below;
    const int room = flip ? above : below;
    QRect placed(anchor.center().x() - wanted.width() / 2, 0, wanted.width(), std::min(wanted.height(), room));
    if (room >= std::min(wanted.height(), kLeastRoom))
        placed.moveTop(flip ? anchor.top() - placed.height() : anchor.top() + anchor.height());
    else // no usable room on either side (an anchor at a screen edge): over the anchor
        placed = QRect(placed.left(), anchor.top(), wanted.width(), wanted.height());
    if (wanted.width() <= window.width())
        placed.moveLeft(std::clamp(placed.left(), window.left(), window.left() + window.width() - wanted.width()));
    // An anchor itself off the screen leaves only the screen to keep to.
    return keptInside(placed, available);
}

QRect popupGeometry(const QSize& wanted, const QWidget& anchor)
{
    const QRect anchorRect(anchor.mapToGlobal(QPoint(0, 0)), anchor.size());
    const QWidget* window = anchor.window();
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QScreen* screen = anchor.screen();
    const QRect available = screen ? screen->availableGeometry() : windowRect;
    return popupGeometry(wanted, anchorRect, windowRect, available);
}

} // namespace quillery
