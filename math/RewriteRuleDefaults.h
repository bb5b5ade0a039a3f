#pragma once

#include "math/RewriteRule.h"

#include <vector>

namespace quillery::math {

// The algebraic rules of the default rewriter, in the order they are tried: neutral elements,
// cancellations, powers, absolute values, angle conversions there and back, roots. Made once.
const std::vector<RewriteRule>& defaultRewriteRules();

} // namespace quillery::math
