#include "actions/lines/TextActionNumberLines.h"

#include "base/ParallelWork.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/CharacterSets.h"
#include "text/LinePieces.h"
#include "text/Lines.h"
#include "text/OutputLimit.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace quillery {

namespace {

constexpr std::array<std::pair<int, std::u16string_view>, 13> kRomanNumerals{{
    {1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"}, {100, u"C"}, {90, u"XC"}, {50, u"L"},
    {40, u"XL"}, {10, u"X"}, {9, u"IX"}, {5, u"V"}, {4, u"IV"}, {1, u"I"},
}};

// The longest Roman number, 3888.
constexpr qsizetype kLongestRoman = 15;
// The longest decimal number, -9223372036854775808.
constexpr qsizetype kLongestDecimal = 20;

void appendRoman(QString& out, qint64 number)
{
    if (number <= 0)
        return;
    if (number > 3999) {
        out += u"??";
        return;
    }
    for (const auto& [value, symbol] : kRomanNumerals) {
        for (; number >= value; number -= value)
            out += QStringView(symbol);
    }
}

void appendDecimal(QString& out, qint64 number, qint64 digits)
{
    char16_t buffer[kLongestDecimal];
    qsizetype start = kLongestDecimal;
    // Through the unsigned magnitude, so that the smallest number has one too.
    quint64 magnitude = number < 0 ? 0 - quint64(number) : quint64(number);
    do {
        buffer[--start] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const qsizetype length = kLongestDecimal - start + (number < 0 ? 1 : 0);
    if (number < 0)
        out += u'-';
    if (digits > length)
        out += QString(qsizetype(digits - length), u'0');
    out += QStringView(buffer + start, kLongestDecimal - start);
    if (digits < -length)
        out += QString(qsizetype(-digits - length), u' ');
}

// An upper bound on the units of the number in any label.
qint64 longestNumber(const TextActionNumberLinesOptions& options)
{
    if (options.romanNumerals)
        return kLongestRoman;
    const qint64 digits = options.numberOfDigits;
    if (digits < -kOutputLimit || digits > kOutputLimit)
        return kOutputLimit + 1;
    return std::max<qint64>(kLongestDecimal, digits < 0 ? -digits : digits);
}

bool isBlank(QStringView line) { return trimScalars(line, isWhitespace).isEmpty(); }

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// The lines of text numbered from counter on, joined with "\n".
QString numbered(QStringView text, const TextActionNumberLinesOptions& options, qint64 counter, qsizetype reserve)
{
    const bool atStart = options.numberPositionType == NumberLinePositionType::addNumberOnStart;
    QString result;
    result.reserve(reserve);
    bool first = true;
    forEachLine(text, [&](QStringView line) {
        if (!first)
            result += u'\n';
        first = false;
        if (options.ignoreEmptyLines && isBlank(line)) {
            result += line;
            return;
        }
        if (!atStart)
            result += line;
        result += options.numberPrefix;
        if (options.romanNumerals)
            appendRoman(result, counter);
        else
            appendDecimal(result, counter, options.numberOfDigits);
        result += options.numberSuffix;
        if (atStart)
            result += line;
        counter = saturatingAdd(counter, options.stepValue);
    });
    return result;
}

qint64 numberedLineCount(QStringView text, const TextActionNumberLinesOptions& options)
{
    if (!options.ignoreEmptyLines)
        return lineCount(text);
    qint64 count = 0;
    forEachLine(text, [&](QStringView line) { count += isBlank(line) ? 0 : 1; });
    return count;
}

// The counter after `lines` numbered lines: start plus as many steps, held at the ends of the range
// as the step-by-step saturating sum is.
qint64 counterAfter(qint64 start, qint64 step, qint64 lines)
{
    __extension__ using Wide = __int128; // holds any start plus any step times any line count
    const Wide counter = Wide(start) + Wide(step) * lines;
    return qint64(std::clamp<Wide>(counter, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
}

} // namespace

TextActionNumberLines::TextActionNumberLines() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionNumberLines::transform(const QString& text, const RunContext& context)
{
    const TextActionNumberLinesOptions current = options();

    const qint64 labelUnits = longestNumber(current) + current.numberPrefix.size() + current.numberSuffix.size();
    qint64 numberedLines = lineCount(text);
    if (!fitsOutputLimit(numberedLines, labelUnits, text.size()) && current.ignoreEmptyLines)
        numberedLines = numberedLineCount(text, current);
    if (!fitsOutputLimit(numberedLines, labelUnits, text.size()))
        return unchangedOverOutputLimit(text, "Number Lines");

    const qsizetype labelReserve = qsizetype(std::min<qint64>(labelUnits, 32));
    const std::vector<QStringView> pieces = linePiecesFor(text, threadPool(context));
    if (pieces.size() < 2)
        return numbered(text, current, current.startValue, text.size() + qsizetype(numberedLines) * labelReserve);

    // Each piece's first number follows from the numbered lines of the pieces before it.
    const auto count = qsizetype(pieces.size());
    std::vector<qint64> linesOf(pieces.size());
    std::vector<QString> results(pieces.size());
    const auto superseded = [&context] { return isSuperseded(context); };
    if (!runInParallel(threadPool(context), count, [&](qsizetype i) { linesOf[i] = numberedLineCount(pieces[i], current); },
                       superseded))
        return text;
    std::vector<qint64> startOf(pieces.size());
    qint64 before = 0;
    for (qsizetype i = 0; i < count; ++i) {
        startOf[i] = counterAfter(current.startValue, current.stepValue, before);
        before += linesOf[i];
    }
    if (!runInParallel(threadPool(context), count, [&](qsizetype i) {
            results[i] = numbered(pieces[i], current, startOf[i], pieces[i].size() + qsizetype(linesOf[i]) * labelReserve);
        }, superseded))
        return text;
    return joinedWithLineFeeds(std::move(results));
}

} // namespace quillery
