/*
 * Builds QR-code descriptions and turns them into images through one shared default generator.
 * Each value holds a shared pointer to an image cache: makeImage() reads it first, calls the
 * generator only when it is empty, and stores only a successful image. Every setter compares first
 * and, only on a real change, swaps in a fresh cache, so copies still holding the old cache keep
 * images that match their own fields. The level letters and their reverse lookup both go through
 * rawValue(), so the two mappings stay in step.
 */
#include "media/QRCode.h"

#include "base/Utf8.h"
#include "media/QRCodeImageGenerator.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace quillery {

namespace {

const std::shared_ptr<const QRCodeImageGenerator>& defaultGenerator()
{
    // Built once on first call, an initialisation the language makes thread-safe, and handed to
    // every QRCode the constructor makes.
    static const std::shared_ptr<const QRCodeImageGenerator> generator =
        std::make_shared<DefaultQRCodeImageGenerator>();
    return generator;
}

bool sameSize(const std::optional<QSizeF>& a, const std::optional<QSizeF>& b)
{
    // QSizeF's own comparison is fuzzy; two descriptions are equal only for equal numbers.
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->width() == b->width() && a->height() == b->height();
}

} // namespace

double primaryScreenScale()
{
    // qGuiApp casts without checking; a program may run on a QCoreApplication.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    // primaryScreen() may give null when no screen is attached; that case and the non-GUI one both
    // fall back to 1.0.
    const QScreen* screen = gui ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->devicePixelRatio() : 1.0;
}

QString QRCode::rawValue(InputCorrection level)
{
    switch (level) {
    case InputCorrection::low:
        return QStringLiteral("L");
    case InputCorrection::medium:
        return QStringLiteral("M");
    case InputCorrection::quartile:
        return QStringLiteral("Q");
    case InputCorrection::high:
        return QStringLiteral("H");
    }
    // Reached only for a value outside the four enumerators.
    return QString();
}

std::optional<QRCode::InputCorrection> QRCode::inputCorrectionFromRawValue(QStringView letter)
{
    // Asks rawValue() for each level and compares exactly, so "l" or "LL" gives nothing.
    for (InputCorrection level :
         {InputCorrection::low, InputCorrection::medium, InputCorrection::quartile, InputCorrection::high}) {
        if (letter == rawValue(level))
            return level;
    }
    return std::nullopt;
}

QRCode::GenerationError QRCode::GenerationError::desiredSizeTooSmall(QSizeF desired, QSizeF actual)
{
    // Designated initialisers leave the unnamed fields at their defaults, and operator== compares
    // those too, so two errors of one kind built alike are equal.
    return {.kind = Kind::desiredSizeTooSmall, .desired = desired, .actual = actual};
}

QRCode::GenerationError QRCode::GenerationError::inputDataTooLarge(qsizetype size)
{
    return {.kind = Kind::inputDataTooLarge, .size = size};
}

QRCode::GenerationError QRCode::GenerationError::imageNotRendered() { return {.kind = Kind::imageNotRendered}; }

bool operator==(const QRCode::GenerationError& a, const QRCode::GenerationError& b)
{
    // Every field counts, not just the kind: inputDataTooLarge(10) and inputDataTooLarge(11)
    // differ.
    return a.kind == b.kind && sameSize(a.desired, b.desired) && sameSize(a.actual, b.actual) && a.size == b.size;
}

// Each new value starts with its own empty cache.
QRCode::QRCode(QByteArray data, InputCorrection inputCorrection, QRCodeAppearance appearance)
    : imageGenerator_(defaultGenerator()), imageCache_(std::make_shared<ImageCache>()), data_(std::move(data)),
      color_(appearance.color), backgroundColor_(appearance.backgroundColor), size_(appearance.size),
      scale_(appearance.scale), inputCorrection_(inputCorrection)
{
}

std::optional<QRCode> QRCode::fromText(QStringView text, InputCorrection inputCorrection, QRCodeAppearance appearance)
{
    // The strict conversion refuses a lone surrogate rather than replacing it, which is why the
    // result is optional.
    std::optional<QByteArray> bytes = encodeUtf8Strictly(text);
    if (!bytes)
        return std::nullopt;
    return QRCode(std::move(*bytes), inputCorrection, std::move(appearance));
}

std::optional<QRCode> QRCode::fromUrl(const QUrl& url, InputCorrection inputCorrection, QRCodeAppearance appearance)
{
    const QString text = url.toString();
    // Checked unit by unit before toLatin1(), which would otherwise replace an unencodable
    // character instead of failing; "é" (0xE9) passes, "€" (0x20AC) gives nothing.
    const bool latin1 = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (!latin1)
        return std::nullopt;
    return QRCode(text.toLatin1(), inputCorrection, std::move(appearance));
}

// Swapping the pointer, rather than clearing the cache it points to, leaves the cache of every
// other copy untouched.
void QRCode::fieldChanged()
{
    // Copies made before the change keep the image that matches them.
    imageCache_ = std::make_shared<ImageCache>();
}

void QRCode::setData(const QByteArray& data)
{
    // The equality test keeps a set to the same value from throwing away a still-valid image;
    // every setter below does the same.
    if (data == data_)
        return;
    data_ = data;
    fieldChanged();
}

void QRCode::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    fieldChanged();
}

void QRCode::setBackgroundColor(const QColor& color)
{
    if (color == backgroundColor_)
        return;
    backgroundColor_ = color;
    fieldChanged();
}

void QRCode::setSize(std::optional<QSizeF> size)
{
    // Goes through sameSize, so only an exactly equal size counts as unchanged and keeps the
    // cache.
    if (sameSize(size, size_))
        return;
    size_ = size;
    fieldChanged();
}

void QRCode::setScale(double scale)
{
    // A plain double comparison, so a NaN scale never equals itself and setting it always renews
    // the cache.
    if (scale == scale_)
        return;
    scale_ = scale;
    fieldChanged();
}

void QRCode::setInputCorrection(InputCorrection level)
{
    if (level == inputCorrection_)
        return;
    inputCorrection_ = level;
    fieldChanged();
}

QRCode::ImageResult QRCode::makeImage() const
{
    // A null cached image means nothing has been stored yet.
    if (QImage cached = imageCache_->cachedImage(); !cached.isNull())
        return cached;
    ImageResult result = imageGenerator_->generateImage(*this);
    // Errors are not cached, so a failing description calls the generator again on every
    // makeImage().
    if (!result.hasError())
        imageCache_->store(result.image());
    return result;
}

// Drops the error; a caller that needs the reason calls makeImage().
QImage QRCode::image() const { return makeImage().image(); }

bool operator==(const QRCode& a, const QRCode& b)
{
    // Sizes go through sameSize, so equality is exact and agrees with what the setters count as a
    // change.
    return a.data_ == b.data_ && a.color_ == b.color_ && a.backgroundColor_ == b.backgroundColor_
        && sameSize(a.size_, b.size_) && a.scale_ == b.scale_ && a.inputCorrection_ == b.inputCorrection_;
}

} // namespace quillery
