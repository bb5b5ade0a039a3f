#include "actions/formats/TextActionXMLtoJSON.h"

namespace quillery {

TextActionXMLtoJSON::TextActionXMLtoJSON() : TextAction(TextActionType::XMLtoJSON, displayName(TextActionType::XMLtoJSON))
{}

} // namespace quillery
