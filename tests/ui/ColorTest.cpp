/*
 * Tests ColorTable lookups and contrast, Appearance switching between light and dark, and the
 * style block prepended to preview pages. It also checks dark rendering of menus, the dim layer
 * and unchecked indicators by grabbing widgets and comparing mean pixel lightness. Tests that
 * switch to dark hold a LightAgain, so later tests start light again.
 */
#include "ui/components/Appearance.h"
#include "ui/components/ColorTable.h"
#include "ui/components/WebView.h"
#include "ui/main/BaseView.h"
#include "ui/main/DimLayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillery;

TEST(ColorTable, EveryTileColourKeepsAWhiteGlyphReadable)
{
    QStringList tiles = ColorTable::swatchNames();
    // Adds the fallback tile colour indigo, and blue again, so both are checked in each mode
    // alongside the swatches.
    tiles << QStringLiteral("indigo") << QStringLiteral("blue");
    for (const bool dark : {false, true}) {
        for (const QString& name : tiles) {
            const QColor color = ColorTable::color(name, dark);
            ASSERT_TRUE(color.isValid()) << name.toStdString();
            // A contrast ratio of at least 3.0 against white is required in both light and dark
            // for every tile colour.
            EXPECT_GE(ColorTable::contrastRatio(color, Qt::white), 3.0) << name.toStdString() << " dark " << dark;
        }
    }
}

TEST(ColorTable, SwatchesInPickerOrderAndUnknownNames)
{
    EXPECT_EQ(ColorTable::swatchNames(),
              QStringList({"red", "orange", "yellow", "green", "green2", "greenBlue", "blue", "blueViolet", "purple",
                           "pink", "gray", "sant"}));
    // Names beyond the swatches also resolve, but lookup is case-sensitive: "Red" is invalid
    // although "red" is a swatch.
    EXPECT_TRUE(ColorTable::color(u"InfoViewBGColor", true).isValid());
    EXPECT_FALSE(ColorTable::color(u"Red", false).isValid());
    // tileColor falls back to indigo for an empty or unknown name, in each mode.
    EXPECT_EQ(ColorTable::tileColor(u"", false), ColorTable::color(u"indigo", false));
    EXPECT_EQ(ColorTable::tileColor(u"nope", true), ColorTable::color(u"indigo", true));
}

TEST(Appearance, FollowsThePaletteAndAnnouncesTheSwitch)
{
    QSignalSpy changed(&Appearance::instance(), &Appearance::changed);
    Appearance::apply(Appearance::Mode::Dark);
    EXPECT_TRUE(Appearance::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), ColorTable::color(u"indigo", true));
    // Applying Dark again emits nothing, so Dark, Dark, Light gives exactly two signals carrying
    // true then false; this assumes the test starts in light.
    Appearance::apply(Appearance::Mode::Dark);
    Appearance::apply(Appearance::Mode::Light);
    EXPECT_FALSE(Appearance::isDark());
    ASSERT_EQ(changed.size(), 2);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_FALSE(changed.at(1).at(0).toBool());
}

namespace {

// Mean lightness of the pixels in rect.
int lightnessIn(const QImage& image, const QRect& rect)
{
    // A 64-bit sum avoids overflow on large rects, and the mean truncates: lightnesses 100, 101
    // and 101 over a 1 by 3 rect give 302 / 3 = 100.
    qint64 sum = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            sum += image.pixelColor(x, y).lightness();
    }
    return int(sum / (qint64(rect.width()) * rect.height()));
}

// Restores the light appearance the other tests expect.
struct LightAgain {
    // The destructor also runs when a failed ASSERT returns early from the test body.
    ~LightAgain() { Appearance::apply(Appearance::Mode::Light); }
};

} // namespace

TEST(Appearance, ThePreviewPageTakesTheAppearancesColoursAndKeepsItsDoctypeFirst)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = Appearance::palette(dark);
        const QString page = styledPreviewPage(QStringLiteral("<p>text <a href='x'>link</a></p>"), palette);
        // The style block is prepended and the original markup is kept verbatim at the end.
        EXPECT_TRUE(page.startsWith(u"<style>")) << page.toStdString();
        EXPECT_TRUE(page.endsWith(u"<p>text <a href='x'>link</a></p>"));
        EXPECT_TRUE(page.contains(dark ? u"color-scheme: dark" : u"color-scheme: light"));
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::Link})
            EXPECT_TRUE(page.contains(palette.color(role).name())) << role;
        // A tab as wide as in the input and the result, not the browser's 8.
        EXPECT_TRUE(page.contains(u"tab-size: 4;")) << page.toStdString();
    }
    const QString withDoctype =
        styledPreviewPage(QStringLiteral("\n<!DOCTYPE html><p>x</p>"), Appearance::palette(true));
    // A leading doctype, even after a newline, stays first, and the style block goes right after
    // it.
    EXPECT_TRUE(withDoctype.startsWith(u"\n<!DOCTYPE html><style>")) << withDoctype.toStdString();
}

TEST(Appearance, InDarkMenusShowTheirEdgeAndTheDimLayerDarkens)
{
    const LightAgain restore;
    Appearance::apply(Appearance::Mode::Dark);

    QMenu menu;
    menu.addAction(QStringLiteral("Rename"));
    menu.addAction(QStringLiteral("Delete"));
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    const int middle = image.height() / 2;
    // Samples a 1-pixel column at the menu's left edge and a 2-pixel strip six pixels in from the
    // right, both five rows high around the middle, and requires the edge to be at least 30
    // lighter.
    const int edge = lightnessIn(image, QRect(0, middle - 2, 1, 5));
    const int inside = lightnessIn(image, QRect(image.width() - 6, middle - 2, 2, 5));
    EXPECT_GE(edge - inside, 30) << "edge " << edge << ", inside " << inside;

    QWidget screen;
    screen.setAutoFillBackground(true);
    screen.resize(40, 40);
    auto* dim = new DimLayer(&screen);
    dim->setGeometry(screen.rect());
    // The window auto-fills its background, so the centre pixel under the dim layer must come out
    // darker than the plain window colour.
    dim->setOpacity(BaseView::kDimmedOpacity);
    const QImage dimmed = screen.grab().toImage();
    EXPECT_LT(dimmed.pixelColor(20, 20).lightness(), screen.palette().color(QPalette::Window).lightness());
}

// An unchecked box or radio button is no dark square lost in a dark window: its edge shows.
TEST(Appearance, InDarkUncheckedIndicatorsShowTheirEdge)
{
    const LightAgain restore;
    Appearance::apply(Appearance::Mode::Dark);

    QCheckBox box;
    QRadioButton radio;
    const std::pair<QAbstractButton*, QStyle::SubElement> buttons[] = {
        {&box, QStyle::SE_CheckBoxIndicator},
        {&radio, QStyle::SE_RadioButtonIndicator},
    };
    for (const auto& [button, indicatorElement] : buttons) {
        button->adjustSize();
        QStyleOptionButton option;
        option.initFrom(button);
        // The style's own indicator rect locates the box or circle, so the 1 by 3 sample sits on
        // its left edge whatever the style's metrics.
        const QRect indicator = button->style()->subElementRect(indicatorElement, &option, button);
        const QImage image = button->grab().toImage();
        const int middle = indicator.center().y();
        const int edge = lightnessIn(image, QRect(indicator.left(), middle - 1, 1, 3));
        const int window = button->palette().color(QPalette::Window).lightness();
        EXPECT_GE(edge - window, 30) << button->metaObject()->className() << ": edge " << edge
                                     << ", window " << window;
    }
}
