// How the comparison figures register their rows: timed by hand, a fixed
// count of iterations, and over repetitions only the aggregates reported
// (the figures are medians over the repetitions).
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace Bench {

inline benchmark::internal::Benchmark* timedByHand(benchmark::internal::Benchmark* b, benchmark::TimeUnit unit,
                                                   int iterations, int repetitions) {
  return b->UseManualTime()->Unit(unit)->Iterations(iterations)->Repetitions(repetitions)->ReportAggregatesOnly(true);
}

// A figure's rows for the library and for each baseline, named
// "<figure>/<side>/<size>" and run with the same arguments.
template <class Fix, class Durmel, class Map, class Dense, class... Args>
void registerSides(std::string const& figure, std::string const& size, Fix const& fix, Durmel durmel, Map map,
                   Dense dense, Args const&... args) {
  fix(benchmark::RegisterBenchmark((figure + "/durmel/" + size).c_str(), durmel, args...));
  fix(benchmark::RegisterBenchmark((figure + "/map/" + size).c_str(), map, args...));
  fix(benchmark::RegisterBenchmark((figure + "/dense/" + size).c_str(), dense, args...));
}

}  // namespace Bench
