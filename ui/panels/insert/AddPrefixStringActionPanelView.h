/*
 * A panel with one text row, 180 wide, that edits the prefix option; the constructor builds the
 * whole form.
 */
#pragma once

#include "actions/insert/TextActionAddPrefix.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The prefix put on every non-empty line.
class AddPrefixStringActionPanelView final : public TypedOptionsPanel<TextActionAddPrefix> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        TextOption{QT_TR_NOOP("Prefix"), &Options::prefix, 180},
    };

    AddPrefixStringActionPanelView(TextActionAddPrefix& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        // With a single row, spacing 0 leaves the layout unchanged.
        buildForm(*this, rows, FormLayout{.spacing = 0});
    }
};

} // namespace quillery
