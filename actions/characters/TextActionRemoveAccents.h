#pragma once

#include "engine/NewBadge.h"
#include "engine/TextAction.h"

namespace quillery {

// Removes diacritics. No options. A recently added kind: its "new" flag clears at the first run
// of any Remove Diacritics action (the badge itself is not shown on new actions).
class TextActionRemoveAccents : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeAccents;

    // The kind's "new" badge.
    static constexpr NewBadge kNewBadge{u"isTextActionRemoveAccentsNew", true};

    TextActionRemoveAccents();

    static bool isTextActionRemoveAccentsNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
