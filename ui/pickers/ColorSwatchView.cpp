/*
 * Draws the swatches of ColorTable::swatchNames() as circles and lets the user pick one by mouse
 * or keyboard. Each swatch's rectangle is worked out again from the view's width every time it is
 * needed. Painting, hit testing and heightForWidth therefore all share the column fit of
 * columnsFor(). The selection is only a name. setSelection() repaints and emits only when the name
 * changes, so clicks and keys that land on the current swatch stay silent.
 */
#include "ui/pickers/ColorSwatchView.h"

#include "ui/components/ColorTable.h"
#include "ui/pickers/AdaptiveGridLayout.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quillery {

namespace {
// 30 + 2·8 = 46 pixels per row of cells.
constexpr int kCellHeight = ColorSwatchView::kSwatchSize + 2 * ColorSwatchView::kSwatchInset;

AdaptiveColumns columnsFor(int width)
{
    // The grid inset comes off both sides. With no maximum, the columns share all of the width.
    return AdaptiveColumns::fit(width - 2 * ColorSwatchView::kGridInset, ColorSwatchView::kMinimumColumnWidth,
                                ColorSwatchView::kColumnSpacing);
}
} // namespace

ColorSwatchView::ColorSwatchView(const QString& selection, QWidget* parent) : QWidget(parent), selection_(selection)
{
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip(tr("Colour"));
    setAccessibleName(tr("Colour"));
}

void ColorSwatchView::setSelection(const QString& name)
{
    if (name == selection_)
        return;
    selection_ = name;
    update();
    emit selectionChanged(name);
}

QRect ColorSwatchView::swatchRect(int index, int width) const
{
    const AdaptiveColumns columns = columnsFor(width);
    // For example, at width 320 the columns are fit(300, 40, 8): 6 columns, each 43.33 wide. Index
    // 7 is then row 1, column 1. Its cell starts at 10 + 51.33, the circle's left edge is
    // int(61.33 + 6.67) = 68, and its top is 10 + 61 + 8 = 79.
    const int row = index / columns.count;
    const int column = index % columns.count;
    const qreal cellLeft = kGridInset + columns.x(column);
    const int left = int(cellLeft + (columns.width - kSwatchSize) / 2);
    const int top = kGridInset + row * (kCellHeight + kRowSpacing) + kSwatchInset;
    return QRect(left, top, kSwatchSize, kSwatchSize);
}

QRect ColorSwatchView::swatchRect(const QString& name) const
{
    const qsizetype index = ColorTable::swatchNames().indexOf(name);
    // A name not in the table yields an empty QRect.
    return index < 0 ? QRect() : swatchRect(int(index), width());
}

int ColorSwatchView::heightForWidth(int width) const
{
    const int count = int(ColorTable::swatchNames().size());
    const int perRow = columnsFor(width).count;
    // This rounds up: 12 swatches at 6 per row make 2 rows, so the height is 20 + 92 + 15 = 127.
    const int rows = (count + perRow - 1) / perRow;
    return 2 * kGridInset + rows * kCellHeight + (rows - 1) * kRowSpacing;
}

QSize ColorSwatchView::sizeHint() const
{
    // Six to a row where there is room.
    const int width = 2 * kGridInset + 6 * kMinimumColumnWidth + 5 * kColumnSpacing;
    // The width is 20 + 240 + 40 = 300. Inside the insets that leaves 280, and (280 + 8) / 48 = 6
    // columns.
    return QSize(width, heightForWidth(width));
}

QSize ColorSwatchView::minimumSizeHint() const
{
    const int width = 2 * kGridInset + kMinimumColumnWidth;
    // The narrowest width fits one column, so the height is that of a single column of all the
    // swatches.
    return QSize(width, heightForWidth(width));
}

void ColorSwatchView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Faded while disabled, as the form's other controls are.
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);
    const QStringList& names = ColorTable::swatchNames();
    for (int index = 0; index < names.size(); ++index) {
        const QRect swatch = swatchRect(index, width());
        const QColor color = ColorTable::color(names[index]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(swatch);
        if (names[index] == selection_) {
            // The ring is 40 pixels across, 5 beyond the swatch on each side. It is pulled in by
            // half the pen width so the 2-pixel stroke stays within those 40 pixels.
            const int grow = (kRingSize - kSwatchSize) / 2;
            const qreal half = kRingWidth / 2.0;
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(color, kRingWidth));
            painter.drawEllipse(QRectF(swatch.adjusted(-grow, -grow, grow, grow)).adjusted(half, half, -half, -half));
        }
        // With no selection, the first swatch gets the focus frame, matching keyPressEvent, which
        // starts from index 0. A selection that names no swatch gets no frame.
        if (hasFocus() && (names[index] == selection_ || (selection_.isEmpty() && index == 0))) {
            // Where the arrow keys start from.
            const int grow = (kRingSize - kSwatchSize) / 2 + 2;
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
            painter.drawRect(swatch.adjusted(-grow, -grow, grow, grow));
        }
    }
}

void ColorSwatchView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QStringList& names = ColorTable::swatchNames();
    const QPointF at = event->position();
    for (int index = 0; index < names.size(); ++index) {
        // Only points within the circle's radius of its centre count, so clicks in the corners of
        // the square select nothing.
        const QRectF swatch = swatchRect(index, width());
        const QPointF offset = at - swatch.center();
        const qreal radius = swatch.width() / 2;
        if (offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius) {
            setSelection(names[index]);
            return;
        }
    }
}

void ColorSwatchView::keyPressEvent(QKeyEvent* event)
{
    const QStringList& names = ColorTable::swatchNames();
    const qsizetype current = names.indexOf(selection_);
    qsizetype next = -1;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Stepping is one swatch at a time in table order, also for Up and Down, and stops at each
        // end rather than wrapping. If nothing is selected, any arrow picks the first swatch.
        next = current < 0 ? 0 : std::max<qsizetype>(0, current - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        next = current < 0 ? 0 : std::min<qsizetype>(names.size() - 1, current + 1);
        break;
    default:
        // Keys other than the arrows go to QWidget, so Tab and the like keep working.
        QWidget::keyPressEvent(event);
        return;
    }
    // At an end, next equals current, and setSelection() does nothing.
    setSelection(names[next]);
}

} // namespace quillery
