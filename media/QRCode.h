#pragma once

#include "media/ImageCache.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <memory>
#include <optional>

namespace quillery {

class QRCodeImageGenerator;

// Pixels per point of the primary screen; 1.0 without a screen or a GUI application. Main thread.
[[nodiscard]] double primaryScreenScale();

// How a QR code is drawn. The defaults are black on white, 500 × 500 points at the primary
// screen's scale.
struct QRCodeAppearance {
    static constexpr QSizeF kDefaultSize{500, 500};

    QColor color = Qt::black;
    QColor backgroundColor = Qt::white;
    // In points; none: one point per module, quiet zone included.
    std::optional<QSizeF> size = kDefaultSize;
    // Pixels per point.
    double scale = primaryScreenScale();
};

// A description of one QR-code image: the bytes to encode, the colours, the wanted size, the
// pixel scale and the error-correction level, with the last image made from it. A value: copies
// share the image already made, and a setter that changes a field gives its value a fresh, empty
// cache, so a cached image always matches the fields of the values that see it.
class QRCode {
public:
    // Error-correction levels; the raw value is the level's letter.
    enum class InputCorrection { low, medium, quartile, high };
    static QString rawValue(InputCorrection level);
    // The level of "L", "M", "Q" or "H" exactly; nothing for any other text.
    static std::optional<InputCorrection> inputCorrectionFromRawValue(QStringView letter);

    // Why no image could be made.
    struct GenerationError {
        enum class Kind {
            // The wanted size is narrower or lower than the code at one pixel per module.
            desiredSizeTooSmall,
            // The message does not fit in a QR code at the chosen level.
            inputDataTooLarge,
            // The bitmap could not be made (a size or scale that gives no pixels, or too many).
            imageNotRendered,
        };
        Kind kind;
        // desiredSizeTooSmall: the wanted size and the code's own size at one pixel per module.
        QSizeF desired{};
        QSizeF actual{};
        // inputDataTooLarge: the number of bytes of the message.
        qsizetype size = 0;

        static GenerationError desiredSizeTooSmall(QSizeF desired, QSizeF actual);
        static GenerationError inputDataTooLarge(qsizetype size);
        static GenerationError imageNotRendered();
        friend bool operator==(const GenerationError&, const GenerationError&);
    };

    // An image, or the error that prevented it.
    class [[nodiscard]] ImageResult {
    public:
        ImageResult(QImage image) : image_(std::move(image)) {}
        ImageResult(GenerationError error) : error_(error) {}

        bool hasError() const { return error_.has_value(); }
        // Only meaningful when hasError().
        const GenerationError& error() const { return *error_; }
        // Null when hasError().
        const QImage& image() const { return image_; }

    private:
        QImage image_;
        std::optional<GenerationError> error_;
    };

    QRCode(QByteArray data, InputCorrection inputCorrection, QRCodeAppearance appearance = {});
    // The text's UTF-8 bytes; nothing when it holds a lone surrogate, which has no UTF-8 form.
    static std::optional<QRCode> fromText(QStringView text, InputCorrection inputCorrection,
                                          QRCodeAppearance appearance = {});
    // The URL's text in ISO Latin 1; nothing when a character of it lies outside Latin 1.
    static std::optional<QRCode> fromUrl(const QUrl& url, InputCorrection inputCorrection,
                                         QRCodeAppearance appearance = {});

    const QByteArray& data() const { return data_; }
    void setData(const QByteArray& data);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    std::optional<QSizeF> size() const { return size_; }
    void setSize(std::optional<QSizeF> size);
    double scale() const { return scale_; }
    void setScale(double scale);
    InputCorrection inputCorrection() const { return inputCorrection_; }
    void setInputCorrection(InputCorrection level);

    // The image of this description: the cached one, or a new one that is then cached. Its device
    // pixel ratio is scale(), so it measures size() in points. An error caches nothing.
    ImageResult makeImage() const;
    // The same, null where makeImage() gives an error.
    QImage image() const;

    // Compares the six fields; the generator and the cache take no part.
    friend bool operator==(const QRCode& a, const QRCode& b);

private:
    void fieldChanged();

    std::shared_ptr<const QRCodeImageGenerator> imageGenerator_;
    std::shared_ptr<ImageCache> imageCache_;
    QByteArray data_;
    QColor color_;
    QColor backgroundColor_;
    std::optional<QSizeF> size_;
    double scale_;
    InputCorrection inputCorrection_;
};

} // namespace quillery
