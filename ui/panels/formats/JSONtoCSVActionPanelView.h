#pragma once

#include "actions/formats/TextActionJSONtoCSV.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The direction, and the delimiter both directions share (shown whichever is chosen, stored as
// typed; the run reads "\t" as a tab, as the hint under the field says).
class JSONtoCSVActionPanelView final : public TypedOptionsPanel<TextActionJSONtoCSV> {
    Q_OBJECT

public:
    // The box each label stands in, right-aligned.
    static constexpr QSize kLabelBox{98, 25};
    static constexpr int kPickerWidth = 150;

    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Convert:"), &Options::conversion, {u"CSV to JSON", u"JSON to CSV"}, kPickerWidth},
        TextOption{QT_TR_NOOP("Delimiter:"), &Options::delimiter},
    };

    JSONtoCSVActionPanelView(TextActionJSONtoCSV& action, const ScreenContext& context, QWidget* parent = nullptr);
};

} // namespace quillery
