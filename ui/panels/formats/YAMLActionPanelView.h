/*
 * A panel with one picker that chooses between YAML to JSON and JSON to YAML, built in the
 * constructor.
 */
#pragma once

#include "actions/formats/TextActionYAMLtoJSON.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The direction between YAML and JSON.
class YAMLActionPanelView final : public TypedOptionsPanel<TextActionYAMLtoJSON> {
    Q_OBJECT

public:
    // The picker lists its entries in this order, 160 wide; index 0 is YAML to JSON.
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Convert:"), &Options::conversion, {u"YAML to Json", u"JSON to YAML"}, 160},
    };

    YAMLActionPanelView(TextActionYAMLtoJSON& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows, FormLayout{.spacing = 0});
    }
};

} // namespace quillery
