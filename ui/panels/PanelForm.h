#pragma once

#include "engine/TextActionWithOptions.h"
#include "ui/components/Stepper.h"
#include "ui/panels/IntegerField.h"
#include "ui/panels/OptionsPanel.h"
#include "ui/panels/PanelRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringView>
#include <QVBoxLayout>

#include <array>
#include <cstddef>
#include <tuple>

namespace quillery {

// Declared panels: a table of rows over members of an options struct, which buildForm() lays out
// top to bottom and binds (see OptionsPanel.h for a whole panel). Labels are written with
// QT_TR_NOOP and translated in the panel's context; picker entries are shown as they stand. Each
// control is named after its option's stored key ("CheckText") and its row after the key with
// "Row" added; a member that is not in the options' `fields` table does not compile.

// A row shown only while rule(options) holds; every refresh decides again, and a hidden row keeps
// its option.
template <typename Options>
using ShownWhen = bool (*)(const Options&);

// Called only where a row names a member outside the `fields` table, which stops the compiler.
void rowNamesAMemberThatIsNotAStoredOption();

// The stored key of the member in the options' `fields` table.
template <typename Options, typename Member>
constexpr QStringView storedKey(Member Options::*member)
{
    QStringView key;
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    if constexpr (std::is_same_v<decltype(field.member()), Member Options::*>) {
                        if (field.member() == member)
                            key = field.key();
                    }
                }(),
                ...);
        },
        Options::fields);
    if (key.isEmpty())
        rowNamesAMemberThatIsNotAStoredOption();
    return key;
}

// What every row description has: the label, the option's key and the rule that shows it.
template <typename Options, typename Member>
struct OptionRow {
    constexpr OptionRow(const char* title, Member Options::*option)
        : label(title), member(option), key(storedKey(option))
    {
    }

    const char* label;
    Member Options::*member;
    QStringView key;
    ShownWhen<Options> shown = nullptr;
};

// A TextRow: label, stretch, field `width` wide (0: the free width).
template <typename Options>
struct TextOption : OptionRow<Options, QString> {
    constexpr TextOption(const char* title, QString Options::*option, int fieldWidth = 0)
        : OptionRow<Options, QString>(title, option), width(fieldWidth)
    {
    }
    [[nodiscard]] constexpr TextOption shownWhen(ShownWhen<Options> rule) const
    {
        TextOption row = *this;
        row.shown = rule;
        return row;
    }

    int width;
};

// A ToggleRow.
template <typename Options>
struct ToggleOption : OptionRow<Options, bool> {
    constexpr ToggleOption(const char* title, bool Options::*option) : OptionRow<Options, bool>(title, option) {}
    [[nodiscard]] constexpr ToggleOption shownWhen(ShownWhen<Options> rule) const
    {
        ToggleOption row = *this;
        row.shown = rule;
        return row;
    }
};

// A PickerRow: one entry per case of the enumeration, in raw-value order.
template <typename Options, typename Enum, std::size_t Count>
struct PickerOption : OptionRow<Options, Enum> {
    constexpr PickerOption(const char* title, Enum Options::*option, const QStringView (&labels)[Count], int pickerWidth = 0)
        : OptionRow<Options, Enum>(title, option), width(pickerWidth)
    {
        for (std::size_t index = 0; index < Count; ++index)
            entries[index] = labels[index];
    }
    [[nodiscard]] constexpr PickerOption shownWhen(ShownWhen<Options> rule) const
    {
        PickerOption row = *this;
        row.shown = rule;
        return row;
    }

    std::array<QStringView, Count> entries{};
    int width;
};

// Label, a number field and a stepper over [minimum, maximum], both on the member. The field
// takes any whole number; only the stepper keeps to the range.
template <typename Options>
struct IntegerOption : OptionRow<Options, qint64> {
    enum Frame { bordered, borderless };

    constexpr IntegerOption(const char* title, qint64 Options::*option, qint64 low, qint64 high, Frame border = bordered)
        : OptionRow<Options, qint64>(title, option), minimum(low), maximum(high), frame(border)
    {
    }
    [[nodiscard]] constexpr IntegerOption shownWhen(ShownWhen<Options> rule) const
    {
        IntegerOption row = *this;
        row.shown = rule;
        return row;
    }

    qint64 minimum;
    qint64 maximum;
    Frame frame;
};

// Label, the value as text (format, or the plain decimal) and a stepper over [minimum, maximum],
// the only editor of the member.
template <typename Options>
struct StepperOption : OptionRow<Options, qint64> {
    constexpr StepperOption(const char* title, qint64 Options::*option, qint64 low, qint64 high,
                            QString (*formatter)(qint64) = nullptr)
        : OptionRow<Options, qint64>(title, option), minimum(low), maximum(high), format(formatter)
    {
    }
    [[nodiscard]] constexpr StepperOption shownWhen(ShownWhen<Options> rule) const
    {
        StepperOption row = *this;
        row.shown = rule;
        return row;
    }

    qint64 minimum;
    qint64 maximum;
    QString (*format)(qint64);
};

// Empty space `height` high between two rows (the column's spacing stands on both sides of it).
template <typename Options>
struct Gap {
    int height;
    ShownWhen<Options> shown = nullptr;

    [[nodiscard]] constexpr Gap shownWhen(ShownWhen<Options> rule) const
    {
        Gap gap = *this;
        gap.shown = rule;
        return gap;
    }
};

// A thin line across the column.
template <typename Options>
struct Divider {
    ShownWhen<Options> shown = nullptr;

    [[nodiscard]] constexpr Divider shownWhen(ShownWhen<Options> rule) const
    {
        Divider divider = *this;
        divider.shown = rule;
        return divider;
    }
};

// The column of a declared panel: its spacing between rows and margins around them (-1: the
// style's default).
struct FormLayout {
    int spacing = 4;
    int margin = 0;
};

// The panel's column, made once.
QVBoxLayout* formColumn(QWidget& panel, FormLayout layout = {});

// A horizontal line, sunken like the editor's dividers.
QWidget* dividerLine(QWidget* parent);

namespace form_detail {

// Adds the widget to the column; it follows the rule, if any, on every refresh.
template <typename Panel>
void addShownWhen(Panel& panel, QBoxLayout* column, QWidget* widget, ShownWhen<typename Panel::Options> rule)
{
    column->addWidget(widget);
    if (rule)
        panel.onRefresh(widget, [widget, rule](const auto& options) { widget->setHidden(!rule(options)); });
}

// Names the control and its row after the key; the row follows its rule on every refresh.
template <typename Panel, typename Row>
void place(Panel& panel, QBoxLayout* column, QWidget* rowWidget, QWidget* control, const Row& row)
{
    const QString key = row.key.toString();
    control->setObjectName(key);
    rowWidget->setObjectName(key + QStringLiteral("Row"));
    addShownWhen(panel, column, rowWidget, row.shown);
}

// Label (named key + "Label"), the value, then the stepper.
QWidget* numberRow(const QString& key, const QString& label, QWidget* value, Stepper* stepper, QWidget* parent);

template <typename Panel>
void addRow(Panel& panel, QBoxLayout* column, const TextOption<typename Panel::Options>& row)
{
    auto* widget = new TextRow(panel.translated(row.label), row.width, &panel);
    panel.bindText(widget->field(), row.member);
    place(panel, column, widget, widget->field(), row);
}

template <typename Panel>
void addRow(Panel& panel, QBoxLayout* column, const ToggleOption<typename Panel::Options>& row)
{
    auto* widget = new ToggleRow(panel.translated(row.label), &panel);
    panel.bindToggle(widget->checkBox(), row.member);
    place(panel, column, widget, widget->checkBox(), row);
}

template <typename Panel, typename Enum, std::size_t Count>
void addRow(Panel& panel, QBoxLayout* column, const PickerOption<typename Panel::Options, Enum, Count>& row)
{
    QStringList entries;
    for (QStringView entry : row.entries)
        entries << entry.toString();
    auto* widget = new PickerRow(panel.translated(row.label), entries, row.width, &panel);
    panel.bindPicker(widget->picker(), row.member);
    place(panel, column, widget, widget->picker(), row);
}

template <typename Panel>
void addRow(Panel& panel, QBoxLayout* column, const IntegerOption<typename Panel::Options>& row)
{
    auto* field = new IntegerField(&panel);
    field->setFrame(row.frame == IntegerOption<typename Panel::Options>::bordered);
    auto* stepper = new Stepper(row.minimum, row.maximum, &panel);
    stepper->setObjectName(row.key.toString() + QStringLiteral("Stepper"));
    QWidget* widget = numberRow(row.key.toString(), panel.translated(row.label), field, stepper, &panel);
    panel.bindInteger(field, row.member);
    panel.bindStepper(stepper, row.member);
    place(panel, column, widget, field, row);
}

template <typename Panel>
void addRow(Panel& panel, QBoxLayout* column, const StepperOption<typename Panel::Options>& row)
{
    auto* value = new QLabel(&panel);
    value->setObjectName(row.key.toString() + QStringLiteral("Value"));
    auto* stepper = new Stepper(row.minimum, row.maximum, &panel);
    QWidget* widget = numberRow(row.key.toString(), panel.translated(row.label), value, stepper, &panel);
    panel.bindStepper(stepper, row.member);
    panel.onRefresh(value, [value, member = row.member, format = row.format](const auto& options) {
        const qint64 number = options.*member;
        value->setText(format ? format(number) : QString::number(number));
    });
    place(panel, column, widget, stepper, row);
}

template <typename Panel>
void addRow(Panel& panel, QBoxLayout* column, const Gap<typename Panel::Options>& row)
{
    auto* gap = new QWidget(&panel);
    gap->setFixedHeight(row.height);
    addShownWhen(panel, column, gap, row.shown);
}

template <typename Panel>
void addRow(Panel& panel, QBoxLayout* column, const Divider<typename Panel::Options>& row)
{
    addShownWhen(panel, column, dividerLine(&panel), row.shown);
}

} // namespace form_detail

// Lays out and binds the rows in the column, in table order.
template <typename Panel, typename... Rows>
void addRows(Panel& panel, QBoxLayout* column, const std::tuple<Rows...>& rows)
{
    std::apply([&](const auto&... row) { (form_detail::addRow(panel, column, row), ...); }, rows);
}

// The whole panel from its rows.
template <typename Panel, typename... Rows>
void buildForm(Panel& panel, const std::tuple<Rows...>& rows, FormLayout layout = {})
{
    addRows(panel, formColumn(panel, layout), rows);
}

} // namespace quillery
