#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QStringList>
#include <QStringView>

namespace quillery {

// The app's icons by the names workflows and action kinds store. An app image of ours comes before
// a symbol of the same name; a symbol maps to an SVG of the breeze theme (ui/resources/icons/
// symbols.tsv). Every icon is a template: the SVG's alpha, rendered at the device pixel ratio and
// filled with one colour. Rendered pixmaps are cached. Main thread.
class IconLibrary {
public:
    // Whether the name is an app image or a symbol of the table.
    [[nodiscard]] static bool contains(QStringView name);
    // The names of the symbol table and of the app images, each in the order of its source.
    [[nodiscard]] static QStringList symbolNames();
    [[nodiscard]] static QStringList appImageNames();

    // The icon tinted with a fixed colour; null for an unknown name.
    [[nodiscard]] static QIcon icon(QStringView name, const QColor& color);
    // The icon tinted with a colour of the application's palette, looked up whenever it is drawn,
    // so it follows a switch between light and dark. Disabled: the palette's disabled colour.
    [[nodiscard]] static QIcon icon(QStringView name, QPalette::ColorRole role = QPalette::ButtonText);

    // The tinted template at a size in device-independent pixels; null for an unknown name.
    [[nodiscard]] static QPixmap pixmap(QStringView name, const QColor& color, const QSize& size,
                                        qreal devicePixelRatio = 1.0);

    // The app's own icon (a "Q"), in colour.
    [[nodiscard]] static QIcon appIcon();
};

} // namespace quillery
