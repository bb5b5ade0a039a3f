#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Converts dates between formats and Unix time.
class TextActionDateConverter : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::dateConverter;

    TextActionDateConverter();
};

} // namespace quillery
