#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Converts between straight and curly quotes.
class TextActionQuotesConverter : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::quotesConverter;

    TextActionQuotesConverter();
};

} // namespace quillery
