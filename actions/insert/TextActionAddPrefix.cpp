#include "actions/insert/TextActionAddPrefix.h"

namespace quillery {

TextActionAddPrefix::TextActionAddPrefix() : TextAction(TextActionType::addPrefix, displayName(TextActionType::addPrefix))
{}

} // namespace quillery
