#pragma once

#include "math/Evaluator.h"
#include "math/Expression.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillery::math {

// The placeholder prefixes of rule texts. A placeholder is a bare name that begins with one of
// them ("__exp1", "__num2"); the whole name is its identity, and a rule text reads it as a call
// without arguments.
struct RuleTemplate {
    static constexpr QStringView anyExpression = u"__exp"; // any expression
    static constexpr QStringView anyNumber = u"__num";     // a number
    static constexpr QStringView anyVariable = u"__var";   // a variable
    static constexpr QStringView anyFunction = u"__func";  // a whole function call, operators included
};

// Placeholder name to the node of the matched expression it stands for (the node itself).
using Bindings = QHash<QString, ExpressionPtr>;

// Matches an expression against a predicate, extending the bindings; nothing when it does not
// match. Two occurrences of one placeholder must match equal parts. Only reads both trees.
std::optional<Bindings> match(const ExpressionPtr& expression, const Expression& pattern,
                              const Bindings& bindings = {});
bool matches(const ExpressionPtr& expression, const Expression& pattern);

// "An expression of this shape may be written as that one", with an optional condition that
// must evaluate to something other than zero. Predicate, condition and template are math texts
// with placeholders. Rules do not change after they are made.
class RewriteRule {
public:
    // The texts parsed with the default configuration; the first parse error, in the order
    // predicate, template, condition.
    static MathResult<RewriteRule> make(const QString& predicate, const std::optional<QString>& condition,
                                        const QString& templateText);

    const ExpressionPtr& predicate() const { return predicate_; }
    const ExpressionPtr& condition() const { return condition_; }
    const ExpressionPtr& templateExpression() const { return template_; }

    // The template with every bound placeholder replaced by a node of its binding's kind and range
    // (whose arguments then name that node as their parent); the other nodes keep the template's
    // ranges. An unbound placeholder stays a call without arguments.
    static ExpressionPtr instantiate(const Expression& templateNode, const Bindings& bindings);

    // The expression rewritten when its root matches and the condition holds (an error while
    // evaluating it means it does not); else the expression itself. Never fails.
    ExpressionPtr rewrite(const ExpressionPtr& expression, const Substitutions& substitutions,
                          const Evaluator& evaluator) const;

private:
    RewriteRule(ExpressionPtr predicate, ExpressionPtr condition, ExpressionPtr templateExpression)
        : predicate_(std::move(predicate)), condition_(std::move(condition)), template_(std::move(templateExpression))
    {
    }

    ExpressionPtr predicate_;
    ExpressionPtr condition_; // null without condition
    ExpressionPtr template_;
};

} // namespace quillery::math
