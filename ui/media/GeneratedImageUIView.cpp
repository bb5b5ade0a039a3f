#include "ui/media/GeneratedImageUIView.h"

#include "ai/client/HttpSession.h"
#include "app/RunController.h"
#include "base/MainThread.h"
#include "engine/TextActionSeq.h"
#include "ui/main/BusyIndicator.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quillery {

namespace {

// In a format the painter draws without converting it first.
QImage decodedImage(const QByteArray& bytes)
{
    QImage image = QImage::fromData(bytes);
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied
        && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

} // namespace

GeneratedImageUIView::GeneratedImageUIView(RunController& runs, QWidget* parent)
    : QWidget(parent), runs_(runs), busy_(new BusyIndicator(this))
{
    setAccessibleName(tr("Generated image"));
    busy_->setObjectName(QStringLiteral("imageBusyIndicator"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(busy_, 0, Qt::AlignCenter);
    layout->addStretch(1);
    busy_->start();

    connect(&runs_, &RunController::resultStringChanged, this, &GeneratedImageUIView::sourcesChanged);
    connect(&runs_, &RunController::imageDataChanged, this, &GeneratedImageUIView::sourcesChanged);
}

void GeneratedImageUIView::sourcesChanged()
{
    // Out of sight, a result that is no image must not start a download.
    stale_ = true;
    if (isVisible())
        refresh();
}

void GeneratedImageUIView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_)
        refresh();
}

void GeneratedImageUIView::refresh()
{
    stale_ = false;
    const std::optional<QByteArray> local = runs_.imageData();
    if (!local || local->isEmpty()) {
        localBytes_ = QByteArray();
        localFailed_ = false;
        ++localRequest_;
        showLink();
        return;
    }
    const bool sameBytes = local->isSharedWith(localBytes_) || *local == localBytes_;
    if (!sameBytes) {
        localBytes_ = *local;
        localFailed_ = false;
        decode(localBytes_, Source::local);
    } else if (localFailed_) {
        showLink();
    }
}

void GeneratedImageUIView::showLink()
{
    showingLocal_ = false;
    const QUrl link(TextActionSeq::stripOutputMarkers(runs_.resultString()).trimmed(), QUrl::StrictMode);
    if (link == link_ && link.isValid()) {
        // Already asked for: its image if it has come, else the spinner until it does.
        display(linkImage_);
        return;
    }
    link_ = link;
    linkImage_ = QImage();
    const quint64 request = ++linkRequest_;
    display(QImage());
    const QString scheme = link.scheme();
    const std::shared_ptr<ai::HttpSession> session = ai::sharedHttpSession();
    if (!link.isValid() || (scheme != u"http" && scheme != u"https") || link.host().isEmpty() || !session)
        return;
    session->downloadImage(link, [self = QPointer<GeneratedImageUIView>(this), request](std::optional<QByteArray> bytes) {
        // On the session's thread, which must not be held up by decoding.
        if (!bytes) {
            postToMainThread([self, request] {
                if (self)
                    self->decoded(request, QImage(), Source::remote);
            });
            return;
        }
        runOnWorker([self, request, bytes = std::move(*bytes)] {
            QImage image = decodedImage(bytes);
            postToMainThread([self, request, image = std::move(image)] {
                if (self)
                    self->decoded(request, image, Source::remote);
            });
        });
    });
}

void GeneratedImageUIView::decode(QByteArray bytes, Source source)
{
    const quint64 request = ++localRequest_;
    runOnWorker([self = QPointer<GeneratedImageUIView>(this), request, bytes = std::move(bytes), source] {
        QImage image = decodedImage(bytes);
        postToMainThread([self, request, image = std::move(image), source] {
            if (self)
                self->decoded(request, image, source);
        });
    });
}

void GeneratedImageUIView::decoded(quint64 request, const QImage& image, Source source)
{
    if (source == Source::remote) {
        if (request != linkRequest_)
            return;
        linkImage_ = image;
        if (!showingLocal_)
            display(image);
        return;
    }
    if (request != localRequest_)
        return;
    if (!image.isNull()) {
        showingLocal_ = true;
        display(image);
        return;
    }
    // Stored bytes that are no image: the link is the next best.
    localFailed_ = true;
    showLink();
}

void GeneratedImageUIView::display(const QImage& image)
{
    image_ = image;
    busy_->setRunning(image_.isNull());
    update();
}

void GeneratedImageUIView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QSize fitted = image_.size();
    fitted.scale(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), fitted);
    target.moveCenter(rect().center());
    const QSize pixels = (QSizeF(target.size()) * devicePixelRatioF()).toSize();
    if (pixels.isEmpty())
        return;
    QPainter painter(this);
    const bool scaledFromThis = scaledFrom_ == image_.cacheKey() && !scaled_.isNull();
    if (scaledFromThis && scaled_.size() == pixels) {
        painter.drawImage(target, scaled_);
        return;
    }
    // Smooth scaling of a large image takes longer than a frame: a quick stretch of what there is
    // stands in until a worker has scaled it to this size.
    painter.drawImage(target, scaledFromThis ? scaled_ : image_);
    requestScaling(pixels);
}

void GeneratedImageUIView::requestScaling(QSize pixels)
{
    if (scalingTo_ == pixels && scalingFrom_ == image_.cacheKey())
        return;
    scalingTo_ = pixels;
    scalingFrom_ = image_.cacheKey();
    const quint64 request = ++scaleRequest_;
    runOnWorker([self = QPointer<GeneratedImageUIView>(this), request, image = image_, pixels] {
        QImage scaled = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        postToMainThread([self, request, from = image.cacheKey(), scaled = std::move(scaled)] {
            if (!self || request != self->scaleRequest_ || from != self->image_.cacheKey())
                return;
            self->scaled_ = scaled;
            self->scaledFrom_ = from;
            self->update();
        });
    });
}

} // namespace quillery
