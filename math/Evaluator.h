#pragma once

#include "math/Expression.h"
#include "math/Substitution.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillery::math {

class Evaluator;
class FunctionSet;

// What a function is given for one call: the call's range, its argument expressions unevaluated,
// the substitutions of the evaluation and the evaluator, through which it evaluates what it needs.
struct EvaluationState {
    SourceRange expressionRange;
    const std::vector<ExpressionPtr>& arguments;
    const Substitutions& substitutions;
    const Evaluator& evaluator;

    // The value of argument i, evaluated as the evaluator would.
    MathResult<double> argumentValue(std::size_t i) const;
};

using FunctionEvaluator = std::function<MathResult<double>(const EvaluationState&)>;

// A named function: its name and aliases, and what computes it.
struct Function {
    QStringList names;
    FunctionEvaluator evaluator;
};

// Hooks an embedding program may set; an answer of nothing passes the name on to the next source.
class FunctionOverrider {
public:
    virtual ~FunctionOverrider() = default;
    // Asked first, with the name as written.
    virtual MathResult<std::optional<double>> overrideFunction(const QString& name, const EvaluationState& state) = 0;
};

class FunctionResolver {
public:
    virtual ~FunctionResolver() = default;
    // Asked last, with the name folded as the function set folds it.
    virtual MathResult<std::optional<double>> resolveFunction(const QString& name, const EvaluationState& state) = 0;
};

class VariableResolver {
public:
    virtual ~VariableResolver() = default;
    // Asked for a variable that no substitution answers, with the name as written.
    virtual std::optional<double> resolveVariable(const QString& name) = 0;
};

enum class FunctionRegistrationErrorKind { functionAlreadyExists, functionDoesNotExist };

struct FunctionRegistrationError {
    FunctionRegistrationErrorKind kind;
    QString name;
    friend bool operator==(const FunctionRegistrationError&, const FunctionRegistrationError&) = default;
};

// Computes the value of an expression tree. A plain value; copies share the function set, so a
// function registered through one copy is seen by all. Evaluating only reads and may run on any
// thread; registering must not run while another thread evaluates with the same set.
class Evaluator {
public:
    enum class AngleMode { radians, degrees };

    // Substitutions nested deeper than this fail with unknownVariable for the name, which ends a
    // substitution that refers back to itself.
    static constexpr int maximumSubstitutionDepth = 1000;

    // A new function set holding the standard functions; radians; no hooks.
    explicit Evaluator(bool caseSensitive = false);

    // A copy of the shared evaluator: case-insensitive standard functions, radians, no hooks.
    static Evaluator defaultEvaluator();

    AngleMode angleMeasurementMode() const { return angleMode_; }
    void setAngleMeasurementMode(AngleMode mode) { angleMode_ = mode; }

    const std::shared_ptr<FunctionOverrider>& functionOverrider() const { return functionOverrider_; }
    void setFunctionOverrider(std::shared_ptr<FunctionOverrider> hook) { functionOverrider_ = std::move(hook); }
    const std::shared_ptr<FunctionResolver>& functionResolver() const { return functionResolver_; }
    void setFunctionResolver(std::shared_ptr<FunctionResolver> hook) { functionResolver_ = std::move(hook); }
    const std::shared_ptr<VariableResolver>& variableResolver() const { return variableResolver_; }
    void setVariableResolver(std::shared_ptr<VariableResolver> hook) { variableResolver_ = std::move(hook); }

    // Numbers are their value; variables come from the substitutions, then the variable resolver;
    // functions from the overrider, then the function set, then the function resolver. The first
    // error ends the evaluation.
    MathResult<double> evaluate(const Expression& expression, const Substitutions& substitutions = {}) const;

    [[nodiscard]] std::optional<FunctionRegistrationError> registerFunction(const Function& function);
    [[nodiscard]] std::optional<FunctionRegistrationError> addAlias(const QString& alias, const QString& functionName);

    // The substitutions being evaluated or expanded, to bound their nesting. This evaluator inside
    // the substitution for name.
    Evaluator insideSubstitution(const QString& name) const;
    int substitutionDepth() const;
    bool isInsideSubstitution(const QString& name) const;

private:
    struct SubstitutionChain;

    MathResult<double> evaluateVariable(const QString& name, const Substitutions& substitutions,
                                        SourceRange range) const;
    MathResult<double> evaluateFunction(const QString& name, const std::vector<ExpressionPtr>& arguments,
                                        const Substitutions& substitutions, SourceRange range) const;

    std::shared_ptr<FunctionSet> functionSet_;
    AngleMode angleMode_ = AngleMode::radians;
    std::shared_ptr<FunctionOverrider> functionOverrider_;
    std::shared_ptr<FunctionResolver> functionResolver_;
    std::shared_ptr<VariableResolver> variableResolver_;
    std::shared_ptr<const SubstitutionChain> substitutions_;
};

} // namespace quillery::math
