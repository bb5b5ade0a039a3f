/*
 * Shows the picture of a result, trying the run's stored bytes first and the result string as a
 * link second. refresh() decodes the stored bytes on a worker; when there are none, or they do not
 * decode, showLink() downloads the link through the shared HTTP session and decodes that on a
 * worker too. Each load takes the next number of its source, and decoded() and linkFailed() drop
 * any answer that is not the newest. A QPointer drops answers that come after the view has gone.
 * display() and showFailure() switch between the picture or spinner and the failure line, and
 * paintEvent() fits the picture and asks a worker for a smoothly scaled copy.
 */
#include "ui/media/GeneratedImageUIView.h"

#include "ai/client/HttpSession.h"
#include "app/RunController.h"
#include "base/MainThread.h"
#include "engine/TextActionSeq.h"
#include "ui/main/BusyIndicator.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quillery {

namespace {

// In a format the painter draws without converting it first.
QImage decodedImage(const QByteArray& bytes)
{
    QImage image = QImage::fromData(bytes);
    // A null image, from bytes that are no image, is passed on unchanged; decoded() reads that
    // null as the failure.
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied
        && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

// Why a download failed, as the line says it.
QString downloadFailure(const ai::ImageDownloadFailure& failure)
{
    using Kind = ai::ImageDownloadFailure::Kind;
    switch (failure.kind) {
    case Kind::refused:
        return QStringLiteral("The image cannot be shown: its address is no web address.");
    case Kind::status:
        return QStringLiteral("The image cannot be shown: its address answered with status %1.").arg(failure.statusCode);
    case Kind::notAnImage:
        return QStringLiteral("The image cannot be shown: its address serves something other than an image.");
    case Kind::tooLarge:
        // Shifting by 20 gives whole megabytes, rounded down: 10485760 bytes reads as 10.
        return QStringLiteral("The image cannot be shown: it is larger than %1 MB.").arg(ai::kMaxImageBytes >> 20);
    case Kind::timedOut:
        return QStringLiteral("The image cannot be shown: it did not arrive within %1 seconds.").arg(ai::kImageDownloadSeconds);
    case Kind::network:
        // The network kind leaves the switch, and so does any kind not listed; both are described
        // by the transport's own words below.
        break;
    }
    // The transport's text is a sentence of its own.
    QString description = failure.description.trimmed();
    if (!description.isEmpty() && !description.endsWith(u'.'))
        description.append(u'.');
    // With an empty description, the trimmed() drops the space left after the first sentence.
    return QStringLiteral("The image could not be downloaded. %1").arg(description).trimmed();
}

// The link to open or copy, shortened in the middle where it is long (the service's links carry
// long signatures); the whole address is the target.
QString linkOffer(const QUrl& link)
{
    constexpr qsizetype kShownCharacters = 60;
    QString shown = link.toDisplayString();
    // A 100-character address shows its first 40 characters, an ellipsis and its last 19, 60 in
    // all.
    if (shown.size() > kShownCharacters)
        shown = shown.left(kShownCharacters - 20) + u'…' + shown.right(19);
    // failure_ is rich text, so both the target and the shown text are escaped; the target is the
    // fully encoded address.
    return QStringLiteral("The link can still be opened or copied: <a href=\"%1\">%2</a>")
        .arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped(), shown.toHtmlEscaped());
}

} // namespace

GeneratedImageUIView::GeneratedImageUIView(RunController& runs, QWidget* parent)
    : QWidget(parent), runs_(runs), busy_(new BusyIndicator(this)), failure_(new QLabel(this)),
      requestFailure_(new QLabel(this))
{
    setAccessibleName(tr("Generated image"));
    busy_->setObjectName(QStringLiteral("imageBusyIndicator"));
    failure_->setObjectName(QStringLiteral("imageFailure"));
    failure_->setTextFormat(Qt::RichText);
    failure_->setWordWrap(true);
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setForegroundRole(QPalette::PlaceholderText);
    // The link opens in the browser, or is copied from its context menu or selected.
    failure_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    failure_->setOpenExternalLinks(true);
    failure_->hide();
    requestFailure_->setObjectName(QStringLiteral("imageRequestFailure"));
    requestFailure_->setTextFormat(Qt::PlainText);
    requestFailure_->setWordWrap(true);
    requestFailure_->setAlignment(Qt::AlignCenter);
    requestFailure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    requestFailure_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(busy_, 0, Qt::AlignCenter);
    layout->addWidget(failure_);
    layout->addStretch(1);
    layout->addWidget(requestFailure_);
    // The spinner runs from the start, because stale_ is true and nothing loads until the first
    // show event.
    busy_->start();

    connect(&runs_, &RunController::resultStringChanged, this, &GeneratedImageUIView::sourcesChanged);
    connect(&runs_, &RunController::imageDataChanged, this, &GeneratedImageUIView::sourcesChanged);
    connect(&runs_, &RunController::resultOriginChanged, this, &GeneratedImageUIView::showRequestFailure);
    // The run's failure is shown at once, whether the view is in sight or not; only loading waits
    // for sight.
    showRequestFailure();
}

void GeneratedImageUIView::showRequestFailure()
{
    const std::optional<RequestFailed>& failed = runs_.resultRequestFailed();
    requestFailure_->setText(failed ? failed->failure : QString());
    requestFailure_->setVisible(failed.has_value());
    update();
}

QString GeneratedImageUIView::requestFailure() const
{
    return requestFailure_->isHidden() ? QString() : requestFailure_->text();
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
        // Bumping localRequest_ makes a decode still under way drop its answer, so it cannot cover
        // the link's picture.
        ++localRequest_;
        showLink();
        return;
    }
    // isSharedWith catches the very same buffer cheaply before the bytes are compared; the same
    // bytes are never decoded again.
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
    // This is cleared first, so that answers for the link which come later are shown.
    showingLocal_ = false;
    const QUrl link(TextActionSeq::stripOutputMarkers(runs_.resultString()).trimmed(), QUrl::StrictMode);
    // Only a valid link is taken as already asked for; an invalid one goes through the checks
    // below each time.
    if (link == link_ && link.isValid()) {
        // Already asked for: its image or its failure if either has come, else the spinner.
        showLinkState();
        return;
    }
    link_ = link;
    linkImage_ = QImage();
    linkFailure_.clear();
    // Forgetting the old link's picture and failure and bumping linkRequest_ makes any download or
    // decode still under way for it drop its answer.
    const quint64 request = ++linkRequest_;
    if (!ai::isImageAddress(link)) {
        linkFailure_ = QStringLiteral("There is no image to show: the result is no web address.");
        showLinkState();
        return;
    }
    const std::shared_ptr<ai::HttpSession> session = ai::sharedHttpSession();
    if (!session) {
        linkFailure_ = QStringLiteral("The image cannot be shown: images cannot be downloaded here.");
        showLinkState();
        return;
    }
    // A null picture keeps the spinner running while the download is under way.
    display(QImage());
    session->downloadImage(link, [self = QPointer<GeneratedImageUIView>(this), request](
                                     std::optional<QByteArray> bytes, std::optional<ai::ImageDownloadFailure> failure) {
        // On the session's thread, which must not be held up by decoding.
        if (!bytes) {
            // A call with neither bytes nor a failure is described as a default-made failure.
            QString why = downloadFailure(failure.value_or(ai::ImageDownloadFailure{}));
            postToMainThread([self, request, why = std::move(why)] {
                // The view may have gone while the download was under way.
                if (self)
                    self->linkFailed(request, why);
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

void GeneratedImageUIView::linkFailed(quint64 request, const QString& why)
{
    if (request != linkRequest_)
        return;
    // why may quote the transport's words: text, not markup.
    linkFailure_ = why.toHtmlEscaped() + QStringLiteral("<br>") + linkOffer(link_);
    // While the stored bytes' picture shows, the failure is kept and not shown; showLink() shows
    // it later.
    if (!showingLocal_)
        showLinkState();
}

void GeneratedImageUIView::showLinkState()
{
    // With neither a picture nor a failure, displaying the null picture keeps the spinner running.
    if (linkImage_.isNull() && !linkFailure_.isEmpty())
        showFailure(linkFailure_);
    else
        display(linkImage_);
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
        if (image.isNull()) {
            // Through linkFailed(), which checks the same number again and adds the offer of the
            // link.
            linkFailed(request, QStringLiteral("The image cannot be shown: what its address serves cannot be read as "
                                               "an image."));
            return;
        }
        linkImage_ = image;
        // The same rule as linkFailed(): a picture of the stored bytes is not covered.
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
    failure_->hide();
    // A null picture runs the spinner; any picture stops it.
    busy_->setRunning(image_.isNull());
    update();
}

void GeneratedImageUIView::showFailure(const QString& text)
{
    image_ = QImage();
    busy_->stop();
    failure_->setText(text);
    failure_->show();
    update();
}

QString GeneratedImageUIView::failure() const { return failure_->isHidden() ? QString() : failure_->text(); }

void GeneratedImageUIView::paintEvent(QPaintEvent*)
{
    // Nothing is drawn while the spinner or the failure shows.
    if (image_.isNull())
        return;
    // Above the failure line, where it shows.
    QRect area = rect();
    if (!requestFailure_->isHidden())
        area.setBottom(requestFailure_->geometry().top() - 1);
    QSize fitted = image_.size();
    fitted.scale(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), fitted);
    // A 400×300 picture in a 200×300 area is fitted to 200×150 and centred, from y 75 to 224.
    target.moveCenter(area.center());
    // Device pixels: at a ratio of 2, the 200×150 target is scaled to 400×300.
    const QSize pixels = (QSizeF(target.size()) * devicePixelRatioF()).toSize();
    if (pixels.isEmpty())
        return;
    QPainter painter(this);
    // The scaled copy counts only if it was made from this very picture, compared by cache key.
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
    // While the same scaling is under way, every paint in the meantime asks again; none of those
    // asks starts another worker.
    if (scalingTo_ == pixels && scalingFrom_ == image_.cacheKey())
        return;
    scalingTo_ = pixels;
    scalingFrom_ = image_.cacheKey();
    const quint64 request = ++scaleRequest_;
    runOnWorker([self = QPointer<GeneratedImageUIView>(this), request, image = image_, pixels] {
        // The aspect ratio can be ignored here, because pixels already has the fitted target's
        // proportions.
        QImage scaled = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        postToMainThread([self, request, from = image.cacheKey(), scaled = std::move(scaled)] {
            // The answer is dropped when a newer scaling was asked for or the picture has changed
            // since.
            if (!self || request != self->scaleRequest_ || from != self->image_.cacheKey())
                return;
            self->scaled_ = scaled;
            self->scaledFrom_ = from;
            self->update();
        });
    });
}

} // namespace quillery
