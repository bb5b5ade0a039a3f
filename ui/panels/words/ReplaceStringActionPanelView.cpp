/*
 * Colours the find field from the action's notValidRegEx flag, and refreshes each time the action
 * signals that the flag changed.
 */
#include "ui/panels/words/ReplaceStringActionPanelView.h"

#include "ui/components/ColorTable.h"

namespace quillery {

ReplaceStringActionPanelView::ReplaceStringActionPanelView(TextActionReplaceString& action,
                                                           const ScreenContext& context, QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    buildForm(*this, rows);
    find_ = findChild<QLineEdit*>(QStringLiteral("ReplaceString"));
    connect(&action, &TextActionReplaceString::notValidRegExChanged, this, &OptionsPanel::refresh);
    refresh();
}

void ReplaceStringActionPanelView::updateView(const Options&)
{
    // With no typed action the flag is not read and the field takes the normal colour.
    const TextActionReplaceString* action = typedAction();
    setTextColor(find_, action && action->notValidRegEx() ? ColorTable::color(u"red") : normalTextColor());
}

} // namespace quillery
