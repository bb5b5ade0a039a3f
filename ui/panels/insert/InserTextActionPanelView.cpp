/*
 * Builds the insert-text panel: a titled multi-line editor bound by hand to insetText, then the
 * header's rows, then one refresh so the rows and the anchor label match the stored options.
 * updateView names the anchor row by placement.
 */
#include "ui/panels/insert/InserTextActionPanelView.h"

#include "app/Preferences.h"
#include "ui/components/MyTextEditor.h"

namespace quillery {

InserTextActionPanelView::InserTextActionPanelView(TextActionInsertText& action, const ScreenContext& context,
                                                   QWidget* parent)
    : TypedOptionsPanel(action, context, parent)
{
    QVBoxLayout* column = formColumn(*this, FormLayout{.spacing = 10});

    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("InsetTextRow"));
    // The editor group grows with the panel, but only between 100 and 350 high.
    group->setMinimumHeight(kGroupMinimumHeight);
    group->setMaximumHeight(kGroupMaximumHeight);
    auto* groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(tr("Insert Text"), group);
    title->setContentsMargins(0, 3, 3, 0);
    groupColumn->addWidget(title);
    // The editor's font size follows the preference binding.
    auto* editor = new MyTextEditor(context.preferences.bindableFontSize(), group);
    editor->setObjectName(QStringLiteral("InsetText"));
    editor->setAccessibleName(title->text());
    groupColumn->addWidget(editor, 1);
    column->addWidget(group);
    // Every edit writes insetText; the refresh callback below compares first, so a written value
    // isn't set back into the editor.
    connect(editor, &MyTextEditor::textEdited, this, [this](const QString& text) { write(&Options::insetText, text); });
    onRefresh(editor, [editor](const Options& options) {
        // Setting only on a difference avoids replacing the user's just-typed text with the same
        // text.
        if (editor->text() != options.insetText)
            editor->setText(options.insetText);
    });

    addRows(*this, column, rows);
    anchorLabel_ = findChild<TextRow*>(QStringLiteral("InsetBeforeAfterTextRow"))->label();
    refresh();
}

void InserTextActionPanelView::updateView(const Options& options)
{
    // Only afterText shows "After Text"; every other placement, hidden rows included, shows
    // "Before Text".
    const QString label = options.insertType == InsertTextType::afterText ? tr("After Text") : tr("Before Text");
    if (anchorLabel_->text() != label)
        anchorLabel_->setText(label);
}

} // namespace quillery
