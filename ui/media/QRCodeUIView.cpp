/*
 * Draws the QR code of the current result. A change of the result string marks the picture stale,
 * and it is remade from ResultCommands when the view is, or comes, in sight. paintEvent() fits the
 * picture above kBottomPadding and keeps one pixmap scaled for the current size and pixel ratio.
 */
#include "ui/media/QRCodeUIView.h"

#include "app/ResultCommands.h"
#include "app/RunController.h"

#include <QPainter>

namespace quillery {

QRCodeUIView::QRCodeUIView(RunController& runs, const ResultCommands& results, QWidget* parent)
    : QWidget(parent), runs_(runs), results_(results)
{
    setAccessibleName(tr("QR code"));
    connect(&runs_, &RunController::resultStringChanged, this, &QRCodeUIView::resultChanged);
}

void QRCodeUIView::resultChanged()
{
    // While another result view is in sight, typing must not make a code per keystroke.
    imageStale_ = true;
    if (isVisible())
        makeImage();
}

void QRCodeUIView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (imageStale_)
        makeImage();
}

void QRCodeUIView::makeImage()
{
    imageStale_ = false;
    image_ = results_.qrCodeImage(runs_.resultString());
    // A result that makes no code shows the placeholder picture instead.
    if (image_.isNull())
        image_ = QImage(ResultCommands::kPlaceholderImage);
    update();
}

QRect QRCodeUIView::imageRect() const
{
    // A view shorter than kBottomPadding leaves an empty area, and nothing is drawn.
    const QRect area(0, 0, width(), std::max(0, height() - kBottomPadding));
    if (image_.isNull() || area.isEmpty())
        return {};
    // The picture is fitted by its device-independent size, so an image with a high pixel ratio is
    // not drawn oversized.
    QSize fitted = image_.deviceIndependentSize().toSize();
    fitted.scale(area.size(), Qt::KeepAspectRatio);
    QRect placed(QPoint(), fitted);
    placed.moveCenter(area.center());
    return placed;
}

void QRCodeUIView::paintEvent(QPaintEvent*)
{
    const QRect target = imageRect();
    if (target.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    if (scaledFrom_ != image_.cacheKey() || scaled_.size() != pixels || scaled_.devicePixelRatio() != ratio) {
        // Fast scaling repeats pixels, so the modules keep hard edges: a 25×25 code drawn at
        // 250×250 turns each pixel into a 10×10 block.
        scaled_ = QPixmap::fromImage(image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        scaled_.setDevicePixelRatio(ratio);
        scaledFrom_ = image_.cacheKey();
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), scaled_);
}

} // namespace quillery
