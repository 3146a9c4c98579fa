/*
 * Times splitting a string into tokens and replacing a repeated substring, each on one fixed
 * input; DoNotOptimize keeps the unused results from being optimised away.
 */
#include "StringUtils.h"

#include <benchmark/benchmark.h>

static void BM_Tokenize(benchmark::State& state)
{
    const std::string line = "  preset\t\tinfo   gui debug  timing notice ";
    for (auto _ : state)
    {
        // Made anew each time, so vector growth is timed too.
        std::vector<std::string> tokens;
        Velmara::stlutils::tokenize(line, tokens, " \t");
        benchmark::DoNotOptimize(tokens.data());
    }
}
BENCHMARK(BM_Tokenize);

static void BM_ReplaceAll(benchmark::State& state)
{
    const std::string path = "/a/./b/./c/./d/./e/./f/./g/./h/./file.so";
    for (auto _ : state)
        benchmark::DoNotOptimize(Velmara::stlutils::replace_all(path, "/./", "/"));
}
BENCHMARK(BM_ReplaceAll);

BENCHMARK_MAIN();
