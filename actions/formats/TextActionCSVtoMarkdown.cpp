#include "actions/formats/TextActionCSVtoMarkdown.h"

namespace quillery {

TextActionCSVtoMarkdown::TextActionCSVtoMarkdown() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
