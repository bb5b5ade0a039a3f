#pragma once

#include "actions/characters/TextActionSpecialTransformations.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The letter style; each entry is written in its own style, so the menu previews them.
class SpecialTransformationsActionPanelView final : public TypedOptionsPanel<TextActionSpecialTransformations> {
    Q_OBJECT

public:
    SpecialTransformationsActionPanelView(TextActionSpecialTransformations& action, const ScreenContext& context,
                                          QWidget* parent = nullptr);
};

} // namespace quillery
