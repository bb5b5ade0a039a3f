/*
 * Checks QR code images against libqrencode's own encoding of the same bytes, along with QRCode's
 * errors, defaults, correction letters, text and URL forms and image caching. The reference matrix
 * comes straight from the C library at the level matching the QRCode's correction, and each image
 * is sampled at the centre of every module, quiet zone included. Pixel sizes follow an optional
 * size times a scale, or one pixel per module times the scale when no size is given. The cache
 * tests read QImage::cacheKey to tell a new drawing from a shared one.
 */
#include "media/QRCode.h"
#include "media/QRCodeImageGenerator.h"

#include <QByteArray>

#include <qrencode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace quillery;

namespace {

using Level = QRCode::InputCorrection;
using Error = QRCode::GenerationError;

// Width of the background border in modules; extentOf adds it on both sides of the symbol.
constexpr int kQuiet = DefaultQRCodeImageGenerator::kQuietZoneModules;

// libqrencode's own matrix for the bytes: row-major, true for a dark module.
struct Matrix {
    int width = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[std::size_t(y * width + x)]; }
};

// Version 0 lets libqrencode pick the smallest symbol that holds the data, and the lowest bit of
// each module byte is the dark flag. A failed encode yields width 0 and no modules, which the
// first test rejects with ASSERT_GT.
Matrix referenceMatrix(const QByteArray& data, QRecLevel level)
{
    QRcode* symbol =
        QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, level);
    Matrix matrix;
    if (!symbol)
        return matrix;
    matrix.width = symbol->width;
    for (int i = 0; i < symbol->width * symbol->width; ++i)
        matrix.dark.push_back(symbol->data[i] & 1);
    QRcode_free(symbol);
    return matrix;
}

// The extent at one pixel per module, quiet zone included.
int extentOf(const Matrix& matrix) { return matrix.width + 2 * kQuiet; }

// Red on yellow, so drawn pixels can be told apart from the black-on-white defaults.
QRCodeAppearance appearance(std::optional<QSizeF> size, double scale)
{
    return {.color = QColor(200, 0, 0), .backgroundColor = QColor(255, 255, 0), .size = size, .scale = scale};
}

// The explicit length keeps the bytes after the NUL, all 14 of them.
const QByteArray kMessage = QByteArray("Quillery\0QR 42", 14); // a NUL byte is data

} // namespace

TEST(QRCodeGenerator, ModuleCentresMatchTheEncoderAndSizesFollowSizeAndScale)
{
    const Matrix matrix = referenceMatrix(kMessage, QR_ECLEVEL_M);
    ASSERT_GT(matrix.width, 0);
    const int extent = extentOf(matrix);
    struct Case {
        std::optional<QSizeF> size;
        double scale;
        QSize pixels;
    };
    // Pixels are the size times the scale, or the extent times the scale with no size; the scale
    // also becomes the image's device pixel ratio.
    const Case cases[] = {
        {QSizeF(500, 500), 1, QSize(500, 500)},
        {QSizeF(500, 500), 2, QSize(1000, 1000)},
        {QSizeF(500, 300), 1, QSize(500, 300)}, // stretched, not padded
        {QSizeF(100, 100), 1.5, QSize(150, 150)},
        {std::nullopt, 1, QSize(extent, extent)},
        {std::nullopt, 2, QSize(2 * extent, 2 * extent)},
        {QSizeF(extent, extent), 1, QSize(extent, extent)}, // the extent itself: factors of 1
    };
    for (const Case& c : cases) {
        const std::string what = QStringLiteral("%1×%2 at %3")
                                     .arg(c.size ? c.size->width() : -1)
                                     .arg(c.size ? c.size->height() : -1)
                                     .arg(c.scale)
                                     .toStdString();
        // Level::medium must match QR_ECLEVEL_M above, or the compared matrices would differ.
        const QRCode code(kMessage, Level::medium, appearance(c.size, c.scale));
        const QRCode::ImageResult result = code.makeImage();
        ASSERT_FALSE(result.hasError()) << what;
        const QImage& image = result.image();
        EXPECT_EQ(image.size(), c.pixels) << what;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32) << what;
        EXPECT_EQ(image.devicePixelRatio(), c.scale) << what;

        const double horizontal = double(c.pixels.width()) / extent;
        const double vertical = double(c.pixels.height()) / extent;
        int mismatches = 0;
        for (int my = 0; my < extent; ++my) {
            for (int mx = 0; mx < extent; ++mx) {
                // Samples the middle of each module's span, floor((m + 0.5) × factor), so a module
                // edge that falls between pixels cannot shift the result; at factor 1, module m is
                // pixel m.
                const int x = int(std::floor((mx + 0.5) * horizontal));
                const int y = int(std::floor((my + 0.5) * vertical));
                const int column = mx - kQuiet;
                const int row = my - kQuiet;
                // Quiet-zone modules lie outside the matrix and must show the background colour.
                const bool inSymbol = column >= 0 && row >= 0 && column < matrix.width && row < matrix.width;
                const QColor expected = inSymbol && matrix.at(column, row) ? QColor(200, 0, 0) : QColor(255, 255, 0);
                mismatches += image.pixelColor(x, y) != expected;
            }
        }
        EXPECT_EQ(mismatches, 0) << what;
    }
}

TEST(QRCodeGenerator, ErrorsCarryTheirValues)
{
    const Matrix matrix = referenceMatrix(kMessage, QR_ECLEVEL_L);
    const int extent = extentOf(matrix);
    struct Case {
        const char* what;
        QByteArray data;
        Level level;
        std::optional<QSizeF> size;
        Error expected;
    };
    // desiredSizeTooSmall carries the asked size and the smallest allowed, one point per module,
    // and one point short on either side fails. Each byte count here is one past the count shown
    // to fit further down.
    const Case cases[] = {
        {"10 × 10", kMessage, Level::low, QSizeF(10, 10), Error::desiredSizeTooSmall(QSizeF(10, 10), QSizeF(extent, extent))},
        {"one point too narrow", kMessage, Level::low, QSizeF(extent - 1, 500),
         Error::desiredSizeTooSmall(QSizeF(extent - 1, 500), QSizeF(extent, extent))},
        {"one point too low", kMessage, Level::low, QSizeF(500, extent - 1),
         Error::desiredSizeTooSmall(QSizeF(500, extent - 1), QSizeF(extent, extent))},
        {"2,954 bytes at L", QByteArray(2954, 'a'), Level::low, QSizeF(500, 500), Error::inputDataTooLarge(2954)},
        {"1,274 bytes at H", QByteArray(1274, '\xff'), Level::high, QSizeF(500, 500), Error::inputDataTooLarge(1274)},
        {"megabytes", QByteArray(1 << 22, 'a'), Level::low, QSizeF(500, 500), Error::inputDataTooLarge(1 << 22)},
        {"zero scale", kMessage, Level::low, QSizeF(500, 500), Error::imageNotRendered()},
    };
    for (const Case& c : cases) {
        QRCodeAppearance look = appearance(c.size, 1);
        // Only the zero-scale case sets scale 0, which is how imageNotRendered is reached.
        if (c.expected.kind == Error::Kind::imageNotRendered)
            look.scale = 0;
        QRCode code(c.data, c.level, look);
        const QRCode::ImageResult result = code.makeImage();
        ASSERT_TRUE(result.hasError()) << c.what;
        EXPECT_EQ(result.error(), c.expected) << c.what;
        EXPECT_TRUE(result.image().isNull()) << c.what;
        // A failure leaves both the result's image and the value's own image null.
        EXPECT_TRUE(code.image().isNull()) << c.what;
    }

    // The byte-mode capacities themselves still fit.
    EXPECT_FALSE(QRCode(QByteArray(2953, 'a'), Level::low).makeImage().hasError());
    EXPECT_FALSE(QRCode(QByteArray(1273, '\xff'), Level::high).makeImage().hasError());

    // Nothing was cached by a failure: the same value draws once the size allows it.
    QRCode code(kMessage, Level::low, appearance(QSizeF(10, 10), 1));
    ASSERT_TRUE(code.makeImage().hasError());
    code.setSize(QSizeF(500, 500));
    EXPECT_FALSE(code.makeImage().hasError());
}

TEST(QRCodeGenerator, EmptyDataGivesTheSmallestSymbol)
{
    const QRCode::ImageResult result = QRCode(QByteArray(), Level::low, appearance(std::nullopt, 1)).makeImage();
    ASSERT_FALSE(result.hasError());
    EXPECT_EQ(result.image().size(), QSize(21 + 2 * kQuiet, 21 + 2 * kQuiet)); // version 1
    // A finder pattern's corner is dark.
    EXPECT_EQ(result.image().pixelColor(kQuiet, kQuiet), QColor(200, 0, 0));
}

TEST(QRCodeGenerator, DefaultsAreBlackOnWhite500PointsAtScaleOneWithoutAScreen)
{
    // Built without an appearance, so every field takes its default, and image() draws at 500 ×
    // 500.
    const QRCode code(QByteArray("x"), Level::low);
    EXPECT_EQ(code.color(), QColor(Qt::black));
    EXPECT_EQ(code.backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(code.size(), QSizeF(500, 500));
    EXPECT_EQ(code.scale(), 1.0);
    EXPECT_EQ(code.image().size(), QSize(500, 500));
}

TEST(QRCodeGenerator, CorrectionLettersAreExact)
{
    const std::pair<const char16_t*, std::optional<Level>> cases[] = {
        {u"L", Level::low}, {u"M", Level::medium}, {u"Q", Level::quartile}, {u"H", Level::high},
        {u"l", std::nullopt}, {u"", std::nullopt}, {u"LL", std::nullopt}, {u"low", std::nullopt},
    };
    // A letter maps to a level only as a single uppercase L, M, Q or H, and rawValue gives that
    // same letter back.
    for (const auto& [letter, level] : cases) {
        EXPECT_EQ(QRCode::inputCorrectionFromRawValue(QStringView(letter)), level) << QString::fromUtf16(letter).toStdString();
        if (level) {
            EXPECT_EQ(QRCode::rawValue(*level), QString::fromUtf16(letter));
        }
    }
}

TEST(QRCodeGenerator, TextAndUrlFormsEncodeStrictly)
{
    // Text is stored as UTF-8 bytes, two for é and three for €; a lone surrogate has no UTF-8 form
    // and gives no value.
    EXPECT_EQ(QRCode::fromText(u"é€", Level::low)->data(), QByteArray("\xc3\xa9\xe2\x82\xac"));
    const QChar loneSurrogate(char16_t(0xD800));
    EXPECT_FALSE(QRCode::fromText(QString(loneSurrogate) + u'a', Level::low));

    // The URL form stores é as its single Latin-1 byte 0xE9 rather than as UTF-8, and refuses a
    // URL holding €, which has no such byte.
    EXPECT_EQ(QRCode::fromUrl(QUrl(QStringLiteral("https://example.com/café")), Level::low)->data(),
              QByteArray("https://example.com/caf\xe9"));
    EXPECT_FALSE(QRCode::fromUrl(QUrl(QStringLiteral("https://example.com/€")), Level::low));
}

TEST(QRCodeCache, KeepsTheImageUntilAFieldChanges)
{
    QRCode code(kMessage, Level::low, appearance(QSizeF(200, 200), 1));
    const qint64 first = code.image().cacheKey();
    EXPECT_EQ(code.image().cacheKey(), first);

    // Equal values keep it.
    code.setColor(QColor(200, 0, 0));
    code.setBackgroundColor(QColor(255, 255, 0));
    code.setSize(QSizeF(200, 200));
    code.setScale(1);
    code.setInputCorrection(Level::low);
    code.setData(QByteArray(kMessage));
    // Setters given values equal to the current ones must leave the drawn image in place.
    EXPECT_EQ(code.image().cacheKey(), first);

    QRCode unsized(kMessage, Level::low, appearance(std::nullopt, 1));
    const qint64 unsizedKey = unsized.image().cacheKey();
    unsized.setSize(std::nullopt);
    EXPECT_EQ(unsized.image().cacheKey(), unsizedKey);

    // A different colour draws anew, in that colour.
    code.setColor(QColor(0, 0, 200));
    const QImage redrawn = code.image();
    EXPECT_NE(redrawn.cacheKey(), first);
    // Samples the centre of the first symbol module, the dark corner of a finder pattern, at 200
    // pixels over the extent.
    EXPECT_EQ(redrawn.pixelColor(int(200.0 / extentOf(referenceMatrix(kMessage, QR_ECLEVEL_L)) * (kQuiet + 0.5)),
                                 int(200.0 / extentOf(referenceMatrix(kMessage, QR_ECLEVEL_L)) * (kQuiet + 0.5))),
              QColor(0, 0, 200));
}

TEST(QRCodeCache, CopiesShareTheImageAndEqualityIgnoresIt)
{
    QRCode original(kMessage, Level::low, appearance(QSizeF(200, 200), 1));
    // Copied before any image exists; drawing through the copy must fill the image the original
    // then returns, so copies share one cache.
    QRCode earlyCopy = original;
    const qint64 key = earlyCopy.image().cacheKey();
    EXPECT_EQ(original.image().cacheKey(), key);
    const QRCode lateCopy = original;
    EXPECT_EQ(lateCopy.image().cacheKey(), key);

    const QRCode twin(kMessage, Level::low, appearance(QSizeF(200, 200), 1));
    // Equality compares fields only: the twin drew its own image yet equals the original.
    EXPECT_TRUE(twin == original);
    EXPECT_NE(twin.image().cacheKey(), key);

    // A copy that changes draws its own image; the others keep the one that matches them.
    earlyCopy.setBackgroundColor(QColor(Qt::white));
    EXPECT_FALSE(earlyCopy == original);
    EXPECT_NE(earlyCopy.image().cacheKey(), key);
    // Pixel (0, 0) lies in the quiet zone, so it shows each value's own background.
    EXPECT_EQ(earlyCopy.image().pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(original.image().cacheKey(), key);
    EXPECT_EQ(original.image().pixelColor(0, 0), QColor(255, 255, 0));

    // The unary + turns each captureless lambda into a plain function pointer, so the braced list
    // has one element type.
    for (auto change : {+[](QRCode& c) { c.setData("other"); }, +[](QRCode& c) { c.setSize(std::nullopt); },
                        +[](QRCode& c) { c.setScale(2); }, +[](QRCode& c) { c.setInputCorrection(Level::high); },
                        +[](QRCode& c) { c.setColor(Qt::black); }}) {
        QRCode changed = original;
        change(changed);
        EXPECT_FALSE(changed == original);
    }
}
