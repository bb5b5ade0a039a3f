/*
 * Looks up named colours in a fixed table that holds a light and a dark RGB value for each name,
 * and picks one by the appearance passed in or the current one. The swatch list is the table's
 * leading entries in order, tile colours fall back to the indigo entry, and contrastRatio uses
 * WCAG relative luminance of sRGB channels.
 */
#include "ui/components/ColorTable.h"

#include "ui/components/Appearance.h"

#include <QtMath>

#include <algorithm>
#include <array>

namespace quillery {

namespace {

struct NamedColor {
    QStringView name;
    QRgb light;
    QRgb dark;
};

// The swatches first, in picker order.
constexpr std::array kColors{
    NamedColor{u"red", 0xD32F2F, 0xE0443E},
    NamedColor{u"orange", 0xC25E00, 0xD06A10},
    NamedColor{u"yellow", 0x9E7700, 0xA88000},
    NamedColor{u"green", 0x2E7D32, 0x3A8A3F},
    NamedColor{u"green2", 0x00796B, 0x11857A},
    NamedColor{u"greenBlue", 0x00838F, 0x0E8C99},
    NamedColor{u"blue", 0x1E63D6, 0x3B76E0},
    NamedColor{u"blueViolet", 0x5B3FD1, 0x6C52DB},
    NamedColor{u"purple", 0x8E24AA, 0x9C3BB8},
    NamedColor{u"pink", 0xC2185B, 0xD0356F},
    NamedColor{u"gray", 0x636366, 0x76767B},
    NamedColor{u"sant", 0x8D6E63, 0x97776B},
    NamedColor{u"indigo", 0x4B45C6, 0x5E5CE6},
    NamedColor{u"InfoViewBGColor", 0xECEEF8, 0x2A2A3C},
};
// swatchNames reads exactly this many leading entries of kColors, so the swatches must stay first
// in the table.
constexpr int kSwatchCount = 12;

// Linear, case-sensitive search by name; null for an unknown name, which color turns into an
// invalid QColor.
const NamedColor* find(QStringView name)
{
    const auto it = std::find_if(kColors.begin(), kColors.end(), [&](const NamedColor& c) { return c.name == name; });
    return it == kColors.end() ? nullptr : &*it;
}

double linear(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

const QStringList& ColorTable::swatchNames()
{
    // Built once on the first call and kept for the program's lifetime, so callers may hold the
    // reference.
    static const QStringList names = [] {
        QStringList result;
        for (int i = 0; i < kSwatchCount; ++i)
            result << kColors[size_t(i)].name.toString();
        return result;
    }();
    return names;
}

QStringList ColorTable::names()
{
    QStringList result;
    for (const NamedColor& color : kColors)
        result << color.name.toString();
    return result;
}

QColor ColorTable::color(QStringView name, bool dark)
{
    const NamedColor* found = find(name);
    if (!found)
        return {};
    return QColor::fromRgb(dark ? found->dark : found->light);
}

QColor ColorTable::color(QStringView name)
{
    return color(name, Appearance::isDark());
}

QColor ColorTable::tileColor(QStringView name, bool dark)
{
    const QColor named = color(name, dark);
    // An invalid colour means the name was empty or unknown, and the indigo entry fills in.
    return named.isValid() ? named : color(u"indigo", dark);
}

QColor ColorTable::tileColor(QStringView name)
{
    return tileColor(name, Appearance::isDark());
}

double ColorTable::contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 offsets keep the ratio finite for black: white against black gives 1.05 / 0.05 =
    // 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace quillery
