#pragma once

#include "actions/characters/TextActionConvertCase.h"
#include "ui/panels/PanelForm.h"

class QToolButton;

namespace quillery {

// The case style and, for title case only, the button of the capitalisation word list.
class ConvertActionPanelView final : public TypedOptionsPanel<TextActionConvertCase> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Case:"), &Options::caseType,
                     {u"Original", u"Upper Case", u"Lower Case", u"Capitalize Each Word", u"Title Case", u"Sentence Case",
                      u"Camel Case", u"Pascal Case", u"Camel Case to Normal", u"Camel Case To Snake Case",
                      u"Random Case", u"aLtErNaTiNg CAsE"},
                     150},
    };

    ConvertActionPanelView(TextActionConvertCase& action, const ScreenContext& context, QWidget* parent = nullptr);

    // Whether the word list is asked for; the button flips it. Local: folding the row resets it.
    [[nodiscard]] bool showingSheet() const { return showingSheet_; }

private:
    bool showingSheet_ = false;
};

} // namespace quillery
