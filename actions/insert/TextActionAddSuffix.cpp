#include "actions/insert/TextActionAddSuffix.h"

namespace quillery {

TextActionAddSuffix::TextActionAddSuffix() : TextAction(TextActionType::addSuffix, displayName(TextActionType::addSuffix))
{}

} // namespace quillery
