#include "ui/components/ScreenPlacement.h"

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quillery {

namespace {
// Less room than this beside the anchor (and than the popup wants) is no room for a popup: a
// search, a few rows and a button.
constexpr int kLeastRoom = 240;

// A widget, its window and the available area of its screen, in global coordinates.
struct Surroundings {
    QRect anchor;
    QRect window;
    QRect available;
};

Surroundings surroundingsOf(const QWidget& anchor)
{
    const QWidget* window = anchor.window();
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QScreen* screen = anchor.screen();
    return {QRect(anchor.mapToGlobal(QPoint(0, 0)), anchor.size()), windowRect,
            screen ? screen->availableGeometry() : windowRect};
}

// Moves the menu while it is shown but not yet mapped, after Qt has placed it.
class DropDownKeeper final : public QObject {
public:
    DropDownKeeper(QMenu& menu, QWidget& button) : QObject(&menu), button_(&button) { menu.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !button_ || !watched->isWidgetType())
            return false;
        auto* menu = static_cast<QWidget*>(watched);
        const Surroundings around = surroundingsOf(*button_);
        menu->setGeometry(dropDownGeometry(menu->geometry(), around.anchor, around.window, around.available));
        return false;
    }

private:
    QPointer<QWidget> button_;
};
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
    const Surroundings around = surroundingsOf(anchor);
    return popupGeometry(wanted, around.anchor, around.window, around.available);
}

QRect dropDownGeometry(const QRect& placed, const QRect& button, const QRect& window, const QRect& available)
{
    const int windowRight = window.left() + window.width();
    int left = button.left();
    if (left + placed.width() > windowRight)
        left = button.left() + button.width() - placed.width();
    if (placed.width() <= window.width())
        left = std::clamp(left, window.left(), windowRight - placed.width());
    int top = placed.top();
    if (top + placed.height() > window.top() + window.height() && button.top() - window.top() >= placed.height())
        top = button.top() - placed.height();
    return keptInside(QRect(QPoint(left, top), placed.size()), available);
}

void keepDropDownInWindow(QMenu& menu, QWidget& button)
{
    new DropDownKeeper(menu, button);
}

} // namespace quillery
