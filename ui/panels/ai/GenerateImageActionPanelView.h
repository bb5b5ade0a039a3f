#pragma once

#include "actions/ai/TextActionGenerateImage.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

class PromptEditor;

// The picture's description, with an example while it is empty and unfocused, the missing-key
// notice and the size. The first show while the kind is new clears its marks just after.
class GenerateImageActionPanelView final : public TypedOptionsPanel<TextActionGenerateImage> {
    Q_OBJECT

public:
    // The example, exactly as shown.
    static constexpr QStringView kPlaceholderText =
        u"Example: \nGenerate a black and white image \n\nNote: \nIf empty will use only input text";

    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Size:"), &Options::resolution, {u"1024x1024", u"1792x1024", u"1024x1792"}, 150},
    };

    GenerateImageActionPanelView(TextActionGenerateImage& action, const ScreenContext& context, QWidget* parent = nullptr);

protected:
    void onAppear() override;

private:
    PromptEditor* prompt_ = nullptr;
};

} // namespace quillery
