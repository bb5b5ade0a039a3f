/*
 * Tokenizer extractors, each pairing canExtract, which looks at the buffer's current character and
 * moves nothing, with extract, which moves the buffer's current index past what it reads. Extract
 * returns a RawToken of kind, text and character range, or a MathParserError with a range. A
 * character from the buffer is a QStringView that may span several UTF-16 units, so the helpers
 * test a one-unit character directly and otherwise compare its NFC-composed form. The identifier,
 * variable and operator extractors share the OperatorTokenSet, which decides which spellings exist
 * and where names end. The localized extractor reads numbers with an ICU decimal format built once
 * for its locale.
 */
#include "math/TokenExtractors.h"

#include "text/CharacterTests.h"

#include <unicode/dcfmtsym.h>
#include <unicode/fmtable.h>
#include <unicode/parsepos.h>

#include <QVarLengthArray>

namespace quillery::math {

namespace {

// Only a one-unit character can match, so a multi-unit one, such as a base letter with a combining
// mark, never equals a plain unit here.
bool is(QStringView character, char16_t unit) { return character.size() == 1 && character[0] == unit; }

// Ranges of characters ("0"..."9"), with the one-unit case inline: no single unit outside these
// ranges is canonically equivalent to one inside.
bool inRange(QStringView character, char16_t low, char16_t high)
{
    if (character.size() == 1)
        return character[0].unicode() >= low && character[0].unicode() <= high;
    return isInCharacterRange(character, low, high);
}

bool isDigit(QStringView character) { return inRange(character, u'0', u'9'); }

bool isLetter(QStringView character)
{
    // A single unit below U+0300 is tested against a-z and A-Z directly, so "é" as the single unit
    // U+00E9 is no letter; longer characters go to isASCIILetter.
    if (character.size() == 1 && character[0].unicode() < 0x300) {
        const char16_t c = character[0].unicode();
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    }
    return isASCIILetter(character);
}

bool isOctalDigit(QStringView character) { return inRange(character, u'0', u'7'); }

bool isHexDigit(QStringView character)
{
    // Both cases of a to f count, so "0xfF" reads all of its digits.
    return inRange(character, u'0', u'9') || inRange(character, u'a', u'f') || inRange(character, u'A', u'F');
}

// The one unit a character is, in its composed form; 0 when it needs more.
char16_t singleUnit(QStringView character)
{
    if (character.size() == 1)
        return character[0].unicode();
    if (character.isEmpty())
        return 0;
    // A decomposed pair such as "e" plus U+0301 composes to the single unit U+00E9, which is
    // returned; a surrogate pair stays two units and gives 0.
    const QString composed = character.toString().normalized(QString::NormalizationForm_C);
    return composed.size() == 1 ? composed[0].unicode() : 0;
}

// from and to are buffer character indices, and to is one past the last character read.
RawToken token(RawTokenKind kind, TokenText string, qsizetype from, qsizetype to)
{
    return RawToken{kind, std::move(string), SourceRange{from, to}};
}

MathParserError failure(MathParserError::Kind kind, qsizetype from, qsizetype to)
{
    return MathParserError(kind, SourceRange{from, to});
}

// The hexadecimal and octal forms: "0", a letter, digits.
MathResult<RawToken> extractPrefixedNumber(TokenCharacterBuffer& buffer, bool (*isDigitOfBase)(QStringView),
                                           RawTokenKind kind, MathParserError::Kind error)
{
    // canExtract has already checked the "0" and the letter at p and p + 1, so reading starts
    // after them.
    const qsizetype p = buffer.currentIndex();
    buffer.setCurrentIndex(p + 2);
    while (isDigitOfBase(buffer.character(buffer.currentIndex())))
        buffer.advance();
    // With no digit after the prefix, the index goes back to the "0" and the error range is empty
    // at p.
    if (buffer.currentIndex() == p + 2) {
        buffer.setCurrentIndex(p);
        return failure(error, p, p);
    }
    // The range, like the text, leaves out the prefix: "0x1F+" at 0 gives "1F" over 2..4, with the
    // index left on "+".
    return token(kind, buffer.text(p + 2, buffer.currentIndex()), p + 2, buffer.currentIndex());
}

} // namespace

std::optional<double> fractionCharacterValue(QStringView character)
{
    // No single unit below U+00BC, the lowest listed, is a fraction, so the common case skips
    // normalization.
    if (character.size() == 1 && character[0].unicode() < 0xBC)
        return std::nullopt;
    switch (singleUnit(character)) {
    case 0x00BD: return 0.5;
    case 0x2153: return 0.3333333;
    case 0x2154: return 0.6666666;
    case 0x00BC: return 0.25;
    case 0x00BE: return 0.75;
    case 0x2155: return 0.2;
    case 0x2156: return 0.4;
    case 0x2157: return 0.6;
    case 0x2158: return 0.8;
    case 0x2159: return 0.1666666;
    case 0x215A: return 0.8333333;
    case 0x215B: return 0.125;
    case 0x215C: return 0.375;
    case 0x215D: return 0.625;
    case 0x215E: return 0.875;
    default: return std::nullopt;
    }
}

std::optional<char16_t> superscriptPlainCharacter(QStringView character)
{
    // Single units below U+00B2, the lowest listed, return early without normalizing.
    if (character.size() == 1 && character[0].unicode() < 0xB2)
        return std::nullopt;
    const char16_t unit = singleUnit(character);
    switch (unit) {
    case 0x2070: return u'0';
    case 0x00B9: return u'1';
    case 0x00B2: return u'2';
    case 0x00B3: return u'3';
    case 0x207A: return u'+';
    case 0x207B: return u'-';
    case 0x207D: return u'(';
    case 0x207E: return u')';
    default:
        // The superscripts four to nine are contiguous, so the digit is found by offset: U+2076
        // gives '4' + 2, which is '6'.
        if (unit >= 0x2074 && unit <= 0x2079)
            return char16_t(u'4' + (unit - 0x2074));
        return std::nullopt;
    }
}


// Hexadecimal.

bool HexNumberExtractor::canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    const qsizetype p = buffer.currentIndex();
    // The "x" may be either case because the second character is read lower-cased, but the "0"
    // must be a plain ASCII zero.
    return is(buffer.character(p), u'0') && is(buffer.lowercaseCharacter(p + 1), u'x');
}

MathResult<RawToken> HexNumberExtractor::extract(TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    return extractPrefixedNumber(buffer, isHexDigit, RawTokenKind::hexNumber,
                                 MathParserError::Kind::cannotParseHexNumber);
}

// Octal.

bool OctalNumberExtractor::canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    const qsizetype p = buffer.currentIndex();
    return is(buffer.character(p), u'0') && is(buffer.lowercaseCharacter(p + 1), u'o');
}

MathResult<RawToken> OctalNumberExtractor::extract(TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    return extractPrefixedNumber(buffer, isOctalDigit, RawTokenKind::octalNumber,
                                 MathParserError::Kind::cannotParseOctalNumber);
}

// Decimal.

bool DecimalNumberExtractor::canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    // A leading point is accepted, so ".5" is read as a number.
    const QStringView c = buffer.character(buffer.currentIndex());
    return isDigit(c) || is(c, u'.');
}

MathResult<RawToken> DecimalNumberExtractor::extract(TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    const qsizetype p = buffer.currentIndex();
    const auto current = [&] { return buffer.character(buffer.currentIndex()); };
    const auto skipDigits = [&] {
        while (isDigit(current()))
            buffer.advance();
    };

    // For example, "12.5e-3" reads digits to 2, the point, digits to 4, then "e", the sign and
    // "3", and ends at 7.
    skipDigits();
    if (is(current(), u'.')) {
        buffer.advance();
        skipDigits();
    }
    // The exponent is taken only when at least one digit follows it; otherwise q restores the
    // index. So "2ex" gives "2" and leaves "ex", and "2e+" leaves "e+".
    if (is(current(), u'e') || is(current(), u'E')) {
        const qsizetype q = buffer.currentIndex();
        buffer.advance();
        // U+2212 MINUS SIGN is accepted as well as the ASCII hyphen and plus.
        if (is(current(), u'-') || is(current(), u'\u2212') || is(current(), u'+'))
            buffer.advance();
        if (isDigit(current()))
            skipDigits();
        else
            buffer.setCurrentIndex(q);
    }

    const qsizetype end = buffer.currentIndex();
    // A point with no digits on either side is no number, while "5." and ".5" both pass.
    if (end == p || (end == p + 1 && is(buffer.character(p), u'.')))
        return failure(MathParserError::Kind::cannotParseNumber, p, end);
    return token(RawTokenKind::decimalNumber, buffer.text(p, end), p, end);
}

// Localized.

LocalizedNumberExtractor::LocalizedNumberExtractor(const icu::Locale& locale)
{
    // If the locale's decimal format cannot be made, format_ stays null; reads() then refuses
    // every text, so extract always fails.
    UErrorCode status = U_ZERO_ERROR;
    format_.reset(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
    if (U_FAILURE(status))
        format_.reset();
    // Lenient parsing is switched off, which keeps reads() strict about what counts as a number.
    if (format_)
        format_->setLenient(false);
    // ICU calls do nothing when handed a status that has already failed, so the status from the
    // format is cleared before the symbols are built.
    status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(locale, status);
    const icu::UnicodeString separator = symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    // The ICU buffer is UTF-16 like QString's, so its units are copied as QChars. If the symbols
    // cannot be had, "." is used.
    decimalSeparator_ = U_SUCCESS(status)
                            ? QString(reinterpret_cast<const QChar*>(separator.getBuffer()), separator.length())
                            : QStringLiteral(".");
}

LocalizedNumberExtractor::~LocalizedNumberExtractor() = default;

bool LocalizedNumberExtractor::canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    // Any character before the end is worth a try; a failure from extract is what rejects text
    // that is not a number.
    return !buffer.isAtEnd();
}

MathResult<RawToken> LocalizedNumberExtractor::extract(TokenCharacterBuffer& buffer,
                                                       const MathParserConfiguration&) const
{
    // A text reads only when the format parses all of it from 0 with no error index, so "12" reads
    // but "12a" does not.
    const auto reads = [this](const QString& text) {
        if (!format_)
            return false;
        // The read-only aliasing constructor lets ICU use the QString's units without copying
        // them; text outlives the view within this call.
        const icu::UnicodeString view(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
        icu::Formattable number;
        icu::ParsePosition position(0);
        format_->parse(view, number, position);
        return position.getErrorIndex() < 0 && position.getIndex() == view.length();
    };

    const qsizetype p = buffer.currentIndex();
    QString soFar;
    std::optional<qsizetype> separatorPosition;
    // Leading whitespace reads nothing, so the extract fails below with the index unmoved.
    if (!isHorizontalWhitespace(buffer.character(p))) {
        while (!buffer.isAtEnd()) {
            const QStringView c = buffer.character(buffer.currentIndex());
            if (isHorizontalWhitespace(c))
                break;
            const QString t = soFar + c.toString();
            // Remembers the index of the character that first made the run end with the decimal
            // separator.
            if (!separatorPosition && t.endsWith(decimalSeparator_))
                separatorPosition = buffer.currentIndex();
            // The run grows one character at a time while the whole run still reads. At the very
            // start of the buffer, a run that is just the separator is kept even if it does not
            // read, so a leading separator can begin a number.
            if (!reads(t) && !(p == 0 && t == decimalSeparator_))
                break;
            soFar = t;
            buffer.advance();
        }
    }
    // A run ending on the separator gives it back: the index and text are cut to the first
    // separator seen, and the separator is left for the next token.
    if (separatorPosition && soFar.endsWith(decimalSeparator_)) {
        buffer.setCurrentIndex(*separatorPosition);
        soFar = buffer.text(p, *separatorPosition).toString();
    }
    // When nothing was read, the failure has an empty range and the index is unmoved.
    if (buffer.currentIndex() == p)
        return failure(MathParserError::Kind::cannotParseNumber, p, p);
    return token(RawTokenKind::localizedNumber, soFar, p, buffer.currentIndex());
}

// Fraction characters.

bool FractionNumberExtractor::canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    return fractionCharacterValue(buffer.character(buffer.currentIndex())).has_value();
}

MathResult<RawToken> FractionNumberExtractor::extract(TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    const qsizetype p = buffer.currentIndex();
    buffer.advance();
    // The token text is the fraction character itself, not its value, and its range is that one
    // character.
    return token(RawTokenKind::fractionNumber, buffer.text(p, p + 1), p, p + 1);
}

// Superscript exponents.

bool ExponentExtractor::canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    return superscriptPlainCharacter(buffer.character(buffer.currentIndex())).has_value();
}

MathResult<RawToken> ExponentExtractor::extract(TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    const qsizetype p = buffer.currentIndex();
    QString plain;
    // Each superscript is replaced by its plain form, so "⁻¹²" gives the text "-12", while the
    // range still covers the superscript characters.
    while (const std::optional<char16_t> c = superscriptPlainCharacter(buffer.character(buffer.currentIndex()))) {
        plain += QChar(*c);
        buffer.advance();
    }
    if (plain.isEmpty())
        return failure(MathParserError::Kind::cannotParseExponent, p, buffer.currentIndex());
    return token(RawTokenKind::exponent, plain, p, buffer.currentIndex());
}

// Identifiers.

bool IdentifierExtractor::canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    const QStringView c = buffer.character(buffer.currentIndex());
    // Anything else may begin a name, including operator characters; extract refuses those by
    // failing.
    return !c.isEmpty() && !is(c, u'$') && !is(c, u'"') && !is(c, u'\'') && !isDigit(c);
}

MathResult<RawToken> IdentifierExtractor::extract(TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    const qsizetype p = buffer.currentIndex();
    while (!buffer.isAtEnd()) {
        const QStringView c = buffer.character(buffer.currentIndex());
        if (isHorizontalWhitespace(c))
            break;
        // Letters never end a name, even if they belong to an operator spelling. Other characters
        // end it when some spelling contains them, and horizontal whitespace always ends it.
        if (!isLetter(c) && operatorTokens_->containsCharacter(c))
            break;
        buffer.advance();
    }
    // This is reached when the first character is itself a non-letter operator character, which
    // canExtract lets through.
    if (buffer.currentIndex() == p)
        return failure(MathParserError::Kind::cannotParseIdentifier, p, p);
    return token(RawTokenKind::identifier, buffer.text(p, buffer.currentIndex()), p, buffer.currentIndex());
}

// Variables.

bool VariableExtractor::canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    return is(buffer.character(buffer.currentIndex()), u'$');
}

MathResult<RawToken> VariableExtractor::extract(TokenCharacterBuffer& buffer,
                                                const MathParserConfiguration& configuration) const
{
    const qsizetype p = buffer.currentIndex();
    buffer.advance();
    // The name is read after the "$"; the token range starts at the "$", but its text is the name
    // alone.
    if (identifierExtractor_.canExtract(buffer, configuration)) {
        MathResult<RawToken> identifier = identifierExtractor_.extract(buffer, configuration);
        if (identifier)
            return token(RawTokenKind::variable, std::move(identifier.value().string), p,
                         identifier.value().range.upperBound);
        // The identifier failed on its first character, so when allowed the variable is the bare
        // "$" with an empty name.
        if (configuration.allowZeroLengthVariables) {
            buffer.setCurrentIndex(p + 1);
            return token(RawTokenKind::variable, QString(), p, p + 1);
        }
        return failure(MathParserError::Kind::cannotParseVariable, p, p + 1);
    }
    // The character after "$" cannot begin a name (end of text, "$", a quote or an ASCII digit).
    // When allowed, "$1" gives an empty variable and leaves "1".
    if (configuration.allowZeroLengthVariables)
        return token(RawTokenKind::variable, QString(), p, p + 1);
    return failure(MathParserError::Kind::cannotParseVariable, p, p);
}

// Quoted variables.

bool QuotedVariableExtractor::canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    const QStringView c = buffer.character(buffer.currentIndex());
    return is(c, u'"') || is(c, u'\'');
}

MathResult<RawToken> QuotedVariableExtractor::extract(TokenCharacterBuffer& buffer,
                                                      const MathParserConfiguration& configuration) const
{
    const qsizetype p = buffer.currentIndex();
    // The opening quote is kept so that only the same kind closes the name: "it's" inside double
    // quotes is one name.
    const char16_t quote = buffer.character(p)[0].unicode();
    buffer.advance();
    QString name;
    bool escaping = false;
    bool closed = false;
    while (!buffer.isAtEnd()) {
        const QStringView c = buffer.character(buffer.currentIndex());
        if (!escaping) {
            // A backslash is dropped and marks the next character as escaped, so an escaped quote
            // never closes the name.
            if (is(c, u'\\')) {
                escaping = true;
                buffer.advance();
                continue;
            }
            if (is(c, quote)) {
                closed = true;
                break;
            }
            name += c;
        } else if (configuration.unescapesQuotedVariables) {
            if (is(c, u'n'))
                name += u'\n';
            else if (is(c, u'r'))
                name += u'\r';
            else if (is(c, u't'))
                name += u'\t';
            else
                name += c;
        } else {
            // Without unescaping, the backslash stays in the name along with the escaped
            // character, so a\"b stays a\"b.
            name += u'\\';
            name += c;
        }
        escaping = false;
        buffer.advance();
    }
    // An unclosed name gives an error running from the opening quote to the end of the text.
    if (!closed)
        return failure(MathParserError::Kind::cannotParseQuotedVariable, p, buffer.characterCount());
    // Steps past the closing quote, so the token range covers both quotes.
    buffer.advance();
    // "" or '' is refused unless zero-length variables are allowed.
    if (name.isEmpty() && !configuration.allowZeroLengthVariables)
        return failure(MathParserError::Kind::zeroLengthVariable, p, buffer.currentIndex());
    return token(RawTokenKind::variable, name, p, buffer.currentIndex());
}

// Operators.

bool OperatorExtractor::canExtract(const TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    const QStringView c = buffer.character(buffer.currentIndex());
    // The first character is compared as it stands, not lower-cased, and a multi-unit one is
    // compared in its composed form.
    if (c.isEmpty())
        return false;
    if (c.size() == 1)
        return operatorTokens_->hasTokenStartingWith(c);
    return operatorTokens_->hasTokenStartingWith(c.toString().normalized(QString::NormalizationForm_C));
}

MathResult<RawToken> OperatorExtractor::extract(TokenCharacterBuffer& buffer, const MathParserConfiguration&) const
{
    const qsizetype p = buffer.currentIndex();
    QVarLengthArray<QChar, 16> soFar;
    qsizetype lastMatch = p;
    // Reads lower-cased characters one at a time while the text so far starts some spelling, and
    // notes in lastMatch the end of the longest full spelling seen.
    for (qsizetype i = p;; ++i) {
        const QStringView c = buffer.lowercaseCharacter(i);
        // Only characters of some spelling can continue one.
        if (c.isEmpty() || (i > p && !operatorTokens_->containsCharacter(c)))
            break;
        // Spellings are compared in NFC, so a decomposed character is appended in its composed
        // form.
        if (c.size() == 1) {
            soFar.append(c[0]);
        } else {
            const QString composed = c.toString().normalized(QString::NormalizationForm_C);
            soFar.append(composed.constData(), composed.size());
        }
        const QStringView text(soFar.constData(), soFar.size());
        if (!operatorTokens_->hasTokenStartingWith(text))
            break;
        buffer.setCurrentIndex(i + 1);
        if (operatorTokens_->containsToken(text))
            lastMatch = i + 1;
    }
    // The scan may have gone past the longest full spelling. With spellings "<" and "<<<", the
    // text "<<3" matches "<" at p + 1; "<<" is only a prefix, "3" stops the scan, and the index
    // returns to p + 1.
    buffer.setCurrentIndex(lastMatch);
    // A match that starts with a letter and is followed by a letter is part of a longer word: if
    // "mod" were a spelling, "modulo" would fail here with the index back at p.
    const bool refused = isLetter(buffer.character(p)) && isLetter(buffer.character(lastMatch));
    if (refused)
        buffer.setCurrentIndex(p);
    // The error range spans whatever was matched, and is empty when nothing matched.
    if (lastMatch == p || refused)
        return failure(MathParserError::Kind::cannotParseOperator, p, lastMatch);
    return token(RawTokenKind::operatorToken, buffer.text(p, lastMatch), p, lastMatch);
}

} // namespace quillery::math
