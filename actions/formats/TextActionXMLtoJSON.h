#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Converts XML to JSON.
class TextActionXMLtoJSON : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::XMLtoJSON;

    TextActionXMLtoJSON();
};

} // namespace quillery
