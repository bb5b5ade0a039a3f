#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Joins the non-empty lines without separator.
class TextActionRemoveLineBreaks : public TextAction {
public:
    TextActionRemoveLineBreaks();
};

} // namespace quillery
