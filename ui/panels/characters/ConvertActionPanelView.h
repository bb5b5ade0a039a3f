#pragma once

#include "actions/characters/TextActionConvertCase.h"
#include "ui/panels/PanelForm.h"

class QDialog;

namespace quillery {

class SheetHost;

// The case style and, for title case only, the button of the capitalisation word list.
class ConvertActionPanelView final : public TypedOptionsPanel<TextActionConvertCase> {
    Q_OBJECT
    Q_PROPERTY(bool showingSheet READ showingSheet WRITE setShowingSheet NOTIFY showingSheetChanged)

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Case:"), &Options::caseType,
                     {u"Original", u"Upper Case", u"Lower Case", u"Capitalize Each Word", u"Title Case", u"Sentence Case",
                      u"Camel Case", u"Pascal Case", u"Camel Case to Normal", u"Camel Case To Snake Case",
                      u"Random Case", u"aLtErNaTiNg CAsE"},
                     150},
    };

    ConvertActionPanelView(TextActionConvertCase& action, const ScreenContext& context, QWidget* parent = nullptr);

    // Whether the word list is shown; the button flips it, closing the sheet clears it. Local:
    // folding the row closes the sheet.
    [[nodiscard]] bool showingSheet() const { return showingSheet_; }
    void setShowingSheet(bool showing);
    // The word-list sheet while it is open, else nullptr.
    [[nodiscard]] QDialog* sheet() const;

signals:
    void showingSheetChanged();

private:
    bool showingSheet_ = false;
    SheetHost* sheets_ = nullptr;
};

} // namespace quillery
