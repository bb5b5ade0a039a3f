/*
 * Implements the pattern-symbols popup. addHelpRow makes the help button, and the button's click
 * handler lazily creates one sheet as the button's direct child, then toggles it. isOpen finds
 * that child again. The sheet is a Qt::Popup frame, so Qt closes it on Escape or an outside click.
 * popUp sizes it, centres it under its anchor and clamps it inside the screen's available area.
 */
#include "ui/panels/dates/DateConverterHelpSheetView.h"

#include "ui/components/IconLibrary.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quillery {

namespace {
// The title's point size is 1.65 times the label's default.
constexpr double kTitleScale = 1.65;
constexpr int kHelpIconSize = 22;
} // namespace

// QT_TR_NOOP only marks the text for extraction; the constructor passes it through tr() to show
// the translated list.
const char* const DateConverterHelpSheetView::kSymbolList = QT_TR_NOOP(
    "* yyyy: Year (4 digits)\n"
    "* MM: Month (2 digits)\n"
    "* dd: Day of the month (2 digits)\n"
    "* HH: Hour (24-hour clock, 2 digits)\n"
    "* hh: Hour (12-hour clock, 2 digits)\n"
    "* mm: Minute (2 digits)\n"
    "* ss: Second (2 digits)\n"
    "* a: AM/PM marker\n"
    "* EEE: Short day name (e.g., \"Mon\")\n"
    "* EEEE: Full day name (e.g., \"Monday\")\n"
    "* MMM: Short month name (e.g., \"Jan\")\n"
    "* MMMM: Full month name (e.g., \"January\")\n"
    "* z: Time zone abbreviation\n"
    "* Z: Time zone offset (e.g., +0200)\n");

DateConverterHelpSheetView::DateConverterHelpSheetView(QWidget* anchor)
    : QFrame(anchor, Qt::Popup), anchor_(anchor)
{
    setObjectName(QStringLiteral("DateConverterHelpSheet"));
    setFrameShape(QFrame::StyledPanel);
    // The press on the help button that closes the popup must not reach the button and open it again.
    setAttribute(Qt::WA_NoMouseReplay);

    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Date Format Symbols"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * kTitleScale);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto* list = new QLabel(tr(kSymbolList), this);
    list->setObjectName(QStringLiteral("SymbolList"));
    // Plain text, so the '*' bullets and line feeds show exactly as written.
    list->setTextFormat(Qt::PlainText);
    column->addWidget(list);
    column->addStretch(1);

    auto* done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("Done"));
    done->setAutoDefault(false);
    // close() only hides the sheet here (no delete-on-close is set), so the button's next click
    // finds and reuses it.
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    column->addWidget(done, 0, Qt::AlignHCenter);
}

void DateConverterHelpSheetView::popUp()
{
    // Sizes to contents first, because the position below uses width() and height().
    adjustSize();
    // Centres the sheet under the anchor with its top at the anchor's bottom; for example, a
    // 22-wide anchor and a 300-wide sheet give an x offset of 11 - 150 = -139.
    QPoint at = anchor_->mapToGlobal(QPoint(anchor_->width() / 2 - width() / 2, anchor_->height()));
    // Without a screen, the position is used unclamped.
    if (const QScreen* screen = anchor_->screen()) {
        const QRect available = screen->availableGeometry();
        // The std::max keeps the upper bound at or above the lower one, as std::clamp needs. For a
        // 2000-wide sheet on a screen from 0 to 1919, the bound is max(0, -81) = 0, so x becomes
        // 0.
        at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() - width())));
        at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() - height())));
    }
    move(at);
    show();
}

QToolButton* DateConverterHelpSheetView::addHelpRow(QBoxLayout* column, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("DateFormatHelp"));
    button->setIcon(IconLibrary::icon(u"questionmark.circle"));
    button->setIconSize(QSize(kHelpIconSize, kHelpIconSize));
    button->setAutoRaise(true);
    button->setAccessibleName(tr("Date Format Symbols"));
    button->setToolTip(tr("Date Format Symbols"));
    connect(button, &QToolButton::clicked, button, [button] {
        // The sheet's parent is the button, because the anchor is passed as parent; a
        // direct-children search finds only that sheet.
        auto* sheet = button->findChild<DateConverterHelpSheetView*>(QString(), Qt::FindDirectChildrenOnly);
        if (!sheet)
            sheet = new DateConverterHelpSheetView(button);
        // The one sheet is made at the first click and toggled after that.
        if (sheet->isVisible())
            sheet->close();
        else
            sheet->popUp();
    });
    auto* row = new QHBoxLayout;
    // The stretch pushes the button to the row's trailing edge.
    row->addStretch(1);
    row->addWidget(button);
    column->addLayout(row);
    return button;
}

bool DateConverterHelpSheetView::isOpen(const QToolButton* button)
{
    // Before the first click there is no sheet, so this gives false.
    const auto* sheet = button->findChild<DateConverterHelpSheetView*>(QString(), Qt::FindDirectChildrenOnly);
    return sheet && sheet->isVisible();
}

} // namespace quillery
