#pragma once

namespace quillery {

// Whether the screens animate (the side menu's slide, fades). Tests and the screenshot tour turn
// animations off so that every change is drawn at once. Main thread.
[[nodiscard]] bool animationsEnabled();
// Also turns Qt's own widget effects (menus, combo boxes, tool tips) on or off.
void setAnimationsEnabled(bool enabled);

} // namespace quillery
