#pragma once

#include "actions/lines/TextActionReorderLines.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The order the lines are put in; "Shuffle" is the random order.
class ReorderLinesActionPanelView final : public TypedOptionsPanel<TextActionReorderLines> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Sort Lines:"), &Options::reorderType,
                     {u"Original", u"Reverse", u"Alphabetical", u"Shuffle", u"By Length"}},
    };

    ReorderLinesActionPanelView(TextActionReorderLines& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows, FormLayout{.spacing = 0});
    }
};

} // namespace quillery
