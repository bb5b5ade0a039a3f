#pragma once

#include "math/Tokenizer.h"

#include <unicode/numfmt.h>

#include <memory>
#include <optional>

namespace quillery::math {

// The value of a vulgar fraction character (thirds and sixths cut to seven decimals), if it is one.
std::optional<double> fractionCharacterValue(QStringView character);

// The plain character a superscript digit, sign or parenthesis stands for, if it is one.
std::optional<char16_t> superscriptPlainCharacter(QStringView character);

// Tokenizer white space: blanks, tabs, line breaks and the Unicode spaces.
inline bool isMathWhitespace(QStringView character)
{
    if (character.size() != 1)
        return character == u"\r\n";
    const char16_t c = character[0].unicode();
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029
           || c == 0x202F || c == 0x205F || c == 0x3000;
}

// "0x" and hexadecimal digits; the token is the digits alone.
class HexNumberExtractor final : public TokenExtractor {
public:
    bool canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
    MathResult<RawToken> extract(TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
};

// "0o" and octal digits; the token is the digits alone.
class OctalNumberExtractor final : public TokenExtractor {
public:
    bool canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
    MathResult<RawToken> extract(TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
};

// Digits, an optional point and fraction digits, and an exponent with an optional sign.
class DecimalNumberExtractor final : public TokenExtractor {
public:
    bool canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
    MathResult<RawToken> extract(TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
};

// The longest run of characters that a decimal number format of a locale reads as a number.
class LocalizedNumberExtractor final : public TokenExtractor {
public:
    explicit LocalizedNumberExtractor(const icu::Locale& locale);
    ~LocalizedNumberExtractor() override;

    bool canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
    MathResult<RawToken> extract(TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;

private:
    std::unique_ptr<icu::NumberFormat> format_;
    QString decimalSeparator_;
};

// One vulgar fraction character.
class FractionNumberExtractor final : public TokenExtractor {
public:
    bool canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
    MathResult<RawToken> extract(TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
};

// A run of superscript characters; the token is their plain characters.
class ExponentExtractor final : public TokenExtractor {
public:
    bool canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
    MathResult<RawToken> extract(TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
};

// The extractors that read operator spellings keep a reference to the spelling table, which must
// outlive them (the tokenizer holds both).

// A name of letters and other characters that are not part of an operator spelling.
class IdentifierExtractor final : public TokenExtractor {
public:
    explicit IdentifierExtractor(const OperatorTokenSet& operatorTokens) : operatorTokens_(&operatorTokens) {}

    bool canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
    MathResult<RawToken> extract(TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;

private:
    const OperatorTokenSet* operatorTokens_;
};

// "$" and an identifier; the token is the name alone.
class VariableExtractor final : public TokenExtractor {
public:
    explicit VariableExtractor(const OperatorTokenSet& operatorTokens) : identifierExtractor_(operatorTokens) {}

    bool canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
    MathResult<RawToken> extract(TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;

private:
    IdentifierExtractor identifierExtractor_;
};

// A name between double quotes or apostrophes, with backslash escapes.
class QuotedVariableExtractor final : public TokenExtractor {
public:
    bool canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
    MathResult<RawToken> extract(TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
};

// The longest operator spelling, compared lower-cased after its first character; a word operator
// does not match the start of a longer word.
class OperatorExtractor final : public TokenExtractor {
public:
    explicit OperatorExtractor(const OperatorTokenSet& operatorTokens) : operatorTokens_(&operatorTokens) {}

    bool canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;
    MathResult<RawToken> extract(TokenCharacterBuffer& buffer, const MathParserConfiguration& configuration) const override;

private:
    const OperatorTokenSet* operatorTokens_;
};

} // namespace quillery::math
