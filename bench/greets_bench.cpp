// greets_bench.cpp -- one frame of the greets part.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
