/*
 * Repeatedly applies a list of rewrite rules to an expression tree until it stops changing.
 * rewriteExpression runs passes that each try every rule in order through applyRule. applyRule
 * simplifies a node, lets the rule rewrite it, and descends into the arguments only when the node
 * came out equal.
 */
#include "math/ExpressionRewriter.h"

#include "math/RewriteRuleDefaults.h"
#include "base/Logging.h"

namespace quillery::math {

ExpressionRewriter ExpressionRewriter::defaultRewriter()
{
    // Built once on first use; each call returns a copy, so addRule on the copy leaves the shared
    // one untouched.
    static const ExpressionRewriter shared(defaultRewriteRules(), 256);
    return shared;
}

ExpressionPtr ExpressionRewriter::rewriteExpression(const ExpressionPtr& expression, const Substitutions& substitutions,
                                                    const Evaluator& evaluator) const
{
    ExpressionPtr current = expression;
    // Passes count from 1, so at least one pass always runs: with a limit of 256, the loop returns
    // after the 256th pass even if that pass changed the tree.
    for (std::uint64_t pass = 1;; ++pass) {
        bool changed = false;
        for (const RewriteRule& rule : rules_) {
            ExpressionPtr next = applyRule(rule, current, substitutions, evaluator);
            if (!(*next == *current)) {
                current = std::move(next);
                changed = true;
            }
        }
        if (!changed)
            return current;
        if (pass >= maxIterationCount_) {
            qCDebug(lcMath) << "replacement limit reached";
            return current;
        }
    }
}

ExpressionPtr ExpressionRewriter::applyRule(const RewriteRule& rule, const ExpressionPtr& node,
                                            const Substitutions& substitutions, const Evaluator& evaluator) const
{
    const ExpressionPtr simplified = node->simplifiedExpression(evaluator, substitutions);
    ExpressionPtr rewritten = rule.rewrite(simplified, substitutions, evaluator);
    // Compared with the unsimplified node, so a change made only by simplification also counts as
    // a rewrite and stops the descent.
    if (!(*rewritten == *node))
        return rewritten;
    if (!rewritten->kind().isFunction())
        return rewritten;

    const std::vector<ExpressionPtr>& arguments = rewritten->kind().arguments();
    std::vector<ExpressionPtr> applied;
    applied.reserve(arguments.size());
    bool same = true;
    for (const ExpressionPtr& argument : arguments) {
        applied.push_back(applyRule(rule, argument, substitutions, evaluator));
        // The rebuilt node is made only if some argument changed; otherwise the rule's own result
        // is returned.
        same = same && *applied.back() == *argument;
    }
    if (same)
        return rewritten;
    return Expression::function(rewritten->kind().name(), std::move(applied), rewritten->range());
}

} // namespace quillery::math
