#pragma once

#include "app/ScreenContext.h"
#include "engine/TextAction.h"
#include "engine/TextActionSeq.h"

#include <QString>

#include <chrono>

namespace quillery {


// What dragging a row of the workflow editor does, apart from the drag itself: the dragged action
// moves into the place of each row the pointer enters, and every move is saved at once. The list's
// event handlers call it; tests drive it directly. Main thread.
class DragRelocateDelegate {
public:
    // The private type a row's drag carries (the dragged action's id); the list takes no other.
    static inline const QString kMimeType = QStringLiteral("application/x-quillery-action-id");
    // How long the moved action stays highlighted after a move.
    static constexpr std::chrono::milliseconds kHighlightDuration{2000};

    DragRelocateDelegate(const ScreenContext& context, TextActionSeqPtr sequence);

    // A drag of that action's row began.
    void dragStarted(const TextActionPtr& action);
    // The pointer entered the row of target: the dragged action takes target's place, result
    // updates pause, the moved action is highlighted for kHighlightDuration and the list is saved.
    // Nothing happens over the dragged action's own row, or when either action has left the list.
    // True when the list changed.
    bool entered(const TextActionPtr& target);
    // A drop on the list: the highlight ends at once. Always succeeds.
    bool dropped();
    // The drag ended, dropped or not: nothing is dragged any more. Without a drop the highlight
    // ends by its timer.
    void dragEnded();

    // The action being dragged; null between drags.
    [[nodiscard]] TextActionPtr current() const { return current_; }

private:
    ScreenContext context_;
    TextActionSeqPtr sequence_;
    TextActionPtr current_;
};

} // namespace quillery
