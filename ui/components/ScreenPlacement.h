#pragma once

#include <QRect>

class QMenu;
class QWidget;

namespace quillery {

// rect moved, and shrunk only where it is larger, as little as needed to lie inside available.
[[nodiscard]] QRect keptInside(const QRect& rect, const QRect& available);

// Where a popup of the wanted size goes beside its anchor (all in global coordinates): below the
// anchor, or above it when the room below is too small and above has more; centred on the anchor
// along the other axis, but inside window where the popup is narrow enough, so that it belongs to
// the window it came from. The result lies inside available, shrunk where the room is smaller than
// the wanted size.
[[nodiscard]] QRect popupGeometry(const QSize& wanted, const QRect& anchor, const QRect& window,
                                  const QRect& available);

// The same for a popup anchored to a widget, inside the available area of the widget's screen.
[[nodiscard]] QRect popupGeometry(const QSize& wanted, const QWidget& anchor);

// A drop-down menu that Qt placed beside its button (all in global coordinates), moved into the
// window: aligned with the button's left edge, or with its right edge where the menu would cross
// the window's right edge; above the button where below it the menu would cross the window's
// bottom and above it there is room. The result lies inside available.
[[nodiscard]] QRect dropDownGeometry(const QRect& placed, const QRect& button, const QRect& window,
                                     const QRect& available);

// Qt places a button's menu inside the screen only, so beside a window's right edge it opens past
// the window. From now on, each time menu shows it is moved as dropDownGeometry() says for button.
void keepDropDownInWindow(QMenu& menu, QWidget& button);

} // namespace quillery
