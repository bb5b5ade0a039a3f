/*
 * Lays out a sheet's header as a grid of three columns: an optional leading control, a bold,
 * centred, elided plain-text title, and an optional trailing control.
 */
#include "ui/components/SheetBar.h"

#include "ui/components/ElidedLabel.h"

#include <QGridLayout>

#include <algorithm>

namespace quillery {

SheetBar::SheetBar(QWidget* leading, const QString& title, QWidget* trailing, QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 6, 10, 6);
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("titleLabel"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setParts(title);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    // Both sides as wide as the wider control, so the title stays in the middle.
    int side = 0;
    // Widths come from the controls' size hints, read once here. With a leading hint of 60 and no
    // trailing control, both outer columns get a minimum of 60.
    for (QWidget* control : {leading, trailing})
        if (control)
            side = std::max(side, control->sizeHint().width());
    grid->setColumnMinimumWidth(0, side);
    grid->setColumnMinimumWidth(2, side);
    // Only the title column stretches, so all extra width goes to it.
    grid->setColumnStretch(1, 1);
    if (leading)
        grid->addWidget(leading, 0, 0, Qt::AlignLeft);
    grid->addWidget(title_, 0, 1);
    if (trailing)
        grid->addWidget(trailing, 0, 2, Qt::AlignRight);
}

// Only the text changes; the side widths set at construction stay as they are.
void SheetBar::setTitle(const QString& title) { title_->setParts(title); }

} // namespace quillery
