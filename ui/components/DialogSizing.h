#pragma once

class QDialog;
class QWidget;

namespace quillery {

// Room for a window manager's icon and buttons (close, maximise, minimise) and its margins.
inline constexpr int kTitleBarControlsWidth = 150;

// The width a dialog needs for a window manager to show its whole title, with the application's
// name that Qt adds to it, beside the title bar's own buttons.
[[nodiscard]] int titleFittingWidth(const QWidget& dialog);

// Keeps dialog at least titleFittingWidth() wide; otherwise it takes the size of its content as
// usual. Call once the title and the content are set, before the dialog opens.
void keepTitleVisible(QDialog& dialog);

} // namespace quillery
