#include "actions/characters/TextActionSpecialTransformations.h"

namespace quillery {

TextActionSpecialTransformations::TextActionSpecialTransformations() : TextAction(TextActionType::specialTransformations, displayName(TextActionType::specialTransformations))
{}

} // namespace quillery
