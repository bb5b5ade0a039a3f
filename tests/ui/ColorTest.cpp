#include "ui/components/Appearance.h"
#include "ui/components/ColorTable.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillery;

TEST(ColorTable, EveryTileColourKeepsAWhiteGlyphReadable)
{
    QStringList tiles = ColorTable::swatchNames();
    tiles << QStringLiteral("indigo") << QStringLiteral("blue");
    for (const bool dark : {false, true}) {
        for (const QString& name : tiles) {
            const QColor color = ColorTable::color(name, dark);
            ASSERT_TRUE(color.isValid()) << name.toStdString();
            EXPECT_GE(ColorTable::contrastRatio(color, Qt::white), 3.0) << name.toStdString() << " dark " << dark;
        }
    }
}

TEST(ColorTable, SwatchesInPickerOrderAndUnknownNames)
{
    EXPECT_EQ(ColorTable::swatchNames(),
              QStringList({"red", "orange", "yellow", "green", "green2", "greenBlue", "blue", "blueViolet", "purple",
                           "pink", "gray", "sant"}));
    EXPECT_TRUE(ColorTable::color(u"InfoViewBGColor", true).isValid());
    EXPECT_FALSE(ColorTable::color(u"Red", false).isValid());
    EXPECT_EQ(ColorTable::tileColor(u"", false), ColorTable::color(u"indigo", false));
    EXPECT_EQ(ColorTable::tileColor(u"nope", true), ColorTable::color(u"indigo", true));
}

TEST(Appearance, FollowsThePaletteAndAnnouncesTheSwitch)
{
    QSignalSpy changed(&Appearance::instance(), &Appearance::changed);
    Appearance::apply(Appearance::Mode::Dark);
    EXPECT_TRUE(Appearance::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), ColorTable::color(u"indigo", true));
    Appearance::apply(Appearance::Mode::Dark);
    Appearance::apply(Appearance::Mode::Light);
    EXPECT_FALSE(Appearance::isDark());
    ASSERT_EQ(changed.size(), 2);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_FALSE(changed.at(1).at(0).toBool());
}
