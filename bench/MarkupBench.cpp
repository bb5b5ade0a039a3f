/*
 * Times the HTML beautify and strip actions, the remove-Markdown action, and Markdown-to-HTML
 * conversion both through the converter directly and through its action. Each case makes its input
 * once from a bench generator sized by range(0), converts it to a QString, and then calls
 * transform (or markdownToHtml) repeatedly inside the benchmark loop. The shared runAction helper
 * owns the RunIdentifier and RunContext for the whole loop and reports throughput.
 */
#include "BenchText.h"
#include "FormatInputs.h"
#include "actions/formats/TextActionHTMLBeautify.h"
#include "actions/formats/TextActionMarkdownToHtml.h"
#include "actions/formats/TextActionRemoveHTML.h"
#include "actions/formats/TextActionRemoveMarkdown.h"
#include "engine/RunContext.h"
#include "formats/markup/MarkdownToHTML.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

// The sizes are those of the files quillery_bench_inputs writes for the peer tools.
void inputSizes(benchmark::internal::Benchmark* benchmark)
{
    // Each size first runs at least one second unmeasured, then is measured for at least two
    // seconds.
    benchmark->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
}

QString generated(std::string (*generate)(std::size_t), benchmark::State& state)
{
    // The generator receives range(0) as its size, and fromStdString decodes its bytes as UTF-8.
    return QString::fromStdString(generate(std::size_t(state.range(0))));
}

void runAction(benchmark::State& state, TextAction& action, const QString& text)
{
    RunIdentifier runs;
    const RunContext context(runs);
    for (auto _ : state)
        benchmark::DoNotOptimize(action.transform(text, context));
    // Throughput uses the requested size, not the QString length; e.g. the 8 Mi case after 10
    // iterations reports 83,886,080 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BeautifyHTMLAction(benchmark::State& state)
{
    TextActionHTMLBeautify action;
    runAction(state, action, generated(bench::generatedHtml, state));
}

void BM_StripHTMLAction(benchmark::State& state)
{
    TextActionRemoveHTML action;
    runAction(state, action, generated(bench::generatedHtml, state));
}

void BM_RemoveMarkdownAction(benchmark::State& state)
{
    TextActionRemoveMarkdown action;
    runAction(state, action, generated(bench::generatedMarkdown, state));
}

// The converter alone, without the character limit of the action.
void BM_MarkdownToHtml(benchmark::State& state)
{
    const QString markdown = generated(bench::generatedMarkdown, state);
    for (auto _ : state)
        benchmark::DoNotOptimize(markup::markdownToHtml(markdown));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The action converts at most 10,000 characters: its time stays flat past that.
void BM_MarkdownToHtmlAction(benchmark::State& state)
{
    TextActionMarkdownToHtml action;
    const QString markdown = generated(bench::generatedMarkdown, state);
    RunIdentifier runs;
    const RunContext context(runs);
    // No bytes are reported here, since with the limit the work no longer scales with the input
    // size.
    for (auto _ : state)
        benchmark::DoNotOptimize(action.transform(markdown, context));
}

} // namespace

BENCHMARK(BM_BeautifyHTMLAction)->Apply(inputSizes);
BENCHMARK(BM_StripHTMLAction)->Apply(inputSizes);
BENCHMARK(BM_RemoveMarkdownAction)->Apply(inputSizes);
BENCHMARK(BM_MarkdownToHtml)->Apply(inputSizes);
// 8 << 10 (8,192) falls below the 10,000-character limit and 64 << 10 (65,536) above it, so the
// small sizes show where the time stops growing.
BENCHMARK(BM_MarkdownToHtmlAction)->Arg(8 << 10)->Arg(64 << 10)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);
