/*
 * Draws a workflow's icon tile. fill and glyph turn a workflow's colour and icon names into the
 * values that paint takes, so a caller can resolve them once and paint with the results. paint
 * restores the painter's state before it returns.
 */
#include "ui/library/IconTile.h"

#include "ui/components/ColorTable.h"
#include "ui/components/IconLibrary.h"

#include <QPainter>
#include <QPainterPath>

namespace quillery {

QColor IconTile::fill(QStringView color, bool dark) { return ColorTable::tileColor(color, dark); }

QString IconTile::glyph(QStringView icon)
{
    // An empty icon name falls back to the default glyph; a name that IconLibrary lacks yields an
    // empty string, which paint draws as a bare tile.
    if (icon.isEmpty())
        return QStringLiteral("flowchart");
    return IconLibrary::contains(icon) ? icon.toString() : QString();
}

void IconTile::paint(QPainter& painter, const QRect& tile, const QColor& fill, const QString& glyph)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(tile), kCornerRadius, kCornerRadius);
    painter.fillPath(path, fill);
    if (!glyph.isEmpty()) {
        const QSize size(kGlyphSize, kGlyphSize);
        // The pixmap is requested at the device's pixel ratio rather than at 1.
        const QPixmap pixmap = IconLibrary::pixmap(glyph, Qt::white, size, painter.device()->devicePixelRatioF());
        // The glyph is centred: a 27-pixel tile and an 18-pixel glyph give an offset of (27 - 18)
        // / 2 = 4 on each axis, with integer division dropping the half pixel.
        const QRect target(tile.topLeft() + QPoint((tile.width() - kGlyphSize) / 2, (tile.height() - kGlyphSize) / 2), size);
        painter.drawPixmap(target, pixmap);
    }
    painter.restore();
}

} // namespace quillery
