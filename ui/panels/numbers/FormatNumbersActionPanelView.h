#pragma once

#include "actions/numbers/TextActionFormatNumbers.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The separators, the fraction digits and the texts around each number. The two separators may be
// the same and the minimum may exceed the maximum: the run decides what that means.
class FormatNumbersActionPanelView final : public TypedOptionsPanel<TextActionFormatNumbers> {
    Q_OBJECT

public:
    // The blanks belong to the labels: they centre the mark in the picker.
    static constexpr QStringView kSeparatorLabels[]{u" none ", u"     .    ", u"     ,    "};

    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Decimal Separator:"), &Options::decimalSeparator, kSeparatorLabels},
        PickerOption{QT_TR_NOOP("Grouping Separator:"), &Options::groupingSeparator, kSeparatorLabels},
        Gap<Options>{5},
        StepperOption{QT_TR_NOOP("Minimum Decimals:"), &Options::minimumFractionDigits, 0, 123451},
        Gap<Options>{5},
        StepperOption{QT_TR_NOOP("Max Decimals:"), &Options::maximumFractionDigits, 0, 123451},
        Gap<Options>{10},
        TextOption{QT_TR_NOOP("Number Prefix"), &Options::numberPrefix, 122},
        TextOption{QT_TR_NOOP("Number Suffix"), &Options::numberSuffix, 122},
    };

    FormatNumbersActionPanelView(TextActionFormatNumbers& action, const ScreenContext& context,
                                 QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows, FormLayout{.spacing = 0});
    }
};

} // namespace quillery
