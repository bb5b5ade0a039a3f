/*
 * Builds the case-conversion panel: the case picker, then a row that is shown only while title
 * case is chosen. That row holds a button toggling the capitalisation word-list sheet. The sheet
 * is registered with a SheetHost under the showingSheet property. The registered factory builds a
 * CustomWordsListSheetView in the window it is given.
 */
#include "ui/panels/characters/ConvertActionPanelView.h"

#include "ui/components/IconLibrary.h"
#include "ui/components/SheetHost.h"
#include "ui/panels/characters/CustomWordsListSheetView.h"

#include <QToolButton>

namespace quillery {

namespace {
constexpr int kWordListIconSize = 22;
}

ConvertActionPanelView::ConvertActionPanelView(TextActionConvertCase& action, const ScreenContext& context,
                                               QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    QVBoxLayout* column = formColumn(*this);
    addRows(*this, column, rows);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("WordListRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 8, 0, 1);
    layout->addStretch(1);
    auto* button = new QToolButton(row);
    button->setObjectName(QStringLiteral("CapitalizationDictionary"));
    button->setIcon(IconLibrary::icon(u"list.bullet.circle"));
    button->setIconSize(QSize(kWordListIconSize, kWordListIconSize));
    button->setAutoRaise(true);
    button->setToolTip(tr("Capitalization Dictionary"));
    button->setAccessibleName(button->toolTip());
    layout->addWidget(button);
    sheets_ = new SheetHost(this, this);
    // context is captured by copy, because the sheet may be built after this constructor's
    // reference argument is gone.
    sheets_->registerSheet(this, "showingSheet", [context](QWidget* window) {
        return new CustomWordsListSheetView(context, window);
    });
    sheets_->bindControl(button, this, "showingSheet");
    // The click flips the property rather than setting it, so a second click clears it.
    connect(button, &QToolButton::clicked, this, [this] { setShowingSheet(!showingSheet_); });
    form_detail::addShownWhen(*this, column, row,
                              [](const Options& options) { return options.caseType == ConvertCaseType::titleCase; });
}

} // namespace quillery

namespace quillery {

void ConvertActionPanelView::setShowingSheet(bool showing)
{
    // Writing the current value again emits nothing.
    if (showing == showingSheet_)
        return;
    showingSheet_ = showing;
    emit showingSheetChanged();
}

// Asks the host for the dialog registered under showingSheet for this panel.
QDialog* ConvertActionPanelView::sheet() const { return sheets_->dialog(this, "showingSheet"); }

} // namespace quillery
