/*
 * Matches expression trees against rule patterns and rebuilds rule templates from what matched.
 * match walks pattern and expression together: a pattern node that is not a call must equal the
 * expression node, a placeholder name binds the node or checks its earlier binding, and any other
 * call needs the same name and argument count, with the bindings passed through the arguments left
 * to right. RewriteRule::rewrite matches at the root, then evaluates the instantiated condition
 * and instantiates the template with the same bindings.
 */
#include "math/RewriteRule.h"

namespace quillery::math {

namespace {

// Binds the placeholder to the expression, or checks an earlier binding of it.
std::optional<Bindings> bind(const QString& placeholder, const ExpressionPtr& expression, const Bindings& bindings)
{
    // A placeholder bound before succeeds only on an equal node and keeps its first binding; for
    // "__exp1 - __exp1" against "x - y", x is bound first and y then fails the comparison.
    const auto bound = bindings.constFind(placeholder);
    if (bound != bindings.constEnd())
        return **bound == *expression ? std::optional<Bindings>(bindings) : std::nullopt;
    // The caller's bindings are copied, so a failed branch never leaves a partial binding behind.
    Bindings extended = bindings;
    extended.insert(placeholder, expression);
    return extended;
}

} // namespace

std::optional<Bindings> match(const ExpressionPtr& expression, const Expression& pattern, const Bindings& bindings)
{
    const Expression::Kind& wanted = pattern.kind();
    // Placeholders are parsed as calls without arguments, so a pattern node that is not a call is
    // a literal and must equal the expression node as a whole.
    if (!wanted.isFunction())
        return *expression == pattern ? std::optional<Bindings>(bindings) : std::nullopt;

    const QString& name = wanted.name();
    const Expression::Kind& kind = expression->kind();
    if (name.startsWith(RuleTemplate::anyExpression))
        return bind(name, expression, bindings);
    // A number or variable placeholder whose node is of another kind does not fail here but falls
    // through to the call comparison below.
    if (name.startsWith(RuleTemplate::anyNumber) && kind.isNumber())
        return bind(name, expression, bindings);
    if (name.startsWith(RuleTemplate::anyVariable) && kind.isVariable())
        return bind(name, expression, bindings);
    if (name.startsWith(RuleTemplate::anyFunction))
        return kind.isFunction() ? bind(name, expression, bindings) : std::nullopt;

    if (!kind.isFunction() || kind.name() != name || kind.arguments().size() != wanted.arguments().size())
        return std::nullopt;
    std::optional<Bindings> extended = bindings;
    // The loop stops at the first argument that fails, since extended is then empty; bindings made
    // in earlier arguments constrain the later ones.
    for (std::size_t i = 0; i < kind.arguments().size() && extended; ++i)
        extended = match(kind.arguments()[i], *wanted.arguments()[i], *extended);
    return extended;
}

bool matches(const ExpressionPtr& expression, const Expression& pattern)
{
    return match(expression, pattern).has_value();
}

MathResult<RewriteRule> RewriteRule::make(const QString& predicate, const std::optional<QString>& condition,
                                          const QString& templateText)
{
    MathResult<ExpressionPtr> parsedPredicate = Expression::parse(predicate);
    if (!parsedPredicate)
        return parsedPredicate.error();
    MathResult<ExpressionPtr> parsedTemplate = Expression::parse(templateText);
    if (!parsedTemplate)
        return parsedTemplate.error();
    // Stays null without a condition text, which rewrite reads as a rule without condition.
    ExpressionPtr parsedCondition;
    if (condition) {
        MathResult<ExpressionPtr> parsed = Expression::parse(*condition);
        if (!parsed)
            return parsed.error();
        parsedCondition = std::move(parsed).value();
    }
    return RewriteRule(std::move(parsedPredicate).value(), std::move(parsedCondition), std::move(parsedTemplate).value());
}

ExpressionPtr RewriteRule::instantiate(const Expression& templateNode, const Bindings& bindings)
{
    const Expression::Kind& kind = templateNode.kind();
    if (!kind.isFunction())
        return Expression::make(kind, templateNode.range());
    const auto bound = bindings.constFind(kind.name());
    // The lookup is by call name alone, so a template call is replaced whenever its name is bound,
    // whatever arguments it has.
    if (bound != bindings.constEnd())
        return Expression::make((*bound)->kind(), (*bound)->range());
    std::vector<ExpressionPtr> arguments;
    arguments.reserve(kind.arguments().size());
    for (const ExpressionPtr& argument : kind.arguments())
        arguments.push_back(instantiate(*argument, bindings));
    return Expression::function(kind.name(), std::move(arguments), templateNode.range());
}

ExpressionPtr RewriteRule::rewrite(const ExpressionPtr& expression, const Substitutions& substitutions,
                                   const Evaluator& evaluator) const
{
    const std::optional<Bindings> bindings = match(expression, *predicate_);
    if (!bindings)
        return expression;
    if (condition_) {
        // The condition is instantiated first, so with __exp2 bound to y the evaluator sees "y !=
        // 0"; an evaluation error or an exact zero leaves the expression as it was.
        const MathResult<double> holds = evaluator.evaluate(*instantiate(*condition_, *bindings), substitutions);
        // NaN counts as true.
        if (!holds || holds.value() == 0)
            return expression;
    }
    return instantiate(*template_, *bindings);
}

} // namespace quillery::math
