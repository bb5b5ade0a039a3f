#include "actions/numbers/TextActionSpellOutNumbers.h"

#include "base/Environment.h"
#include "base/Logging.h"
#include "engine/RunContext.h"
#include "text/LexicalTokenizer.h"
#include "text/NumberReaders.h"
#include "text/NumberScan.h"
#include "text/UserRegex.h"

#include <unicode/fieldpos.h>
#include <unicode/rbnf.h>

#include <memory>

namespace quillery {

namespace {

// Spells out number tokens in one locale; ICU's rules are loaded once.
class TokenSpeller {
public:
    explicit TokenSpeller(const icu::Locale& locale)
    {
        UErrorCode status = U_ZERO_ERROR;
        formatter_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, locale, status);
        if (U_FAILURE(status)) {
            qCWarning(lcEngine) << "Spell Out Numbers: no spell-out rules for the locale:" << u_errorName(status);
            formatter_.reset();
        }
    }

    // Appends the token's words, or the token itself when it is no integer or plain number.
    void append(QStringView token, QString& output) const
    {
        if (const std::optional<int32_t> integer = readInt32(token))
            appendWords(*integer, output);
        else if (const std::optional<double> value = readDouble(token))
            appendWords(*value, output);
        else
            output += token;
    }

private:
    // The formatter's words, or nothing where it gives none.
    template <typename Number>
    void appendWords(Number value, QString& output) const
    {
        if (!formatter_)
            return;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString words;
        icu::FieldPosition position;
        // The base class's overloads report failures; the rule-based ones hide them.
        static_cast<const icu::NumberFormat&>(*formatter_).format(value, words, position, status);
        if (U_SUCCESS(status))
            output += fromIcu(words);
    }

    std::unique_ptr<icu::RuleBasedNumberFormat> formatter_;
};

} // namespace

TextActionSpellOutNumbers::TextActionSpellOutNumbers() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionSpellOutNumbers::transform(const QString& text, const RunContext& context)
{
    const TokenSpeller speller(context.environment().locale);
    LexicalTokenizer tokenizer;
    LimitedText<QString> result = rewriteNumberTokens(
        text, context.outputLimit(), tokenizer, [&](QStringView token, QString& output) { speller.append(token, output); });
    if (!result.text)
        return context.reachedLimit(StepLimit::output, text);
    return std::move(*result.text);
}

QString TextActionSpellOutNumbers::spelledToken(QStringView token, const icu::Locale& locale)
{
    QString output;
    TokenSpeller(locale).append(token, output);
    return output;
}

} // namespace quillery
