/*
 * Builds the bar as one row: the leading slot, the back button, the title taking the width the
 * others leave, and the trailing slot. The back button stays hidden until setBackTitle gets a
 * non-empty title, and its click is passed on as backRequested. Each slot holds at most one
 * widget, which its setter swaps in and out. A widget taken out is hidden but left to its owner.
 */
#include "ui/components/NavigationBar.h"

#include "ui/components/ElidedLabel.h"
#include "ui/components/FocusAreas.h"
#include "ui/components/IconLibrary.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace quillery {

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent)
    , back_(new QToolButton(this))
    , title_(new ElidedLabel(this))
    , trailingLayout_(new QHBoxLayout)
    , leadingLayout_(new QHBoxLayout)
{
    back_->setObjectName(QStringLiteral("back"));
    back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Tinted with the palette's Link role, looked up when drawn, so the chevron follows a switch
    // between light and dark.
    back_->setIcon(IconLibrary::icon(u"chevron.backward", QPalette::Link));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->hide();
    connect(back_, &QToolButton::clicked, this, &NavigationBar::backRequested);

    QFont font = title_->font();
    font.setBold(true);
    title_->setFont(font);
    title_->setObjectName(QStringLiteral("title"));
    title_->setAlignment(Qt::AlignCenter);

    trailingLayout_->setContentsMargins(0, 0, 0, 0);
    leadingLayout_->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addLayout(leadingLayout_);
    layout->addWidget(back_, 0, Qt::AlignLeft);
    // Stretch 1 gives the title all the width the other items leave.
    layout->addWidget(title_, 1);
    layout->addLayout(trailingLayout_);
    setMinimumHeight(40);
    FocusAreas::markArea(this);
}

void NavigationBar::setTitle(const QString& title)
{
    title_->setParts(title);
}

QString NavigationBar::title() const
{
    return title_->text();
}

void NavigationBar::setBackTitle(const QString& title)
{
    back_->setText(title);
    // The accessible name names the page to go back to: the title "Settings" gives "Back to
    // Settings".
    back_->setAccessibleName(title.isEmpty() ? tr("Back") : tr("Back to %1").arg(title));
    back_->setVisible(!title.isEmpty());
}

void NavigationBar::setTrailingWidget(QWidget* widget)
{
    // Setting the same widget again does nothing, so it is not taken out of the layout and put
    // back.
    if (trailing_ == widget)
        return;
    // trailing_ is a QPointer, so a widget deleted elsewhere reads as null here and is skipped.
    if (trailing_) {
        trailingLayout_->removeWidget(trailing_);
        trailing_->hide();
    }
    trailing_ = widget;
    if (widget) {
        trailingLayout_->addWidget(widget);
        widget->show();
    }
}

void NavigationBar::setLeadingWidget(QWidget* widget)
{
    if (leading_ == widget)
        return;
    if (leading_) {
        leadingLayout_->removeWidget(leading_);
        leading_->hide();
    }
    leading_ = widget;
    if (widget) {
        leadingLayout_->addWidget(widget);
        widget->show();
    }
}

} // namespace quillery
