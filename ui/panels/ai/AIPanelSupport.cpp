/*
 * Helpers for the AI panels: a queued clearing of an action's "new" marks, the prompt column's
 * spacing and height, and right-aligned picker labels.
 */
#include "ui/panels/ai/AIPanelSupport.h"

#include "engine/FlagStore.h"
#include "engine/NewBadge.h"
#include "engine/TextAction.h"

#include <QMetaObject>

namespace quillery {

void clearNewMarksLater(TextAction& action, const NewBadge& badge, std::function<void()> then)
{
    // With the badge unset nothing is queued, so then() is not called either.
    if (!badge.isSet())
        return;
    // The key is captured by value so the step does not depend on the badge; it runs on a later
    // event-loop turn.
    QMetaObject::invokeMethod(
        &action,
        [&action, key = badge.key(), then = std::move(then)] {
            action.setIsNew(false);
            FlagStore::current()->setFlag(key, false);
            if (then)
                then();
        },
        Qt::QueuedConnection);
}

namespace ai_panel {

namespace {
constexpr int kMinimumHeight = 200;
}

QVBoxLayout* promptColumn(QWidget& panel)
{
    QVBoxLayout* column = formColumn(panel, FormLayout{.spacing = 2});
    panel.setMinimumHeight(kMinimumHeight);
    return column;
}

void alignLabel(QWidget& panel, const char* rowName, int width)
{
    auto* row = panel.findChild<PickerRow*>(QLatin1String(rowName));
    row->label()->setFixedWidth(width);
    row->label()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace ai_panel

} // namespace quillery
