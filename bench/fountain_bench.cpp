// fountain_bench.cpp -- one frame of the fountain part.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
