/*
 * Checks the icon library: every symbol name, app image name and action type's icon name must
 * resolve to a picture with visible ink. Unknown names give null icons and pixmaps. Tinted pixmaps
 * are sized by the device pixel ratio, and their fully opaque pixels must be exactly the requested
 * colour. Icons asked for without a colour must follow the palette's button text colour in both
 * the dark and the light appearance. Two helpers read pixels after converting to non-premultiplied
 * ARGB32.
 */
#include "ui/components/Appearance.h"
#include "ui/components/IconLibrary.h"

#include "engine/TextActionType.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace quillery;

namespace {

// The number of pixels that are fully opaque, and whether every one of them is exactly colour.
struct Opaque {
    int count = 0;
    // Starts true, so a pixmap with no opaque pixels also reports true; the tests therefore check
    // count as well.
    bool allOfColour = true;
};

// Counts pixels whose alpha is at least 64, so faint antialiased edges are left out.
int visiblePixels(const QPixmap& pixmap)
{
    int count = 0;
    // Format_ARGB32 is not premultiplied, so qAlpha and the colour channels read the same way
    // whatever format the pixmap had.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) >= 64 ? 1 : 0;
    return count;
}

Opaque opaquePixels(const QPixmap& pixmap, const QColor& colour)
{
    Opaque result;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Edge pixels that are only partly opaque are skipped: with an alpha of, say, 128 they
            // could never equal colour.rgba(), whose alpha is 255.
            if (qAlpha(pixel) != 255)
                continue;
            ++result.count;
            result.allOfColour = result.allOfColour && pixel == colour.rgba();
        }
    }
    return result;
}

} // namespace

TEST(IconLibrary, EveryTableEntryAndEveryKindsIconResolves)
{
    QStringList names = IconLibrary::symbolNames() + IconLibrary::appImageNames();
    // Guards against an empty table, which would let the loop below pass without checking
    // anything.
    ASSERT_GE(IconLibrary::symbolNames().size(), 80);
    EXPECT_EQ(IconLibrary::appImageNames(), QStringList({"e", "html", "openai", "removeHTML", "xmlToJson"}));
    for (const TextActionType type : allTextActionTypes())
        names << iconName(type);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(IconLibrary::contains(name));
        EXPECT_FALSE(IconLibrary::icon(name, Qt::black).isNull());
        // A 22 by 22 pixmap has 484 pixels; more than 10 with alpha of at least 64 shows that
        // something was drawn.
        EXPECT_GT(visiblePixels(IconLibrary::pixmap(name, Qt::black, QSize(22, 22))), 10);
    }
}

TEST(IconLibrary, UnknownNamesGiveNullIcons)
{
    // Holds an empty name and "Doc.on.doc", which differs only in case from the known
    // "doc.on.doc", so lookups are expected to be case-sensitive.
    for (const QString& name : {QString(), QStringLiteral("no.such.symbol"), QStringLiteral("Doc.on.doc")}) {
        EXPECT_FALSE(IconLibrary::contains(name));
        EXPECT_TRUE(IconLibrary::icon(name, Qt::red).isNull());
        EXPECT_TRUE(IconLibrary::icon(name).isNull());
        EXPECT_TRUE(IconLibrary::pixmap(name, Qt::red, QSize(16, 16)).isNull());
    }
}

TEST(IconLibrary, TintedTemplatesAreExactlyTheRequestedColourAtTheDevicePixelRatio)
{
    const QColor colour(0x4B, 0x45, 0xC6);
    for (const qreal ratio : {1.0, 2.0}) {
        for (const char* name : {"doc.on.doc", "openai", "square.and.arrow.up"}) {
            SCOPED_TRACE(name);
            const QPixmap pixmap = IconLibrary::pixmap(QString::fromLatin1(name), colour, QSize(18, 18), ratio);
            // At ratio 2.0 the 18 by 18 request must give a 36 by 36 pixmap that reports
            // devicePixelRatio 2.
            EXPECT_EQ(pixmap.size(), QSize(18, 18) * ratio);
            EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
            const Opaque opaque = opaquePixels(pixmap, colour);
            EXPECT_GT(opaque.count, 0);
            EXPECT_TRUE(opaque.allOfColour);
        }
    }
    // An icon drawn through QIcon tints the same way, and a second colour gives its own pixels.
    const QPixmap white = IconLibrary::icon(u"gear", Qt::white).pixmap(QSize(20, 20));
    EXPECT_TRUE(opaquePixels(white, Qt::white).allOfColour);
    EXPECT_TRUE(opaquePixels(IconLibrary::pixmap(u"gear", Qt::red, QSize(20, 20)), Qt::red).allOfColour);
}

TEST(IconLibrary, AppIconIsOurs)
{
    const QIcon icon = IconLibrary::appIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(64).isNull());
}

TEST(IconLibrary, PaletteIconsFollowTheAppearance)
{
    for (const bool dark : {true, false}) {
        // Appearance::apply changes the application-wide palette, and the expected colour is read
        // only after it; the loop ends with the light mode applied.
        Appearance::apply(dark ? Appearance::Mode::Dark : Appearance::Mode::Light);
        const QColor expected = QApplication::palette().color(QPalette::ButtonText);
        const Opaque opaque = opaquePixels(IconLibrary::icon(u"gear").pixmap(QSize(22, 22)), expected);
        EXPECT_GT(opaque.count, 0);
        EXPECT_TRUE(opaque.allOfColour) << "dark " << dark;
    }
}
