#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Removes list numbering at line starts: optional blanks or tabs, then decimal digits and one of
// ")", ".", "]", ":" or a blank. No options. A recently added kind: its "new" badge shows until
// the first run of any Remove Line Numbers action.
class TextActionRemoveLineNumbers : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeLineNumbers;

    // The FlagStore key of the kind's "new" badge.
    static const QString kNewFlagKey;

    TextActionRemoveLineNumbers();

    // The kind's "new" flag (true until a Remove Line Numbers action first runs).
    static bool isActionNew();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
