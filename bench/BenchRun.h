#pragma once

#include "BenchText.h"

#include "engine/RunContext.h"
#include "engine/TextAction.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace quillery::bench {

// A run with the defaults, for the benchmarks that call an action's work directly.
inline const RunContext& benchRunContext()
{
    static const RunIdentifier runs;
    static const RunContext context(runs);
    return context;
}

// Times action.transform over text in one run, the freed memory given back between iterations;
// bytes processed count the text's UTF-16 units.
inline void runTransform(benchmark::State& state, TextAction& action, const QString& text)
{
    RunIdentifier runs;
    const RunContext context(runs);
    for (auto _ : state) {
        benchmark::DoNotOptimize(action.transform(text, context));
        releaseFreedMemory(state);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

} // namespace quillery::bench
