/*
 * Entry point: calls installAllActionKinds before Google Benchmark parses its flags, and returns 1
 * when a flag is unrecognized.
 */
#include "actions/catalog/ActionCatalog.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    quillery::installAllActionKinds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
