#include "formats/TextActionJSON.h"

namespace quillery {

TextActionJSON::TextActionJSON() : TextAction(TextActionType::JSON, displayName(TextActionType::JSON))
{
    markWithoutOptions(*this);
}

} // namespace quillery
