/*
 * Builds the image action's panel: the description editor with its example in a prompt column,
 * then the size picker. On appear it clears the kind's new marks later.
 */
#include "ui/panels/ai/GenerateImageActionPanelView.h"

#include "ui/panels/ai/AIPanelSupport.h"

namespace quillery {

GenerateImageActionPanelView::GenerateImageActionPanelView(TextActionGenerateImage& action, const ScreenContext& context,
                                                           QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    QVBoxLayout* column = ai_panel::promptColumn(*this);
    prompt_ = ai_panel::addPrompt(*this, column, &Options::prompt, kPlaceholderText.toString(), context.preferences);
    addRows(*this, column, rows);
    // The size row's label takes the shared AI label width, as the model row does on the ChatGPT
    // panel.
    ai_panel::alignLabel(*this, "ResolutionRow", ai_panel::kLabelWidth);
}

void GenerateImageActionPanelView::onAppear() { clearNewMarksLater(*action(), TextActionGenerateImage::kNewBadge); }

} // namespace quillery
