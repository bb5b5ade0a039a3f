/*
 * A panel for the trim-lines action with two switches, one per side of a line, each writing only
 * its own boolean option; the form is built once in the constructor, with rows 8 apart.
 */
#pragma once

#include "actions/lines/TextActionTrimLines.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// Which sides of each line are trimmed; both may be off.
class TrimLinesActionPanelView final : public TypedOptionsPanel<TextActionTrimLines> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        ToggleOption{QT_TR_NOOP("Trim left side"), &Options::leftSide},
        ToggleOption{QT_TR_NOOP("Trim right side"), &Options::rightSide},
    };

    TrimLinesActionPanelView(TextActionTrimLines& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows, FormLayout{.spacing = 8});
    }
};

} // namespace quillery
