#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Pretty-prints XML.
class TextActionXML : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::XML;

    TextActionXML();
};

} // namespace quillery
