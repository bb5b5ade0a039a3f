/*
 * Registers Google Benchmark cases for the line and insert text actions, each run on generated
 * text of 8 Mi and 64 Mi UTF-16 units. Each BM_ wrapper receives the options struct captured at
 * registration and forwards it to runAction with its action type. runAction builds the action,
 * applies those options and makes the text once per benchmark case, then passes both to
 * bench::runTransform. Each registration differs only in its options.
 */
#include "BenchRun.h"

#include "actions/insert/TextActionAddPrefix.h"
#include "actions/insert/TextActionInsertText.h"
#include "actions/insert/TextActionRepeatText.h"
#include "actions/lines/TextActionBreakLines.h"
#include "actions/lines/TextActionNumberLines.h"
#include "actions/lines/TextActionRemoveDuplicates.h"
#include "actions/lines/TextActionReorderLines.h"
#include "engine/RunContext.h"

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

// One action's transform over a generated text of state.range(0) UTF-16 units; 8 Mi and 64 Mi
// show whether the time grows in step with the text (n log n for the sorts).
template <typename Action>
void runAction(benchmark::State& state, typename Action::OptionsType options)
{
    // A fresh action per benchmark case, so options set by one capture never leak into another.
    Action action;
    // Options must be set before the text reaches runTransform, since the transform reads them.
    action.setOptions(options);
    // Generating the text here keeps its cost apart from whatever runTransform measures.
    const QString text = bench::generatedText(state.range(0));
    bench::runTransform(state, action, text);
}

void textSizes(benchmark::internal::Benchmark* sizes)
{
    // 8 << 20 is 8,388,608 and 64 << 20 is 67,108,864 units, reported in milliseconds.
    sizes->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
}

void BM_SortLines(benchmark::State& state, TextActionReorderLinesOptions options)
{
    runAction<TextActionReorderLines>(state, options);
}
void BM_RemoveDuplicates(benchmark::State& state, TextActionRemoveDuplicatesOptions options)
{
    runAction<TextActionRemoveDuplicates>(state, options);
}
void BM_NumberLines(benchmark::State& state, TextActionNumberLinesOptions options)
{
    runAction<TextActionNumberLines>(state, options);
}
void BM_BreakLines(benchmark::State& state, TextActionBreakLinesOptions options)
{
    runAction<TextActionBreakLines>(state, options);
}
void BM_InsertText(benchmark::State& state, TextActionInsertTextOptions options)
{
    runAction<TextActionInsertText>(state, options);
}
void BM_AddPrefix(benchmark::State& state, TextActionAddPrefixOptions options)
{
    runAction<TextActionAddPrefix>(state, options);
}
void BM_RepeatText(benchmark::State& state, TextActionRepeatTextOptions options)
{
    runAction<TextActionRepeatText>(state, options);
}

using Sort = TextActionReorderLinesOptions;
using Dup = TextActionRemoveDuplicatesOptions;
using Num = TextActionNumberLinesOptions;
using Brk = TextActionBreakLinesOptions;
using Ins = TextActionInsertTextOptions;

// Starts from a default-constructed struct, so every field other than the two below keeps its
// default.
Num numbered(qint64 digits, bool roman)
{
    Num options;
    options.numberOfDigits = digits;
    options.romanNumerals = roman;
    return options;
}

} // namespace

// Aggregate initialization sets only the first member, the reorder type, and value-initializes the
// rest.
BENCHMARK_CAPTURE(BM_SortLines, reverse, Sort{ReorderLinesType::reverse})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_SortLines, alphabetical, Sort{ReorderLinesType::alphabetical})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_SortLines, random, Sort{ReorderLinesType::random})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_SortLines, length, Sort{ReorderLinesType::length})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_RemoveDuplicates, lines, Dup{RemoveDuplicatesType::duplicatesLines})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_RemoveDuplicates, words, Dup{RemoveDuplicatesType::duplicatesWords})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_NumberLines, plain, numbered(1, false))->Apply(textSizes);
BENCHMARK_CAPTURE(BM_NumberLines, padded, numbered(8, false))->Apply(textSizes);
BENCHMARK_CAPTURE(BM_NumberLines, roman, numbered(1, true))->Apply(textSizes);
// The middle member is value-initialized by {} and the third is set to 15; all three break-lines
// cases share these, so only the type varies.
BENCHMARK_CAPTURE(BM_BreakLines, words, Brk{BreakLinesActionTypes::afterEveryWord, {}, 15})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_BreakLines, everyCharacter, Brk{BreakLinesActionTypes::afterEveryChar, {}, 15})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_BreakLines, atMaxPosition, Brk{BreakLinesActionTypes::atMaxPosition, {}, 15})->Apply(textSizes);
// Every insert case passes 10 as the fourth member with an empty third, so the insert type and
// inserted string are what differ.
BENCHMARK_CAPTURE(BM_InsertText, atPosition, Ins{InsertTextType::atPosition, QStringLiteral("> "), {}, 10})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_InsertText, beforeEveryWord, Ins{InsertTextType::beforeEveryWord, QStringLiteral("#"), {}, 10})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_InsertText, afterEveryCharacter, Ins{InsertTextType::afterEveryCharacter, QStringLiteral("-"), {}, 10})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_AddPrefix, lines, TextActionAddPrefixOptions{QStringLiteral("> ")})->Apply(textSizes);
// The literal "\\n" is two characters, a backslash and an n, not a newline.
BENCHMARK_CAPTURE(BM_RepeatText, threeCopies, TextActionRepeatTextOptions{3, QStringLiteral("\\n")})->Apply(textSizes);
