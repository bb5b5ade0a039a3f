#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Pretty-prints HTML.
class TextActionHTMLBeautify : public TextAction {
public:
    TextActionHTMLBeautify();
};

} // namespace quillery
