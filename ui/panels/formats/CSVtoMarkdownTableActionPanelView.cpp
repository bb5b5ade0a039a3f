/*
 * Builds the delimiter and header-row form, then places a hint under the Delimiter label telling
 * how to enter a tab.
 */
#include "ui/panels/formats/CSVtoMarkdownTableActionPanelView.h"

namespace quillery {

CSVtoMarkdownTableActionPanelView::CSVtoMarkdownTableActionPanelView(TextActionCSVtoMarkdown& action,
                                                                     const ScreenContext& context, QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    buildForm(*this, rows, FormLayout{.spacing = 12});
    QLabel* label = findChild<TextRow*>(QStringLiteral("DelimiterRow"))->label();
    QLabel* hint = hintLabel(tr("For tab delimiter set \\t"), this);
    hint->setObjectName(QStringLiteral("DelimiterHint"));
    // The hint goes under the label, not the field.
    putUnder(label, hint);
}

} // namespace quillery
