/*
 * Tracks whether the application's palette is dark and applies a light, dark or system appearance.
 * Appearance is a single object parented to the application. It watches application palette
 * changes and emits changed only when darkness flips. apply sets the palette, either its own for
 * light and dark or the system one with the accent colour, and then calls update so listeners hear
 * of the switch at once. A proxy style over Fusion adds faint edges on dark palettes and drops the
 * dialog buttons' icons.
 */
#include "ui/components/Appearance.h"

#include "ui/components/ColorTable.h"
#include "ui/components/UiLogging.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace quillery {

namespace {

// A window background darker than mid-grey (lightness 0...255) makes the appearance dark.
constexpr int kDarkWindowLightness = 128;

// Compares the lightness of the Window colour with 128. A lightness of 30 counts as dark, while
// exactly 128 counts as light.
bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < kDarkWindowLightness;
}

// Fusion borders menus, check boxes and radio buttons a little darker than the window, which a dark
// window hides: in dark a light edge shows where each ends. Its dialog buttons carry Qt's own
// check and cross icons where the desktop's theme asks for icons; like the alerts' buttons, they
// show their text only.
class DarkEdgeStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Dialog buttons have no icons wherever this style is in use. Every other hint goes to the
        // wrapped style.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // The base style draws first so the edge lies on top of it. Light palettes get nothing
        // added.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (!isDarkPalette(option->palette))
            return;
        QColor edge = option->palette.color(QPalette::WindowText);
        // The edge is the palette's text colour at 35% opacity, so it follows the palette rather
        // than being a fixed colour.
        edge.setAlphaF(0.35f);
        // Saving and restoring keeps this pen, brush and antialiasing from leaking into later
        // drawing by the base style.
        painter->save();
        painter->setPen(edge);
        painter->setBrush(Qt::NoBrush);
        switch (element) {
        // Fusion draws a menu's border with its panel; another style may with its frame.
        case PE_PanelMenu:
        case PE_FrameMenu:
        case PE_IndicatorCheckBox:
            // Shrinking by one pixel keeps the one-pixel outline inside the rect: a 16×16 rect is
            // outlined from 0 to 15.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            break;
        case PE_IndicatorRadioButton:
            painter->setRenderHint(QPainter::Antialiasing);
            // The half-pixel inset centres the antialiased one-pixel stroke within the rect
            // instead of clipping half of it.
            painter->drawEllipse(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        default:
            break;
        }
        painter->restore();
    }
};

// The desktop's Fusion gets the edges too; any other style draws its own.
void useDarkEdgesOnFusion()
{
    QStyle* style = QApplication::style();
    // Skips a style that is already a DarkEdgeStyle, so repeated calls to apply do not wrap it
    // again. The name is compared ignoring case.
    if (style && !dynamic_cast<DarkEdgeStyle*>(style) && style->name().compare(u"fusion", Qt::CaseInsensitive) == 0)
        QApplication::setStyle(new DarkEdgeStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

} // namespace

Appearance& Appearance::instance()
{
    // The object is made on the heap and parented to qApp in the constructor, so it is deleted
    // with the application. The first call therefore needs the application object to exist.
    static Appearance* appearance = new Appearance; // lives as long as the application object
    return *appearance;
}

Appearance::Appearance()
    : QObject(qApp)
{
    // The starting state comes from the current palette, so the first update() has something to
    // compare against.
    dark_ = isDarkPalette(QGuiApplication::palette());
    qApp->installEventFilter(this);
}

bool Appearance::isDark()
{
    return instance().dark_;
}

bool Appearance::eventFilter(QObject* watched, QEvent* event)
{
    // Only palette changes of the application itself count. The event is always passed on, never
    // swallowed.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void Appearance::update()
{
    const bool dark = isDarkPalette(QGuiApplication::palette());
    // No signal is sent when darkness is unchanged, for example when one light system palette is
    // replaced by another.
    if (dark == dark_)
        return;
    dark_ = dark;
    qCDebug(lcUi) << "appearance is now" << (dark ? "dark" : "light");
    emit changed(dark);
}

void Appearance::applyFromEnvironment()
{
    // The variable is trimmed and lower-cased, so " Dark " means dark. Any other value, or none at
    // all, means the system appearance.
    const QByteArray requested = qgetenv("QUILLERY_APPEARANCE").trimmed().toLower();
    if (requested == "light")
        apply(Mode::Light);
    else if (requested == "dark")
        apply(Mode::Dark);
    else
        apply(Mode::System);
}

void Appearance::apply(Mode mode)
{
    Appearance& appearance = instance();
    if (mode == Mode::System) {
        // System mode keeps the platform palette and overrides only the highlight and link colours
        // with the indigo accent for its darkness.
        QPalette palette = QGuiApplication::palette();
        const bool dark = isDarkPalette(palette);
        palette.setColor(QPalette::Highlight, ColorTable::color(u"indigo", dark));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        // In dark mode the link is 40% lighter than the accent, while lighter(100) returns the
        // accent unchanged.
        palette.setColor(QPalette::Link, ColorTable::color(u"indigo", dark).lighter(dark ? 140 : 100));
        QGuiApplication::setPalette(palette);
        useDarkEdgesOnFusion();
    } else {
        // Each explicit mode replaces the style with a freshly wrapped Fusion, whatever the
        // desktop style is.
        QApplication::setStyle(new DarkEdgeStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        QGuiApplication::setPalette(palette(mode == Mode::Dark));
    }
    // Calling update() here announces the change at once. If the palette-change event also reaches
    // update(), the comparison with dark_ keeps changed from being emitted twice.
    appearance.update();
}

QPalette Appearance::palette(bool dark)
{
    // Both palettes use the same indigo accent from ColorTable, in its dark or light variant.
    const QColor accent = ColorTable::color(u"indigo", dark);
    QPalette p;
    if (dark) {
        const QColor window(0x1E, 0x1E, 0x22);
        const QColor base(0x16, 0x16, 0x1A);
        const QColor text(0xEC, 0xEC, 0xF0);
        const QColor button(0x2C, 0x2C, 0x32);
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Base, base);
        p.setColor(QPalette::AlternateBase, QColor(0x24, 0x24, 0x2A));
        p.setColor(QPalette::ToolTipBase, button);
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::PlaceholderText, QColor(0x8E, 0x8E, 0x96));
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::Button, button);
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::BrightText, Qt::white);
        p.setColor(QPalette::Light, QColor(0x3A, 0x3A, 0x42));
        p.setColor(QPalette::Midlight, QColor(0x32, 0x32, 0x3A));
        p.setColor(QPalette::Mid, QColor(0x26, 0x26, 0x2C));
        p.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x14));
        p.setColor(QPalette::Shadow, Qt::black);
        p.setColor(QPalette::Link, accent.lighter(140));
        // This comes after the setColor calls above, which set every colour group. Only the
        // disabled group's text roles are overridden here, and doing it earlier would have been
        // overwritten.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(QPalette::Disabled, role, QColor(0x6E, 0x6E, 0x76));
    } else {
        const QColor window(0xF2, 0xF2, 0xF7);
        const QColor text(0x1C, 0x1C, 0x1E);
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xFA));
        p.setColor(QPalette::ToolTipBase, Qt::white);
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::PlaceholderText, QColor(0x8A, 0x8A, 0x8E));
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::Button, QColor(0xFA, 0xFA, 0xFC));
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::BrightText, Qt::white);
        p.setColor(QPalette::Light, Qt::white);
        p.setColor(QPalette::Midlight, QColor(0xE5, 0xE5, 0xEA));
        p.setColor(QPalette::Mid, QColor(0xC7, 0xC7, 0xCC));
        p.setColor(QPalette::Dark, QColor(0xA0, 0xA0, 0xA6));
        p.setColor(QPalette::Shadow, QColor(0x60, 0x60, 0x66));
        p.setColor(QPalette::Link, accent);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(QPalette::Disabled, role, QColor(0xA8, 0xA8, 0xAE));
    }
    // Highlight and highlighted text are set the same way for both palettes.
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

} // namespace quillery
