/*
 * Builds the extract-text form, then looks up two of its widgets by object name: the kind row,
 * whose label gets a fixed right-aligned width, and the pattern field, which updateView colours
 * from the last compile check.
 */
#include "ui/panels/words/ExtractTextActionPanelView.h"

#include "text/UserRegex.h"
#include "ui/components/ColorTable.h"

#include <unicode/uregex.h>

namespace quillery {

namespace {
constexpr int kPickerLabelWidth = 68;
}

ExtractTextActionPanelView::ExtractTextActionPanelView(TextActionExtractText& action, const ScreenContext& context,
                                                       QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    buildForm(*this, rows, FormLayout{.spacing = 5});
    // findChild returns null when no child has the name, so these lookups depend on the object
    // names the form gives its rows.
    auto* kindRow = findChild<PickerRow*>(QStringLiteral("ExtractTextTypeRow"));
    kindRow->label()->setFixedWidth(kPickerLabelWidth);
    kindRow->label()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pattern_ = findChild<QLineEdit*>(QStringLiteral("Regex"));
    refresh();
}

// The same compilation the action's run does.
void ExtractTextActionPanelView::checkPattern()
{
    isValidRegEx_ = UserRegex::compile(options().regex, UREGEX_MULTILINE).has_value();
}

void ExtractTextActionPanelView::optionsChanged()
{
    // The check runs before refresh, so the refresh that follows colours the pattern from the text
    // just written rather than the previous one.
    checkPattern();
    refresh();
    TypedOptionsPanel::optionsChanged();
}

void ExtractTextActionPanelView::onAppear()
{
    checkPattern();
    refresh();
    clearNewMarks(TextActionExtractText::kNewBadge);
}

void ExtractTextActionPanelView::updateView(const Options&)
{
    setTextColor(pattern_, isValidRegEx_ ? normalTextColor() : ColorTable::color(u"red"));
}

} // namespace quillery
