#include "BenchText.h"

#include "engine/ActionFactory.h"
#include "engine/RunContext.h"
#include "engine/TextActionSeq.h"

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

// The line and regex modes over a multi-megabyte text: splitting, matching and reassembly.
void BM_WorkflowRun(benchmark::State& state, RunToLinesType mode, const char* filter)
{
    const QString text = bench::generatedText(state.range(0));
    TextActionSeq workflow(QStringLiteral("bench"));
    workflow.setRunToLinesType(mode);
    workflow.setFilterText(QString::fromUtf8(filter));
    workflow.setActionsArray({makeAction(TextActionType::generateQRCode)});
    RunIdentifier runs;
    const RunContext context(runs);
    for (auto _ : state)
        benchmark::DoNotOptimize(workflow.run(text, context));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

} // namespace

BENCHMARK_CAPTURE(BM_WorkflowRun, startingWithText, RunToLinesType::startingWithText, "lorem")
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkflowRun, regexWords, RunToLinesType::regex, "\\bcaf\\w")
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
