/*
 * Times the text actions named below on large inputs: each function builds one action, sets its
 * options from the captured arguments, makes an input of state.range(0) UTF-16 units and passes
 * both to bench::runTransform, whose loop does the timing. Where the measured action undoes
 * another (unstyle, toStraight, decode), the input first goes once through the forward transform
 * before the timing starts, so the measured run has matching text to turn back. The generator
 * instead starts from an empty text and sizes its output by an item count.
 */
#include "BenchRun.h"

#include "actions/characters/TextActionQuotesConverter.h"
#include "actions/characters/TextActionSpecialTransformations.h"
#include "actions/encoding/TextActionEncodeDecode.h"
#include "actions/insert/TextActionTextGenerator.h"
#include "actions/words/TextActionReadingTime.h"
#include "actions/words/TextActionShuffle.h"
#include "actions/words/TextActionStats.h"
#include "engine/RunContext.h"

#include <benchmark/benchmark.h>

using namespace quillery;

// Style Text, Shuffle Text, the quotes, the Encoder and Decoder, Text Statistics, Reading Time and
// the Text Generator over texts of 8 Mi and 64 Mi UTF-16 units: the second should take about eight
// times the first.

namespace {

void textSizes(benchmark::internal::Benchmark* sizes)
{
    // The sizes are 8,388,608 and 67,108,864 units; each runs one iteration three times, and only
    // the aggregates across those repetitions are reported.
    sizes->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
        ->ReportAggregatesOnly(true);
}

// Quote-heavy prose: quoted words, contractions, abbreviated years, inch and foot marks, and quotes
// left open.
QString quotedText(qsizetype units)
{
    // The pieces are appended in this order, over and over; the last ends in a newline, so the
    // text is split into lines, and it opens with a curly quote, so toCurly also meets quotes that
    // are already curly.
    static const QString pieces[] = {
        QStringLiteral("She said \"hello\" to me. "), QStringLiteral("Don't, won't, it's. "),
        QStringLiteral("Back in '99 and the '80s. "), QStringLiteral("A 12\" screen, 6' tall. "),
        QStringLiteral("'Single' quotes. "), QStringLiteral("An open \"quote and 'one more. "),
        QStringLiteral("‘Curly' ones. \n"),
    };
    QString text;
    // Whole pieces are appended until the size is reached, so the text overshoots by less than one
    // piece (none is near 64 units), and this reservation keeps the last append from reallocating.
    text.reserve(units + 64);
    for (std::size_t i = 0; text.size() < units; ++i)
        text += pieces[i % std::size(pieces)];
    return text;
}

void runOver(benchmark::State& state, TextAction& action, const QString& text)
{
    bench::runTransform(state, action, text);
}

void BM_StyleText(benchmark::State& state, SpecialTransformationsType type)
{
    TextActionSpecialTransformations action;
    action.setOptions({type});
    QString text = bench::generatedText(state.range(0));
    // Unstyle gets styled text to map back.
    if (type == SpecialTransformationsType::unstyle)
        text = styledText(text, SpecialTransformationsType::bold, bench::benchRunContext()).left(state.range(0));
    runOver(state, action, text);
}

void BM_Shuffle(benchmark::State& state, TextActionShuffleOptions options)
{
    TextActionShuffle action;
    action.setOptions(options);
    runOver(state, action, bench::generatedText(state.range(0)));
}

void BM_Quotes(benchmark::State& state, QuotesConverterType conversion)
{
    TextActionQuotesConverter action;
    action.setOptions({conversion});
    QString text = quotedText(state.range(0));
    // smartQuotes runs before runOver, outside the timed loop, so straightening finds curly quotes
    // to convert.
    if (conversion == QuotesConverterType::toStraight)
        text = smartQuotes(text, bench::benchRunContext());
    runOver(state, action, text);
}

void BM_EncodeDecode(benchmark::State& state, EncodeDecodeType coding, EncodeORDecode way)
{
    TextActionEncodeDecode action;
    action.setOptions({coding, way, false});
    QString text = bench::generatedText(state.range(0));
    // The decoder's input is the generated text encoded once here, with its own throwaway run
    // context, so its length is whatever the encoding makes of state.range(0) units.
    if (way == EncodeORDecode::decode) {
        TextActionEncodeDecode encoder;
        encoder.setOptions({coding, EncodeORDecode::encode, false});
        RunIdentifier runs;
        text = encoder.transform(text, RunContext(runs));
    }
    runOver(state, action, text);
}

// Stats and Reading Time run with their default options, on the same generated text as the other
// actions.
template <typename Action>
void BM_Report(benchmark::State& state)
{
    Action action;
    runOver(state, action, bench::generatedText(state.range(0)));
}

// Generates about state.range(0) units: unitsPerItem is the average length of one item.
void BM_Generate(benchmark::State& state, TextGeneratorType type, bool breaking, qint64 unitsPerItem)
{
    TextActionTextGenerator action;
    TextActionTextGeneratorOptions options;
    options.generatorType = type;
    // The item count is the requested size over the average item length, with integer division:
    // 8,388,608 / 7 gives 1,198,372 words.
    options.numberOfElements = state.range(0) / unitsPerItem;
    options.breakCharactersInWords = breaking;
    options.positionType = TextGeneratorPositionType::replace;
    action.setOptions(options);
    RunIdentifier runs;
    const RunContext context(runs);
    for (auto _ : state) {
        // The result is a temporary destroyed at the end of this statement, so its memory is
        // already free when releaseFreedMemory runs.
        benchmark::DoNotOptimize(action.transform(QString(), context));
        bench::releaseFreedMemory(state);
    }
    // Bytes are the requested units times two bytes per UTF-16 unit, not the length actually
    // generated: 8 Mi units count as 16,777,216 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

using S = SpecialTransformationsType;
using Shuffle = TextActionShuffleType;
using Coding = EncodeDecodeType;
using Way = EncodeORDecode;

} // namespace

// Every variant below runs at both sizes through textSizes.
BENCHMARK_CAPTURE(BM_StyleText, unstyle, S::unstyle)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, circleLetters, S::circleLetters)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, circleLettersFilled, S::circleLettersFilled)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, squareLetters, S::squareLetters)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, squareLettersFilled, S::squareLettersFilled)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, bold, S::bold)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, italic, S::italic)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, boldItalic, S::boldItalic)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, upsideDown, S::upsideDown)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, monospace, S::monospace)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, cursive, S::cursive)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, gothic, S::gothic)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_StyleText, fullwidth, S::fullwidth)->Apply(textSizes);

BENCHMARK_CAPTURE(BM_Shuffle, characters, TextActionShuffleOptions{Shuffle::characters, false, false})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Shuffle, charactersPerLine, TextActionShuffleOptions{Shuffle::characters, true, false})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Shuffle, insideWords, TextActionShuffleOptions{Shuffle::characters, false, true})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Shuffle, insideWordsPerLine, TextActionShuffleOptions{Shuffle::characters, true, true})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Shuffle, words, TextActionShuffleOptions{Shuffle::words, false, true})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Shuffle, wordsPerLine, TextActionShuffleOptions{Shuffle::words, true, true})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Shuffle, lines, TextActionShuffleOptions{Shuffle::lines, true, true})->Apply(textSizes);

BENCHMARK_CAPTURE(BM_Quotes, toCurly, QuotesConverterType::toCurly)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Quotes, toStraight, QuotesConverterType::toStraight)->Apply(textSizes);

BENCHMARK_CAPTURE(BM_EncodeDecode, base64Encode, Coding::base64, Way::encode)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_EncodeDecode, base64Decode, Coding::base64, Way::decode)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_EncodeDecode, urlEncode, Coding::url, Way::encode)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_EncodeDecode, urlDecode, Coding::url, Way::decode)->Apply(textSizes);

BENCHMARK_TEMPLATE(BM_Report, TextActionStats)->Apply(textSizes);
BENCHMARK_TEMPLATE(BM_Report, TextActionReadingTime)->Apply(textSizes);

// The last argument is unitsPerItem: 67,108,864 / 460 asks for 145,888 paragraphs at the larger
// size, and characters take one unit each.
BENCHMARK_CAPTURE(BM_Generate, characters, TextGeneratorType::characters, false, 1)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Generate, charactersBroken, TextGeneratorType::characters, true, 1)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Generate, words, TextGeneratorType::words, false, 7)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Generate, paragraphs, TextGeneratorType::paragraph, false, 460)->Apply(textSizes);
