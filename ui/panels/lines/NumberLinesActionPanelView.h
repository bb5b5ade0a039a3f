#pragma once

#include "actions/lines/TextActionNumberLines.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// Where the number goes, its texts, width, start and step, Roman numerals and empty lines. The
// numbers change only by their steppers.
class NumberLinesActionPanelView final : public TypedOptionsPanel<TextActionNumberLines> {
    Q_OBJECT

public:
    // The digit count zero-padded to its own width, as the run pads its numbers: 3 shows "003".
    // Outside 1...121 (an imported value) the plain number, never a label of a billion zeros.
    static QString digitsText(qint64 digits);

    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Position"), &Options::numberPositionType, {u"at the beginning", u"at the end"}},
        TextOption{QT_TR_NOOP("Prefix"), &Options::numberPrefix, 122},
        TextOption{QT_TR_NOOP("Suffix"), &Options::numberSuffix, 122},
        StepperOption{QT_TR_NOOP("Digits:"), &Options::numberOfDigits, 1, 121, &digitsText},
        StepperOption{QT_TR_NOOP("Start from:"), &Options::startValue, -10001, 44444412},
        StepperOption{QT_TR_NOOP("Step:"), &Options::stepValue, -10001, 44444412},
        ToggleOption{QT_TR_NOOP("Roman Numerals"), &Options::romanNumerals},
        ToggleOption{QT_TR_NOOP("Ignore Empty Lines"), &Options::ignoreEmptyLines},
    };

    NumberLinesActionPanelView(TextActionNumberLines& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows);
    }
};

inline QString NumberLinesActionPanelView::digitsText(qint64 digits)
{
    const QString plain = QString::number(digits);
    return digits >= 1 && digits <= 121 ? plain.rightJustified(int(digits), u'0') : plain;
}

} // namespace quillery
