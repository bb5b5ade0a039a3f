/*
 * Splits text into raw tokens. Each Tokenizer holds, behind a shared pointer, a State with the
 * text, its configuration, a TokenCharacterBuffer, and an ordered list of extractors. The buffer
 * counts positions in characters (grapheme clusters when the text needs it), tracks the read
 * position, and maps positions back to UTF-16 offsets. nextToken skips whitespace and tries the
 * extractors in order until one succeeds; tokenize repeats it and enforces a token limit.
 */
#include "math/Tokenizer.h"

#include "math/TokenExtractors.h"
#include "text/CaseMapping.h"
#include "text/Graphemes.h"

#include <array>

namespace quillery::math {

namespace {

// Whether every unit of the text is a character of its own: nothing that joins a cluster (the
// first combining marks are at U+0300) and no CR LF. Texts that the calculations action parses
// always are, and skip the grapheme walk.
bool eachUnitIsACharacter(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        // Surrogate halves also lie above U+0300, so any character outside the Basic Multilingual
        // Plane takes the grapheme path too.
        if (unit >= 0x300 || (unit == u'\r' && i + 1 < size && text[i + 1] == u'\n'))
            return false;
    }
    return true;
}

} // namespace

TokenCharacterBuffer::Characters::Characters(QString string) : text(std::move(string))
{
    // On this path boundaries stays empty, and offset maps positions one to one.
    if (eachUnitIsACharacter(text)) {
        count = text.size();
    } else {
        boundaries = graphemeBoundaries(text);
        // offset(position) reads boundaries[position] for every position up to count, so the list
        // has one more entry than there are characters.
        count = qsizetype(boundaries.size()) - 1;
    }
}

qsizetype TokenCharacterBuffer::Characters::offset(qsizetype position) const
{
    // Out-of-range positions are clamped. offset(-1) equals offset(0), and any position past count
    // equals offset(count), the text's end.
    position = std::clamp<qsizetype>(position, 0, count);
    return boundaries.empty() ? position : boundaries[std::size_t(position)];
}

TokenCharacterBuffer::TokenCharacterBuffer(const QString& text)
    : characters_(text), lowercase_([&] {
          QString lowered = lowerCased(text);
          // Unchanged by lower-casing (the usual case): the same characters.
          return lowered.isSharedWith(text) ? characters_ : Characters(std::move(lowered));
      }())
{
}

TokenText TokenCharacterBuffer::text(qsizetype from, qsizetype to) const
{
    // Offsets come from characters_, the original text, never from lowercase_, so a token keeps
    // its text as written. An empty or inverted range gives an empty TokenText.
    const qsizetype start = characters_.offset(from);
    const qsizetype end = characters_.offset(to);
    return end > start ? TokenText(characters_.text, start, end - start) : TokenText();
}

struct Tokenizer::State {
    static std::shared_ptr<const OperatorTokenSet> tokenSet(const MathParserConfiguration& configuration)
    {
        std::shared_ptr<const OperatorTokenSet> set = configuration.operatorSet->operatorTokenSet();
        if (!set)
            qFatal("Missing operator token set");
        return set;
    }

    // Members are initialized in declaration order, so configuration exists before tokenSet reads
    // it, and operatorTokens exists before variable, op and identifier are built from it.
    // extractors points into this State, which must stay at the address make_shared gave it.
    State(const QString& text, const MathParserConfiguration& config)
        : string(text), configuration(config), buffer(text),
          operatorTokens(tokenSet(configuration)), variable(*operatorTokens), op(*operatorTokens),
          identifier(*operatorTokens)
    {
        if (configuration.locale)
            localized = std::make_unique<LocalizedNumberExtractor>(*configuration.locale);
        // With a locale, the localized extractor takes the decimal extractor's slot and decimal
        // goes unused.
        const TokenExtractor* number = localized ? static_cast<const TokenExtractor*>(localized.get()) : &decimal;
        // The order is the priority: at each position the first extractor in this list that
        // succeeds wins.
        extractors = {&hex, &octal, number, &fraction, &exponent, &variable, &quoted, &op, &identifier};
    }

    QString string;
    MathParserConfiguration configuration;
    TokenCharacterBuffer buffer;
    std::shared_ptr<const OperatorTokenSet> operatorTokens;
    HexNumberExtractor hex;
    OctalNumberExtractor octal;
    DecimalNumberExtractor decimal;
    std::unique_ptr<LocalizedNumberExtractor> localized;
    FractionNumberExtractor fraction;
    ExponentExtractor exponent;
    VariableExtractor variable;
    QuotedVariableExtractor quoted;
    OperatorExtractor op;
    IdentifierExtractor identifier;
    std::array<const TokenExtractor*, 9> extractors{};
};

Tokenizer::Tokenizer(const QString& text, const MathParserConfiguration& configuration)
    : state_(std::make_shared<State>(text, configuration))
{
}

Tokenizer::Tokenizer(const QString& text, std::shared_ptr<OperatorSet> operatorSet, std::optional<icu::Locale> locale)
    : Tokenizer(text, [&] {
          // The default configuration, with only the operator set and the locale replaced.
          MathParserConfiguration configuration = MathParserConfiguration::defaultConfiguration();
          configuration.operatorSet = std::move(operatorSet);
          configuration.locale = std::move(locale);
          return configuration;
      }())
{
}

const QString& Tokenizer::string() const { return state_->string; }

const MathParserConfiguration& Tokenizer::configuration() const { return state_->configuration; }

qsizetype Tokenizer::characterCount() const { return state_->buffer.characterCount(); }

std::optional<MathResult<RawToken>> Tokenizer::nextToken()
{
    TokenCharacterBuffer& buffer = state_->buffer;
    while (!buffer.isAtEnd() && isMathWhitespace(buffer.character(buffer.currentIndex())))
        buffer.advance();
    if (buffer.isAtEnd())
        return std::nullopt;

    // Whitespace is consumed before start is taken, so a token's range begins at its first
    // character.
    const qsizetype start = buffer.currentIndex();
    std::optional<MathParserError> firstFailure;
    for (const TokenExtractor* extractor : state_->extractors) {
        // Asked where the previous, failed extractor left the index, as the grammar has it.
        if (!extractor->canExtract(buffer, state_->configuration))
            continue;
        // Every attempt restarts at start, since a failed extract may have moved the index.
        buffer.setCurrentIndex(start);
        MathResult<RawToken> extracted = extractor->extract(buffer, state_->configuration);
        if (extracted)
            return extracted;
        // Only the first error is kept, and it is returned only when no extractor succeeds, so a
        // later success overrides an earlier failure.
        if (!firstFailure)
            firstFailure = extracted.error();
    }
    if (firstFailure)
        return MathResult<RawToken>(*firstFailure);
    // No extractor could begin here and none failed; tokenize stops at this point just as at the
    // end of the text.
    return std::nullopt;
}

MathResult<std::vector<RawToken>> Tokenizer::tokenize()
{
    return tokenize(maximumTokenCount, SourceRange{0, characterCount()});
}

MathResult<std::vector<RawToken>> Tokenizer::tokenize(qsizetype tokenLimit, SourceRange limitRange)
{
    std::vector<RawToken> tokens;
    // Reserves min(limit, characters / 2 + 1): 9 characters with a limit of 1000 reserve 5.
    tokens.reserve(std::size_t(std::min(tokenLimit, characterCount() / 2 + 1)));
    while (std::optional<MathResult<RawToken>> next = nextToken()) {
        if (!*next)
            return next->error();
        // The limit is checked once another token has been read. With a limit of 2, two tokens
        // pass and reading a third gives tooLarge over limitRange. A tokenizer error that comes up
        // first takes precedence over the limit.
        if (qsizetype(tokens.size()) >= tokenLimit)
            return MathParserError(MathParserError::Kind::tooLarge, limitRange);
        tokens.push_back(std::move(*next).value());
    }
    return tokens;
}

} // namespace quillery::math
