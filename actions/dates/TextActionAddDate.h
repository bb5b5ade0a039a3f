#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Inserts the current date.
class TextActionAddDate : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::addDate;

    TextActionAddDate();
};

} // namespace quillery
