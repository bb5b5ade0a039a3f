#include "actions/characters/TextActionSpecialTransformations.h"

namespace quillery {

TextActionSpecialTransformations::TextActionSpecialTransformations() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
