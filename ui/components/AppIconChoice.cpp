/*
 * Builds the selectable app icons by recolouring the primary icon's SVG. Each named colouring
 * swaps the tile and letter fill colours, and an icon engine renders the result at whatever size
 * and pixel ratio is asked. icon falls back to the primary icon for an unknown name or an
 * unreadable resource, and apply installs the chosen icon on the application and its windows.
 */
#include "ui/components/AppIconChoice.h"

#include "ui/components/IconLibrary.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

#include <memory>

namespace quillery {

namespace {

// The colours of the primary icon's tile and letter in its SVG.
constexpr QLatin1StringView kTileColour("#4B45C6");
constexpr QLatin1StringView kLetterColour("#FFFFFF");

// A name with the tile and letter colours that replace the primary SVG's fills.
struct Colouring {
    QStringView name;
    QLatin1StringView tile;
    QLatin1StringView letter;
};

// The first entry must be the primary one: colouring() falls back to kColourings[0], and names()
// lists the entries in this order.
constexpr Colouring kColourings[] = {
    {u"AppIcon1", kTileColour, kLetterColour},
    {u"AppIcon2", QLatin1StringView("#ECEBF8"), kTileColour}, // light
    {u"AppIcon3", QLatin1StringView("#1F1F24"), QLatin1StringView("#9C98FF")}, // dark
    {u"AppIcon4", QLatin1StringView("#E0662B"), kLetterColour}, // warm
};

// Draws one SVG at any size, sharp at every device pixel ratio.
class SvgIconEngine final : public QIconEngine {
public:
    // The renderer is held through a shared_ptr, so copies made by clone() share one parsed SVG.
    explicit SvgIconEngine(QByteArray svg) : svg_(std::move(svg)), renderer_(std::make_shared<QSvgRenderer>(svg_)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        renderer_->render(painter, rect);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The image is sized in device pixels. At a size of 32×32 and a scale of 2 it is 64×64,
        // and setDevicePixelRatio(2) below makes it lay out as 32×32 again.
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter is scoped so that it finishes before the image is handed to QPixmap.
            QPainter painter(&image);
            paint(&painter, image.rect(), mode, state);
        }
        image.setDevicePixelRatio(scale);
        return QPixmap::fromImage(std::move(image));
    }

    QIconEngine* clone() const override { return new SvgIconEngine(*this); }
    QString key() const override { return QStringLiteral("quillery-app-icon"); }

private:
    QByteArray svg_;
    std::shared_ptr<QSvgRenderer> renderer_;
};

const Colouring& colouring(QStringView name)
{
    for (const Colouring& colouring : kColourings) {
        if (colouring.name == name)
            return colouring;
    }
    // An unknown name gets the first entry, the primary one, so that icon() returns the plain
    // primary icon for it.
    return kColourings[0];
}

} // namespace

const QStringList& AppIconChoice::names()
{
    static const QStringList all = [] {
        QStringList names;
        for (const Colouring& colouring : kColourings)
            names << colouring.name.toString();
        return names;
    }();
    return all;
}

QIcon AppIconChoice::icon(QStringView name)
{
    // Also makes sure the resources are loaded.
    const QIcon primary = IconLibrary::appIcon();
    const Colouring& chosen = colouring(name);
    // The primary colouring needs no recolouring, so the icon from IconLibrary is returned as it
    // is.
    if (chosen.name == kPrimary)
        return primary;
    QFile file(QStringLiteral(":/icons/app/quillery.svg"));
    if (!file.open(QIODevice::ReadOnly))
        return primary;
    QByteArray svg = file.readAll();
    // Letter first: the light icon's letter takes the primary tile's colour.
    svg.replace(QByteArray("fill=\"") + QByteArray(kLetterColour.data(), kLetterColour.size()), "fill=\"@letter");
    svg.replace(QByteArray("fill=\"") + QByteArray(kTileColour.data(), kTileColour.size()),
                QByteArray("fill=\"") + QByteArray(chosen.tile.data(), chosen.tile.size()));
    svg.replace("fill=\"@letter", QByteArray("fill=\"") + QByteArray(chosen.letter.data(), chosen.letter.size()));
    // QIcon takes ownership of the engine it is given.
    return QIcon(new SvgIconEngine(std::move(svg)));
}

void AppIconChoice::apply(const std::optional<QString>& name)
{
    // Nothing given means the primary icon.
    const QIcon chosen = icon(name.value_or(kPrimary.toString()));
    QApplication::setWindowIcon(chosen);
    // Windows that set their own icon keep it otherwise.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Windows without WA_SetWindowIcon already show the application icon set above.
        if (widget->isWindow() && widget->testAttribute(Qt::WA_SetWindowIcon))
            widget->setWindowIcon(chosen);
    }
}

} // namespace quillery
