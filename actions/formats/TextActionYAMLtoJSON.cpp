#include "actions/formats/TextActionYAMLtoJSON.h"

namespace quillery {

TextActionYAMLtoJSON::TextActionYAMLtoJSON() : TextAction(TextActionType::yaml, displayName(TextActionType::yaml))
{}

} // namespace quillery
