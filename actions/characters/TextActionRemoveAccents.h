#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Removes diacritics. No options. A recently added kind: its "new" flag clears at the first run
// of any Remove Diacritics action (the badge itself is not shown on new actions).
class TextActionRemoveAccents : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeAccents;

    // The FlagStore key of the kind's "new" flag.
    static const QString kNewFlagKey;

    TextActionRemoveAccents();

    static bool isTextActionRemoveAccentsNew();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
