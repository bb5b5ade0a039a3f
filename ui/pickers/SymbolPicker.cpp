/*
 * A dialog that shows catalogue symbols as SymbolCell buttons in a fixed-width AdaptiveGridLayout
 * inside a vertically scrolling area, with a search field above. Each edit of the search deletes
 * every cell and rebuilds the grid from the names that contain the search text, compared after
 * locale-aware lower-casing. Clicking a cell records that name, emits symbolPicked and accepts the
 * dialog. The catalogue is cached in a function-local static and read again whenever
 * SymbolCatalogue's generation changes. The dialog paints its own pale background, and the scroll
 * area, viewport and content leave theirs unfilled so it shows through.
 */
#include "ui/pickers/SymbolPicker.h"

#include "base/Environment.h"
#include "ui/components/Appearance.h"
#include "ui/components/IconLibrary.h"
#include "ui/pickers/AdaptiveGridLayout.h"
#include "ui/pickers/SymbolCatalogue.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <unicode/unistr.h>

namespace quillery {

namespace {

// Lower-cased by the rules of the environment's language (Turkish dotted and dotless i, …).
QString localeLowerCased(const QString& text, const icu::Locale& locale)
{
    // A read-only alias of the QString's UTF-16 data, so nothing is copied just to read it.
    // toLower() gives the ICU string its own buffer before writing.
    icu::UnicodeString unicode(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    unicode.toLower(locale);
    // The length can differ from the input, because some characters lower-case to more than one
    // code unit.
    return QString(reinterpret_cast<const QChar*>(unicode.getBuffer()), unicode.length());
}

// One cell: the symbol on a rounded background, accent under white while it is the selection.
class SymbolCell final : public QAbstractButton {
public:
    SymbolCell(const QString& name, bool selected, QWidget* parent)
        : QAbstractButton(parent), name_(name), selected_(selected)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(name);
        setAccessibleName(name);
    }

    QSize sizeHint() const override { return QSize(SymbolPicker::kCellSize, SymbolPicker::kCellSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), SymbolPicker::kCornerRadius, SymbolPicker::kCornerRadius);
        // When not selected, the cell is filled with dynamicColor(1.0): white in the light
        // appearance, black in the dark.
        painter.fillPath(shape, selected_ ? palette().color(QPalette::Highlight) : dynamicColor(1.0));
        QFont font = this->font();
        font.setPointSize(SymbolPicker::kSymbolPointSize);
        // The same three-quarters-of-line-height sizing that SymbolIcon uses.
        const int pixels = QFontMetrics(font).height() * 3 / 4;
        const QColor ink = selected_ ? QColor(Qt::white) : palette().color(QPalette::WindowText);
        painter.drawPixmap(QRect((width() - pixels) / 2, (height() - pixels) / 2, pixels, pixels),
                           IconLibrary::pixmap(name_, ink, QSize(pixels, pixels), devicePixelRatioF()));
        if (hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = rect().adjusted(2, 2, -2, -2);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }

private:
    QString name_;
    bool selected_;
};

} // namespace

QColor dynamicColor(qreal white, bool dark)
{
    // The dark appearance always gives black. The light one keeps blue at full and sets red and
    // green to white, so 0.95 gives a slightly blue-tinted pale colour.
    return dark ? QColor(0, 0, 0) : QColor::fromRgbF(float(white), float(white), 1.0f);
}

QColor dynamicColor(qreal white) { return dynamicColor(white, Appearance::isDark()); }

const QStringList& SymbolPicker::symbols()
{
    static QStringList names;
    // Starting at all ones guarantees a read on the first call, since the generation starts at 0.
    static quint64 readFor = ~quint64(0);
    if (readFor != SymbolCatalogue::generation()) {
        names = SymbolCatalogue::read();
        readFor = SymbolCatalogue::generation();
    }
    return names;
}

QStringList SymbolPicker::filtered(const QStringList& names, const QString& searchText)
{
    // An empty search returns the list unchanged.
    if (searchText.isEmpty())
        return names;
    const icu::Locale& locale = Environment::current()->locale;
    const QString needle = localeLowerCased(searchText, locale);
    QStringList found;
    for (const QString& name : names)
        if (localeLowerCased(name, locale).contains(needle))
            found.append(name);
    return found;
}

SymbolPicker::SymbolPicker(const QString& symbol, QWidget* parent) : QDialog(parent), symbol_(symbol)
{
    setObjectName(QStringLiteral("symbolPicker"));
    resize(420, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 0);
    auto* bar = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    cancel->setAutoDefault(false);
    bar->addWidget(cancel);
    bar->addStretch(1);
    column->addLayout(bar);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(tr("Search"));
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pale background shows around and between the cells.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    auto* contentColumn = new QVBoxLayout(content);
    grid_ = new QWidget(content);
    grid_->setObjectName(QStringLiteral("symbolGrid"));
    // Minimum and maximum are both kCellSize, so columns are exactly one cell wide and any spare
    // width centres the grid. Rows are 8 pixels apart.
    gridLayout_ = new AdaptiveGridLayout(kCellSize, 8, grid_, kCellSize);
    contentColumn->addWidget(grid_);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    // setWidget() turns the filling on; the pale background is the picker's own.
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(search_, &QLineEdit::textChanged, this, &SymbolPicker::showSymbols);
    showSymbols();
}

void SymbolPicker::showSymbols()
{
    // Only the cells are direct button children of grid_. Deleting a cell widget also takes its
    // item out of gridLayout_, so the grid starts empty.
    qDeleteAll(grid_->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly));
    shown_ = filtered(symbols(), search_->text());
    for (const QString& name : shown_) {
        // A cell shows as selected when its name equals symbol_, which is the symbol passed in or
        // the last one picked.
        auto* cell = new SymbolCell(name, name == symbol_, grid_);
        // name is captured by value, since the loop variable does not outlive the loop.
        connect(cell, &QAbstractButton::clicked, this, [this, name] {
            symbol_ = name;
            emit symbolPicked(name);
            // The signal goes out before accept(), so receivers get the name while the dialog is
            // still open.
            accept();
        });
        gridLayout_->addWidget(cell);
    }
}

void SymbolPicker::paintEvent(QPaintEvent*)
{
    // The pale fill covers the whole dialog, and the scroll area's unfilled layers let it show
    // around the cells.
    QPainter(this).fillRect(rect(), dynamicColor(0.95));
}

} // namespace quillery
