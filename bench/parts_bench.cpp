// parts_bench.cpp -- One frame of each scene part.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
