#pragma once

#include "engine/NewBadge.h"
#include "engine/TextAction.h"

namespace quillery {

// Removes list numbering at line starts: optional blanks or tabs, then decimal digits and one of
// ")", ".", "]", ":" or a blank. No options. A recently added kind: its "new" badge shows until
// the first run of any Remove Line Numbers action.
class TextActionRemoveLineNumbers : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeLineNumbers;

    // The kind's "new" badge.
    static constexpr NewBadge kNewBadge{u"isActionRemoveLineNumbers", true};

    TextActionRemoveLineNumbers();

    // The kind's "new" flag (true until a Remove Line Numbers action first runs).
    static bool isActionNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
