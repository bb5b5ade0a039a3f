/*
 * Measures a user workflow's row once into a RowLayout and paints it from that layout. layout()
 * fixes the tile and text rectangles, the tile colour, the glyph and the already elided name, so
 * paint() only draws and repeats no measuring.
 */
#include "ui/library/WorkflowItemView.h"

#include "ui/library/IconTile.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace quillery {

RowLayout WorkflowItemView::layout(const RowContent& content, const QRect& rect, const QFont& font, bool dark)
{
    RowLayout layout;
    layout.font = font;
    const int left = rect.left() + kLeadingInset;
    // Centred vertically with integer division: a 44-pixel row and a 28-pixel tile put the tile's
    // top 8 pixels down.
    layout.tile = QRect(left, rect.top() + (rect.height() - IconTile::kSize) / 2, IconTile::kSize, IconTile::kSize);
    layout.tileColor = IconTile::fill(content.color, dark);
    layout.glyph = IconTile::glyph(content.icon);
    const int textLeft = layout.tile.right() + 1 + kSpacing;
    // QRect::right() is left + width - 1, hence the + 1. The max keeps the width at 0 when the row
    // is too narrow for any text.
    layout.text = QRect(textLeft, rect.top(), std::max(0, rect.right() + 1 - kTrailingInset - textLeft), rect.height());
    // Elided to the text rectangle's width, so a long name ends in an ellipsis instead of running
    // under the trailing inset.
    layout.shownName = QFontMetrics(font).elidedText(content.name, Qt::ElideRight, layout.text.width());
    return layout;
}

void WorkflowItemView::paint(QPainter& painter, const RowLayout& layout, const QPalette& palette)
{
    IconTile::paint(painter, layout.tile, layout.tileColor, layout.glyph);
    painter.save();
    painter.setFont(layout.font);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(layout.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, layout.shownName);
    painter.restore();
}

} // namespace quillery
