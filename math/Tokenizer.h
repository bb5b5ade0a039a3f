#pragma once

#include "math/MathParserConfiguration.h"
#include "math/MathParserError.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace quillery::math {

// The text of a token: a piece of a shared text, so that the tokens cut from an expression share
// its storage rather than each holding a copy.
class TokenText {
public:
    TokenText() = default;
    TokenText(QString text) : source_(std::move(text)), length_(source_.size()) {}
    TokenText(QString source, qsizetype offset, qsizetype length)
        : source_(std::move(source)), offset_(offset), length_(length)
    {
    }

    QStringView view() const { return QStringView(source_).sliced(offset_, length_); }
    QString toString() const { return length_ == source_.size() ? source_ : source_.sliced(offset_, length_); }
    bool isEmpty() const { return length_ == 0; }

private:
    QString source_;
    qsizetype offset_ = 0;
    qsizetype length_ = 0;
};

// The characters of an expression text, and the lower-cased whole text split the same way
// (lower-casing can change the count, so each is read within its own length), with the position
// of the next character to read. Characters are user-perceived characters; reading outside a
// list gives an empty view, which no character class holds.
class TokenCharacterBuffer {
public:
    explicit TokenCharacterBuffer(const QString& text);

    qsizetype characterCount() const { return characters_.count; }
    QStringView character(qsizetype position) const { return characters_.at(position); }
    QStringView lowercaseCharacter(qsizetype position) const { return lowercase_.at(position); }
    // The characters from one position up to another, as typed.
    TokenText text(qsizetype from, qsizetype to) const;

    qsizetype currentIndex() const { return currentIndex_; }
    void setCurrentIndex(qsizetype index) { currentIndex_ = index; }
    void advance() { ++currentIndex_; }
    bool isAtEnd() const { return currentIndex_ >= characters_.count; }

private:
    struct Characters {
        explicit Characters(QString text);
        QStringView at(qsizetype position) const
        {
            if (position < 0 || position >= count)
                return {};
            if (boundaries.empty())
                return QStringView(text).sliced(position, 1);
            const qsizetype start = boundaries[std::size_t(position)];
            return QStringView(text).sliced(start, boundaries[std::size_t(position) + 1] - start);
        }
        qsizetype offset(qsizetype position) const;

        QString text;
        // Where each character starts, then the text's size; empty when each unit is a character.
        std::vector<qsizetype> boundaries;
        qsizetype count = 0;
    };

    Characters characters_;
    Characters lowercase_;
    qsizetype currentIndex_ = 0;
};

// What made a raw token; it tells the resolver how to read the text.
enum class RawTokenKind {
    hexNumber,
    octalNumber,
    decimalNumber,
    fractionNumber,
    localizedNumber,
    exponent,
    variable,
    operatorToken,
    identifier,
};

// A piece of an expression text, not yet interpreted.
struct RawToken {
    RawTokenKind kind;
    // As the extractor reports it (a number's digits without prefix, a variable's name).
    TokenText string;
    SourceRange range;
};

// One rule of the lexical grammar.
class TokenExtractor {
public:
    virtual ~TokenExtractor() = default;
    // Whether the rule applies at the buffer's current index. Only reads.
    virtual bool canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const = 0;
    // Reads one token from the current index, leaving the index after it, or fails. Called only
    // after canExtract() said yes at the same position.
    virtual MathResult<RawToken> extract(TokenCharacterBuffer& buffer,
                                         const MathParserConfiguration& configuration) const = 0;
};

// Cuts an expression text into raw tokens. Copies share the buffer; one parse, one thread.
class Tokenizer {
public:
    // Texts with more tokens than this fail as a whole with tooLarge, so that nothing after the
    // tokenizer can be made to recurse or fold without bound.
    static constexpr qsizetype maximumTokenCount = 2000;

    Tokenizer(const QString& text, const MathParserConfiguration& configuration);
    // The default configuration with another operator set and locale.
    Tokenizer(const QString& text, std::shared_ptr<OperatorSet> operatorSet, std::optional<icu::Locale> locale);

    const QString& string() const;
    const MathParserConfiguration& configuration() const;
    qsizetype characterCount() const;

    // Every remaining token, or the error of the first that cannot be read; more than
    // maximumTokenCount tokens fail with tooLarge over the whole text.
    MathResult<std::vector<RawToken>> tokenize();
    // The same with another limit, and the range its failure reports.
    MathResult<std::vector<RawToken>> tokenize(qsizetype tokenLimit, SourceRange limitRange);

    // The next token, the failure at the next position, or nothing at the end.
    std::optional<MathResult<RawToken>> nextToken();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace quillery::math
