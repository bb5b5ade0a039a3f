#pragma once

#include "actions/encoding/TextActionEncodeDecode.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The direction, the encoding, and whether each line is converted by itself (always shown: it
// applies to decoding too).
class EncodeDecodeActionPanelView final : public TypedOptionsPanel<TextActionEncodeDecode> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Action:"), &Options::encodeORDecode, {u"Encode", u"Decode"}},
        PickerOption{QT_TR_NOOP("Type:"), &Options::encodingType, {u"Base64", u"URL"}},
        ToggleOption{QT_TR_NOOP("Encode each line separately"), &Options::separatedLines},
    };

    EncodeDecodeActionPanelView(TextActionEncodeDecode& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows, FormLayout{.spacing = 10});
    }
};

} // namespace quillery
