#pragma once

#include "actions/words/TextActionReplaceString.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// Find and replace. The find text is red while the action's last run could not use it as a
// pattern (the run reports it on the main thread when it ends), else the normal text colour; the
// replacement keeps the field's own colour.
class ReplaceStringActionPanelView final : public TypedOptionsPanel<TextActionReplaceString> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        TextOption{QT_TR_NOOP("Find"), &Options::replaceString, 165},
        TextOption{QT_TR_NOOP("Replace"), &Options::withString, 165},
        ToggleOption{QT_TR_NOOP("Case Sensitive"), &Options::caseSensitive},
        ToggleOption{QT_TR_NOOP("Regular Expression"), &Options::isRegEx},
    };

    ReplaceStringActionPanelView(TextActionReplaceString& action, const ScreenContext& context, QWidget* parent = nullptr);

protected:
    void updateView(const Options& options) override;

private:
    QLineEdit* find_ = nullptr;
};

} // namespace quillery
