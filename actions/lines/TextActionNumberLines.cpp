#include "actions/lines/TextActionNumberLines.h"

#include "text/CharacterSets.h"
#include "text/Lines.h"
#include "text/OutputLimit.h"

#include <array>
#include <limits>
#include <utility>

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

} // namespace

TextActionNumberLines::TextActionNumberLines() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionNumberLines::transform(const QString& text, const RunContext&)
{
    const TextActionNumberLinesOptions current = options();

    const qint64 labelUnits = longestNumber(current) + current.numberPrefix.size() + current.numberSuffix.size();
    qint64 numbered = lineCount(text);
    if (!fitsOutputLimit(numbered, labelUnits, text.size()) && current.ignoreEmptyLines) {
        numbered = 0;
        forEachLine(text, [&](QStringView line) { numbered += isBlank(line) ? 0 : 1; });
    }
    if (!fitsOutputLimit(numbered, labelUnits, text.size()))
        return unchangedOverOutputLimit(text, "Number Lines");

    const bool atStart = current.numberPositionType == NumberLinePositionType::addNumberOnStart;
    QString result;
    result.reserve(text.size() + qsizetype(numbered) * qsizetype(std::min<qint64>(labelUnits, 32)));
    qint64 counter = current.startValue;
    bool first = true;
    forEachLine(text, [&](QStringView line) {
        if (!first)
            result += u'\n';
        first = false;
        if (current.ignoreEmptyLines && isBlank(line)) {
            result += line;
            return;
        }
        if (!atStart)
            result += line;
        result += current.numberPrefix;
        if (current.romanNumerals)
            appendRoman(result, counter);
        else
            appendDecimal(result, counter, current.numberOfDigits);
        result += current.numberSuffix;
        if (atStart)
            result += line;
        counter = saturatingAdd(counter, current.stepValue);
    });
    return result;
}

} // namespace quillery
