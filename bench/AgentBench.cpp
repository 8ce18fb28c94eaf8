// The agent's whole run on a big generated switch (B10): the built
// durmel-agent as a child process, its wall time and peak RSS.
//
// Linux counts in a child's peak RSS the size of the process it was forked
// from (the high-water mark of the image it replaced by exec), so the child
// comes from the launcher (Launcher.h), forked while this program is small.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Harness.h"
#include "Launcher.h"

#ifndef DURMEL_AGENT
#error "DURMEL_AGENT names the built durmel-agent"
#endif

namespace Bench {

namespace {

void agentRun(benchmark::State& st) {
  Size const size = agentSize();
  std::vector<std::string> const args = {DURMEL_AGENT, "--vlans", std::to_string(size.vlans), "--ports",
                                         std::to_string(size.ports)};
  std::vector<double> times, peaks;
  for (auto _ : st) {
    Outcome const o = runToEnd(args);
    if (!WIFEXITED(o.status) || WEXITSTATUS(o.status) != 0) {
      std::fprintf(stderr, "durmel-bench: %s --vlans %d --ports %d failed (wait status %d)\n", DURMEL_AGENT, size.vlans,
                   size.ports, o.status);
      std::exit(4);
    }
    st.SetIterationTime(o.seconds);
    times.push_back(o.seconds);
    peaks.push_back(static_cast<double>(o.peakKiB) * 1024);
  }
  record("B10.time", median(times));
  record("B10.peakRss", median(peaks));
  st.counters["peak_rss_MB"] = median(peaks) / 1e6;
}

}  // namespace

Size agentSize() { return scale().small ? Size{16, 16, 0} : Size{4094, 512, 0}; }

void registerAgentBenchmarks() {
  Size const size = agentSize();
  benchmark::RegisterBenchmark(("B10/agent/" + sizeName(size.vlans, size.ports)).c_str(), agentRun)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

}  // namespace Bench
