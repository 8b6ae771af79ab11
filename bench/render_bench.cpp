// render_bench.cpp -- One frame of a reference scene through the whole pipeline.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
