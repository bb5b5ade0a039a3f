#pragma once

#include "actions/characters/TextActionQuotesConverter.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The direction, at the trailing end of its row. When first shown it clears the kind's "new"
// marks; it neither runs nor saves for that.
class QuotesConverterActionPanelView final : public TypedOptionsPanel<TextActionQuotesConverter> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Convert Quotes:"), &Options::conversion, {u"to Curly", u"to Straight"}},
    };

    QuotesConverterActionPanelView(TextActionQuotesConverter& action, const ScreenContext& context,
                                   QWidget* parent = nullptr);

protected:
    void onAppear() override { clearNewMarks(TextActionQuotesConverter::kNewBadge); }
};

} // namespace quillery
