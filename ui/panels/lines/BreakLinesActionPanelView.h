/*
 * A form for the break-lines action: one picker chooses where each line breaks, and the two rows
 * below it show only for the choices that read them. The form is built once, in the constructor,
 * from rows with 10 between them.
 */
#pragma once

#include "actions/lines/TextActionBreakLines.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// Where lines break; the text to break at, or the characters per line, only for the choices that
// use them.
class BreakLinesActionPanelView final : public TypedOptionsPanel<TextActionBreakLines> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Break"), &Options::actionType,
                     {u"after every word", u"after every sentence", u"after text", u"before text",
                      u"after every character", u"after number of characters"}},
        TextOption{QT_TR_NOOP("Text"), &Options::characterForBreak, 155}.shownWhen([](const Options& options) {
            // One Text row serves both text-based choices, after text and before text; the other
            // four choices never show it.
            return options.actionType == BreakLinesActionTypes::afterChar
                || options.actionType == BreakLinesActionTypes::beforeChar;
        }),
        IntegerOption{QT_TR_NOOP("Number:"), &Options::position, 1, 44444412, IntegerOption<Options>::borderless}
            .shownWhen([](const Options& options) { return options.actionType == BreakLinesActionTypes::atMaxPosition; }),
    };

    BreakLinesActionPanelView(TextActionBreakLines& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows, FormLayout{.spacing = 10});
    }
};

} // namespace quillery
