#pragma once

#include "actions/ai/TextActionChatGPT.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

class AppManager;
class PromptEditor;

// The instruction, with examples while it is empty and unfocused, the missing-key notice and the
// model. Edits store no key: the panel reads the stored key live, and writing it back on every
// keystroke could put a stale copy over a newer one. The first show while the kind is new clears
// its marks just after, and tells the screens that follow the whole state to redraw.
class ChatGPTActionPanelView final : public TypedOptionsPanel<TextActionChatGPT> {
    Q_OBJECT

public:
    // The examples, exactly as shown.
    static constexpr QStringView kPlaceholderText =
        u"Examples: \nTranslate input text to Spanish\nWrite a summary of text\nFix any grammar and spelling errors";

    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Model:"), &Options::model, {u"GPT-4", u"GPT-4o", u"GPT-3.5"}, 100},
    };

    ChatGPTActionPanelView(TextActionChatGPT& action, const ScreenContext& context, QWidget* parent = nullptr);

protected:
    void onAppear() override;

private:
    AppManager& app_;
    PromptEditor* prompt_ = nullptr;
};

} // namespace quillery
