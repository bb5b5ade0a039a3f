#include "media/QRCodeImageGenerator.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace quillery {

namespace {

QRecLevel levelOf(QRCode::InputCorrection level)
{
    switch (level) {
    case QRCode::InputCorrection::low:
        return QR_ECLEVEL_L;
    case QRCode::InputCorrection::medium:
        return QR_ECLEVEL_M;
    case QRCode::InputCorrection::quartile:
        return QR_ECLEVEL_Q;
    case QRCode::InputCorrection::high:
        return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_L;
}

struct SymbolDeleter {
    void operator()(QRcode* symbol) const { QRcode_free(symbol); }
};
struct InputDeleter {
    void operator()(QRinput* input) const { QRinput_free(input); }
};
using Symbol = std::unique_ptr<QRcode, SymbolDeleter>;

// The symbol of the bytes, or null when they do not fit. NUL bytes are data.
Symbol encode(const QByteArray& data, QRecLevel level)
{
    if (data.isEmpty()) {
        // The 8-bit entry point refuses an empty message; an empty input list gives the smallest
        // symbol.
        std::unique_ptr<QRinput, InputDeleter> input(QRinput_new2(0, level));
        return Symbol(input ? QRcode_encodeInput(input.get()) : nullptr);
    }
    return Symbol(QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0,
                                    level));
}

// Pixels along an axis of `points` at `scale`, rounded up; nothing when that gives no pixel or
// more than an image can hold. A product that is a whole number up to rounding noise stays it.
std::optional<int> pixelCount(double points, double scale)
{
    const double pixels = std::ceil(points * scale - 1e-7);
    if (!(pixels >= 1 && pixels <= double(std::numeric_limits<int>::max() / 4)))
        return std::nullopt;
    return int(pixels);
}

// For each pixel along an axis, the module under it, or -1 in the quiet zone.
std::vector<int> modulesAlong(int pixels, double factor, int extent, int modules)
{
    std::vector<int> result(std::size_t(pixels), -1);
    for (int pixel = 0; pixel < pixels; ++pixel) {
        const int inExtent = std::min(int(std::floor(pixel / factor)), extent - 1);
        const int module = inExtent - DefaultQRCodeImageGenerator::kQuietZoneModules;
        if (module >= 0 && module < modules)
            result[std::size_t(pixel)] = module;
    }
    return result;
}

} // namespace

QRCode::ImageResult DefaultQRCodeImageGenerator::generateImage(const QRCode& code) const
{
    const QByteArray& data = code.data();
    if (data.size() > kMaxMessageBytes)
        return QRCode::GenerationError::inputDataTooLarge(data.size());
    const Symbol symbol = encode(data, levelOf(code.inputCorrection()));
    if (!symbol)
        return QRCode::GenerationError::inputDataTooLarge(data.size());

    const int modules = symbol->width;
    const int extent = modules + 2 * kQuietZoneModules;
    const QSizeF native(extent, extent);
    const QSizeF wanted = code.size().value_or(native);
    if (extent > wanted.width() || extent > wanted.height())
        return QRCode::GenerationError::desiredSizeTooSmall(wanted, native);

    const double scale = code.scale();
    const double horizontal = wanted.width() / extent * scale;
    const double vertical = wanted.height() / extent * scale;
    const std::optional<int> width = pixelCount(wanted.width(), scale);
    const std::optional<int> height = pixelCount(wanted.height(), scale);
    if (!width || !height || !(horizontal > 0) || !(vertical > 0))
        return QRCode::GenerationError::imageNotRendered();

    QImage image(*width, *height, QImage::Format_ARGB32);
    if (image.isNull())
        return QRCode::GenerationError::imageNotRendered();

    const QRgb dark = code.color().rgba();
    const QRgb light = code.backgroundColor().rgba();
    const std::vector<int> columns = modulesAlong(*width, horizontal, extent, modules);
    const std::vector<int> rows = modulesAlong(*height, vertical, extent, modules);
    const std::size_t lineBytes = std::size_t(*width) * sizeof(QRgb);
    for (int y = 0; y < *height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int row = rows[std::size_t(y)];
        // Neighbouring pixel rows over the same module row are alike.
        if (y > 0 && row == rows[std::size_t(y) - 1]) {
            std::memcpy(line, image.constScanLine(y - 1), lineBytes);
            continue;
        }
        if (row < 0) {
            std::fill(line, line + *width, light);
            continue;
        }
        // libqrencode marks a dark module by the lowest bit of its byte.
        const unsigned char* moduleRow = symbol->data + std::size_t(row) * std::size_t(modules);
        for (int x = 0; x < *width; ++x) {
            const int column = columns[std::size_t(x)];
            line[x] = column >= 0 && (moduleRow[column] & 1) ? dark : light;
        }
    }
    image.setDevicePixelRatio(scale);
    return image;
}

} // namespace quillery
