#include "ui/components/DialogSizing.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QBoxLayout>
#include <QGridLayout>
#include <QSpacerItem>

namespace quillery {

namespace {

// Room for the window manager's icon and buttons (close, maximise, minimise) and its margins.
constexpr int kTitleBarControls = 150;

} // namespace

int titleFittingWidth(const QWidget& dialog)
{
    // Title bars draw a bold system font more often than not.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(dialog.windowTitle()) + kTitleBarControls;
}

void keepTitleVisible(QDialog& dialog)
{
    const int width = titleFittingWidth(dialog);
    dialog.setMinimumWidth(std::max(dialog.minimumWidth(), width));
    // Dialogs that size themselves from their layout when shown (a message box, an input dialog)
    // would go below that minimum: a spacer across the layout widens its hint.
    const auto spacer = [width] { return new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum); };
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        grid->addItem(spacer(), grid->rowCount(), 0, 1, grid->columnCount());
    } else if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout())) {
        if (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)
            box->addItem(spacer());
    }
}

} // namespace quillery
