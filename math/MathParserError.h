#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <variant>

namespace quillery::math {

class Operator;

// A half-open range of user-perceived character positions in an expression text, from 0.
struct SourceRange {
    qsizetype lowerBound = 0;
    qsizetype upperBound = 0;

    qsizetype length() const { return upperBound - lowerBound; }
    friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

// The one error of every stage of the math engine: what went wrong and where. It carries no
// message; no engine text reaches the user.
class MathParserError {
public:
    enum class Kind {
        missingLeftOperand,  // carries the operator
        missingRightOperand, // carries the operator
        unknownFunction,     // carries the name
        unknownVariable,     // carries the name
        cannotParseNumber,
        cannotParseHexNumber,
        cannotParseOctalNumber,
        cannotParseFractionalNumber,
        cannotParseExponent,
        cannotParseIdentifier,
        cannotParseVariable,
        cannotParseQuotedVariable,
        cannotParseOperator,
        zeroLengthVariable,
        cannotParseLocalizedNumber,
        unknownOperator,
        ambiguousOperator,
        missingOpenParenthesis,
        missingCloseParenthesis,
        emptyFunctionArgument,
        emptyGroup,
        invalidFormat,
        divideByZero,
        invalidArguments,
        // The text has more tokens than the tokenizer takes, or its tree would be higher than the
        // expressionizer builds: a bound of the engine rather than a fault of the text.
        tooLarge,
    };

    // For the kinds that carry nothing.
    MathParserError(Kind kind, SourceRange range) : kind_(kind), range_(range) {}

    static MathParserError missingLeftOperand(std::shared_ptr<Operator> op, SourceRange range);
    static MathParserError missingRightOperand(std::shared_ptr<Operator> op, SourceRange range);
    static MathParserError unknownFunction(QString name, SourceRange range);
    static MathParserError unknownVariable(QString name, SourceRange range);

    Kind kind() const { return kind_; }
    SourceRange range() const { return range_; }
    // The name of unknownFunction and unknownVariable; empty for the other kinds.
    const QString& name() const { return name_; }
    // The operator of missingLeftOperand and missingRightOperand; null for the other kinds.
    const std::shared_ptr<Operator>& op() const { return op_; }

    // Same kind and, for the kinds that carry a value, equal values (operators by operator
    // equality, names exactly). Ranges take no part: errors are never compared as a whole.
    bool hasSameKind(const MathParserError& other) const;

private:
    Kind kind_;
    SourceRange range_;
    QString name_;
    std::shared_ptr<Operator> op_;
};

// A value of a math stage or the error that ended it. Errors travel as values: a line that does
// not calculate is the common case and must stay cheap.
template <typename T>
class [[nodiscard]] MathResult {
public:
    MathResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    MathResult(MathParserError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return state_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Only when hasValue().
    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }

    // Only when !hasValue().
    const MathParserError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, MathParserError> state_;
};

} // namespace quillery::math
