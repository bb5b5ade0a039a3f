#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Extracts links, e-mail addresses and similar items.
class TextActionExtractText : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::extractText;

    TextActionExtractText();
};

} // namespace quillery
