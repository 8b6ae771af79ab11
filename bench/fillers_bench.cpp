// fillers_bench.cpp -- The fillers: pixels per second on mixed triangles, and as page copies.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
