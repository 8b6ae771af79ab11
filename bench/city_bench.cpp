// city_bench.cpp -- one frame of the city part.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
