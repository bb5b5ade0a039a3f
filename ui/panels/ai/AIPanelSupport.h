#pragma once

#include "app/Preferences.h"
#include "ui/components/MyTextEditor.h"
#include "ui/panels/PanelForm.h"
#include "ui/panels/ai/MissingKeyNotice.h"
#include "ui/panels/ai/PromptEditor.h"

#include <functional>

namespace quillery {

class NewBadge;
class TextAction;

// While the kind's "new" flag is set, queues on the main thread the clearing of the action's badge
// and of the flag, then then(). The action is the step's context object, so the step goes when
// the action does; it touches nothing of the panel, which a folded row has deleted by then.
void clearNewMarksLater(TextAction& action, const NewBadge& badge, std::function<void()> then = {});

// What the three AI panels share in their layout.
namespace ai_panel {

// Pickers' label column, right-aligned: the AI panels' width and the speech panel's.
inline constexpr int kLabelWidth = 68;
inline constexpr int kSpeechLabelWidth = 98;

// The prompt panels' column: 2 px between items and at least 200 px high.
QVBoxLayout* promptColumn(QWidget& panel);
// Gives the picker row's label its fixed width, its text at the trailing edge.
void alignLabel(QWidget& panel, const char* rowName, int width);

// The title "Prompt", the prompt editor bound to the member, the missing-key notice and 5 px of
// space, in the column.
template <typename Panel>
PromptEditor* addPrompt(Panel& panel, QVBoxLayout* column, QString Panel::Options::*prompt, const QString& placeholder,
                        Preferences& preferences)
{
    auto* title = new QLabel(panel.translated(QT_TR_NOOP("Prompt")), &panel);
    column->addWidget(title);
    auto* editor = new PromptEditor(preferences.bindableFontSize(), placeholder, &panel);
    editor->editor()->setObjectName(QStringLiteral("Prompt"));
    editor->editor()->setAccessibleName(title->text());
    panel.bindText(editor->editor(), prompt);
    column->addWidget(editor, 1);
    column->addWidget(new MissingKeyNotice(preferences, &panel));
    column->addSpacing(5);
    return editor;
}

} // namespace ai_panel

} // namespace quillery
