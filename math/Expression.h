#pragma once

#include "math/MathParserConfiguration.h"
#include "math/MathParserError.h"
#include "math/Substitution.h"
#include "math/TokenResolverOptions.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace quillery::math {

class Expression;
using ExpressionPtr = std::shared_ptr<const Expression>;

// A parsed math text: leaves are numbers and variables, inner nodes are function calls (operators
// are calls of their function). Nodes do not change after creation and may be read from any
// thread; a tree lives as long as its root. A node names its function node through a parent link
// that does not own it: making a function node sets it on the arguments (re-pointing an argument
// that had one), and it reads as null once that node is gone. Re-pointing is a change: a node
// that another thread reads must not be made the argument of a new node meanwhile.
class Expression final : public Substitution {
public:
    class Kind {
    public:
        enum class Case { number, variable, function };

        static Kind number(double value);
        static Kind variable(QString name);
        static Kind function(QString name, std::vector<ExpressionPtr> arguments);

        Case kindCase() const { return case_; }
        bool isNumber() const { return case_ == Case::number; }
        bool isVariable() const { return case_ == Case::variable; }
        bool isFunction() const { return case_ == Case::function; }

        std::optional<double> numberValue() const;
        std::optional<QString> variableName() const;
        std::optional<QString> functionName() const;
        // The arguments of a function; null for the other cases.
        const std::vector<ExpressionPtr>* functionArguments() const;

        // Unchecked access: the number (0 unless a number), the variable's or the function's name
        // (empty for a number), the arguments (empty unless a function).
        double number() const { return number_; }
        const QString& name() const { return name_; }
        const std::vector<ExpressionPtr>& arguments() const { return arguments_; }

        // Same case; numbers as doubles (NaN equals nothing), names exactly, arguments pairwise.
        friend bool operator==(const Kind& a, const Kind& b);

    private:
        Case case_ = Case::number;
        double number_ = 0;
        QString name_;
        std::vector<ExpressionPtr> arguments_;
    };

    // A node of the kind covering the range, without parent; a function's arguments name it as
    // their parent.
    static ExpressionPtr make(Kind kind, SourceRange range = {});
    static ExpressionPtr number(double value, SourceRange range = {}) { return make(Kind::number(value), range); }
    static ExpressionPtr variable(QString name, SourceRange range = {})
    {
        return make(Kind::variable(std::move(name)), range);
    }
    static ExpressionPtr function(QString name, std::vector<ExpressionPtr> arguments, SourceRange range = {})
    {
        return make(Kind::function(std::move(name), std::move(arguments)), range);
    }

    // The tree of a math text: tokenized, resolved, grouped and folded with the configuration. The
    // first error of any stage; a text without tokens fails with emptyGroup at 0..<0.
    static MathResult<ExpressionPtr> parse(const QString& text, const MathParserConfiguration& configuration
                                                                = MathParserConfiguration::defaultConfiguration());
    // The same with the default configuration's operator set, locale and resolver switches replaced.
    static MathResult<ExpressionPtr> parse(const QString& text, std::shared_ptr<OperatorSet> operatorSet,
                                           TokenResolverOptions options, std::optional<icu::Locale> locale);

    const Kind& kind() const { return kind_; }
    // The characters of the source text the node covers.
    SourceRange range() const { return range_; }
    // The function node whose argument this is; null for a root or once that node is gone.
    const Expression* parent() const { return parent_.load(std::memory_order_relaxed); }
    // Levels from this node down to its deepest leaf: 1 for a leaf.
    int height() const { return height_; }

    // The printed form: numbers as their shortest text ("4.0"), variables as "$name" (in double
    // quotes when the name holds a blank), operators with their token (binary "a + b", prefix "-a",
    // postfix "a!"), other functions as "name(a, b)". No parentheses for precedence.
    QString description() const;

    // A new tree with every sub-tree that evaluates without error to a number folded into that
    // number, and substituted variables replaced by their substitution's simplified form. Never
    // fails; the result keeps this node's range.
    ExpressionPtr simplifiedExpression(const Evaluator& evaluator, const Substitutions& substitutions = {}) const;

    // Equal kinds; ranges and parents take no part.
    friend bool operator==(const Expression& a, const Expression& b) { return a.kind_ == b.kind_; }

    // Made only through make().
    struct Token {
    private:
        Token() = default;
        friend class Expression;
    };
    Expression(Token, Kind kind, SourceRange range);
    ~Expression() override;
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

protected:
    MathResult<double> substitutionValue(const Evaluator& evaluator, const Substitutions& substitutions) const override;
    SubstitutionPtr simplifiedSubstitution(const Evaluator& evaluator, const Substitutions& substitutions) const override;

private:
    Kind kind_;
    SourceRange range_;
    int height_ = 1;
    mutable std::atomic<const Expression*> parent_{nullptr};
};

// A math text standing for a variable: its value is the text's, parsed with the default
// configuration; simplified, it is a number when it reads as one, else its simplified tree, else
// itself when it does not parse.
class TextSubstitution final : public Substitution {
public:
    explicit TextSubstitution(QString text) : text_(std::move(text)) {}
    const QString& text() const { return text_; }

protected:
    MathResult<double> substitutionValue(const Evaluator& evaluator, const Substitutions& substitutions) const override;
    SubstitutionPtr simplifiedSubstitution(const Evaluator& evaluator, const Substitutions& substitutions) const override;

private:
    QString text_;
};

// The value of a math text in one step: parsed with the default configuration, then evaluated.
MathResult<double> evaluateText(const QString& text, const Evaluator& evaluator, const Substitutions& substitutions);

} // namespace quillery::math
