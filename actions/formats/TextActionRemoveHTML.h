#pragma once

#include "base/Limits.h"
#include "engine/NewBadge.h"
#include "engine/TextAction.h"

namespace quillery {

// Strip HTML: removes style and script elements with their content, then every other tag, by three
// fixed case-insensitive patterns (character references stay as written), then trims every line and
// drops the empty ones (Trim Lines and Remove Empty Lines with their defaults). When a pattern runs
// out of time the text comes back unchanged. No options. A recently added kind: its "new" flag is
// cleared by its runs, though new actions do not show the badge.
class TextActionRemoveHTML : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeHTML;

    // The kind's "new" badge.
    static constexpr NewBadge kNewBadge{u"isTextActionRemoveHTMLNew", true};

    TextActionRemoveHTML();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;

    // The transform. When the log of a pattern's matches would take more than memoryLimit bytes,
    // the text comes back unchanged and the step has reached the working-memory limit.
    static QString stripHTML(QString&& text, const RunContext& context, qint64 memoryLimit = kWorkingMemoryLimit);
};

} // namespace quillery
