#include "actions/dates/TextActionDateConverter.h"

#include "base/Environment.h"
#include "base/Logging.h"
#include "engine/RunContext.h"
#include "text/DatePatterns.h"
#include "text/LexicalTokenizer.h"
#include "text/NumberReaders.h"
#include "text/NumberScan.h"
#include "text/TextReplacements.h"
#include "text/detectors/DateDetector.h"

#include <QHash>
#include <QSet>

#include <unicode/uchar.h>

#include <cmath>

namespace quillery {

namespace {

// Seconds since 1970 above this are time stamps; smaller numbers are left alone.
constexpr int64_t kSmallestTimeStamp = 100000000;

// Whether a text holds nine ASCII digits in a row: every number taken as a time stamp (an optional
// sign and ASCII digits, above kSmallestTimeStamp) has them, so the other lines keep every token.
// Looks at every ninth unit only, until one is a digit.
bool mayHoldTimeStamp(QStringView text)
{
    constexpr qsizetype kDigits = 9;
    static_assert(kSmallestTimeStamp >= 99999999, "a time stamp has at least nine digits");
    const auto isDigit = [&text](qsizetype i) { return text[i] >= u'0' && text[i] <= u'9'; };
    // Every run of nine that starts before i - kDigits + 1 has been ruled out.
    for (qsizetype i = kDigits - 1; i < text.size();) {
        if (!isDigit(i)) {
            i += kDigits;
            continue;
        }
        qsizetype start = i;
        while (start > i - (kDigits - 1) && isDigit(start - 1))
            --start;
        qsizetype end = i + 1;
        while (end < text.size() && end - start < kDigits && isDigit(end))
            ++end;
        if (end - start == kDigits)
            return true;
        i = end + kDigits; // text[end] is no digit
    }
    return false;
}

// The characters of a text that are not decimal digits, in order, a blank for each one reading
// takes as a blank: "24/12/23" gives "//".
QString nonDigits(QStringView text)
{
    QString kept;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            units = 2;
        }
        if (readsAsBlank(text[i]))
            kept += u' ';
        else if (!u_isdigit(UChar32(c)))
            kept += text.sliced(i, units);
        i += units - 1;
    }
    return kept;
}

// The literal text of an all-numeric pattern, the part a date it reads shares with every other:
// "yyyy-MM-dd'T'HH:mm:ss" gives "--T::".
QString patternLiterals(QStringView pattern)
{
    QString literals;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                literals += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (quoted || !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            literals += c;
        }
    }
    return literals;
}

// Reads date texts with the action's `format`, the fallback patterns and ISO 8601, in that order.
class DateReader {
public:
    DateReader(const QString& format, const Environment& environment)
    {
        const std::unique_ptr<icu::TimeZone> zone = environmentTimeZone(environment);
        const UDate now = environmentNow(environment);
        // A rejected `format` reads nothing; the fallbacks still apply.
        if (auto first = DatePattern::make(format, environment.locale, *zone, now))
            candidates_.push_back({std::move(first), std::nullopt});
        for (const QString& fallback : TextActionDateConverter::kFallbackFormats)
            if (auto pattern = DatePattern::make(fallback, environment.locale, *zone, now))
                candidates_.push_back({std::move(pattern), patternLiterals(fallback)});
        if (auto iso = DatePattern::iso8601())
            candidates_.push_back({std::move(iso), std::nullopt});
    }

    std::optional<UDate> read(QStringView text) const
    {
        // The fallbacks are all digits and literals, and a strict reading matches literals
        // exactly: one whose literals differ from the text's non-digits cannot read it, so ICU is
        // not asked.
        const QString textLiterals = nonDigits(text);
        for (const Candidate& candidate : candidates_) {
            if (candidate.literals && *candidate.literals != textLiterals)
                continue;
            if (const std::optional<UDate> instant = candidate.pattern->read(text))
                return instant;
        }
        return std::nullopt;
    }

private:
    struct Candidate {
        std::unique_ptr<DatePattern> pattern;
        std::optional<QString> literals; // for the all-numeric fallbacks
    };
    std::vector<Candidate> candidates_;
};

// The instant's text in pattern; nothing when ICU cannot write it or writes it as nothing (an empty
// pattern, or fields it drops, like "xxxxxx"), so that a date is never deleted.
std::optional<QString> writtenDate(const DatePattern& pattern, UDate instant)
{
    std::optional<QString> date = pattern.write(instant);
    if (date && date->isEmpty())
        return std::nullopt;
    return date;
}

QString fromUnix(const QString& text, const TextActionDateConverterOptions& options, const RunContext& context)
{
    const Environment& environment = context.environment();
    if (!mayHoldTimeStamp(text))
        return text;
    const std::unique_ptr<icu::TimeZone> zone = environmentTimeZone(environment);
    const std::unique_ptr<DatePattern> output =
        options.format.isEmpty() ? DatePattern::shortDateTime(environment.locale, *zone)
                                 : DatePattern::make(options.format, environment.locale, *zone, environmentNow(environment));
    if (!output) {
        qCDebug(lcEngine) << "Date Converter: the date format is not usable";
        return text;
    }
    LexicalTokenizer tokenizer;
    LimitedText<QString> result = rewriteNumberTokens(text, context.outputLimit(), tokenizer, [&](QStringView token, QString& out) {
        qCDebug(lcEngine).noquote() << token << ": number token";
        const std::optional<int64_t> seconds = readInt64(token);
        if (seconds && *seconds > kSmallestTimeStamp) {
            if (std::optional<QString> date = writtenDate(*output, double(*seconds) * 1000.0)) {
                out += *date;
                return;
            }
        }
        out += token;
    }, mayHoldTimeStamp);
    if (!result.text)
        return context.reachedLimit(StepLimit::output, text);
    return std::move(*result.text);
}

// Each distinct readable date text found, with what replaces it. The dates are taken one at a time
// and only distinct texts are kept: a long text holds millions of dates, and the distinct ones
// among them stop before they outgrow memoryLimit.
template <typename Rewrite>
QString rewriteDates(const QString& text, const TextActionDateConverterOptions& options, const RunContext& context,
                     qint64 memoryLimit, Rewrite&& rewrite)
{
    // A distinct date text's place in the set of those seen, besides its replacement.
    constexpr qint64 kBytesPerSeenDate = 48;
    std::optional<DateReader> reader; // made at the first date: its patterns are costly
    LongestFirstReplacements replacements;
    QSet<QStringView> seen;
    bool fits = true;
    detectors::forEachDate(text, [&](const detectors::DateDetection& date) {
        const QStringView dateText = QStringView(text).sliced(date.range.start, date.range.length);
        if (seen.contains(dateText))
            return true; // the first match of a text decides its replacement
        seen.insert(dateText);
        if (!reader)
            reader.emplace(options.format, context.environment());
        if (const std::optional<UDate> instant = reader->read(dateText)) {
            if (std::optional<QString> replacement = rewrite(*instant))
                replacements.add(dateText, std::move(*replacement));
        }
        fits = fitsLimit(memoryLimit, seen.size(), kBytesPerSeenDate, replacements.memoryBytes());
        return fits;
    });
    if (!fits)
        return context.reachedLimit(StepLimit::workingMemory, text);
    if (!reader)
        return text;
    LimitedText<QString> result = replacements.applyTo(text, context.outputLimit());
    if (!result.text)
        return context.reachedLimit(StepLimit::output, text);
    return std::move(*result.text);
}

QString toUnix(const QString& text, const TextActionDateConverterOptions& options, const RunContext& context,
               qint64 memoryLimit)
{
    return rewriteDates(text, options, context, memoryLimit, [](UDate instant) -> std::optional<QString> {
        return QString::number(qint64(std::trunc(instant / 1000.0)));
    });
}

QString reformat(const QString& text, const TextActionDateConverterOptions& options, const RunContext& context,
                 qint64 memoryLimit)
{
    const Environment& environment = context.environment();
    const std::unique_ptr<icu::TimeZone> zone = environmentTimeZone(environment);
    const std::unique_ptr<DatePattern> output =
        DatePattern::make(options.toFormat, environment.locale, *zone, environmentNow(environment));
    if (!output) {
        qCDebug(lcEngine) << "Date Converter: the output format is not usable";
        return text;
    }
    return rewriteDates(text, options, context, memoryLimit,
                        [&](UDate instant) { return writtenDate(*output, instant); });
}

} // namespace

const QStringList TextActionDateConverter::kFallbackFormats = {
    QStringLiteral("dd/MM/yy"),
    QStringLiteral("dd/M/yy"),
    QStringLiteral("d/M/yy"),
    QStringLiteral("MM/dd/yy"),
    QStringLiteral("M/dd/yy"),
    QStringLiteral("M/d/M/yy"),
    QStringLiteral("yyyy-MM-dd HH:mm:ss"),
    QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"),
    QStringLiteral("yyyy-MM-dd"),
    QStringLiteral("MM/dd/yyyy HH:mm:ss"),
    QStringLiteral("MM/dd/yyyy"),
    QStringLiteral("dd/MM/yyyy HH:mm:ss"),
    QStringLiteral("dd/MM/yyyy"),
};

TextActionDateConverter::TextActionDateConverter() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionDateConverter::transform(const QString& text, const RunContext& context)
{
    return convert(text, options(), context);
}

QString TextActionDateConverter::convert(const QString& text, const TextActionDateConverterOptions& options,
                                         const RunContext& context, qint64 memoryLimit)
{
    switch (options.dateConverterType) {
    case DateConverterType::unixToHumanReadable:
        return fromUnix(text, options, context);
    case DateConverterType::humanReadableToUnix:
        return toUnix(text, options, context, memoryLimit);
    case DateConverterType::dateFormat:
        return reformat(text, options, context, memoryLimit);
    }
    return text;
}

} // namespace quillery
