#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Finds and replaces text, literally or by regular expression.
class TextActionReplaceString : public TextAction {
public:
    TextActionReplaceString();
};

} // namespace quillery
