#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Converts the letter case.
class TextActionConvertCase : public TextAction {
public:
    TextActionConvertCase();
};

} // namespace quillery
