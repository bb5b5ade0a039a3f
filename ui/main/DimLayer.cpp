#include "ui/main/DimLayer.h"

#include <QMouseEvent>
#include <QPainter>

namespace quillery {

DimLayer::DimLayer(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void DimLayer::setOpacity(double opacity)
{
    opacity_ = opacity;
    // Closed: nothing to see and nothing to catch.
    setAttribute(Qt::WA_TransparentForMouseEvents, opacity_ <= 0);
    setVisible(opacity_ > 0);
    update();
}

void DimLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A shadow, so that it darkens the screen in dark as in light.
    QColor color(Qt::black);
    color.setAlphaF(float(opacity_));
    painter.fillRect(rect(), color);
}

void DimLayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit clicked();
}

} // namespace quillery
