/*
 * Draws a spinning arc whose angle a 16 ms timer advances. setRunning, the show event and the hide
 * event all end in followState(). followState() runs the timer only while the indicator is
 * running, shown and animations are enabled, and stops it in every other case.
 */
#include "ui/main/BusyIndicator.h"

#include "ui/components/Animations.h"

#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

namespace quillery {

BusyIndicator::BusyIndicator(QWidget* parent)
    : QWidget(parent), timer_(new QTimer(this))
{
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, [this] {
        // 8 degrees every 16 ms is about 500 degrees a second, a full turn roughly every 0.72 s.
        // The modulo keeps angle_ within 0..359.
        angle_ = (angle_ + 8) % 360;
        update();
    });
    setAccessibleName(tr("Working"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starts hidden, so shown_ is false and no timer runs until start().
    hide();
}

void BusyIndicator::start()
{
    setRunning(true);
}

void BusyIndicator::stop()
{
    setRunning(false);
}

void BusyIndicator::setRunning(bool running)
{
    running_ = running;
    setVisible(running);
    followState();
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    shown_ = true;
    followState();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    shown_ = false;
    followState();
}

void BusyIndicator::followState()
{
    // animationsEnabled() is read only here, so switching animations takes effect at the next
    // start, stop, show or hide.
    if (running_ && shown_ && animationsEnabled())
        timer_->start();
    else
        timer_->stop();
}

QSize BusyIndicator::sizeHint() const
{
    return {20, 20};
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 2-pixel margin on each side keeps the 2.5-wide pen inside the widget: a 20x20 widget draws
    // a 16-pixel circle.
    const int side = qMin(width(), height()) - 4;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15f);
    painter.setPen(QPen(track, 2.5));
    painter.drawEllipse(circle);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt's arc angles are in sixteenths of a degree and count counterclockwise, so the negated
    // angle_ turns the 100-degree arc clockwise.
    painter.drawArc(circle, -angle_ * 16, 100 * 16);
}

} // namespace quillery
