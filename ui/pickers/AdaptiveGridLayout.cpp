/*
 * Works out how many equal columns fit a width and lays a QLayout's items out row by row in them.
 * AdaptiveColumns::fit() turns a width into a column count, a column width and a left offset that
 * centres the columns. The layout's arrange() runs the same pass for measuring (heightForWidth)
 * and for placing (setGeometry), so the height it reports matches the height it uses. The layout
 * owns its items from addItem() until takeAt() hands one back.
 */
#include "ui/pickers/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace quillery {

AdaptiveColumns AdaptiveColumns::fit(int width, int minimum, int spacing, int maximum)
{
    AdaptiveColumns columns;
    columns.spacing = spacing;
    // Each column after the first needs minimum + spacing, so one spacing is added to the width
    // before dividing. For width 400, minimum 40, spacing 8 this gives 408 / 48 = 8 columns. The
    // result is at least 1 however narrow the width.
    columns.count = std::max(1, (width + spacing) / std::max(1, minimum + spacing));
    // In the same example the share is (400 − 7·8) / 8 = 43. A maximum of 40 caps each column at
    // 40, and the spare width becomes the left offset: (400 − 376) / 2 = 12.
    columns.width = std::min<qreal>(maximum, qreal(width - (columns.count - 1) * spacing) / columns.count);
    // When even one column is narrower than minimum, it is widened to minimum. The offset below is
    // then held at 0 rather than going negative.
    columns.width = std::max<qreal>(columns.width, minimum);
    const qreal used = columns.count * columns.width + (columns.count - 1) * spacing;
    columns.left = std::max<qreal>(0, (width - used) / 2);
    return columns;
}

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int rowSpacing, QWidget* parent, int maximumColumnWidth)
    : QLayout(parent), minimumColumnWidth_(minimumColumnWidth), maximumColumnWidth_(maximumColumnWidth),
      rowSpacing_(rowSpacing)
{
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    // Items not taken back with takeAt() are deleted here.
    qDeleteAll(items_);
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* AdaptiveGridLayout::takeAt(int index)
{
    // An out-of-range index takes nothing and returns nullptr.
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    // The rect's height is not used when only measuring.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // The preferred width is four columns of minimum width plus margins.
    const int width = minimumColumnWidth_ * 4 + spacing() * 3 + margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    return QSize(minimumColumnWidth_ + margins.left() + margins.right(), margins.top() + margins.bottom());
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool place) const
{
    // The margins are removed here and added back to the returned height.
    const QRect area = rect.marginsRemoved(contentsMargins());
    const AdaptiveColumns columns =
        AdaptiveColumns::fit(area.width(), minimumColumnWidth_, std::max(0, spacing()), maximumColumnWidth_);
    int y = area.top();
    QList<QLayoutItem*> visible;
    // Empty items, such as hidden widgets, take no cell, so they leave no gap in the grid.
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            visible.append(item);
    // Each pass handles one row of up to columns.count visible items.
    for (qsizetype first = 0; first < visible.size(); first += columns.count) {
        const qsizetype last = std::min<qsizetype>(first + columns.count, visible.size());
        int rowHeight = 0;
        for (qsizetype i = first; i < last; ++i)
            rowHeight = std::max(rowHeight, visible[i]->sizeHint().height());
        if (place) {
            for (qsizetype i = first; i < last; ++i) {
                // An item is shrunk to its cell but never stretched. It is then centred
                // horizontally in its column and vertically in the row.
                const QSize size = visible[i]->sizeHint().boundedTo(QSize(int(columns.width), rowHeight));
                const qreal x = area.left() + columns.x(int(i - first)) + (columns.width - size.width()) / 2;
                visible[i]->setGeometry(QRect(QPoint(int(x), y + (rowHeight - size.height()) / 2), size));
            }
        }
        // Row spacing is added only between rows, not after the last one.
        y += rowHeight + (last < visible.size() ? rowSpacing_ : 0);
    }
    // With no visible items the height is just the top and bottom margins.
    return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
}

} // namespace quillery
