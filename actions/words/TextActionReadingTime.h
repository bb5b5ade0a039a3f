#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Estimates the reading time.
class TextActionReadingTime : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::readingTimeCalculator;

    TextActionReadingTime();
};

} // namespace quillery
