/*
 * A panel for the remove-empty-lines action: two independent switches, one for trimming lines
 * before the test and one for only double empty lines, each bound to its own option, so any mix of
 * on and off is allowed.
 */
#pragma once

#include "actions/lines/TextActionRemoveEmptyLines.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

class RemoveEmptyLinesActionPanelView final : public TypedOptionsPanel<TextActionRemoveEmptyLines> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        ToggleOption{QT_TR_NOOP("Trim lines before apply"), &Options::trimLinesBeforeApply},
        ToggleOption{QT_TR_NOOP("Only double empty lines"), &Options::onlyDoubleEmptyLines},
    };

    RemoveEmptyLinesActionPanelView(TextActionRemoveEmptyLines& action, const ScreenContext& context,
                                    QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows, FormLayout{.spacing = 12, .margin = -1});
    }
};

} // namespace quillery
