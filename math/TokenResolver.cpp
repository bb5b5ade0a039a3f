/*
 * Gives tokenizer output its meaning. resolve() sets up a token budget and calls resolveWithin,
 * which tokenizes the text and passes each raw token through resolveInto. Before each raw token's
 * own output it inserts what the text leaves implicit: "()" after a name that is not called, and
 * "*" between adjacent operands. resolveInto parses numbers, picks operators by their position
 * through chooseOperator, and expands a superscript through a nested TokenResolver that shares the
 * ICU formatters and the budget. budget_ is set only while a resolve() or resolveRawToken() call
 * runs, and resolveExponent depends on it being set.
 */
#include "math/TokenResolver.h"

#include "math/OperatorSet.h"
#include "math/TokenExtractors.h"

#include <unicode/fmtable.h>
#include <unicode/parsepos.h>

#include <QVarLengthArray>

#include <charconv>
#include <iterator>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace quillery::math {

namespace {

// The unsigned 64-bit integer of digits in a base: a leading "+", or a "-" before a zero value;
// nothing for other text or a value over 64 bits.
std::optional<double> parseUnsigned(QStringView text, unsigned base)
{
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // digit starts equal to base, which marks a non-digit. The check below accepts letters
        // only in base 16, so base 8 rejects "8", "9" and "a". Example: "+17" in base 8 gives 15.
        unsigned digit = base;
        if (unit >= u'0' && unit <= u'9')
            digit = unit - u'0';
        else if (unit >= u'a' && unit <= u'f')
            digit = 10 + (unit - u'a');
        else if (unit >= u'A' && unit <= u'F')
            digit = 10 + (unit - u'A');
        if (digit >= base)
            return std::nullopt;
        // Checks before multiplying that value * base + digit still fits. In base 16, sixteen "f"
        // digits give exactly the maximum; a seventeenth digit fails, because value then exceeds
        // (max - digit) / 16.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    if (negative && value != 0)
        return std::nullopt;
    // Values above 2^53 are rounded to the nearest double.
    return double(value);
}

locale_t cLocale()
{
    // Created once, on the first call. strtod_l with this locale reads "." as the decimal point
    // whatever the process locale is.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// A decimal literal of the tokenizer (digits, point, exponent; U+2212 as the exponent's minus) to
// the nearest double, read as far as it goes in the C locale.
double parseDecimalLiteral(QStringView text)
{
    QVarLengthArray<char, 64> ascii;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == 0x2212)
            ascii.append('-');
        else if (unit < 0x80)
            ascii.append(char(unit));
        else
            break;
    }
    // The NUL is for strtod_l, which needs a C string; from_chars is given an end that stops
    // before it.
    ascii.append('\0');
    const char* begin = ascii.constData();
    const char* end = begin + ascii.size() - 1;
    double value = 0;
    // from_chars reads the longest valid prefix and ignores the locale, and any text after the
    // number is ignored. For "1e400" or "1e-400" it reports result_out_of_range without setting
    // value, so those cases fall through to strtod_l.
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error == std::errc())
        return value;
    // Overflow and underflow: the C library rounds them to infinity or zero.
    return strtod_l(begin, nullptr, cLocale());
}

OperatorPtr parenthesis(BuiltInOperator which) { return Operator::make(which); }

ResolvedToken operatorToken(OperatorPtr op, TokenText string, SourceRange range)
{
    ResolvedToken token;
    token.kind = ResolvedToken::Kind::operatorToken;
    token.resolvedOperator = std::move(op);
    token.string = std::move(string);
    token.range = range;
    return token;
}

ResolvedToken numberToken(double value, TokenText string, SourceRange range)
{
    ResolvedToken token;
    token.kind = ResolvedToken::Kind::number;
    token.numberValue = value;
    token.string = std::move(string);
    token.range = range;
    return token;
}

// An identifier does not end an operand, since its call's parentheses follow it; a postfix
// operator does.
bool endsOperand(const ResolvedToken& token)
{
    return token.isNumber() || token.isVariable() || (token.isOperator() && token.resolvedOperator->isPostfix());
}

// Together with endsOperand this decides implicit multiplication. "2x" gets a "*", while "2+x"
// does not when "+" resolves to a binary operator that is not also prefix.
bool startsOperand(const ResolvedToken& token) { return !token.isOperator() || token.resolvedOperator->isPrefix(); }

} // namespace

TokenResolver::TokenResolver(Tokenizer tokenizer) : tokenizer_(std::move(tokenizer))
{
    // Formatters are made only when a locale is configured. If ICU cannot create one, the list
    // stays empty and every localized number fails with cannotParseLocalizedNumber, the same error
    // as when no locale is set.
    if (const std::optional<icu::Locale>& locale = tokenizer_.configuration().locale) {
        auto formatters = std::make_shared<std::vector<std::unique_ptr<icu::NumberFormat>>>();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(*locale, UNUM_DECIMAL, status));
        if (U_SUCCESS(status) && format) {
            // Strict parsing, so text that only loosely matches the locale's format is rejected.
            format->setLenient(false);
            formatters->push_back(std::move(format));
        }
        numberFormatters_ = std::move(formatters);
    }
}

TokenResolver::TokenResolver(const QString& text, const MathParserConfiguration& configuration)
    : TokenResolver(Tokenizer(text, configuration))
{
}

MathResult<std::vector<ResolvedToken>> TokenResolver::resolve()
{
    // The budget lives in this stack frame. budget_ points at it only during this call, so the
    // exponent resolvers reached through resolveInto share it, and it is cleared before returning.
    TokenBudget budget{Tokenizer::maximumTokenCount, SourceRange{0, tokenizer_.characterCount()}};
    budget_ = &budget;
    MathResult<std::vector<ResolvedToken>> resolved = resolveWithin(budget);
    budget_ = nullptr;
    return resolved;
}

MathResult<std::vector<ResolvedToken>> TokenResolver::resolveWithin(TokenBudget& budget)
{
    // The whole text is tokenized up front, with at most remaining raw tokens allowed. A tooLarge
    // error covers wholeText, the outermost text, even when it is raised inside an exponent.
    MathResult<std::vector<RawToken>> raw = tokenizer_.tokenize(budget.remaining, budget.wholeText);
    if (!raw)
        return raw.error();
    // What is left is passed on to the exponents resolved below. Example: with a maximum of 100
    // and 10 raw tokens here, an exponent's text may yield at most 90.
    budget.remaining -= qsizetype(raw.value().size());

    const MathParserConfiguration& configuration = tokenizer_.configuration();
    const OperatorSet& operators = *configuration.operatorSet;
    std::vector<ResolvedToken> result;
    result.reserve(raw.value().size() * 2);
    std::vector<ResolvedToken> extra;

    // What goes before the current token (none at the end): "()" after a name that is not called.
    const auto completeArgumentlessCall = [&](const ResolvedToken* previous, const ResolvedToken* current) {
        if (!previous || !previous->isIdentifier())
            return;
        if (current && current->builtInOperator() == BuiltInOperator::parenthesisOpen)
            return;
        const qsizetype end = previous->range.upperBound;
        extra.push_back(operatorToken(parenthesis(BuiltInOperator::parenthesisOpen), QStringLiteral("("), {end, end}));
        extra.push_back(operatorToken(parenthesis(BuiltInOperator::parenthesisClose), QStringLiteral(")"), {end, end}));
    };

    for (RawToken& rawToken : raw.value()) {
        // The token's own tokens go straight to the result; what the text leaves implicit is
        // inserted before them.
        const std::size_t start = result.size();
        // Extras are inserted in front of a raw token's own output, so the last token in result is
        // always the preceding raw token's own last token.
        const ResolvedToken* previous = start == 0 ? nullptr : &result[start - 1];
        if (std::optional<MathParserError> error = resolveInto(rawToken, previous, result))
            return *error;
        // Every raw token kind produces at least one token, and current below relies on
        // result[start] existing.
        if (result.size() == start)
            qFatal("Implementation flaw! A token cannot resolve to nothing");
        // previous is taken again because push_back in resolveInto may have reallocated result,
        // leaving the earlier pointer dangling.
        previous = start == 0 ? nullptr : &result[start - 1];
        const ResolvedToken& current = result[start];
        extra.clear();
        if (configuration.allowArgumentlessFunctions)
            completeArgumentlessCall(previous, &current);
        // Implicit multiplication looks at whichever token will sit just before current: the
        // inserted ")" when "()" was added, otherwise previous.
        const ResolvedToken* before = extra.empty() ? previous : &extra.back();
        // Example: in "2x", previous is the number 2 and current is the variable x, so an empty
        // "*" at x's start goes between them. useHighPrecedenceImplicitMultiplication decides
        // which multiply operator it is.
        if (configuration.allowImplicitMultiplication && before && endsOperand(*before) && startsOperand(current)) {
            const OperatorPtr& multiply = configuration.useHighPrecedenceImplicitMultiplication
                                              ? operators.implicitMultiplyOperator()
                                              : operators.multiplyOperator();
            const qsizetype position = current.range.lowerBound;
            extra.push_back(operatorToken(multiply, QStringLiteral("*"), {position, position}));
        }
        // The order becomes previous, then any "()", then any "*", then current's tokens. The
        // insert invalidates previous and current, which are not used after it.
        if (!extra.empty())
            result.insert(result.begin() + std::ptrdiff_t(start), std::make_move_iterator(extra.begin()),
                          std::make_move_iterator(extra.end()));
    }
    // A name at the very end has no following token to trigger the lambda inside the loop, so it
    // is handled here with current null.
    if (configuration.allowArgumentlessFunctions) {
        extra.clear();
        completeArgumentlessCall(result.empty() ? nullptr : &result.back(), nullptr);
        std::move(extra.begin(), extra.end(), std::back_inserter(result));
    }
    return result;
}

// Resolves one raw token for callers outside resolve(). With no active budget it uses its own,
// whose tooLarge errors cover the raw token's range; during an active call it shares the outer
// budget. budget_ is restored before either result is returned.
MathResult<std::vector<ResolvedToken>> TokenResolver::resolveRawToken(const RawToken& raw, const ResolvedToken* previous)
{
    TokenBudget budget{Tokenizer::maximumTokenCount, raw.range};
    TokenBudget* outer = budget_;
    if (!budget_)
        budget_ = &budget;
    std::vector<ResolvedToken> out;
    // resolveInto moves the token's text out, so it works on a copy and leaves raw intact.
    RawToken copy = raw;
    std::optional<MathParserError> error = resolveInto(copy, previous, out);
    budget_ = outer;
    if (error)
        return *error;
    return out;
}

std::optional<MathParserError> TokenResolver::resolveInto(RawToken& raw, const ResolvedToken* previous,
                                                          std::vector<ResolvedToken>& out)
{
    const OperatorSet& operators = *tokenizer_.configuration().operatorSet;
    switch (raw.kind) {
    case RawTokenKind::hexNumber:
    case RawTokenKind::octalNumber: {
        const bool hex = raw.kind == RawTokenKind::hexNumber;
        // Example: octal "17" gives 15. "-5", a digit outside the base, or more than 64 bits of
        // digits give the hex or octal error over the whole token.
        const std::optional<double> value = parseUnsigned(raw.string.view(), hex ? 16 : 8);
        if (!value)
            return MathParserError(hex ? MathParserError::Kind::cannotParseHexNumber
                                       : MathParserError::Kind::cannotParseOctalNumber,
                                   raw.range);
        out.push_back(numberToken(*value, std::move(raw.string), raw.range));
        return std::nullopt;
    }
    case RawTokenKind::fractionNumber: {
        const std::optional<double> value
            = raw.string.isEmpty() ? std::nullopt : fractionCharacterValue(raw.string.view());
        if (!value)
            return MathParserError(MathParserError::Kind::cannotParseFractionalNumber, raw.range);
        // A fraction right after a number is added to it. An addFractionOperator "+" with an empty
        // range at the fraction's start goes between them.
        if (previous && previous->isNumber()) {
            const qsizetype start = raw.range.lowerBound;
            out.push_back(operatorToken(operators.addFractionOperator(), QStringLiteral("+"), {start, start}));
        }
        out.push_back(numberToken(*value, std::move(raw.string), raw.range));
        return std::nullopt;
    }
    case RawTokenKind::decimalNumber: {
        // Decimal literals always yield a value and cannot fail here.
        const double value = parseDecimalLiteral(raw.string.view());
        out.push_back(numberToken(value, std::move(raw.string), raw.range));
        return std::nullopt;
    }
    case RawTokenKind::localizedNumber:
        if (numberFormatters_) {
            const QStringView text = raw.string.view();
            // The UnicodeString aliases the token's UTF-16 read-only instead of copying it.
            // raw.string is moved only after the successful parse, and the alias is not read after
            // that.
            const icu::UnicodeString view(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
            for (const std::unique_ptr<icu::NumberFormat>& format : *numberFormatters_) {
                icu::Formattable number;
                icu::ParsePosition position(0);
                format->parse(view, number, position);
                UErrorCode status = U_ZERO_ERROR;
                const double value = number.getDouble(status);
                // The first formatter that consumes the whole text without an error wins. A match
                // that stops short, for example before trailing characters, fails the length test.
                if (position.getErrorIndex() < 0 && position.getIndex() == view.length() && U_SUCCESS(status)) {
                    out.push_back(numberToken(value, std::move(raw.string), raw.range));
                    return std::nullopt;
                }
            }
        }
        return MathParserError(MathParserError::Kind::cannotParseLocalizedNumber, raw.range);
    case RawTokenKind::exponent:
        return resolveExponent(raw, out);
    case RawTokenKind::variable:
    case RawTokenKind::identifier: {
        ResolvedToken token;
        token.kind = raw.kind == RawTokenKind::variable ? ResolvedToken::Kind::variable : ResolvedToken::Kind::identifier;
        // name is copied before string is moved out below.
        token.name = raw.string.toString();
        token.string = std::move(raw.string);
        token.range = raw.range;
        out.push_back(std::move(token));
        return std::nullopt;
    }
    case RawTokenKind::operatorToken: {
        MathResult<OperatorPtr> chosen = chooseOperator(raw, previous);
        if (!chosen)
            return chosen.error();
        out.push_back(operatorToken(std::move(chosen).value(), std::move(raw.string), raw.range));
        return std::nullopt;
    }
    }
    // Every named kind returns above, so only a value outside the enum's names gets here.
    qFatal("Unknown raw token: %s", qPrintable(raw.string.toString()));
}

// Writes a superscript as "**", "(", the exponent's tokens, ")". Because the exponent's text goes
// through a full nested resolve, implicit tokens are inserted inside it too. budget_ must be set,
// as it is during resolve() or resolveRawToken().
std::optional<MathParserError> TokenResolver::resolveExponent(const RawToken& raw, std::vector<ResolvedToken>& out)
{
    const OperatorSet& operators = *tokenizer_.configuration().operatorSet;
    const qsizetype s = raw.range.lowerBound;
    const qsizetype e = raw.range.upperBound;
    out.push_back(operatorToken(operators.powerOperator(), QStringLiteral("**"), {s, s}));
    out.push_back(operatorToken(parenthesis(BuiltInOperator::parenthesisOpen), QStringLiteral("("), {s, s}));

    // The nested resolver uses the same configuration and shares the formatters and the budget.
    // Exponents within the exponent recurse the same way.
    TokenResolver exponent(Tokenizer(raw.string.toString(), tokenizer_.configuration()));
    exponent.numberFormatters_ = numberFormatters_;
    exponent.budget_ = budget_;
    MathResult<std::vector<ResolvedToken>> resolved = exponent.resolveWithin(*budget_);
    if (!resolved)
        return resolved.error();
    // The nested tokens' ranges are relative to the exponent's text, so they are laid end to end
    // from s by length. Example: lengths 1, 0 and 1 become {s, s+1}, {s+1, s+1} and {s+1, s+2};
    // inserted tokens stay empty and gaps between tokens are not counted.
    qsizetype position = s;
    for (ResolvedToken& token : resolved.value()) {
        const qsizetype length = token.range.length();
        token.range = SourceRange{position, position + length};
        position += length;
        out.push_back(std::move(token));
    }

    // ")" sits at e, the superscript's end, while "**" and "(" sit at its start.
    out.push_back(operatorToken(parenthesis(BuiltInOperator::parenthesisClose), QStringLiteral(")"), {e, e}));
    return std::nullopt;
}

// Picks among the operators that share one spelling by looking at what precedes the token. A
// spelling with only one operator is used wherever it stands.
MathResult<OperatorPtr> TokenResolver::chooseOperator(const RawToken& raw, const ResolvedToken* previous) const
{
    const std::vector<OperatorPtr>& spelled = tokenizer_.configuration().operatorSet->operatorsSpelled(raw.string.view());
    if (spelled.empty())
        return MathParserError(MathParserError::Kind::unknownOperator, raw.range);
    if (spelled.size() == 1)
        return spelled.front();

    // Returns the first operator, in the set's order, that has the given role, or null if none has
    // it, so that order breaks ties.
    const auto first = [&](bool (Operator::*role)() const) -> OperatorPtr {
        for (const OperatorPtr& op : spelled) {
            if (((*op).*role)())
                return op;
        }
        return nullptr;
    };
    OperatorPtr chosen;
    // Example, with "-" spelled as both a binary and a prefix operator: at the start or after "*"
    // the prefix one is chosen, and after a number, variable or identifier the binary one is,
    // since no postfix one exists. After a postfix operator a prefix one is never chosen.
    if (!previous) {
        chosen = first(&Operator::isPrefix);
    } else if (!previous->isOperator()) {
        chosen = first(&Operator::isPostfix);
        if (!chosen)
            chosen = first(&Operator::isBinary);
        if (!chosen)
            chosen = first(&Operator::isPrefix);
    } else if (previous->resolvedOperator->isPostfix()) {
        chosen = first(&Operator::isPostfix);
        if (!chosen)
            chosen = first(&Operator::isBinary);
    } else {
        chosen = first(&Operator::isPrefix);
    }
    // When no operator fits the position, the result is ambiguousOperator over the token, not a
    // guess.
    if (!chosen)
        return MathParserError(MathParserError::Kind::ambiguousOperator, raw.range);
    return chosen;
}

} // namespace quillery::math
