#pragma once

#include "math/RewriteRule.h"

#include <cstdint>
#include <vector>

namespace quillery::math {

// Simplifies an expression by rewrite rules over the whole tree, pass after pass, until a pass
// changes nothing or the pass limit is reached (which is logged, not an error). A plain value.
class ExpressionRewriter {
public:
    ExpressionRewriter(std::vector<RewriteRule> rules, std::uint64_t maxIterationCount)
        : maxIterationCount_(maxIterationCount), rules_(std::move(rules))
    {
    }

    // A copy of the shared rewriter: the default rules, at most 256 passes.
    static ExpressionRewriter defaultRewriter();

    std::uint64_t maxIterationCount() const { return maxIterationCount_; }
    const std::vector<RewriteRule>& rules() const { return rules_; }
    void addRule(RewriteRule rule) { rules_.push_back(std::move(rule)); }

    // Each pass applies every rule in order over the tree. The expression itself when no pass
    // changes it. Never fails.
    ExpressionPtr rewriteExpression(const ExpressionPtr& expression, const Substitutions& substitutions,
                                    const Evaluator& evaluator) const;

    // One application of the rule to the node's tree, top-down: the node is simplified and tried
    // first, and its arguments only when it came through unchanged.
    ExpressionPtr applyRule(const RewriteRule& rule, const ExpressionPtr& node, const Substitutions& substitutions,
                            const Evaluator& evaluator) const;

private:
    std::uint64_t maxIterationCount_;
    std::vector<RewriteRule> rules_;
};

} // namespace quillery::math
