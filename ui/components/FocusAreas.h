#pragma once

class QWidget;

namespace quillery {

// The window's areas (a navigation bar, the side menu's list, the workflow editor, the input, the
// result, a tool bar) as the stops of Ctrl+Tab and Ctrl+Shift+Tab: they move the focus to the first
// control of the next or previous area whatever control of an area has it, where Tab steps control by
// control. A control belongs to its nearest marked ancestor; one outside every area is an area of its
// own.
namespace FocusAreas {

void markArea(QWidget* area);
// The control Ctrl+Tab lands on in its area (the area's main editor) while it can take the focus;
// otherwise the area's first control.
void markEntry(QWidget* control);

// The area that widget belongs to.
[[nodiscard]] QWidget* areaOf(QWidget* widget);

// Focuses the entry or else the first control (in the focus chain's order) of the area after the one of from (before
// it when backwards) in from's window, the areas read pane by pane of a splitter, then top to bottom
// and left to right, wrapping round; hidden, disabled and off-screen areas are skipped. False when no
// other area has a control to focus.
bool focusNextArea(QWidget* from, bool backwards);

// Ctrl+Tab and Ctrl+Shift+Tab (Ctrl+Backtab, as X delivers it) on `owner`'s window move between its
// areas, whichever child has the focus.
void installAreaShortcuts(QWidget* owner);

} // namespace FocusAreas

} // namespace quillery
