/*
 * A button for one symbol. It paints the glyph centred at a size taken from the font at
 * kPointSize, coloured by whether its name equals the selection, and adds the style's focus frame
 * while focused. Clicks are passed on as picked() carrying the name.
 */
#include "ui/pickers/SymbolIcon.h"

#include "ui/components/IconLibrary.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace quillery {

SymbolIcon::SymbolIcon(const QString& symbolName, const QString& selection, QWidget* parent)
    : QAbstractButton(parent), symbolName_(symbolName), selection_(selection)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(symbolName_);
    setAccessibleName(symbolName_);
    connect(this, &QAbstractButton::clicked, this, [this] { emit picked(symbolName_); });
}

void SymbolIcon::setSelection(const QString& selection)
{
    const bool was = isSelection();
    selection_ = selection;
    // A repaint is needed only when this icon gains or loses the selection. Moving the selection
    // between two other names leaves it untouched.
    if (was != isSelection())
        update();
}

int SymbolIcon::glyphPixels() const
{
    // A symbol in a 25-point font is about as tall as the font's cap height plus a little.
    QFont font = this->font();
    font.setPointSize(kPointSize);
    // Three quarters of the font's line height, using integer division.
    return QFontMetrics(font).height() * 3 / 4;
}

QSize SymbolIcon::sizeHint() const
{
    // This leaves 6 pixels of padding on each side of the glyph.
    const int side = glyphPixels() + 12;
    return QSize(side, side);
}

void SymbolIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = palette().color(isSelection() ? QPalette::Highlight : QPalette::WindowText);
    const int pixels = glyphPixels();
    // The pixmap is made at the device pixel ratio so the glyph stays sharp on high-density
    // screens.
    const QPixmap glyph = IconLibrary::pixmap(symbolName_, color, QSize(pixels, pixels), devicePixelRatioF());
    const QRect target(QPoint((width() - pixels) / 2, (height() - pixels) / 2), QSize(pixels, pixels));
    painter.drawPixmap(target, glyph);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace quillery
