#pragma once

#include <QColor>
#include <QStringList>
#include <QStringView>

namespace quillery {

// The app's named colours, each with a light and a dark value: the twelve swatches a workflow may
// name in `color` ("red" … "sant"), "InfoViewBGColor", "indigo" (the accent) and "blue". Every
// tile colour keeps a white glyph readable (contrast at least 3:1) in both appearances.
class ColorTable {
public:
    // The swatch names in the order the colour picker shows them.
    [[nodiscard]] static const QStringList& swatchNames();
    // Every name the table knows.
    [[nodiscard]] static QStringList names();

    // The value of that name for the appearance; an invalid colour for an unknown name.
    [[nodiscard]] static QColor color(QStringView name, bool dark);
    // The same for the current appearance (Appearance::isDark()).
    [[nodiscard]] static QColor color(QStringView name);

    // The fill of an icon tile for a workflow's `color`: that colour, or the accent when the name
    // is empty or unknown.
    [[nodiscard]] static QColor tileColor(QStringView name, bool dark);
    [[nodiscard]] static QColor tileColor(QStringView name);

    // WCAG contrast ratio of two opaque colours (1 … 21).
    [[nodiscard]] static double contrastRatio(const QColor& a, const QColor& b);
};

} // namespace quillery
