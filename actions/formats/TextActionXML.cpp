#include "actions/formats/TextActionXML.h"

namespace quillery {

TextActionXML::TextActionXML() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

} // namespace quillery
