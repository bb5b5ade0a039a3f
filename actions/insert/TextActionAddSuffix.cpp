#include "actions/insert/TextActionAddSuffix.h"

namespace quillery {

TextActionAddSuffix::TextActionAddSuffix() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
