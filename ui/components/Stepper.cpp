/*
 * A row of two auto-repeating tool buttons steps a qint64 value by one inside a range kept in
 * order. Both buttons' clicks go through step, which stores the value, refreshes the buttons and
 * emits stepped only when the value changed; setValue and setRange only store and refresh. Each
 * button is enabled exactly while a step its way would change the value.
 */
#include "ui/components/Stepper.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace quillery {

namespace {

QToolButton* stepButton(const QString& text, const QString& name, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The width is at least the button's height, so each button is at least square.
    button->setMinimumWidth(button->sizeHint().height());
    return button;
}

} // namespace

Stepper::Stepper(qint64 minimum, qint64 maximum, QWidget* parent)
    : QWidget(parent), minimum_(std::min(minimum, maximum)), maximum_(std::max(minimum, maximum)), value_(minimum_)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    down_ = stepButton(QStringLiteral("\u2212"), QStringLiteral("stepDown"), tr("Decrease"), this);
    up_ = stepButton(QStringLiteral("+"), QStringLiteral("stepUp"), tr("Increase"), this);
    row->addWidget(down_);
    row->addWidget(up_);
    connect(down_, &QToolButton::clicked, this, &Stepper::stepDown);
    connect(up_, &QToolButton::clicked, this, &Stepper::stepUp);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateButtons();
}

void Stepper::setValue(qint64 value)
{
    value_ = value;
    updateButtons();
}

void Stepper::setRange(qint64 minimum, qint64 maximum)
{
    minimum_ = std::min(minimum, maximum);
    maximum_ = std::max(minimum, maximum);
    updateButtons();
}

// Only compares before adding or subtracting one, so neither end of qint64 overflows.
qint64 Stepper::stepUpFrom(qint64 value) const
{
    // With range 0 to 10: from -5 a step up gives 0 and from 4 gives 5, while from 10 or from 15
    // it gives the value back, which disables the up button.
    if (value < minimum_)
        return minimum_;
    return value < maximum_ ? value + 1 : value;
}

qint64 Stepper::stepDownFrom(qint64 value) const
{
    if (value > maximum_)
        return maximum_;
    return value > minimum_ ? value - 1 : value;
}

void Stepper::stepUp() { step(stepUpFrom(value_)); }

void Stepper::stepDown() { step(stepDownFrom(value_)); }

void Stepper::step(qint64 to)
{
    // A step that changes nothing, as at a bound, emits nothing.
    if (to == value_)
        return;
    value_ = to;
    updateButtons();
    emit stepped(to);
}

void Stepper::updateButtons()
{
    down_->setEnabled(stepDownFrom(value_) != value_);
    up_->setEnabled(stepUpFrom(value_) != value_);
}

} // namespace quillery
