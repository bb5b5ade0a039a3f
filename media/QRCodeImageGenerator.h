#pragma once

#include "media/QRCode.h"

namespace quillery {

// Turns a QR-code description into its image.
class QRCodeImageGenerator {
public:
    virtual ~QRCodeImageGenerator() = default;
    // The coloured, scaled image of the description, or why there is none. Any thread.
    virtual QRCode::ImageResult generateImage(const QRCode& code) const = 0;
};

// Encodes with libqrencode (8-bit mode, smallest version that fits) and draws the modules into a
// QImage (ARGB32): dark modules in color(), light ones and the quiet zone in backgroundColor().
//
// At one pixel per module the code measures its modules plus kQuietZoneModules on each side.
// With a wanted size, each axis is stretched on its own by wanted / that extent (no rounding of
// the module size); a wanted size below the extent on either axis is desiredSizeTooSmall. The
// factors are then multiplied by the scale: the bitmap is the wanted size (or the extent) times
// the scale, rounded up, and each pixel takes the module under it. The device pixel ratio is the
// scale. Stateless; any thread.
class DefaultQRCodeImageGenerator final : public QRCodeImageGenerator {
public:
    static constexpr int kQuietZoneModules = 2;
    // The most bytes any QR code holds (version 40, level L, byte mode).
    static constexpr qsizetype kMaxMessageBytes = 2953;

    QRCode::ImageResult generateImage(const QRCode& code) const override;
};

} // namespace quillery
