#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Joins the non-empty lines without separator. No options.
class TextActionRemoveLineBreaks : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeLineBreaks;

    TextActionRemoveLineBreaks();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
