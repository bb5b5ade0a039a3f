#pragma once

#include "math/Operator.h"
#include "math/TokenResolverOptions.h"
#include "math/Tokenizer.h"

#include <QString>

#include <unicode/numfmt.h>

#include <memory>
#include <optional>
#include <vector>

namespace quillery::math {

// A token with its meaning: a number's value, a variable's or a function's name, or the one
// operator a spelling stands for here.
struct ResolvedToken {
    enum class Kind { number, variable, identifier, operatorToken };

    Kind kind = Kind::number;
    double numberValue = 0;      // number
    QString name;                // variable, identifier
    OperatorPtr resolvedOperator; // operatorToken
    // The text as written; for inserted tokens the text they stand for.
    TokenText string;
    // Inserted tokens have empty ranges.
    SourceRange range;

    bool isNumber() const { return kind == Kind::number; }
    bool isVariable() const { return kind == Kind::variable; }
    bool isIdentifier() const { return kind == Kind::identifier; }
    bool isOperator() const { return kind == Kind::operatorToken; }
    std::optional<double> number() const { return isNumber() ? std::optional<double>(numberValue) : std::nullopt; }
    std::optional<QString> variable() const { return isVariable() ? std::optional<QString>(name) : std::nullopt; }
    std::optional<QString> identifier() const { return isIdentifier() ? std::optional<QString>(name) : std::nullopt; }
    std::optional<BuiltInOperator> builtInOperator() const
    {
        return isOperator() ? resolvedOperator->builtInOperator() : std::nullopt;
    }
};

// Gives raw tokens their meaning, choosing each operator by its position, and writes out what the
// text leaves implicit: a fraction after a number is added, a superscript is a power, a name
// without parentheses is a call without arguments, adjacent operands are multiplied.
class TokenResolver {
public:
    explicit TokenResolver(Tokenizer tokenizer);
    TokenResolver(const QString& text, const MathParserConfiguration& configuration);

    const Tokenizer& tokenizer() const { return tokenizer_; }

    MathResult<std::vector<ResolvedToken>> resolve();

    // One raw token, after the previous resolved one (if any), as one or more tokens.
    MathResult<std::vector<ResolvedToken>> resolveRawToken(const RawToken& raw, const ResolvedToken* previous);

private:
    // Raw tokens left to the whole parse, exponents' own included, and the text's range.
    struct TokenBudget {
        qsizetype remaining = Tokenizer::maximumTokenCount;
        SourceRange wholeText;
    };

    // Takes the raw token's text over.
    std::optional<MathParserError> resolveInto(RawToken& raw, const ResolvedToken* previous,
                                               std::vector<ResolvedToken>& out);
    std::optional<MathParserError> resolveExponent(const RawToken& raw, std::vector<ResolvedToken>& out);
    MathResult<OperatorPtr> chooseOperator(const RawToken& raw, const ResolvedToken* previous) const;
    MathResult<std::vector<ResolvedToken>> resolveWithin(TokenBudget& budget);

    Tokenizer tokenizer_;
    std::shared_ptr<const std::vector<std::unique_ptr<icu::NumberFormat>>> numberFormatters_;
    TokenBudget* budget_ = nullptr;
};

// Hands out the elements of a generator one at a time and lets the next one be looked at first.
// The generator's next() returns a value that converts to false at the end (a pointer or an
// optional).
template <typename Generator>
class PeekingIterator {
public:
    using Element = decltype(std::declval<Generator&>().next());

    explicit PeekingIterator(Generator generator) : generator_(std::move(generator)) {}

    Element next()
    {
        if (peekBuffer_) {
            Element element = std::move(*peekBuffer_);
            peekBuffer_.reset();
            return element;
        }
        return generator_.next();
    }

    Element peek()
    {
        if (!peekBuffer_)
            peekBuffer_ = generator_.next();
        return *peekBuffer_;
    }

private:
    Generator generator_;
    std::optional<Element> peekBuffer_;
};

// The elements of a vector as pointers, then null; the reader may take their contents over.
template <typename T>
class VectorGenerator {
public:
    explicit VectorGenerator(std::vector<T>& elements) : elements_(&elements) {}
    T* next() { return index_ < elements_->size() ? &(*elements_)[index_++] : nullptr; }

private:
    std::vector<T>* elements_;
    std::size_t index_ = 0;
};

} // namespace quillery::math
