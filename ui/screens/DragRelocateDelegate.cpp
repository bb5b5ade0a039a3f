/*
 * Reorders a sequence's actions while one is dragged over another. dragStarted records the dragged
 * action, each entered moves it to the target's position and saves, and dropped or dragEnded
 * forget it. Every move pauses result updates and marks the dragged action in the view state until
 * the scheduled delay clears it.
 */
#include "ui/screens/DragRelocateDelegate.h"

#include "app/AppManager.h"

#include <QPointer>

#include <algorithm>

namespace quillery {

qsizetype actionPosition(const ActionList& actions, const QString& id)
{
    // Finds the position by id, skipping null entries, and gives -1 when the id is absent.
    const auto it = std::find_if(actions.begin(), actions.end(),
                                 [&](const TextActionPtr& action) { return action && action->id() == id; });
    return it == actions.end() ? -1 : qsizetype(it - actions.begin());
}

DragRelocateDelegate::DragRelocateDelegate(AppManager& manager, TextActionSeqPtr sequence)
    : manager_(manager), sequence_(std::move(sequence))
{
}

void DragRelocateDelegate::dragStarted(const TextActionPtr& action) { current_ = action; }

bool DragRelocateDelegate::entered(const TextActionPtr& target)
{
    if (!target)
        return false;
    // An entered call with no recorded drag adopts the target as the dragged action, and so moves
    // nothing this time.
    if (!current_)
        current_ = target;
    const QString draggedId = current_->id();
    const QString targetId = target->id();
    if (draggedId == targetId)
        return false;
    ActionList actions = sequence_->actionsArray();
    const qsizetype from = actionPosition(actions, draggedId);
    const qsizetype to = actionPosition(actions, targetId);
    if (from < 0 || to < 0)
        return false;
    // Either way the dragged action ends where the target was: below it when dragged down,
    // above it when dragged up.
    TextActionPtr moved = actions[size_t(from)];
    // For example, in [A, B, C, D], dropping A onto C erases index 0 and inserts at 2, giving [B,
    // C, A, D]; dropping D onto B erases index 3 and inserts at 1, giving [A, D, B, C].
    actions.erase(actions.begin() + from);
    actions.insert(actions.begin() + to, std::move(moved));
    sequence_->setActionsArray(std::move(actions));

    manager_.pauseResultUpdates();
    manager_.viewState().setDraggingAction(current_);
    manager_.services().scheduler->schedule(kHighlightDuration,
                                            [viewState = QPointer<ViewState>(&manager_.viewState())] {
                                                if (viewState)
                                                    viewState->setDraggingAction({});
                                            });
    manager_.saveWorkFlowsToUserDefaults(true);
    return true;
}

bool DragRelocateDelegate::dropped()
{
    manager_.viewState().setDraggingAction({});
    current_.reset();
    return true;
}

void DragRelocateDelegate::dragEnded() { current_.reset(); }

} // namespace quillery
