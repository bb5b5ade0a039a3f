#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringView>

class QPainter;

namespace quillery {

// The icon tile of a workflow: a rounded square in the workflow's colour under its icon, drawn in
// white as a template. Shared by the list rows and the options sheet's icon button.
class IconTile {
public:
    static constexpr int kSize = 27;
    static constexpr int kGlyphSize = 18;
    static constexpr qreal kCornerRadius = 6;

    // The fill for a workflow's `color`: that named colour, or indigo when it is empty or unknown.
    [[nodiscard]] static QColor fill(QStringView color, bool dark);
    // The icon drawn for a workflow's `icon`: "flowchart" when it is empty, the name itself when
    // the app knows it, and empty (no glyph, the tile alone) when it names nothing.
    [[nodiscard]] static QString glyph(QStringView icon);

    // Draws the tile filling `tile` (kSize square) with the glyph centred in it.
    static void paint(QPainter& painter, const QRect& tile, const QColor& fill, const QString& glyph);
};

} // namespace quillery
