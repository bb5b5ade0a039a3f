#pragma once

#include <QRect>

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

} // namespace quillery
