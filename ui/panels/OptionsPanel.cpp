/*
 * Holds the action through a QPointer, keeps the stored options last taken, refreshes on the
 * action's and the appearance's signals, and hands each write to WorkflowEditing. The panel_detail
 * helpers connect each control's signal with the panel as context, so a connection ends when the
 * panel is destroyed. The fillers give each control its value through setters that compare before
 * they set.
 */
#include "ui/panels/OptionsPanel.h"

#include "app/WorkflowEditing.h"
#include "engine/FlagStore.h"
#include "ui/components/Appearance.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/Stepper.h"
#include "ui/components/TextField.h"
#include "ui/panels/IntegerField.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QShowEvent>


namespace quillery {

OptionsPanel::OptionsPanel(TextAction& action, const ScreenContext& context, QWidget* parent)
    : QWidget(parent), action_(&action), taken_(action.storedDictionary()), editing_(context.editing)
{
    // The panel is the context of these connections, so they end with it.
    connect(&action, &TextAction::optionsModified, this, &OptionsPanel::refresh);
    connect(&action, &TextAction::isNewChanged, this, &OptionsPanel::refresh);
    connect(&Appearance::instance(), &Appearance::changed, this, &OptionsPanel::refresh);
}

void OptionsPanel::refresh()
{
    // action_ becomes null when the action is destroyed, so a late signal fills nothing.
    if (action_)
        fillControls();
}

QString OptionsPanel::translated(const char* text) const
{
    // metaObject() gives the most derived class, so each panel's QT_TR_NOOP labels are looked up
    // in the context of its own class name.
    return QCoreApplication::translate(metaObject()->className(), text);
}

QColor OptionsPanel::normalTextColor() { return Appearance::isDark() ? QColor(Qt::white) : QColor(Qt::black); }

void OptionsPanel::setTextColor(QWidget* field, const QColor& color)
{
    QPalette palette = field->palette();
    // An equal colour skips setPalette, so a refresh does not give the field a new palette each
    // time.
    if (palette.color(QPalette::Text) == color)
        return;
    palette.setColor(QPalette::Text, color);
    field->setPalette(palette);
}

void OptionsPanel::optionsChanged()
{
    // taken_ takes the newly stored options only when optionsEdited returns true. Otherwise it
    // keeps the options last taken.
    if (action_ && editing_.optionsEdited(*action_, taken_))
        taken_ = action_->storedDictionary();
}

void OptionsPanel::clearNewMarks(const NewBadge& badge)
{
    if (action_)
        action_->setIsNew(false);
    // The flag is cleared even when the action is gone, because it is stored for the kind.
    FlagStore::current()->setFlag(badge.key(), false);
}

void OptionsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows the window system sends (restoring a minimised window) return early, and appeared_
    // stops onAppear from running a second time.
    if (event->spontaneous() || appeared_)
        return;
    appeared_ = true;
    if (action_)
        onAppear();
}

void selectRawValue(QComboBox* picker, int raw)
{
    // findData gives -1 for a raw value that no entry holds, which clears the selection. An equal
    // index is not set again.
    const int index = picker->findData(raw);
    if (index != picker->currentIndex())
        picker->setCurrentIndex(index);
}

int rawValueAt(const QComboBox* picker, int index)
{
    bool ok = false;
    const int raw = picker->itemData(index).toInt(&ok);
    // An index past the end gives an empty QVariant, and data that is not a number fails toInt;
    // both give -1.
    return ok ? raw : -1;
}

namespace panel_detail {

void onTextEdited(TextField* field, QObject* context, std::function<void(const QString&)> write)
{
    QObject::connect(field, &TextField::valueEdited, context, std::move(write));
}

void showText(TextField* field, const QString& text) { field->setValue(text); }

void onTextEdited(MyTextEditor* editor, QObject* context, std::function<void(const QString&)> write)
{
    QObject::connect(editor, &MyTextEditor::textEdited, context, std::move(write));
}

// The editor compares before it sets, so its cursor stays where it is.
void showText(MyTextEditor* editor, const QString& text) { editor->setText(text); }

void onClicked(QAbstractButton* toggle, QObject* context, std::function<void(bool)> write)
{
    QObject::connect(toggle, &QAbstractButton::clicked, context, std::move(write));
}

void onActivated(QComboBox* picker, QObject* context, std::function<void(int raw)> write)
{
    // activated reports an index. It is turned into that entry's raw value, and an entry with no
    // usable value (-1) writes nothing.
    QObject::connect(picker, &QComboBox::activated, context, [picker, write = std::move(write)](int index) {
        const int raw = rawValueAt(picker, index);
        if (raw >= 0)
            write(raw);
    });
}

void onCommitted(IntegerField* field, QObject* context, std::function<void(qint64)> write)
{
    // committed fires only for text that parses, so unparsable text never reaches the write.
    QObject::connect(field, &IntegerField::committed, context, std::move(write));
}

void onStepped(Stepper* stepper, QObject* context, std::function<void(qint64)> write)
{
    QObject::connect(stepper, &Stepper::stepped, context, std::move(write));
}

void setChecked(QAbstractButton* toggle, bool checked)
{
    if (toggle->isChecked() != checked)
        toggle->setChecked(checked);
}

void setInteger(IntegerField* field, qint64 value) { field->setValue(value); }

void setStepperValue(Stepper* stepper, qint64 value) { stepper->setValue(value); }

} // namespace panel_detail

} // namespace quillery
