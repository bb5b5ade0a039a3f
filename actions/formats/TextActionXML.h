#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Pretty-prints XML.
class TextActionXML : public TextAction {
public:
    TextActionXML();
};

} // namespace quillery
