/*
 * Builds the pieces that declared panels are laid out with: the panel's vertical column, a sunken
 * divider line, and the label, value and stepper row that integer and stepper rows share. The
 * header's templates call these while buildForm walks a row table.
 */
#include "ui/panels/PanelForm.h"

#include <QFrame>

namespace quillery {

QVBoxLayout* formColumn(QWidget& panel, FormLayout layout)
{
    auto* column = new QVBoxLayout(&panel);
    column->setSpacing(layout.spacing);
    // A negative margin, such as -1, leaves the style's default margins in place.
    if (layout.margin >= 0)
        column->setContentsMargins(layout.margin, layout.margin, layout.margin, layout.margin);
    return column;
}

QWidget* dividerLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

namespace form_detail {

QWidget* numberRow(const QString& key, const QString& label, QWidget* value, Stepper* stepper, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(label, row);
    title->setObjectName(key + QStringLiteral("Label"));
    layout->addWidget(title);
    value->setParent(row);
    layout->addWidget(value, 1);
    stepper->setParent(row);
    layout->addWidget(stepper);
    // Trimmed, so a padded label does not reach screen readers with its spaces.
    value->setAccessibleName(label.trimmed());
    return row;
}

} // namespace form_detail

} // namespace quillery
