#include "actions/formats/TextActionXML.h"

namespace quillery {

TextActionXML::TextActionXML() : TextAction(TextActionType::XML, displayName(TextActionType::XML))
{
    markWithoutOptions(*this);
}

} // namespace quillery
