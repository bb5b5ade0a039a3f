#include "actions/formats/TextActionYAMLtoJSON.h"

namespace quillery {

TextActionYAMLtoJSON::TextActionYAMLtoJSON() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
