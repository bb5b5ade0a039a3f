/*
 * A panel for the filter-words action: a picker of four tests written to filterWordsType, and one
 * text field written to checkText that has no shownWhen, so it stays visible whatever the test.
 */
#pragma once

#include "actions/words/TextActionFilterWords.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// Which words go; the text row shows for all four tests.
class FilterWordsActionPanelView final : public TypedOptionsPanel<TextActionFilterWords> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Delete Words"), &Options::filterWordsType,
                     {u"containing text", u"starting with text", u"not containing text", u"not starting with text"}},
        TextOption{QT_TR_NOOP("Text"), &Options::checkText, 133},
    };

    FilterWordsActionPanelView(TextActionFilterWords& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows, FormLayout{.spacing = 10});
    }
};

} // namespace quillery
