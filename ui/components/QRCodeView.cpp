/*
 * Draws a QR code description into an image on a worker thread and shows it sized to the widget by
 * its content mode. A change of the description, mode or sizing behavior posts a layout request,
 * and a resize lays out at once. layoutCode sets the size the mode asks for on the description and
 * sends a copy to a worker, whose image comes back on the main thread to rendered. Each layout
 * takes a new request number, and rendered drops any result no newer than the one shown, so a late
 * result never replaces a newer one. When alwaysRender had to fall back to the code's own larger
 * size, nativeOf_ keeps that description so later layouts ask for it again.
 */
#include "ui/components/QRCodeView.h"

#include "base/MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

namespace quillery {

// What a worker made of a copy of the description.
struct QRCodeView::Rendering {
    QImage image;
    // The description at the code's own size, when an alwaysRender retry needed it.
    std::optional<QRCode> retried;
};

namespace {

using ContentMode = QRCodeView::ContentMode;
using SizingBehavior = QRCodeView::SizingBehavior;

// The size the description should ask for within bounds: for 300×200, scaleAspectFit gives 200×200
// and scaleAspectFill 300×300; any other mode asks for no size.
std::optional<QSizeF> wantedSize(QSize bounds, ContentMode mode)
{
    const qreal shorter = std::min(bounds.width(), bounds.height());
    const qreal longer = std::max(bounds.width(), bounds.height());
    switch (mode) {
    case ContentMode::scaleToFill:
        return QSizeF(bounds);
    case ContentMode::scaleAspectFit:
        return QSizeF(shorter, shorter);
    case ContentMode::scaleAspectFill:
        return QSizeF(longer, longer);
    default:
        return std::nullopt;
    }
}

// Whether a equals b once it takes b's size, which tells a resize of one code apart from a
// different code.
bool onlySizeDiffers(const QRCode& a, const QRCode& b)
{
    QRCode probe = a;
    probe.setSize(b.size());
    return probe == b;
}

} // namespace

QRCodeView::QRCodeView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QRCodeView::~QRCodeView() = default;

void QRCodeView::setQRCode(std::optional<QRCode> code)
{
    // The same description, or none twice, changes nothing; this ends the extra layout pass that
    // layoutCode's own setQRCode call starts.
    if (qrCode_.has_value() == code.has_value() && (!code || *qrCode_ == *code))
        return;
    // The remembered native size belongs to one code; any change other than its size forgets it.
    if (nativeOf_ && (!code || !onlySizeDiffers(*nativeOf_, *code)))
        nativeOf_.reset();
    qrCode_ = std::move(code);
    requestLayout();
}

void QRCodeView::setContentMode(ContentMode mode)
{
    contentMode_ = mode;
    requestLayout();
}

void QRCodeView::setSizingBehavior(SizingBehavior behavior)
{
    sizingBehavior_ = behavior;
    requestLayout();
}

QSize QRCodeView::sizeHint() const
{
    // Until a rendering arrives, the plain widget's hint; after that, the image's size in
    // device-independent pixels.
    if (!qrCode_ || image_.isNull())
        return QWidget::sizeHint();
    return image_.deviceIndependentSize().toSize();
}

void QRCodeView::requestLayout()
{
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool QRCodeView::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest)
        layoutCode();
    return QWidget::event(event);
}

void QRCodeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCode();
}

void QRCodeView::layoutCode()
{
    if (!qrCode_)
        return;
    std::optional<QSizeF> wanted = wantedSize(size(), contentMode_);
    // A size found too small for the code once stays replaced by the code's own, or every layout
    // would ask for it again.
    if (sizingBehavior_ == SizingBehavior::alwaysRender && nativeOf_ && wanted && nativeOf_->size()
        && (nativeOf_->size()->width() > wanted->width() || nativeOf_->size()->height() > wanted->height()))
        wanted = nativeOf_->size();
    QRCode sized = *qrCode_;
    sized.setSize(wanted);
    // A changed size lays the view out once more; that pass finds the same size.
    setQRCode(sized);

    // The worker gets copies of the description and bounds, so later changes on the main thread
    // cannot reach it; the number lets rendered tell this result from a later one.
    const quint64 request = ++requested_;
    runOnWorker([self = std::weak_ptr<QRCodeView*>(self_), request, code = *qrCode_, bounds = size(), mode = contentMode_,
                 behavior = sizingBehavior_]() mutable {
        Rendering rendering;
        // Filling a view that is not square would crop the code.
        const bool cropped = mode == ContentMode::scaleAspectFill && bounds.width() != bounds.height();
        // With hideWhenTooSmall, a cropped fill leaves the image empty, so nothing is painted.
        if (!(behavior == SizingBehavior::hideWhenTooSmall && cropped)) {
            const QRCode::ImageResult result = code.makeImage();
            if (!result.hasError()) {
                rendering.image = result.image();
            } else if (result.error().kind == QRCode::GenerationError::Kind::desiredSizeTooSmall
                       && behavior == SizingBehavior::alwaysRender) {
                // Too small for alwaysRender: draw at the size the error reports instead, and send
                // that description back for the view to keep.
                code.setSize(result.error().actual);
                rendering.image = code.image();
                rendering.retried = std::move(code);
            }
        }
        // The view may be gone before the worker ends; then the weak pointer fails to lock and the
        // result is dropped.
        postToMainThread([self = std::move(self), request, rendering = std::move(rendering)] {
            if (const std::shared_ptr<QRCodeView*> view = self.lock())
                (*view)->rendered(request, rendering);
        });
    });
}

void QRCodeView::rendered(quint64 request, const Rendering& rendering)
{
    if (request <= shown_)
        return;
    shown_ = request;
    // The retried size is kept only while the view still holds the same code at some size.
    if (rendering.retried && qrCode_ && onlySizeDiffers(*qrCode_, *rendering.retried)) {
        nativeOf_ = rendering.retried;
        setQRCode(*rendering.retried);
    }
    image_ = rendering.image;
    updateGeometry();
    update();
    emit imageChanged();
}

void QRCodeView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    const QSizeF natural = image_.deviceIndependentSize();
    QSizeF drawn = natural;
    // For a 100×100 image in a 300×200 view, aspect fit draws 200×200 and aspect fill 300×300,
    // clipped to the widget; other modes draw the image at its natural size, centered.
    switch (contentMode_) {
    case ContentMode::scaleToFill:
        drawn = size();
        break;
    case ContentMode::scaleAspectFit:
        drawn.scale(size(), Qt::KeepAspectRatio);
        break;
    case ContentMode::scaleAspectFill:
        drawn.scale(size(), Qt::KeepAspectRatioByExpanding);
        break;
    default:
        break;
    }
    QRectF target(QPointF(), drawn);
    target.moveCenter(QRectF(rect()).center());
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.drawImage(target, image_);
}

} // namespace quillery
