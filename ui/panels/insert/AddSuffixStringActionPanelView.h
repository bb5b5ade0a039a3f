/*
 * A panel with one text row, 180 wide, that edits the suffix option; the constructor builds the
 * whole form.
 */
#pragma once

#include "actions/insert/TextActionAddSuffix.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The suffix put on every non-empty line.
class AddSuffixStringActionPanelView final : public TypedOptionsPanel<TextActionAddSuffix> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        TextOption{QT_TR_NOOP("Suffix"), &Options::suffix, 180},
    };

    AddSuffixStringActionPanelView(TextActionAddSuffix& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        // With a single row, spacing 0 leaves the layout unchanged.
        buildForm(*this, rows, FormLayout{.spacing = 0});
    }
};

} // namespace quillery
