/*
 * Builds the ChatGPT action's panel: a prompt column holding the instruction editor with its
 * examples, then the model picker row, whose label is aligned to the shared AI label width. On
 * appear it clears the kind's new marks later, then signals the app.
 */
#include "ui/panels/ai/ChatGPTActionPanelView.h"

#include "app/AppManager.h"
#include "ui/panels/ai/AIPanelSupport.h"

namespace quillery {

ChatGPTActionPanelView::ChatGPTActionPanelView(TextActionChatGPT& action, const ScreenContext& context, QWidget* parent)
    : TypedOptionsPanel(action, context, parent), app_(context.app)
{
    QVBoxLayout* column = ai_panel::promptColumn(*this);
    prompt_ = ai_panel::addPrompt(*this, column, &Options::prompt, kPlaceholderText.toString(), context.preferences);
    addRows(*this, column, rows);
    ai_panel::alignLabel(*this, "ModelRow", ai_panel::kLabelWidth);
}

void ChatGPTActionPanelView::onAppear()
{
    clearNewMarksLater(*action(), TextActionChatGPT::kNewBadge,
                       [app = QPointer<AppManager>(&app_)] {
                           if (app)
                               emit app->stateChanged();
                       });
}

} // namespace quillery
