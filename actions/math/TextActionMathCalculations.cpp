#include "actions/math/TextActionMathCalculations.h"

namespace quillery {

TextActionMathCalculations::TextActionMathCalculations() : TextAction(TextActionType::mathCalculations, displayName(TextActionType::mathCalculations))
{}

} // namespace quillery
