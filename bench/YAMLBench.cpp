#include "BenchRun.h"
#include "FormatInputs.h"
#include "actions/formats/TextActionYAMLtoJSON.h"
#include "formats/yaml/YAMLLoader.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

// The sizes are those of the files quillery_bench_inputs writes for the peer tools.
void inputSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
}

// The action's conversions as a workflow runs them: text in, text out, UTF-16 conversions included.
void BM_YAMLtoJSONAction(benchmark::State& state)
{
    const QString yaml = QString::fromStdString(bench::generatedYaml(std::size_t(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextActionYAMLtoJSON::yamlToJson(yaml, bench::benchRunContext()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_JSONtoYAMLAction(benchmark::State& state)
{
    const QString json = QString::fromStdString(bench::generatedJson(std::size_t(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextActionYAMLtoJSON::jsonToYaml(json, bench::benchRunContext()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The loader alone on UTF-8 bytes.
void BM_YAMLLoad(benchmark::State& state)
{
    const std::string text = bench::generatedYaml(std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(yaml::loadDocument(QByteArrayView(text.data(), qsizetype(text.size()))));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_YAMLtoJSONAction)->Apply(inputSizes);
BENCHMARK(BM_JSONtoYAMLAction)->Apply(inputSizes);
BENCHMARK(BM_YAMLLoad)->Apply(inputSizes);
