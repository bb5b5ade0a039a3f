#include "actions/lines/TextActionNumberLines.h"

#include "base/LargeBuffers.h"
#include "base/ParallelWork.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/CharacterSets.h"
#include "text/LinePieces.h"
#include "text/Lines.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <string>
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

// The Roman form of a number from 1 to 3999 written at out; gives where it ends.
char16_t* writeRoman(char16_t* out, qint64 number)
{
    for (const auto& [value, symbol] : kRomanNumerals) {
        for (; number >= value; number -= value)
            out = std::copy(symbol.begin(), symbol.end(), out);
    }
    return out;
}

qsizetype romanLength(qint64 number)
{
    qsizetype length = 0;
    for (const auto& [value, symbol] : kRomanNumerals) {
        for (; number >= value; number -= value)
            length += qsizetype(symbol.size());
    }
    return length;
}

quint64 magnitudeOf(qint64 number)
{
    // Through the unsigned magnitude, so that the smallest number has one too.
    return number < 0 ? 0 - quint64(number) : quint64(number);
}

qsizetype decimalDigits(quint64 magnitude)
{
    qsizetype digits = 1;
    for (; magnitude >= 10; magnitude /= 10)
        ++digits;
    return digits;
}

// The labels of the lines: the prefix, the number and the suffix, sized and written without any
// text between, so that each piece of the output can be sized and then written in place.
class Labels {
public:
    explicit Labels(const TextActionNumberLinesOptions& options)
        : prefix_(options.numberPrefix.toStdU16String()), suffix_(options.numberSuffix.toStdU16String()), roman_(options.romanNumerals),
          width_(options.numberOfDigits < 0 ? -options.numberOfDigits : options.numberOfDigits),
          padRight_(options.numberOfDigits < 0)
    {
    }

    qsizetype length(qint64 counter) const { return qsizetype(prefix_.size() + suffix_.size()) + numberLength(counter); }

    char16_t* write(char16_t* out, qint64 counter) const
    {
        out = std::copy(prefix_.begin(), prefix_.end(), out);
        out = roman_ ? writeRomanNumber(out, counter) : writeDecimal(out, counter);
        return std::copy(suffix_.begin(), suffix_.end(), out);
    }

private:
    qsizetype numberLength(qint64 counter) const
    {
        if (roman_)
            return counter <= 0 ? 0 : counter > 3999 ? 2 : romanLength(counter);
        const qsizetype length = decimalDigits(magnitudeOf(counter)) + (counter < 0 ? 1 : 0);
        return std::max<qint64>(length, width_);
    }

    static char16_t* writeRomanNumber(char16_t* out, qint64 counter)
    {
        if (counter <= 0)
            return out;
        if (counter > 3999)
            return std::fill_n(out, 2, u'?');
        return writeRoman(out, counter);
    }

    // Zeros after the sign up to the width, or blanks after the number for a negative width.
    char16_t* writeDecimal(char16_t* out, qint64 counter) const
    {
        quint64 magnitude = magnitudeOf(counter);
        const qsizetype digits = decimalDigits(magnitude);
        const qsizetype length = digits + (counter < 0 ? 1 : 0);
        if (counter < 0)
            *out++ = u'-';
        if (!padRight_ && width_ > length)
            out = std::fill_n(out, width_ - length, u'0');
        for (qsizetype i = digits - 1; i >= 0; --i, magnitude /= 10)
            out[i] = char16_t(u'0' + magnitude % 10);
        out += digits;
        if (padRight_ && width_ > length)
            out = std::fill_n(out, width_ - length, u' ');
        return out;
    }

    std::u16string prefix_;
    std::u16string suffix_;
    bool roman_;
    qint64 width_;
    bool padRight_;
};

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

// The units of the labels of `lines` numbered lines counted from counter on.
qint64 labelsLength(const Labels& labels, qint64 counter, qint64 step, qint64 lines)
{
    qint64 length = 0;
    for (qint64 i = 0; i < lines; ++i, counter = saturatingAdd(counter, step))
        length += labels.length(counter);
    return length;
}

// Writes the lines of text numbered from counter on, joined with "\n", at out; gives where they end.
// Tells reading how far the text has been read.
char16_t* writeNumbered(QStringView text, const TextActionNumberLinesOptions& options, const Labels& labels,
                        qint64 counter, char16_t* out, PagesReleasedBehind& reading)
{
    const bool atStart = options.numberPositionType == NumberLinePositionType::addNumberOnStart;
    const auto copy = [&out](QStringView line) { out = std::copy_n(line.utf16(), line.size(), out); };
    bool first = true;
    forEachLine(text, [&](QStringView line) {
        if (!first)
            *out++ = u'\n';
        first = false;
        if (options.ignoreEmptyLines && isBlank(line)) {
            copy(line);
        } else {
            if (!atStart)
                copy(line);
            out = labels.write(out, counter);
            if (atStart)
                copy(line);
            counter = saturatingAdd(counter, options.stepValue);
        }
        reading.readTo(line.utf16() + line.size());
    });
    return out;
}

// Each piece of lines is counted, then sized from the numbers its lines get (which follow from
// the pieces before it), then written at its place in the output: one text made, no joining. A
// released text gives its memory back as it is written (and is then lost).
QString numbered(const QString& text, const TextActionNumberLinesOptions& current, const RunContext& context,
                 TextAfterReading after)
{
    QThreadPool& pool = threadPool(context);
    const auto superseded = [&context] { return isSuperseded(context); };
    const std::vector<QStringView> pieces = linePiecesFor(text, pool);
    const auto count = qsizetype(pieces.size());
    std::vector<qint64> linesOf(pieces.size());
    if (!runInParallel(pool, count, [&](qsizetype i) { linesOf[i] = numberedLineCount(pieces[i], current); }, superseded))
        return text;
    std::vector<qint64> startOf(pieces.size());
    qint64 numberedLines = 0;
    for (qsizetype i = 0; i < count; ++i) {
        startOf[i] = counterAfter(current.startValue, current.stepValue, numberedLines);
        numberedLines += linesOf[i];
    }
    const qint64 labelUnits = longestNumber(current) + current.numberPrefix.size() + current.numberSuffix.size();
    if (!context.outputLimit().fits(numberedLines, labelUnits, text.size()))
        return context.reachedLimit(StepLimit::output, text);

    const Labels labels(current);
    std::vector<qsizetype> offsets(pieces.size() + 1, 0);
    if (!runInParallel(pool, count, [&](qsizetype i) {
            offsets[i + 1] = pieces[i].size() + (i > 0 ? 1 : 0)
                + labelsLength(labels, startOf[i], current.stepValue, linesOf[i]);
        }, superseded))
        return text;
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
    QString result(offsets.back(), Qt::Uninitialized);
    adviseHugePages(result.data(), std::size_t(result.size()) * sizeof(QChar));
    char16_t* const out = reinterpret_cast<char16_t*>(result.data());
    if (!runInParallel(pool, count, [&](qsizetype i) {
            char16_t* at = out + offsets[i];
            if (i > 0)
                *at++ = u'\n';
            PagesReleasedBehind reading = readingOf(pieces[i], after);
            [[maybe_unused]] const char16_t* const end = writeNumbered(pieces[i], current, labels, startOf[i], at, reading);
            Q_ASSERT(end == out + offsets[i + 1]);
        }, writingStop(after, superseded)))
        return text;
    return result;
}

} // namespace

TextActionNumberLines::TextActionNumberLines() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionNumberLines::transform(const QString& text, const RunContext& context)
{
    return numbered(text, options(), context, TextAfterReading::kept);
}

QString TextActionNumberLines::transformTaking(QString&& text, const RunContext& context)
{
    const QString input = std::move(text);
    return numbered(input, options(), context, afterReadingTaken(input));
}

} // namespace quillery
