#include "actions/formats/TextActionXMLtoJSON.h"

namespace quillery {

TextActionXMLtoJSON::TextActionXMLtoJSON() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
