#pragma once

#include "math/Evaluator.h"

#include <vector>

namespace quillery::math {

// The engine's 96 functions under 129 lower-case names: the operators' functions, arithmetic,
// roots, logarithms, factorials, random numbers, 64-bit bitwise operations, comparisons and logic
// (truth values 1.0 and 0.0), aggregates, trigonometry in the evaluator's angle unit, hyperbolic
// functions and constants. Made once, in registration order.
const std::vector<Function>& standardFunctions();

} // namespace quillery::math
