#include "actions/insert/TextActionAddPrefix.h"

namespace quillery {

TextActionAddPrefix::TextActionAddPrefix() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
