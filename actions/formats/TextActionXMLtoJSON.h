#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Converts XML to JSON.
class TextActionXMLtoJSON : public TextAction {
public:
    TextActionXMLtoJSON();
};

} // namespace quillery
