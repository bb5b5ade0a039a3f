/*
 * Turns each row the pointer enters during a drag into one move of the dragged action, made
 * through the editing service, and marks that action in the view state as the one being dragged.
 * current_ holds the dragged action from dragStarted, or from the first entered row when no start
 * was reported, until dropped or dragEnded clears it. Each successful move schedules the mark's
 * clearing after kHighlightDuration. A drop clears it at once.
 */
#include "ui/editor/DragRelocateDelegate.h"

#include "app/AppServices.h"
#include "app/ViewState.h"
#include "app/WorkflowEditing.h"

#include <QPointer>

#include <algorithm>

namespace quillery {

DragRelocateDelegate::DragRelocateDelegate(const ScreenContext& context, TextActionSeqPtr sequence)
    : context_(context), sequence_(std::move(sequence))
{
}

void DragRelocateDelegate::dragStarted(const TextActionPtr& action) { current_ = action; }

bool DragRelocateDelegate::entered(const TextActionPtr& target)
{
    if (!target)
        return false;
    // When no start was reported, the first row entered is taken as the dragged one. It then
    // equals target, so that first entry moves nothing.
    if (!current_)
        current_ = target;
    const QString draggedId = current_->id();
    const QString targetId = target->id();
    if (draggedId == targetId)
        return false;
    // A target whose id is no longer in the list gives a negative position and no move.
    const qsizetype to = actionPosition(sequence_->actionsArray(), targetId);
    // Either way the dragged action ends where the target was: below it when dragged down,
    // above it when dragged up.
    if (to < 0 || !context_.editing.moveAction(sequence_, draggedId, to))
        return false;
    context_.viewState.setDraggingAction(current_);
    // The QPointer lets a timer that fires after the view state is gone do nothing.
    context_.services.scheduler->schedule(kHighlightDuration,
                                            [viewState = QPointer<ViewState>(&context_.viewState)] {
                                                if (viewState)
                                                    viewState->setDraggingAction({});
                                            });
    return true;
}

bool DragRelocateDelegate::dropped()
{
    context_.viewState.setDraggingAction({});
    current_.reset();
    return true;
}

void DragRelocateDelegate::dragEnded() { current_.reset(); }

} // namespace quillery
