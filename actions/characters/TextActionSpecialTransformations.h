#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Writes the text in styled Unicode letters.
class TextActionSpecialTransformations : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::specialTransformations;

    TextActionSpecialTransformations();
};

} // namespace quillery
