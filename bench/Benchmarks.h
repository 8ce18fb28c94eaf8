// Registration of the benchmark groups, at the sizes scale() asks for.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Bench {
void registerDerivationBenchmarks();  // B1 start-up, B2 churn, B3 LAG members
void registerCopierBenchmarks();      // B4 memory, B5 coalescing, B6 batch latency
void registerReplicationBenchmarks(); // B7 initial sync to a mirror process

// The churn runs of B2: `changes` random changes, one in `memberEvery` a
// membership change (0: none).
struct Churn {
  std::string name;
  std::size_t changes;
  std::size_t memberEvery;
};
std::vector<Churn> churnRuns();
}  // namespace Bench
