#pragma once

#include "actions/dates/TextActionAddDate.h"
#include "ui/panels/PanelForm.h"

class QToolButton;

namespace quillery {

// Where the date goes, the text or position that place needs (one text option serves before,
// after and in place of a text), the pattern, and the button that shows the pattern symbols. When
// it is first shown it clears the action's "new" badge (never the kind's stored flag, which the
// run clears) and gives an empty pattern the locale's short date and time, then runs the shared
// steps.
class AddDateActionPanelView final : public TypedOptionsPanel<TextActionAddDate> {
    Q_OBJECT

public:
    // "Text:" stands right-aligned in at least this width; the other two labels take their own.
    static constexpr int kTextLabelMinimumWidth = 59;

    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Insert at:"), &Options::textPosition,
                     {u"first line", u"last line", u"every line", u"before text", u"after text", u"replace text"}},
        TextOption{QT_TR_NOOP("Text:"), &Options::insetBeforeAfterText}.shownWhen([](const Options& options) {
            return options.textPosition == AddTextPositionType::beforeText
                || options.textPosition == AddTextPositionType::afterText
                || options.textPosition == AddTextPositionType::replaceText;
        }),
        StepperOption{QT_TR_NOOP("Position:"), &Options::position, 1, 1211}.shownWhen([](const Options& options) {
            return options.textPosition == AddTextPositionType::atPosition;
        }),
        TextOption{QT_TR_NOOP("Format:"), &Options::format},
    };

    AddDateActionPanelView(TextActionAddDate& action, const ScreenContext& context, QWidget* parent = nullptr);

    // Whether the symbols' popup is open.
    [[nodiscard]] bool showingSheet() const;

protected:
    void onAppear() override;
    void updateView(const Options& options) override;

private:
    QLabel* textLabel_ = nullptr;
    QToolButton* help_ = nullptr;
};

} // namespace quillery
