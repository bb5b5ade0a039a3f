#pragma once

#include "actions/words/TextActionReadingTime.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The reading speed: a narrow number field that takes any whole number (0 included: the run
// reads it as 1) and a stepper that keeps to 1...1000, each writing on its own.
class ReadingTimeActionPanelView final : public TypedOptionsPanel<TextActionReadingTime> {
    Q_OBJECT

public:
    static constexpr int kLabelWidth = 96;
    static constexpr int kFieldWidth = 48;

    static constexpr std::tuple rows{
        IntegerOption{QT_TR_NOOP("Words Per Minute"), &Options::wordsPerMinute, 1, 1000},
    };

    ReadingTimeActionPanelView(TextActionReadingTime& action, const ScreenContext& context, QWidget* parent = nullptr);
};

} // namespace quillery
