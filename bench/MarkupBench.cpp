#include "FormatInputs.h"
#include "formats/markup/HTMLBeautifier.h"
#include "formats/markup/MarkdownToHTML.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

void BM_BeautifyHTML(benchmark::State& state)
{
    const QString html = QString::fromStdString(bench::generatedHtml(std::size_t(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(markup::beautifyHTML(html, {.indentation = 2}));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MarkdownToHtml(benchmark::State& state)
{
    const QString markdown = QString::fromStdString(bench::generatedMarkdown(std::size_t(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(markup::markdownToHtml(markdown));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_BeautifyHTML)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(BM_MarkdownToHtml)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
