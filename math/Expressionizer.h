#pragma once

#include "math/Expression.h"
#include "math/TokenGrouper.h"

namespace quillery::math {

// Folds grouped tokens into an expression tree by operator precedence and associativity; every
// operator becomes a call of its function.
class Expressionizer {
public:
    // Trees deeper than this fail as a whole with tooLarge, so that evaluating, printing, comparing
    // and freeing them stays within a bounded depth of calls.
    static constexpr int maximumTreeHeight = 1000;

    explicit Expressionizer(TokenGrouper grouper) : grouper_(std::move(grouper)) {}

    // The tree of the grouper's text.
    MathResult<ExpressionPtr> expression();

    // The tree of one grouped token.
    MathResult<ExpressionPtr> expression(const GroupedToken& token) const;

private:
    TokenGrouper grouper_;
};

} // namespace quillery::math
