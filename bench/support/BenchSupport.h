#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

// Every benchmark of the project runs beside its physical floor in the same
// process. A ratio names the measured benchmark and its floor (full names as
// Google Benchmark prints them, e.g. "BM_Decode/65536") and the goal; after all
// runs the ratios of mean real time per iteration are printed (with
// --benchmark_repetitions, of the medians of the repetitions' means).
namespace SurfexBench {

enum class eCompare {
    Time, // measured time / floor time
    Throughput, // floor items per second / measured items per second
};

void AddRatio(const std::string &measured, const std::string &floor, double goal,
              eCompare compare = eCompare::Time);

// Reads count bytes from a socket or pipe, as many reads as it takes; false at
// an error or the end of the stream.
bool ReadExactly(int fd, char *buffer, std::size_t count);

// Runs the registered benchmarks with a reporter that prints the ratios at the end.
int Main(int argc, char **argv);

} // namespace SurfexBench

#define SURFEX_BENCHMARK_MAIN()                                                                    \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return SurfexBench::Main(argc, argv);                                                      \
    }
