#pragma once

#include "actions/insert/TextActionInsertText.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

class MyTextEditor;

// The text to insert (a multi-line editor), where it goes, and the anchor text or the position
// that place needs. One option serves before and after a text; a hidden row keeps its option.
class InserTextActionPanelView final : public TypedOptionsPanel<TextActionInsertText> {
    Q_OBJECT

public:
    static constexpr int kGroupMinimumHeight = 100;
    static constexpr int kGroupMaximumHeight = 350;

    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("At"), &Options::insertType,
                     {u"first line", u"last line", u"every line (position) ", u"before every word", u"after every word",
                      u"before text", u"after text", u"after every character"}},
        TextOption{QT_TR_NOOP("Before Text"), &Options::insetBeforeAfterText, 155}.shownWhen([](const Options& options) {
            return options.insertType == InsertTextType::beforeText || options.insertType == InsertTextType::afterText;
        }),
        StepperOption{QT_TR_NOOP("Position"), &Options::position, 1, 1211}.shownWhen([](const Options& options) {
            return options.insertType == InsertTextType::atPosition;
        }),
    };

    InserTextActionPanelView(TextActionInsertText& action, const ScreenContext& context, QWidget* parent = nullptr);

protected:
    void updateView(const Options& options) override;

private:
    QLabel* anchorLabel_ = nullptr;
};

} // namespace quillery
