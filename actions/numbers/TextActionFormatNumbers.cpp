/*
 * Rewrites each number token of a text with ICU's number formatter. transform builds one
 * TokenFormatter per run from the action's options and the run's locale. It then hands every
 * number token that rewriteNumberTokens finds with a LexicalTokenizer to TokenFormatter::append.
 * append reads the token as an int32, then as a double, then with "." and "," as separators, and
 * wraps whatever it writes in the prefix and suffix. When the rewrite gives no text, the run goes
 * to the context's output-limit result. formattedToken runs the same path for a single token.
 */
#include "actions/numbers/TextActionFormatNumbers.h"

#include "base/Environment.h"
#include "base/Logging.h"
#include "engine/RunContext.h"
#include "text/LexicalTokenizer.h"
#include "text/NumberReaders.h"
#include "text/NumberScan.h"
#include "text/UserRegex.h"

#include <unicode/dcfmtsym.h>
#include <unicode/numberformatter.h>

#include <algorithm>

namespace quillery {

namespace {

// ICU's largest number of fraction digits.
constexpr qint64 kMaxFractionDigits = 999;

// NumberFormatSeparator::none falls through to a default-constructed UnicodeString, which becomes
// the ICU symbol.
icu::UnicodeString separatorText(NumberFormatSeparator separator)
{
    switch (separator) {
    case NumberFormatSeparator::point:
        return icu::UnicodeString(u".");
    case NumberFormatSeparator::comma:
        return icu::UnicodeString(u",");
    case NumberFormatSeparator::none:
        break;
    }
    return {};
}

// A token with digits that neither number reader takes, read with "." and "," as separators.
std::optional<double> readWithSeparators(QStringView token)
{
    const qsizetype point = token.indexOf(u'.');
    const qsizetype comma = token.indexOf(u',');
    QString text = token.toString();
    if (point >= 0 && comma >= 0) {
        // Both separators appear and the point comes first, so the points group and the comma is
        // decimal: "1.234,5" becomes "1234,5" and then "1234.5".
        if (point < comma) { // "1.234,5"
            text.remove(u'.');
            text.replace(u',', u'.');
        } else { // "1,234.5"
            text.remove(u',');
        }
    } else if (point >= 0) { // "1.234.567"
        // Only points: append reaches this only after readDouble has refused the token, so every
        // point is taken as grouping: "1.234.567" becomes "1234567".
        text.remove(u'.');
    } else if (comma >= 0) { // "1,5" as a decimal comma, else "1,234,567" as grouping
        // "1,5" becomes "1.5" and reads as 1.5, and "1,234" reads as 1.234. "1,234,567" becomes
        // "1.234.567", which only reads once its points are removed.
        text.replace(u',', u'.');
        if (const std::optional<double> value = readDouble(text))
            return value;
        text.remove(u'.');
    }
    // A token made only of separators ends up empty here and is not read.
    if (text.isEmpty())
        return std::nullopt;
    return readDouble(text);
}

// Rewrites number tokens with one run's options; ICU's formatter is made once.
class TokenFormatter {
public:
    TokenFormatter(const TextActionFormatNumbersOptions& options, const icu::Locale& locale)
        : prefix_(options.numberPrefix), suffix_(options.numberSuffix)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::DecimalFormatSymbols symbols(locale, status);
        // On failure formatter_ stays empty, so every number of the run writes nothing between
        // prefix and suffix.
        if (U_FAILURE(status)) {
            qCWarning(lcEngine) << "Format Numbers: no number symbols for the locale:" << u_errorName(status);
            return;
        }
        symbols.setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, separatorText(options.decimalSeparator));
        symbols.setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol,
                          separatorText(options.groupingSeparator));
        // Setting the minimum and then the maximum lowers a minimum above the maximum.
        const auto maximum = int32_t(std::clamp<qint64>(options.maximumFractionDigits, 0, kMaxFractionDigits));
        // For example, minimum 5 and maximum 2 give a maximum of 2 and a minimum of 2; a negative
        // maximum becomes 0, and any maximum above 999 becomes 999.
        const auto minimum = int32_t(std::clamp<qint64>(options.minimumFractionDigits, 0, maximum));
        // UNUM_ROUND_DOWN cuts surplus digits towards zero: with at most 3 fraction digits,
        // 1.23456 gives 1.234 and -1.2349 gives -1.234.
        formatter_ = icu::number::NumberFormatter::withLocale(locale)
                         .symbols(symbols)
                         .precision(icu::number::Precision::minMaxFraction(minimum, maximum))
                         .roundingMode(UNUM_ROUND_DOWN);
    }

    // Appends prefix, the token's number text and suffix.
    void append(QStringView token, QString& output) const
    {
        output += prefix_;
        // The order matters. Integers that fit int32 are formatted exactly through formatInt, and
        // other plain numbers go through formatDouble. The separator reading comes only after both
        // have failed, so "3.5" is never taken as 35. A token nothing reads is kept as it is,
        // still between prefix and suffix.
        if (const std::optional<int32_t> integer = readInt32(token))
            appendFormatted(int64_t(*integer), output);
        else if (const std::optional<double> value = readDouble(token))
            appendFormatted(*value, output);
        else if (const std::optional<double> separated = readWithSeparators(token))
            appendFormatted(*separated, output);
        else
            output += token;
        output += suffix_;
    }

private:
    // The formatter's text, or nothing where it gives none.
    template <typename Number>
    void appendFormatted(Number value, QString& output) const
    {
        // With no formatter (the symbols failed), the number adds nothing.
        if (!formatter_)
            return;
        UErrorCode status = U_ZERO_ERROR;
        icu::number::FormattedNumber number;
        // The overload is picked at compile time, so int64 values never pass through a double.
        if constexpr (std::is_same_v<Number, double>)
            number = formatter_->formatDouble(value, status);
        else
            number = formatter_->formatInt(value, status);
        // status carries over from the format call, so a failure in either call leaves output
        // untouched.
        const icu::UnicodeString text = number.toString(status);
        if (U_SUCCESS(status))
            output += fromIcu(text);
    }

    QString prefix_;
    QString suffix_;
    // Empty when the locale's number symbols could not be made.
    std::optional<icu::number::LocalizedNumberFormatter> formatter_;
};

} // namespace

TextActionFormatNumbers::TextActionFormatNumbers() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionFormatNumbers::transform(const QString& text, const RunContext& context)
{
    // The badge clears on the first run.
    kNewBadge.clearAfterRun(*this, context);
    // Built once per run, so ICU's formatter setup is not repeated for each token.
    const TokenFormatter formatter(options(), context.environment().locale);
    LexicalTokenizer tokenizer;
    LimitedText<QString> result = rewriteNumberTokens(
        text, context.outputLimit(), tokenizer, [&](QStringView token, QString& output) { formatter.append(token, output); });
    // rewriteNumberTokens gives no text when the rewrite would pass the output limit.
    if (!result.text)
        return context.reachedLimit(StepLimit::output, text);
    return std::move(*result.text);
}

QString TextActionFormatNumbers::formattedToken(QStringView token, const TextActionFormatNumbersOptions& options,
                                                const icu::Locale& locale)
{
    QString output;
    // Builds a new formatter for each call, so calling it for many tokens repeats the ICU setup
    // every time.
    TokenFormatter(options, locale).append(token, output);
    return output;
}

} // namespace quillery
