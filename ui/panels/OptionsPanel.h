#pragma once

// An action's options panel
// -------------------------
// A panel edits the options of one action in place. Most panels are declared: a table of rows
// over the members of the action's options struct, which the form builder (PanelForm.h) lays out
// and binds. In its own files, ui/panels/<family>/TrimLinesActionPanelView.h:
//
//     class TrimLinesActionPanelView final : public TypedOptionsPanel<TextActionTrimLines> {
//         Q_OBJECT
//
//     public:
//         static constexpr std::tuple rows{
//             ToggleOption{QT_TR_NOOP("Trim left side"), &Options::leftSide},
//             ToggleOption{QT_TR_NOOP("Trim right side"), &Options::rightSide},
//         };
//
//         TrimLinesActionPanelView(TextActionTrimLines& action, const ScreenContext& context, QWidget* parent)
//             : TypedOptionsPanel(action, context, parent)
//         {
//             buildForm(*this, rows, FormLayout{.spacing = 8});
//         }
//     };
//
// then one case in createOptionsPanel's switch and the two files in ui/CMakeLists.txt. Each row
// names its control after the option's stored key ("LeftSide"), which is how tests find it.
//
// A panel that needs more than rows (a colour, a check, a menu) adds its controls with the
// bindings below and overrides updateView() for what follows the options, onAppear() for what
// happens when it is first shown, or optionsChanged() to do something before the shared steps.
//
// The contract every panel keeps:
//   - a control writes only on a user's signal (textEdited, clicked, activated, a step, a committed
//     number), through the options holder on the main thread, then calls optionsChanged(), which
//     marks the action changed, runs live and saves (WorkflowEditing::optionsEdited); a write the
//     settings file has no room for is taken back, and the controls show the options as they were;
//   - refreshing writes nothing: it fills the controls under QSignalBlocker and sets a field's text
//     only when it differs, so a cursor stays where it is; it follows optionsModified, isNewChanged
//     and the switch between light and dark;
//   - building and showing a panel write, run and save nothing (onAppear may clear "new" marks);
//   - an action that goes away (a sync merge) leaves controls that do nothing.

#include "app/ScreenContext.h"
#include "engine/NewBadge.h"
#include "engine/TextAction.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QWidget>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

class QAbstractButton;
class QComboBox;

namespace quillery {

class IntegerField;
class MyTextEditor;
class Stepper;
class TextField;
class WorkflowEditing;

class OptionsPanel : public QWidget {
    Q_OBJECT

public:
    OptionsPanel(TextAction& action, const ScreenContext& context, QWidget* parent);

    // Null once the action is gone.
    [[nodiscard]] TextAction* action() const { return action_; }

    // Fills every control from the action's current options; writes nothing.
    void refresh();

    // The label as this panel's translation context has it.
    [[nodiscard]] QString translated(const char* text) const;

    // Black in light, white in dark: the text colour of a field that shows a check's result.
    [[nodiscard]] static QColor normalTextColor();
    // Sets a field's text colour through its palette.
    static void setTextColor(QWidget* field, const QColor& color);

protected:
    // The shared steps after a write: mark the action changed, run live, save. A panel that checks
    // something first overrides it and calls this one last.
    virtual void optionsChanged();
    // Once, on the first show that is not the window system's (minimising and restoring repeat
    // nothing). Writes nothing but "new" marks.
    virtual void onAppear() {}
    // Fills the controls; the typed panel runs the bindings' fillers here, then updateView().
    virtual void fillControls() = 0;

    // The "new" marks of the action's kind go: the action's badge and the kind's stored flag.
    // Neither runs nor saves.
    void clearNewMarks(const NewBadge& badge);

    void showEvent(QShowEvent* event) override;

private:
    QPointer<TextAction> action_;
    // The action's stored options as last taken: what a refused write goes back to.
    Dictionary taken_;
    WorkflowEditing& editing_;
    bool appeared_ = false;
};

// The panel of one action class, with its bindings over members of Action::OptionsType. Each
// binding fills its control at once and again on every refresh.
template <typename Action>
class TypedOptionsPanel : public OptionsPanel {
public:
    using Options = typename Action::OptionsType;

    TypedOptionsPanel(Action& action, const ScreenContext& context, QWidget* parent)
        : OptionsPanel(action, context, parent)
    {
    }

    // Null once the action is gone.
    [[nodiscard]] Action* typedAction() const { return static_cast<Action*>(action()); }
    // The action's options now; the defaults once it is gone.
    [[nodiscard]] Options options() const
    {
        const Action* typed = typedAction();
        return typed ? typed->options() : Options{};
    }

    // Writes one option through the holder, then runs the handler. Nothing once the action is gone.
    template <typename Member, typename Value>
    void write(Member Options::*member, Value&& value)
    {
        Action* typed = typedAction();
        if (!typed)
            return;
        typed->updateOptions([&](Options& options) { options.*member = std::forward<Value>(value); });
        optionsChanged();
    }

    // A text field: every edit of its value (keystroke, paste, cut, undo); Return adds nothing.
    void bindText(TextField* field, QString Options::*member);
    // A multi-line editor: every change the user makes.
    void bindText(MyTextEditor* editor, QString Options::*member);
    // A check box or switch: clicked.
    void bindToggle(QAbstractButton* toggle, bool Options::*member);
    // A picker whose entries hold their case's raw value as item data: activated.
    template <typename Enum>
    void bindPicker(QComboBox* picker, Enum Options::*member);
    // A number field: a commit that parses.
    void bindInteger(IntegerField* field, qint64 Options::*member);
    // A stepper: each step that lands in its range.
    void bindStepper(Stepper* stepper, qint64 Options::*member);

    // Runs fill(options) now and on every refresh, with the control's signals blocked.
    void onRefresh(QObject* control, std::function<void(const Options&)> fill)
    {
        {
            const QSignalBlocker blocker(control);
            fill(options());
        }
        fillers_.push_back({QPointer<QObject>(control), std::move(fill)});
    }

protected:
    // What else follows the options (colours, labels); runs after the bindings' fillers.
    virtual void updateView(const Options&) {}

    void fillControls() override
    {
        const Options current = options();
        for (const Filler& filler : fillers_) {
            if (!filler.control)
                continue;
            const QSignalBlocker blocker(filler.control.data());
            filler.fill(current);
        }
        updateView(current);
    }

private:
    struct Filler {
        QPointer<QObject> control;
        std::function<void(const Options&)> fill;
    };
    std::vector<Filler> fillers_;
};

// The picker's entry whose item data is raw.
void selectRawValue(QComboBox* picker, int raw);
// The raw value of the picker's entry at index; -1 for none.
[[nodiscard]] int rawValueAt(const QComboBox* picker, int index);

namespace panel_detail {
// Signal connections kept out of the template so the header needs no widget headers.
void onTextEdited(TextField* field, QObject* context, std::function<void(const QString&)> write);
// Gives the field the value, leaving field and cursor alone when it is the same.
void showText(TextField* field, const QString& text);
void onTextEdited(MyTextEditor* editor, QObject* context, std::function<void(const QString&)> write);
void showText(MyTextEditor* editor, const QString& text);
void onClicked(QAbstractButton* toggle, QObject* context, std::function<void(bool)> write);
void onActivated(QComboBox* picker, QObject* context, std::function<void(int raw)> write);
void onCommitted(IntegerField* field, QObject* context, std::function<void(qint64)> write);
void onStepped(Stepper* stepper, QObject* context, std::function<void(qint64)> write);
void setChecked(QAbstractButton* toggle, bool checked);
void setInteger(IntegerField* field, qint64 value);
void setStepperValue(Stepper* stepper, qint64 value);
} // namespace panel_detail

template <typename Action>
void TypedOptionsPanel<Action>::bindText(TextField* field, QString Options::*member)
{
    panel_detail::onTextEdited(field, this, [this, member](const QString& text) { write(member, text); });
    onRefresh(field, [field, member](const Options& options) { panel_detail::showText(field, options.*member); });
}

template <typename Action>
void TypedOptionsPanel<Action>::bindText(MyTextEditor* editor, QString Options::*member)
{
    panel_detail::onTextEdited(editor, this, [this, member](const QString& text) { write(member, text); });
    onRefresh(editor, [editor, member](const Options& options) { panel_detail::showText(editor, options.*member); });
}

template <typename Action>
void TypedOptionsPanel<Action>::bindToggle(QAbstractButton* toggle, bool Options::*member)
{
    panel_detail::onClicked(toggle, this, [this, member](bool checked) { write(member, checked); });
    onRefresh(toggle, [toggle, member](const Options& options) { panel_detail::setChecked(toggle, options.*member); });
}

template <typename Action>
template <typename Enum>
void TypedOptionsPanel<Action>::bindPicker(QComboBox* picker, Enum Options::*member)
{
    static_assert(std::is_enum_v<Enum>, "A picker edits an enumeration");
    panel_detail::onActivated(picker, this, [this, member](int raw) { write(member, static_cast<Enum>(raw)); });
    onRefresh(picker, [picker, member](const Options& options) { selectRawValue(picker, int(options.*member)); });
}

template <typename Action>
void TypedOptionsPanel<Action>::bindInteger(IntegerField* field, qint64 Options::*member)
{
    panel_detail::onCommitted(field, this, [this, member](qint64 value) { write(member, value); });
    onRefresh(field, [field, member](const Options& options) { panel_detail::setInteger(field, options.*member); });
}

template <typename Action>
void TypedOptionsPanel<Action>::bindStepper(Stepper* stepper, qint64 Options::*member)
{
    panel_detail::onStepped(stepper, this, [this, member](qint64 value) { write(member, value); });
    onRefresh(stepper, [stepper, member](const Options& options) { panel_detail::setStepperValue(stepper, options.*member); });
}

} // namespace quillery
