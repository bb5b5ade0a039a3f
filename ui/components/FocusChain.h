#pragma once

#include <vector>

class QScrollArea;
class QWidget;

namespace quillery {

// The order Tab goes through a window's controls. Qt puts a widget at the end of its window's focus
// chain when it is made (or comes into the window), wherever it shows: a screen that makes controls
// later, or moves them, lays its part of the chain out again with these.
namespace FocusChain {

// The controls (widgets that take the focus, shown or not) inside each of the containers (itself
// included), container by container in the order given, those of one container in the chain's
// order; a control goes with the nearest of its ancestors among them. One walk of the window's
// chain.
[[nodiscard]] std::vector<QWidget*> controlsIn(const std::vector<QWidget*>& containers);

// Puts the controls of one window one after the other in the chain, in this order, where the first
// one stands.
void arrange(const std::vector<QWidget*>& controls);

// The scrolled page shows a control of its own that the focus comes to from outside it (Tab from a
// bar above or below it, a shortcut), as Qt shows one that Tab reaches from inside it; not one
// that a click focuses, which is in sight.
void followFocus(QScrollArea* page);

} // namespace FocusChain

} // namespace quillery
