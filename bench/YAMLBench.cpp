#include "FormatInputs.h"
#include "formats/yaml/YAMLLoader.h"

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

// The loader alone on UTF-8 bytes.
void BM_YAMLLoad(benchmark::State& state)
{
    const std::string text = bench::generatedYaml(std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(yaml::loadDocument(QByteArrayView(text.data(), qsizetype(text.size()))));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_YAMLLoad)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
