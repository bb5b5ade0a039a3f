/*
 * Reads two name tables from the compiled-in resources once, turns an icon name into an SVG path
 * (app images before symbols), and draws it tinted. The icon engine and pixmap() share
 * renderTinted, which renders a renderer cached per file into an image, recolours every painted
 * pixel and caches the result per file, colour and pixel size. Engines made with a palette role
 * read the application palette each time they draw.
 */
#include "ui/components/IconLibrary.h"

#include "ui/components/UiLogging.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <memory>

// The generated resource of the icons; a static library needs it referenced by name.
static void initIconResources()
{
    // Registers the icon resource so that the ":/icons/" paths resolve; tables() runs it before
    // any file is read.
    Q_INIT_RESOURCE(quillery_icons);
}

namespace quillery {

namespace {

const QString kImagesFolder = QStringLiteral(":/icons/images/");
const QString kSymbolsFolder = QStringLiteral(":/icons/symbols/");

struct Tables {
    QStringList symbols;
    QStringList images;
};

const Tables& tables()
{
    // The static is built on the first call only, and the resource is registered inside it.
    static const Tables loaded = [] {
        initIconResources();
        Tables result;
        QFile table(QStringLiteral(":/icons/symbols.tsv"));
        if (table.open(QIODevice::ReadOnly)) {
            // Only the text before the first tab of each symbols.tsv line is kept; empty lines and
            // lines starting with '#' are skipped.
            for (const QByteArray& line : table.readAll().split('\n')) {
                if (line.isEmpty() || line.startsWith('#'))
                    continue;
                const qsizetype tab = line.indexOf('\t');
                // tab > 0 drops lines with no tab and lines that start with one, since neither has
                // a name.
                if (tab > 0)
                    result.symbols << QString::fromUtf8(line.left(tab));
            }
        } else {
            qCWarning(lcUi) << "the icon table is missing from the resources";
        }
        QFile images(QStringLiteral(":/icons/images.txt"));
        // A missing images.txt leaves the image list empty and, unlike the symbol table, logs no
        // warning.
        if (images.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : images.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    result.images << QString::fromUtf8(line.trimmed());
        }
        return result;
    }();
    return loaded;
}

// The SVG file of a name: the app image first, then the symbol; empty when unknown.
QString fileOf(QStringView name)
{
    const Tables& all = tables();
    if (name.isEmpty())
        return {};
    if (all.images.contains(name))
        return kImagesFolder + name.toString() + QLatin1String(".svg");
    if (all.symbols.contains(name))
        return kSymbolsFolder + name.toString() + QLatin1String(".svg");
    return {};
}

QSvgRenderer* rendererOf(const QString& file)
{
    // Renderers are kept for the process's life, keyed by path; one that failed to load is kept
    // too, so its warning comes once and every later lookup gives null.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(file);
    if (it == renderers.end()) {
        auto renderer = std::make_shared<QSvgRenderer>(file);
        if (!renderer->isValid())
            qCWarning(lcUi) << "cannot read the icon" << file;
        it = renderers.insert(file, std::move(renderer));
    }
    return it.value()->isValid() ? it.value().get() : nullptr;
}

// The template rendered into the centre of a square of the pixel size, keeping its aspect.
QPixmap renderTinted(const QString& file, const QColor& color, const QSize& size, qreal ratio)
{
    // For example, 22×22 at ratio 1.5 gives 33×33 pixels; an empty pixel size draws nothing.
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    if (pixels.isEmpty())
        return {};
    // The colour goes in as eight hex digits of ARGB, so each colour and pixel size is a separate
    // cache entry.
    const QString key = QStringLiteral("quillery-icon:%1:%2:%3x%4")
                            .arg(file)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(pixels.width())
                            .arg(pixels.height());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QSvgRenderer* renderer = rendererOf(file);
    if (!renderer)
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fits the SVG's own size into the square: 24×16 in 33×33 becomes 33×22, drawn 5.5 pixels
        // down.
        QSizeF drawn = renderer->defaultSize();
        drawn.scale(QSizeF(pixels), Qt::KeepAspectRatio);
        const QRectF target(QPointF((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2),
                            drawn);
        renderer->render(&painter, target);
        // SourceIn keeps the drawn alpha and replaces every colour, so the SVG's own colours never
        // show.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // With the ratio set, the pixmap lays out at the logical size the caller asked for.
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Draws the template in a fixed colour, or in a palette colour read at drawing time.
class TemplateIconEngine final : public QIconEngine {
public:
    TemplateIconEngine(QString file, QColor color) : file_(std::move(file)), color_(std::move(color)) {}
    TemplateIconEngine(QString file, QPalette::ColorRole role) : file_(std::move(file)), role_(role) {}

    QIconEngine* clone() const override { return new TemplateIconEngine(*this); }
    QString key() const override { return QStringLiteral("quillery-template"); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return renderTinted(file_, colorFor(mode), size, scale);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(22, 22)}; }
    bool isNull() override { return false; }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        // A fixed colour holds in every mode but Disabled, which takes role_'s disabled colour;
        // for a fixed-colour engine role_ is ButtonText.
        if (color_.isValid() && mode != QIcon::Disabled)
            return color_;
        // The palette is read at each draw, so a theme change gives new keys and fresh pixmaps.
        const QPalette palette = QGuiApplication::palette();
        if (mode == QIcon::Disabled)
            return palette.color(QPalette::Disabled, role_);
        return palette.color(QPalette::Active, role_);
    }

    QString file_;
    QColor color_;
    QPalette::ColorRole role_ = QPalette::ButtonText;
};

} // namespace

bool IconLibrary::contains(QStringView name)
{
    return !fileOf(name).isEmpty();
}

QStringList IconLibrary::symbolNames()
{
    return tables().symbols;
}

QStringList IconLibrary::appImageNames()
{
    return tables().images;
}

QIcon IconLibrary::icon(QStringView name, const QColor& color)
{
    const QString file = fileOf(name);
    if (file.isEmpty())
        return {};
    return QIcon(new TemplateIconEngine(file, color));
}

QIcon IconLibrary::icon(QStringView name, QPalette::ColorRole role)
{
    const QString file = fileOf(name);
    if (file.isEmpty())
        return {};
    return QIcon(new TemplateIconEngine(file, role));
}

QPixmap IconLibrary::pixmap(QStringView name, const QColor& color, const QSize& size, qreal devicePixelRatio)
{
    const QString file = fileOf(name);
    if (file.isEmpty())
        return {};
    return renderTinted(file, color, size, devicePixelRatio);
}

QIcon IconLibrary::appIcon()
{
    // Loads the tables so the resource is registered before QIcon reads the app icon's path.
    tables();
    return QIcon(QStringLiteral(":/icons/app/quillery.svg"));
}

} // namespace quillery
