/*
 * Builds, prints and simplifies immutable math trees, and lets a tree or a raw math text serve as
 * a variable's substitution. Kind holds one of three cases: a number, a variable, or a function
 * with argument nodes. make() wraps a Kind in a shared node and points each argument's parent link
 * at that node; the node's height comes from its arguments at construction. Parsing runs a text
 * through TokenResolver, TokenGrouper and Expressionizer. Simplification walks the tree bottom-up
 * through an Evaluator, folding sub-trees that evaluate to numbers and expanding substituted
 * variables, guarded against cycles and deep nesting by the evaluator's substitution tracking.
 */
#include "math/Expression.h"

#include "math/Evaluator.h"
#include "math/Expressionizer.h"
#include "math/Operator.h"
#include "text/NumberText.h"

#include <QStringList>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace quillery::math {

// Each factory sets only its own case's fields, so the others keep their defaults: number 0, empty
// name, no arguments.
Expression::Kind Expression::Kind::number(double value)
{
    Kind kind;
    kind.case_ = Case::number;
    kind.number_ = value;
    return kind;
}

Expression::Kind Expression::Kind::variable(QString name)
{
    Kind kind;
    kind.case_ = Case::variable;
    kind.name_ = std::move(name);
    return kind;
}

Expression::Kind Expression::Kind::function(QString name, std::vector<ExpressionPtr> arguments)
{
    Kind kind;
    kind.case_ = Case::function;
    kind.name_ = std::move(name);
    kind.arguments_ = std::move(arguments);
    return kind;
}

std::optional<double> Expression::Kind::numberValue() const
{
    return isNumber() ? std::optional<double>(number_) : std::nullopt;
}

std::optional<QString> Expression::Kind::variableName() const
{
    return isVariable() ? std::optional<QString>(name_) : std::nullopt;
}

std::optional<QString> Expression::Kind::functionName() const
{
    return isFunction() ? std::optional<QString>(name_) : std::nullopt;
}

// Points into this Kind's own vector, so it stays valid only as long as the Kind does.
const std::vector<ExpressionPtr>* Expression::Kind::functionArguments() const
{
    return isFunction() ? &arguments_ : nullptr;
}

// Compares deeply by recursing into each argument pair. Numbers compare as doubles, so 0.0 equals
// -0.0 while NaN equals nothing, not even itself.
bool operator==(const Expression::Kind& a, const Expression::Kind& b)
{
    if (a.case_ != b.case_)
        return false;
    switch (a.case_) {
    case Expression::Kind::Case::number:
        return a.number_ == b.number_;
    case Expression::Kind::Case::variable:
        return a.name_ == b.name_;
    case Expression::Kind::Case::function:
        if (a.name_ != b.name_ || a.arguments_.size() != b.arguments_.size())
            return false;
        for (std::size_t i = 0; i < a.arguments_.size(); ++i) {
            if (!(*a.arguments_[i] == *b.arguments_[i]))
                return false;
        }
        return true;
    }
    // Reached only if case_ holds a value outside the three enumerators.
    return false;
}

// A leaf keeps the default height of 1, and a function gets one more than its tallest argument: in
// f(x, g(y)), x is 1, g(y) is 2 and f is 3. A function with no arguments also stays at 1.
Expression::Expression(Token, Kind kind, SourceRange range) : kind_(std::move(kind)), range_(range)
{
    for (const ExpressionPtr& argument : kind_.arguments())
        height_ = std::max(height_, argument->height_ + 1);
}

Expression::~Expression()
{
    // The argument's link is cleared only if it still names this node; if a newer node has since
    // claimed the argument, the exchange fails and that newer link stays.
    for (const ExpressionPtr& argument : kind_.arguments()) {
        const Expression* self = this;
        argument->parent_.compare_exchange_strong(self, nullptr, std::memory_order_relaxed);
    }
}

ExpressionPtr Expression::make(Kind kind, SourceRange range)
{
    // Parent links can be set only after construction, because the node's address is known only
    // once make_shared returns. The links are mutable atomics, so they can be written through
    // const pointers.
    auto node = std::make_shared<const Expression>(Token(), std::move(kind), range);
    for (const ExpressionPtr& argument : node->kind_.arguments())
        argument->parent_.store(node.get(), std::memory_order_relaxed);
    return node;
}

// Builds the text recursively, printing each argument first; only operator-named functions get
// infix, prefix or postfix form.
QString Expression::description() const
{
    switch (kind_.kindCase()) {
    case Kind::Case::number:
        return shortestDoubleText(kind_.number());
    case Kind::Case::variable:
        if (kind_.name().contains(u' '))
            return u'"' + kind_.name() + u'"';
        return u'$' + kind_.name();
    case Kind::Case::function:
        break;
    }

    const std::vector<ExpressionPtr>& arguments = kind_.arguments();
    QStringList printed;
    printed.reserve(qsizetype(arguments.size()));
    for (const ExpressionPtr& argument : arguments)
        printed.append(argument->description());

    // The name counts as an operator only if it is a built-in operator's raw value. If the
    // argument count does not fit its arity (for example, a binary operator with three arguments),
    // it falls back to call form.
    if (const std::optional<BuiltInOperator> builtIn = builtInOperatorFromRawValue(kind_.name())) {
        const OperatorPtr op = Operator::make(*builtIn);
        if (op->tokens().isEmpty())
            qFatal("Built-in operator doesn't have any tokens");
        const QString& token = op->tokens().first();
        if (op->isBinary() && arguments.size() == 2)
            return printed[0] + u' ' + token + u' ' + printed[1];
        if (op->isPostfix() && arguments.size() == 1)
            return printed[0] + token;
        if (op->isPrefix() && arguments.size() == 1)
            return token + printed[0];
    }
    // Call form, for example max(1, $x).
    return kind_.name() + u'(' + printed.join(QLatin1StringView(", ")) + u')';
}

MathResult<ExpressionPtr> Expression::parse(const QString& text, const MathParserConfiguration& configuration)
{
    // Each stage wraps the one before; the grouper's errors reach the caller through
    // Expressionizer::expression().
    return Expressionizer(TokenGrouper(TokenResolver(text, configuration))).expression();
}

MathResult<ExpressionPtr> Expression::parse(const QString& text, std::shared_ptr<OperatorSet> operatorSet,
                                            TokenResolverOptions options, std::optional<icu::Locale> locale)
{
    // Starts from a default-constructed configuration; only the operator set, locale and three
    // resolver switches are overridden here.
    MathParserConfiguration configuration;
    configuration.operatorSet = std::move(operatorSet);
    configuration.locale = std::move(locale);
    configuration.allowArgumentlessFunctions = options.testFlag(TokenResolverOption::allowArgumentlessFunctions);
    configuration.allowImplicitMultiplication = options.testFlag(TokenResolverOption::allowImplicitMultiplication);
    configuration.useHighPrecedenceImplicitMultiplication
        = options.testFlag(TokenResolverOption::useHighPrecedenceImplicitMultiplication);
    return parse(text, configuration);
}

MathResult<double> Expression::substitutionValue(const Evaluator& evaluator, const Substitutions& substitutions) const
{
    return evaluator.evaluate(*this, substitutions);
}

SubstitutionPtr Expression::simplifiedSubstitution(const Evaluator& evaluator, const Substitutions& substitutions) const
{
    return simplifiedExpression(evaluator, substitutions);
}

ExpressionPtr Expression::simplifiedExpression(const Evaluator& evaluator, const Substitutions& substitutions) const
{
    switch (kind_.kindCase()) {
    case Kind::Case::number:
        // Rebuilt as a fresh node, so the result never shares a node with the input tree and
        // carries no parent.
        return number(kind_.number(), range_);
    case Kind::Case::variable: {
        // Evaluation is tried first, so a variable whose substitution yields a value becomes a
        // plain number.
        MathResult<double> value = evaluator.evaluate(*this, substitutions);
        if (value)
            return number(value.value(), range_);
        // A substitution is expanded unless it is already being expanded further out: a cycle
        // stops there, as does nesting past the evaluator's limit.
        const SubstitutionPtr substitution = substitutions.value(kind_.name());
        if (substitution && !evaluator.isInsideSubstitution(kind_.name())
            && evaluator.substitutionDepth() < Evaluator::maximumSubstitutionDepth) {
            const SubstitutionPtr simplified
                = substitution->simplified(evaluator.insideSubstitution(kind_.name()), substitutions);
            // Only a simplified substitution that is itself an Expression is spliced in; any other
            // result leaves the variable as it was.
            if (const auto* expression = dynamic_cast<const Expression*>(simplified.get()))
                return make(expression->kind_, range_);
        }
        return variable(kind_.name(), range_);
    }
    case Kind::Case::function:
        break;
    }

    // Each argument is simplified recursively; the rebuilt node is returned even when nothing
    // changed, so the result is always a new tree.
    std::vector<ExpressionPtr> arguments;
    arguments.reserve(kind_.arguments().size());
    bool allNumbers = true;
    for (const ExpressionPtr& argument : kind_.arguments()) {
        arguments.push_back(argument->simplifiedExpression(evaluator, substitutions));
        allNumbers = allNumbers && arguments.back()->kind_.isNumber();
    }
    if (allNumbers) {
        // The node itself is evaluated, with no substitutions: its arguments all are numbers.
        MathResult<double> value = evaluator.evaluate(*this, {});
        if (value)
            return number(value.value(), range_);
    }
    return function(kind_.name(), std::move(arguments), range_);
}

namespace {

// The whole text as a double in the C locale; nothing for an empty text, leading white space or
// anything left over.
std::optional<double> wholeTextAsNumber(const QString& text)
{
    if (text.isEmpty() || text[0].isSpace())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Created once on first use and reused by every later call.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // All of the UTF-8 bytes must be consumed, so trailing spaces or units make the text
    // non-numeric.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

} // namespace

MathResult<double> evaluateText(const QString& text, const Evaluator& evaluator, const Substitutions& substitutions)
{
    // Parses with the default configuration; a parse error is returned as the result unchanged.
    MathResult<ExpressionPtr> parsed = Expression::parse(text);
    if (!parsed)
        return parsed.error();
    return evaluator.evaluate(*parsed.value(), substitutions);
}

MathResult<double> TextSubstitution::substitutionValue(const Evaluator& evaluator, const Substitutions& substitutions) const
{
    return evaluateText(text_, evaluator, substitutions);
}

SubstitutionPtr TextSubstitution::simplifiedSubstitution(const Evaluator& evaluator,
                                                         const Substitutions& substitutions) const
{
    // Plain numeric text becomes a NumberSubstitution without going through the parser.
    if (const std::optional<double> number = wholeTextAsNumber(text_))
        return std::make_shared<NumberSubstitution>(*number);
    MathResult<ExpressionPtr> parsed = Expression::parse(text_);
    // Text that does not parse stays a text substitution with the same text, so simplifying never
    // fails.
    if (!parsed)
        return std::make_shared<TextSubstitution>(text_);
    return parsed.value()->simplifiedExpression(evaluator, substitutions);
}

} // namespace quillery::math
