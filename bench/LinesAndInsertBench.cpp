#include "BenchText.h"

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
void BM_Action(benchmark::State& state, typename Action::OptionsType options)
{
    Action action;
    action.setOptions(options);
    const QString text = bench::generatedText(state.range(0));
    RunIdentifier runs;
    const RunContext context(runs);
    for (auto _ : state) {
        benchmark::DoNotOptimize(action.transform(text, context));
        bench::releaseFreedMemory(state);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void textSizes(benchmark::internal::Benchmark* sizes)
{
    sizes->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
}

using Sort = TextActionReorderLinesOptions;
using Dup = TextActionRemoveDuplicatesOptions;
using Num = TextActionNumberLinesOptions;
using Brk = TextActionBreakLinesOptions;
using Ins = TextActionInsertTextOptions;

Num numbered(qint64 digits, bool roman)
{
    Num options;
    options.numberOfDigits = digits;
    options.romanNumerals = roman;
    return options;
}

} // namespace

BENCHMARK_CAPTURE(BM_Action<TextActionReorderLines>, sortReverse, Sort{ReorderLinesType::reverse})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionReorderLines>, sortAlphabetical, Sort{ReorderLinesType::alphabetical})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionReorderLines>, sortRandom, Sort{ReorderLinesType::random})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionReorderLines>, sortLength, Sort{ReorderLinesType::length})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionRemoveDuplicates>, duplicateLines, Dup{RemoveDuplicatesType::duplicatesLines})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionRemoveDuplicates>, duplicateWords, Dup{RemoveDuplicatesType::duplicatesWords})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionNumberLines>, numberPlain, numbered(1, false))->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionNumberLines>, numberPadded, numbered(8, false))->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionNumberLines>, numberRoman, numbered(1, true))->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionBreakLines>, breakWords, Brk{BreakLinesActionTypes::afterEveryWord, {}, 15})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionBreakLines>, breakEveryCharacter, Brk{BreakLinesActionTypes::afterEveryChar, {}, 15})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionBreakLines>, breakAtMaxPosition, Brk{BreakLinesActionTypes::atMaxPosition, {}, 15})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionInsertText>, insertAtPosition, Ins{InsertTextType::atPosition, QStringLiteral("> "), {}, 10})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionInsertText>, insertBeforeEveryWord, Ins{InsertTextType::beforeEveryWord, QStringLiteral("#"), {}, 10})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionInsertText>, insertAfterEveryCharacter, Ins{InsertTextType::afterEveryCharacter, QStringLiteral("-"), {}, 10})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionAddPrefix>, addPrefix, TextActionAddPrefixOptions{QStringLiteral("> ")})->Apply(textSizes);
BENCHMARK_CAPTURE(BM_Action<TextActionRepeatText>, repeatThreeCopies, TextActionRepeatTextOptions{3, QStringLiteral("\\n")})->Apply(textSizes);
