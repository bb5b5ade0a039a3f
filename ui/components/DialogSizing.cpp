#include "ui/components/DialogSizing.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QSpacerItem>

namespace quillery {

namespace {

// The title a window manager is given: Qt adds the application's display name to it when one is
// set, after an em dash.
QString shownTitle(const QWidget& dialog)
{
    QString title = dialog.windowTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    if (!name.isEmpty() && !title.endsWith(name))
        title += title.isEmpty() ? name : QString(QStringLiteral(" \u2014 ") + name);
    return title;
}

} // namespace

int titleFittingWidth(const QWidget& dialog)
{
    // Title bars draw a bold system font more often than not.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(shownTitle(dialog)) + kTitleBarControlsWidth;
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
