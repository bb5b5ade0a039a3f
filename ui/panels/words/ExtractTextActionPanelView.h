#pragma once

#include "actions/words/TextActionExtractText.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// What to extract, the pattern for "with Regex" and the separator (stored as typed). The pattern
// is red while it does not compile as the action compiles it; the check runs when the panel is
// first shown and before the shared steps of every edit, also of the other two controls.
// Showing the panel clears the kind's "new" marks.
class ExtractTextActionPanelView final : public TypedOptionsPanel<TextActionExtractText> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Extract: "), &Options::extractTextType,
                     {u"with Regex", u"emails", u"links", u"phone numbers", u"dates"}, 165},
        TextOption{QT_TR_NOOP("Regex: "), &Options::regex, 165}.shownWhen([](const Options& options) {
            return options.extractTextType == ExtractTextType::regex;
        }),
        TextOption{QT_TR_NOOP("Separator: "), &Options::separator, 165},
    };

    ExtractTextActionPanelView(TextActionExtractText& action, const ScreenContext& context, QWidget* parent = nullptr);

    // The result of the last check; true until the first.
    [[nodiscard]] bool isValidRegEx() const { return isValidRegEx_; }

protected:
    void optionsChanged() override;
    void onAppear() override;
    void updateView(const Options& options) override;

private:
    void checkPattern();

    bool isValidRegEx_ = true;
    QLineEdit* pattern_ = nullptr;
};

} // namespace quillery
