/*
 * Evaluates an expression tree by recursion on its kind: a number gives its value, a variable goes
 * to the substitution map and then the variable resolver, and a function goes to the overrider,
 * then the shared function set, then the function resolver. Functions receive an EvaluationState
 * and evaluate their arguments through argumentValue, which re-enters evaluate with the same
 * substitutions. Substitution nesting is tracked by an immutable linked chain held in each
 * Evaluator. insideSubstitution returns a copy with one more link, so the caller's chain is never
 * altered.
 */
#include "math/Evaluator.h"

#include "math/FunctionSet.h"

namespace quillery::math {

// Links are immutable and shared with inner copies. depth counts the links, so substitutionDepth
// reads it without walking the chain.
struct Evaluator::SubstitutionChain {
    QString name;
    int depth = 0;
    std::shared_ptr<const SubstitutionChain> outer;
};

MathResult<double> EvaluationState::argumentValue(std::size_t i) const
{
    // Re-enters evaluate with this call's substitutions, so argument variables resolve exactly as
    // the call's own would.
    return evaluator.evaluate(*arguments[i], substitutions);
}

Evaluator::Evaluator(bool caseSensitive) : functionSet_(std::make_shared<FunctionSet>(caseSensitive)) {}

Evaluator Evaluator::defaultEvaluator()
{
    // Built once on first use. Each returned copy shares this set, so a function registered on any
    // copy is seen by every later defaultEvaluator.
    static const Evaluator shared(false);
    return shared;
}

MathResult<double> Evaluator::evaluate(const Expression& expression, const Substitutions& substitutions) const
{
    const Expression::Kind& kind = expression.kind();
    switch (kind.kindCase()) {
    case Expression::Kind::Case::number:
        return kind.number();
    case Expression::Kind::Case::variable:
        return evaluateVariable(kind.name(), substitutions, expression.range());
    case Expression::Kind::Case::function:
        return evaluateFunction(kind.name(), kind.arguments(), substitutions, expression.range());
    }
    // Reached only for a kind value outside the three handled cases.
    return kind.number();
}

MathResult<double> Evaluator::evaluateVariable(const QString& name, const Substitutions& substitutions,
                                               SourceRange range) const
{
    if (!substitutions.isEmpty()) {
        const auto found = substitutions.constFind(name);
        // An entry whose value is null is passed over and falls through to the variable resolver.
        if (found != substitutions.constEnd() && *found) {
            // Checked before descending. A substitution x = x + 1 nests until depth 1000 and then
            // fails as an unknown x.
            if (substitutionDepth() >= maximumSubstitutionDepth)
                return MathParserError::unknownVariable(name, range);
            // The value is evaluated one link deeper with the same map, so a substitution may
            // refer to other substitutions.
            return (*found)->value(insideSubstitution(name), substitutions);
        }
    }
    if (variableResolver_) {
        if (const std::optional<double> value = variableResolver_->resolveVariable(name))
            return *value;
    }
    return MathParserError::unknownVariable(name, range);
}

MathResult<double> Evaluator::evaluateFunction(const QString& name, const std::vector<ExpressionPtr>& arguments,
                                               const Substitutions& substitutions, SourceRange range) const
{
    // Holds references to the arguments and the substitutions, so it is valid only for this call.
    const EvaluationState state{range, arguments, substitutions, *this};
    if (functionOverrider_) {
        MathResult<std::optional<double>> answer = functionOverrider_->overrideFunction(name, state);
        // An error from the overrider ends the evaluation; an empty answer passes the name on.
        if (!answer)
            return answer.error();
        if (answer.value())
            return *answer.value();
    }
    if (const FunctionEvaluator* function = functionSet_->evaluator(name))
        return (*function)(state);
    if (functionResolver_) {
        // The resolver receives the name as the function set stores it, not as written.
        MathResult<std::optional<double>> answer = functionResolver_->resolveFunction(functionSet_->storedName(name), state);
        if (!answer)
            return answer.error();
        if (answer.value())
            return *answer.value();
    }
    return MathParserError::unknownFunction(name, range);
}

std::optional<FunctionRegistrationError> Evaluator::registerFunction(const Function& function)
{
    return functionSet_->registerFunction(function);
}

std::optional<FunctionRegistrationError> Evaluator::addAlias(const QString& alias, const QString& functionName)
{
    return functionSet_->addAlias(alias, functionName);
}

Evaluator Evaluator::insideSubstitution(const QString& name) const
{
    // The copy keeps the function set and the hooks. Only substitutions_ changes, and it links to
    // the caller's chain without altering it.
    Evaluator inside = *this;
    inside.substitutions_ = std::make_shared<const SubstitutionChain>(
        SubstitutionChain{name, substitutionDepth() + 1, substitutions_});
    return inside;
}

int Evaluator::substitutionDepth() const { return substitutions_ ? substitutions_->depth : 0; }

bool Evaluator::isInsideSubstitution(const QString& name) const
{
    // Walks from the innermost link outward, so the cost grows with the depth.
    for (const SubstitutionChain* link = substitutions_.get(); link; link = link->outer.get()) {
        if (link->name == name)
            return true;
    }
    return false;
}

} // namespace quillery::math
