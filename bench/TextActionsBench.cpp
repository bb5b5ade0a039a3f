/*
 * Times each text action's transform on a generated text, one registration per configuration. Each
 * BM_ function builds a fresh action, sets its captured options and hands it to runAction.
 * runAction builds the text and a run context once, outside the timed loop, then calls transform
 * on every iteration. Actions without options share the BM_WithoutOptions template. Every
 * registration applies textSizes, so each configuration runs at two sizes.
 */
#include "BenchText.h"

#include "engine/RunContext.h"
#include "actions/lines/TextActionDeleteLines.h"
#include "actions/characters/TextActionRemoveAccents.h"
#include "actions/characters/TextActionRemoveCharacters.h"
#include "actions/lines/TextActionRemoveEmptyLines.h"
#include "actions/lines/TextActionRemoveLineBreaks.h"
#include "actions/lines/TextActionRemoveLineNumbers.h"
#include "actions/characters/TextActionRemoveMultipleSpaces.h"
#include "actions/words/TextActionReplaceString.h"
#include "actions/lines/TextActionTrimLines.h"

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

// One action's transform over a generated text of state.range(0) UTF-16 units. The sizes 8 Mi and
// 64 Mi show whether the time grows in step with the text.
void runAction(benchmark::State& state, TextAction& action)
{
    // Built before the loop, so generating the text is not timed, and every iteration transforms
    // the same text.
    const QString text = bench::generatedText(state.range(0));
    RunIdentifier runs;
    const RunContext context(runs);
    for (auto _ : state)
        benchmark::DoNotOptimize(action.transform(text, context));
    // Two bytes are counted per UTF-16 unit, so an iteration at 8 Mi units reports 16 MiB and one
    // at 64 Mi units reports 128 MiB.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// The options are set before runAction, so the timed loop covers only transform. BENCHMARK_CAPTURE
// supplies the options at registration, as it does for the other option-taking functions below.
void BM_ReplaceText(benchmark::State& state, TextActionReplaceStringOptions options)
{
    TextActionReplaceString action;
    action.setOptions(options);
    runAction(state, action);
}

void BM_DeleteLines(benchmark::State& state, TextActionDeleteLinesOptions options)
{
    TextActionDeleteLines action;
    action.setOptions(options);
    runAction(state, action);
}

void BM_DeleteCharacters(benchmark::State& state, TextActionRemoveCharactersOptions options)
{
    TextActionRemoveCharacters action;
    action.setOptions(options);
    runAction(state, action);
}

void BM_RemoveEmptyLines(benchmark::State& state)
{
    TextActionRemoveEmptyLines action;
    runAction(state, action);
}

void BM_TrimLines(benchmark::State& state, TextActionTrimLinesOptions options)
{
    TextActionTrimLines action;
    action.setOptions(options);
    runAction(state, action);
}

// Action must be default-constructible and bind to TextAction&. BENCHMARK_TEMPLATE instantiates
// this once per action type.
template <typename Action>
void BM_WithoutOptions(benchmark::State& state)
{
    Action action;
    runAction(state, action);
}

void textSizes(benchmark::internal::Benchmark* sizes)
{
    // 8 << 20 is 8,388,608 units and 64 << 20 is 67,108,864 units. Times are reported in
    // milliseconds.
    sizes->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
}

using RC = RemoveCharactersType;

} // namespace

// Only this capture passes false in the third field, where the other ReplaceText runs pass true.
// The fourth field is true only for regexTemplate.
BENCHMARK_CAPTURE(BM_ReplaceText, plainIgnoringCase, TextActionReplaceStringOptions{QStringLiteral("LOREM"), QStringLiteral("x"), false, false})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ReplaceText, plainCaseSensitive, TextActionReplaceStringOptions{QStringLiteral("ipsum"), QStringLiteral("x"), true, false})->Apply(textSizes);
// A match every few characters, replaced by nothing.
BENCHMARK_CAPTURE(BM_ReplaceText, plainManyMatches, TextActionReplaceStringOptions{QStringLiteral(" "), QString(), true, false})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_ReplaceText, plainAccented, TextActionReplaceStringOptions{QStringLiteral("café"), QStringLiteral("x"), true, false})->Apply(textSizes);
// The pattern captures the part of a word before a trailing "um" at a word boundary, and the
// replacement puts that capture, $1, between angle brackets.
BENCHMARK_CAPTURE(BM_ReplaceText, regexTemplate, TextActionReplaceStringOptions{QStringLiteral("(\\w+)um\\b"), QStringLiteral("<$1>"), true, true})->Apply(textSizes);

// The third field is 1 here and in startingWithText, and 1000 for lastNumberLines, which passes no
// text.
BENCHMARK_CAPTURE(BM_DeleteLines, containingText, TextActionDeleteLinesOptions{DeleteLinesType::containingText, QStringLiteral("naïve 42"), 1})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_DeleteLines, startingWithText, TextActionDeleteLinesOptions{DeleteLinesType::startingWithText, QStringLiteral("lorem"), 1})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_DeleteLines, lastNumberLines, TextActionDeleteLinesOptions{DeleteLinesType::lastNumberLines, {}, 1000})->Apply(textSizes);

BENCHMARK(BM_RemoveEmptyLines)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_TrimLines, bothSides, TextActionTrimLinesOptions{true, true})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_TrimLines, leftSide, TextActionTrimLinesOptions{true, false})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_TrimLines, rightSide, TextActionTrimLinesOptions{false, true})->Apply(textSizes);
BENCHMARK_TEMPLATE(BM_WithoutOptions, TextActionRemoveLineBreaks)->Apply(textSizes);
BENCHMARK_TEMPLATE(BM_WithoutOptions, TextActionRemoveLineNumbers)->Apply(textSizes);

// Only listed passes a character list, and only afterText passes a text. The number is 20 for
// afterPosition and lastCharacters and 10 elsewhere.
BENCHMARK_CAPTURE(BM_DeleteCharacters, listed, TextActionRemoveCharactersOptions{RC::deleteCharacters, QStringLiteral("aeioué"), {}, 10})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_DeleteCharacters, nonAlphanumeric, TextActionRemoveCharactersOptions{RC::removeNonAlphanumeric, {}, {}, 10})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_DeleteCharacters, emojis, TextActionRemoveCharactersOptions{RC::removeEmojis, {}, {}, 10})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_DeleteCharacters, afterPosition, TextActionRemoveCharactersOptions{RC::deleteAfterPosition, {}, {}, 20})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_DeleteCharacters, lastCharacters, TextActionRemoveCharactersOptions{RC::lastCharacters, {}, {}, 20})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_DeleteCharacters, afterText, TextActionRemoveCharactersOptions{RC::deleteAfterText, {}, QStringLiteral("sit"), 10})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_DeleteCharacters, invisible, TextActionRemoveCharactersOptions{RC::invisibleUnicodeCharacters, {}, {}, 10})->Apply(textSizes);

// Each of these registers as BM_WithoutOptions<type>, so the action type tells the runs apart.
BENCHMARK_TEMPLATE(BM_WithoutOptions, TextActionRemoveAccents)->Apply(textSizes);
BENCHMARK_TEMPLATE(BM_WithoutOptions, TextActionRemoveMultipleSpaces)->Apply(textSizes);
