#include "actions/words/TextActionExtractText.h"

namespace quillery {

TextActionExtractText::TextActionExtractText() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
