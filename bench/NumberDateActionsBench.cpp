/*
 * Times the number-format, spell-out, Date Converter and Add Date actions on one generated text
 * that mixes numbers, time stamps, dates and words. numericText draws each piece from a seeded
 * linear congruential state, so a given size always gives the same text. Each case sets its
 * action's options through updateOptions and then hands the action to runOnNumericText, which
 * makes the text and passes both to bench::runTransform. Every size runs a single iteration.
 */
#include "BenchRun.h"

#include "actions/dates/TextActionAddDate.h"
#include "actions/dates/TextActionDateConverter.h"
#include "actions/numbers/TextActionFormatNumbers.h"
#include "actions/numbers/TextActionSpellOutNumbers.h"
#include "engine/RunContext.h"

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

// About `units` UTF-16 units of lines that mix words with numbers ("1,234.56", "1.234,5", "3.14"),
// Unix time stamps and dates in the shapes the Date Converter reads.
QString numericText(qsizetype units, std::uint32_t seed = 7)
{
    // "café" adds a non-ASCII word to the otherwise ASCII text.
    static const char16_t* const words[] = {u"total", u"paid", u"on", u"café", u"and", u"x"};
    QString text;
    text.reserve(units + 64);
    std::uint32_t state = seed;
    int piecesInLine = 0;
    while (text.size() < units) {
        state = state * 1664525u + 1013904223u;
        // r drops the low 8 bits; the piece kind below comes from the top bits of state instead.
        const std::uint32_t r = state >> 8;
        // Day stays in 1..28, so it is valid in every month; month is 1..12 and year 2000..2029.
        const int day = int(r % 28) + 1;
        const int month = int((r >> 5) % 12) + 1;
        const int year = 2000 + int((r >> 9) % 30);
        // The top four bits give 0..15, reduced to 0..7; values 6 and 7 both fall to a word, so
        // words are about a quarter of the pieces.
        switch ((state >> 28) % 8) {
        case 0:
            // r = 1234567 gives "34567,567.67"; the last part is not zero-padded.
            text += QString::number(r % 100000) + u',' + QString::number(r % 1000).rightJustified(3, u'0') + u'.'
                    + QString::number(r % 100);
            break;
        case 1:
            // r = 1234567 gives "567.567,7".
            text += QString::number(r % 1000) + u'.' + QString::number(r % 1000).rightJustified(3, u'0') + u','
                    + QString::number(r % 10);
            break;
        case 2:
            // Values fall in 1,000,000,000..1,799,999,999.
            text += QString::number(1000000000 + r % 800000000); // a time stamp
            break;
        case 3:
            // Day, month and two-digit year, each zero-padded, e.g. "05/03/24".
            text += QStringLiteral("%1/%2/%3").arg(day, 2, 10, QChar(u'0')).arg(month, 2, 10, QChar(u'0')).arg(year % 100, 2, 10, QChar(u'0'));
            break;
        case 4:
            // Year, then zero-padded month and day, e.g. "2024-03-05".
            text += QStringLiteral("%1-%2-%3").arg(year).arg(month, 2, 10, QChar(u'0')).arg(day, 2, 10, QChar(u'0'));
            break;
        case 5:
            // Month, day, four-digit year, then zero-padded hour and minute with seconds fixed at
            // 00.
            text += QStringLiteral("%1/%2/%3 %4:%5:00")
                        .arg(month, 2, 10, QChar(u'0'))
                        .arg(day, 2, 10, QChar(u'0'))
                        .arg(year)
                        .arg(r % 24, 2, 10, QChar(u'0'))
                        .arg((r >> 3) % 60, 2, 10, QChar(u'0'));
            break;
        default:
            text += QString::fromUtf16(words[r % std::size(words)]);
            break;
        }
        // Ten pieces per line; every other piece ends with a space, so the text may end with a
        // space.
        if (++piecesInLine == 10) {
            text += u'\n';
            piecesInLine = 0;
        } else {
            text += u' ';
        }
    }
    return text;
}

void runOnNumericText(benchmark::State& state, TextAction& action)
{
    const QString text = numericText(state.range(0));
    bench::runTransform(state, action, text);
}

void BM_FormatNumbers(benchmark::State& state)
{
    TextActionFormatNumbers action;
    // Only the minimum fraction digits change; other options keep their defaults.
    action.updateOptions([](auto& o) { o.minimumFractionDigits = 2; });
    runOnNumericText(state, action);
}

void BM_SpellOutNumbers(benchmark::State& state)
{
    TextActionSpellOutNumbers action;
    runOnNumericText(state, action);
}

void BM_DateConverter(benchmark::State& state, DateConverterType type)
{
    TextActionDateConverter action;
    action.updateOptions([&](auto& o) {
        o.dateConverterType = type;
        // A format string is set only for the Unix-to-readable case; the other two modes keep the
        // default.
        if (type == DateConverterType::unixToHumanReadable)
            o.format = QStringLiteral("yyyy-MM-dd");
    });
    runOnNumericText(state, action);
}

void BM_InsertDate(benchmark::State& state, AddTextPositionType placement)
{
    TextActionAddDate action;
    action.updateOptions([&](auto& o) {
        o.textPosition = placement;
        // The position and the "paid" anchor are both set, so whichever placement a case selects
        // has its value; "paid" is one of the generated words.
        o.position = 5;
        o.insetBeforeAfterText = QStringLiteral("paid");
    });
    runOnNumericText(state, action);
}

void textSizes(benchmark::internal::Benchmark* sizes)
{
    // A single timed pass per size, so each figure is one run and not an average.
    sizes->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK(BM_FormatNumbers)->Apply(textSizes);
BENCHMARK(BM_SpellOutNumbers)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_DateConverter, unixToDate, DateConverterType::unixToHumanReadable)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_DateConverter, dateToUnix, DateConverterType::humanReadableToUnix)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_DateConverter, dateToDate, DateConverterType::dateFormat)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_InsertDate, atPosition, AddTextPositionType::atPosition)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_InsertDate, beforeText, AddTextPositionType::beforeText)->Apply(textSizes);
