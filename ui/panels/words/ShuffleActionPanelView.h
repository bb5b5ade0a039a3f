#pragma once

#include "actions/words/TextActionShuffle.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// What is shuffled, and the boundaries that stay: words only when characters are shuffled, lines
// unless lines are. A hidden switch keeps its option.
class ShuffleActionPanelView final : public TypedOptionsPanel<TextActionShuffle> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Shuffle "), &Options::shuffleType, {u"characters", u"words", u"lines"}, 150},
        ToggleOption{QT_TR_NOOP("Keep word separation"), &Options::keepWords}.shownWhen([](const Options& options) {
            return options.shuffleType == TextActionShuffleType::characters;
        }),
        ToggleOption{QT_TR_NOOP("Keep line separation"), &Options::separatedLines}.shownWhen([](const Options& options) {
            return options.shuffleType != TextActionShuffleType::lines;
        }),
    };

    ShuffleActionPanelView(TextActionShuffle& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows, FormLayout{.spacing = 10});
    }
};

} // namespace quillery
