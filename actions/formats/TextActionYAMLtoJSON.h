#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Converts between JSON and YAML.
class TextActionYAMLtoJSON : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::yaml;

    TextActionYAMLtoJSON();
};

} // namespace quillery
