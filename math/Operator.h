#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

namespace quillery::math {

// The engine's built-in operators. Each is evaluated as the function of its name (its raw value).
enum class BuiltInOperator {
    logicalOr,                 // "l_or"
    logicalAnd,                // "l_and"
    logicalNot,                // "l_not"
    logicalEqual,              // "l_eq"
    logicalNotEqual,           // "l_neq"
    logicalLessThan,           // "l_lt"
    logicalGreaterThan,        // "l_gt"
    logicalLessThanOrEqual,    // "l_ltoe"
    logicalGreaterThanOrEqual, // "l_gtoe"
    bitwiseOr,                 // "or"
    bitwiseXor,                // "xor"
    bitwiseAnd,                // "and"
    leftShift,                 // "lshift"
    rightShift,                // "rshift"
    minus,                     // "subtract"
    add,                       // "add"
    divide,                    // "divide"
    multiply,                  // "multiply"
    implicitMultiply,          // "implicitMultiply"
    modulo,                    // "mod"
    bitwiseNot,                // "not"
    factorial,                 // "factorial"
    doubleFactorial,           // "factorial2"
    degree,                    // "dtor"
    percent,                   // "percent"
    power,                     // "pow"
    parenthesisOpen,           // "open_paren"
    parenthesisClose,          // "close_paren"
    comma,                     // "comma"
    unaryMinus,                // "negate"
    unaryPlus,                 // "positive"
    squareRoot,                // "sqrt"
    cubeRoot,                  // "cuberoot"
};

// The function name of a built-in operator.
QString rawValue(BuiltInOperator op);

// The built-in operator whose function name is exactly the text (case counts), if any.
std::optional<BuiltInOperator> builtInOperatorFromRawValue(QStringView function);

// An operator of the math language: the function that evaluates it, how it is placed and how it
// is spelled. Shared by reference between operator sets, tokens and errors; only an operator set
// changes tokens and precedence, while it is built or edited.
class Operator {
public:
    enum class Arity { unary, binary };
    enum class Associativity { left, right };

    // Precedence absent.
    Operator(QString function, Arity arity, Associativity associativity, QStringList tokens);

    // A new operator of a built-in case, with its spellings; precedence absent.
    static std::shared_ptr<Operator> make(BuiltInOperator op);

    const QString& function() const { return function_; }
    Arity arity() const { return arity_; }
    Associativity associativity() const { return associativity_; }
    // The built-in case named by function(), if any.
    std::optional<BuiltInOperator> builtInOperator() const { return builtIn_; }

    // An unordered set of spellings, kept in the order they were given.
    const QStringList& tokens() const { return tokens_; }
    void addTokens(const QStringList& tokens);

    // Higher binds more tightly. Given by an operator set.
    std::optional<int> precedence() const { return precedence_; }
    void setPrecedence(std::optional<int> precedence) { precedence_ = precedence; }

    // Written before its operand (unary, right-associative), after it (unary, left-associative),
    // or between two. The opening parenthesis is a prefix, the closing one a postfix operator.
    bool isPrefix() const { return arity_ == Arity::unary && associativity_ == Associativity::right; }
    bool isPostfix() const { return arity_ == Arity::unary && associativity_ == Associativity::left; }
    bool isBinary() const { return arity_ == Arity::binary; }

    // "{[**] -> pow(), Binary Left, precedence: 12}"; "UNKNOWN" without precedence.
    QString description() const;

    // Same function, arity and associativity; spellings and precedence take no part.
    friend bool operator==(const Operator& a, const Operator& b)
    {
        return a.arity_ == b.arity_ && a.associativity_ == b.associativity_ && a.function_ == b.function_;
    }

private:
    QString function_;
    Arity arity_;
    Associativity associativity_;
    std::optional<BuiltInOperator> builtIn_;
    QStringList tokens_;
    std::optional<int> precedence_;
};

using OperatorPtr = std::shared_ptr<Operator>;

// Power groups to the left: 2 ** 3 ** 2 is (2 ** 3) ** 2 = 64, as the platform evaluator that
// this language follows computes it.
inline constexpr Operator::Associativity powerAssociativity = Operator::Associativity::left;

} // namespace quillery::math
