#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Converts between JSON and YAML.
class TextActionYAMLtoJSON : public TextAction {
public:
    TextActionYAMLtoJSON();
};

} // namespace quillery
