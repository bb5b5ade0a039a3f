#pragma once

#include "actions/insert/TextActionRepeatText.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// How many copies and what goes between them; the delimiter's escapes are the run's business.
class RepeatTextActionPanelView final : public TypedOptionsPanel<TextActionRepeatText> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        IntegerOption{QT_TR_NOOP("Times:"), &Options::repetitionsNumber, 1, 44444412},
        TextOption{QT_TR_NOOP("Delimiter:"), &Options::delimiter},
    };

    RepeatTextActionPanelView(TextActionRepeatText& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows);
    }
};

} // namespace quillery
