#include "BenchText.h"

#include "actions/workflows/TextActionCallWorkflow.h"
#include "app/RunSnapshot.h"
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

// Workflows that each change the case of their text and call the next one twice, 20 deep: run
// whole, they would start 2^20 called runs, past the run's most. The run starts the window's way
// (a snapshot of the active workflow, the user's list of workflows to call), the chain at the end
// of a list of range(1) workflows, on a text of range(0) units; each iteration runs until the run
// gives up.
void BM_CallWorkflowFanOut(benchmark::State& state)
{
    constexpr int kDepth = 20;
    const qsizetype units = qsizetype(state.range(0));
    const int listSize = int(state.range(1));
    SequenceList workflows;
    for (int i = 0; i < listSize - kDepth; ++i) {
        auto filler = std::make_shared<TextActionSeq>(QStringLiteral("filler"));
        filler->setActionsArray({makeAction(TextActionType::replaceString)});
        workflows.push_back(std::move(filler));
    }
    for (int depth = 0; depth < kDepth; ++depth) {
        auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("fan %1").arg(depth));
        workflow->setId(QStringLiteral("fan-%1").arg(depth));
        ActionList actions{makeAction(TextActionType::convertCase)};
        for (int call = 0; depth + 1 < kDepth && call < 2; ++call) {
            auto calling = std::make_shared<TextActionCallWorkflow>();
            calling->updateOptions([&](TextActionCallWorkflowOptions& options) {
                options.workflowID = QStringLiteral("fan-%1").arg(depth + 1);
            });
            actions.push_back(std::move(calling));
        }
        workflow->setActionsArray(std::move(actions));
        workflows.push_back(std::move(workflow));
    }
    const TextActionSeq& active = *workflows[workflows.size() - kDepth];
    const QString text(units, u'a');
    RunIdentifier runs;
    for (auto _ : state) {
        const QString runId = runs.startNew();
        const RunSnapshot snapshot(active, text, workflows, runId, {});
        const RunResult result = snapshot.run(runs);
        if (!result.limitReached)
            state.SkipWithError("the run did not give up");
    }
}

} // namespace

BENCHMARK(BM_CallWorkflowFanOut)
    ->Args({2, 20})->Args({10'000, 20})->Args({40'000, 20})->Args({400'000, 20})->Args({40'000, 2'000})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WorkflowRun, startingWithText, RunToLinesType::startingWithText, "lorem")
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkflowRun, regexWords, RunToLinesType::regex, "\\bcaf\\w")
    ->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
