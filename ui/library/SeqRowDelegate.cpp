/*
 * Paints each row in layers: the selection or hover tint, then the focus frame, then the content
 * laid out by TextActionItemView or WorkflowItemView inside contentRect, and in edit mode the
 * delete control and the handle on top. deleteControlRect is static, and SeqListView also uses it
 * to hit-test presses, so the painted control and the clickable area are the same rectangle.
 */
#include "ui/library/SeqRowDelegate.h"

#include "ui/components/Appearance.h"
#include "ui/library/TextActionItemView.h"
#include "ui/library/WorkflowItemView.h"

#include <QPainter>

namespace quillery {

SeqRowDelegate::SeqRowDelegate(bool actionRows, QObject* parent) : QStyledItemDelegate(parent), actionRows_(actionRows)
{
}

QRect SeqRowDelegate::deleteControlRect(const QRect& row)
{
    // The control sits 12 pixels in from the row's left edge and is centred vertically; for
    // example, a 44-pixel row puts its top at (44 - 20) / 2 = 12.
    return QRect(row.left() + 12, row.top() + (row.height() - kControlSize) / 2, kControlSize, kControlSize);
}

QRect SeqRowDelegate::contentRect(const QRect& row) const
{
    if (!editing_)
        return row;
    // Room for the delete control before and the handle after.
    return row.adjusted(kControlSize + 12, 0, -(kControlSize + 8), 0);
}

QSize SeqRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row has the same height whatever its content, which the list's uniform item sizes
    // depend on.
    return QSize(option.rect.width(), WorkflowItemView::kRowHeight);
}

void SeqRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& palette = option.palette;
    const bool dark = Appearance::isDark();
    painter->save();
    if (option.state & QStyle::State_Selected) {
        QColor selected = palette.color(QPalette::Highlight);
        // A selected row is tinted more strongly while it has focus: 28% opacity against 18%.
        selected.setAlphaF(option.state & QStyle::State_HasFocus ? 0.28f : 0.18f);
        painter->fillRect(option.rect, selected);
    } else if (option.state & QStyle::State_MouseOver) {
        QColor hover = palette.color(QPalette::Text);
        hover.setAlphaF(0.06f);
        painter->fillRect(option.rect, hover);
    }

    // The keyboard's row in a focused list.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(palette.color(QPalette::Highlight), 1.5));
        painter->setBrush(Qt::NoBrush);
        // The frame is inset by one pixel so the 1.5-pixel pen stays within the row's rectangle.
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    }

    const RowContent content = RowContent::of(index);
    const QRect area = contentRect(option.rect);
    if (actionRows_)
        TextActionItemView::paint(*painter, TextActionItemView::layout(content, area, option.font, dark), palette);
    else
        WorkflowItemView::paint(*painter, WorkflowItemView::layout(content, area, option.font, dark), palette);

    if (editing_) {
        painter->setRenderHint(QPainter::Antialiasing);
        // The delete control: a white bar on a red disc.
        const QRectF control = deleteControlRect(option.rect);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(dark ? 0xFF453A : 0xFF3B30));
        painter->drawEllipse(control.adjusted(1, 1, -1, -1));
        painter->setBrush(Qt::white);
        // The bar is 2 pixels tall, centred on the disc, and inset 5 pixels at each side.
        painter->drawRoundedRect(QRectF(control.left() + 5, control.center().y() - 1, control.width() - 10, 2), 1, 1);
        // The handle: three lines.
        QColor handle = palette.color(QPalette::Text);
        handle.setAlphaF(0.45f);
        painter->setPen(QPen(handle, 1.5));
        const int right = option.rect.right() - 12;
        const int centre = option.rect.center().y();
        // Three 16-pixel lines, 5 pixels apart and centred on the row, end 12 pixels from its
        // right edge.
        for (int line = -1; line <= 1; ++line)
            painter->drawLine(QPointF(right - 16, centre + line * 5), QPointF(right, centre + line * 5));
    }
    painter->restore();
}

} // namespace quillery
