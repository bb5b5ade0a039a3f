#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Converts the letter case.
class TextActionConvertCase : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::convertCase;

    TextActionConvertCase();
};

} // namespace quillery
