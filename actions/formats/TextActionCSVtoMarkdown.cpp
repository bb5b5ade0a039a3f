#include "actions/formats/TextActionCSVtoMarkdown.h"

namespace quillery {

TextActionCSVtoMarkdown::TextActionCSVtoMarkdown() : TextAction(TextActionType::csvToMarkdown, displayName(TextActionType::csvToMarkdown))
{}

} // namespace quillery
