/*
 * Ties a sequence's detail page to the application. Showing the page sets its title in the nearest
 * NavigationStack and selects the sequence in AppManager. A library change to the row holding this
 * same sequence object sets the title again.
 */
#include "ui/screens/ActionSeqDetailView.h"

#include "app/AppManager.h"
#include "ui/components/NavigationStack.h"

namespace quillery {

ActionSeqDetailView::ActionSeqDetailView(AppManager& app, std::shared_ptr<TextActionSeq> seq, QWidget* parent)
    : QWidget(parent), app_(app), seq_(std::move(seq))
{
    // A rename is announced as a changed row of the library.
    connect(&app_.library(), &WorkflowLibrary::workflowChanged, this, [this](int row) {
        const SequenceList& workflows = app_.library().workflowsSeqArray();
        // The row is bounds-checked against the current array and compared by pointer, so only
        // this exact sequence object triggers an update.
        if (row >= 0 && row < int(workflows.size()) && workflows[row] == seq_)
            updateTitle();
    });
}

void ActionSeqDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTitle();
    app_.setSelectedActionsSeq(seq_);
}

void ActionSeqDetailView::updateTitle()
{
    // Walks up to the nearest NavigationStack ancestor; with none, no title is set.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* stack = qobject_cast<NavigationStack*>(ancestor)) {
            stack->setTitle(this, seq_ ? seq_->name() : QString());
            return;
        }
    }
}

} // namespace quillery
