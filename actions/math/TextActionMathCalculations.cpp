#include "actions/math/TextActionMathCalculations.h"

namespace quillery {

TextActionMathCalculations::TextActionMathCalculations() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
