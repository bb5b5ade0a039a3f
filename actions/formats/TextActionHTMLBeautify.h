#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Pretty-prints HTML.
class TextActionHTMLBeautify : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::htmlBeautify;

    TextActionHTMLBeautify();
};

} // namespace quillery
