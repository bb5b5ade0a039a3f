/*
 * Paints the label text itself so that a long name ends in an ellipsis while its suffix stays
 * whole. text() keeps the full string, and the minimum width hint is zero.
 */
#include "ui/components/ElidedLabel.h"

#include <QPainter>

#include <algorithm>

namespace quillery {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setParts(const QString& text, const QString& suffix)
{
    suffix_ = suffix;
    setText(text + suffix);
    setToolTip(text + suffix);
}

QRect ElidedLabel::textArea() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString ElidedLabel::shownText() const
{
    // Chops the suffix off the full text, with min guarding a text set directly that is shorter
    // than the suffix. The name's width is clamped to zero when the suffix alone fills the area.
    const QString name = text().chopped(std::min(suffix_.size(), text().size()));
    const int nameWidth = std::max(0, textArea().width() - fontMetrics().horizontalAdvance(suffix_));
    return fontMetrics().elidedText(name, Qt::ElideRight, nameWidth) + suffix_;
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(textArea(), int(alignment()) | Qt::TextSingleLine, shownText());
}

} // namespace quillery
