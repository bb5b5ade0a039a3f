#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Shrinks runs of spaces to one. No options.
class TextActionRemoveMultipleSpaces : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeMultipleSpaces;

    TextActionRemoveMultipleSpaces();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
