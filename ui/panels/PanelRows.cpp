/*
 * Builds the rows that panels are made of (text, toggle and picker rows) and the helpers that fill
 * a picker, make a hint line and stack one widget under another. Each row lays its label and
 * control out in a margin-free horizontal layout, so rows sit flush in their panel's column. A
 * width above zero fixes a control's width; otherwise the control takes the free width.
 */
#include "ui/panels/PanelRows.h"

#include "ui/components/TextField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quillery {

namespace {

QHBoxLayout* rowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// A width of 120 fixes the control at 120 px; 0 or less lets it grow sideways while its height
// stays fixed.
void setControlWidth(QWidget* control, int width)
{
    if (width > 0)
        control->setFixedWidth(width);
    else
        control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace

TextRow::TextRow(const QString& label, int fieldWidth, QWidget* parent)
    : TextRow(label, new TextField, fieldWidth, parent)
{
}

// The field is adopted: setParent makes the row its owner, so a field made elsewhere, or the new
// TextField from the other constructor, is deleted with the row.
TextRow::TextRow(const QString& label, TextField* field, int fieldWidth, QWidget* parent)
    : QWidget(parent), label_(new QLabel(label, this)), field_(field)
{
    field_->setParent(this);
    auto* layout = rowLayout(this);
    field_->setPlaceholderText(QString());
    field_->setAccessibleName(label.trimmed());
    setControlWidth(field_, fieldWidth);
    layout->addWidget(label_);
    // A field without a width of its own takes the free width; a fixed one stands at the end.
    if (fieldWidth > 0)
        layout->addStretch(1);
    layout->addWidget(field_, fieldWidth > 0 ? 0 : 1);
}

ToggleRow::ToggleRow(const QString& title, QWidget* parent) : QWidget(parent), checkBox_(new QCheckBox(this))
{
    auto* layout = rowLayout(this);
    auto* label = new QLabel(title, this);
    checkBox_->setAccessibleName(title);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(checkBox_);
}

// A left release inside the row clicks the check box as the user would, which toggles it and emits
// its signals. A release dragged off the row, or one over a disabled box, leaves it unchanged.
void ToggleRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The title's clicks reach the row; the check box takes its own.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && checkBox_->isEnabled())
        checkBox_->click();
    QWidget::mouseReleaseEvent(event);
}

PickerRow::PickerRow(const QString& label, const QStringList& entries, int pickerWidth, QWidget* parent)
    : QWidget(parent), label_(new QLabel(label, this)), picker_(new QComboBox(this))
{
    auto* layout = rowLayout(this);
    fillPicker(picker_, entries);
    picker_->setAccessibleName(label.trimmed());
    if (pickerWidth > 0)
        picker_->setFixedWidth(pickerWidth);
    layout->addWidget(label_);
    layout->addStretch(1);
    layout->addWidget(picker_);
}

// Each item's data is its position: with entries A, B, C, item B holds 1.
void fillPicker(QComboBox* picker, const QStringList& entries)
{
    for (int index = 0; index < entries.size(); ++index)
        picker->addItem(entries[index], index);
}

QLabel* hintLabel(const QString& text, QWidget* parent)
{
    auto* hint = new QLabel(text, parent);
    QFont font = hint->font();
    font.setPointSize(12);
    font.setWeight(QFont::Normal);
    hint->setFont(font);
    hint->setForegroundRole(QPalette::PlaceholderText);
    // Wraps rather than pushing its row's controls past a narrow panel's edge.
    hint->setWordWrap(true);
    return hint;
}

void putUnder(QWidget* above, QWidget* below, int spacing)
{
    // above must already sit in its parent's layout, because both the parent and that layout are
    // used unchecked.
    QWidget* parent = above->parentWidget();
    auto* stack = new QWidget(parent);
    // replaceWidget puts the stack where above stood and hands back the layout item that held
    // above; only that item is deleted, and above moves into the stack.
    delete parent->layout()->replaceWidget(above, stack);
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(above);
    column->addWidget(below);
}

} // namespace quillery
