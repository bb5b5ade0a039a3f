#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Converts dates between formats and Unix time.
class TextActionDateConverter : public TextAction {
public:
    TextActionDateConverter();
};

} // namespace quillery
