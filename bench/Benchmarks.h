// Registration of the benchmark groups, at the sizes scale() asks for.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Bench {
void registerDerivationBenchmarks();   // B1 start-up, B2 churn, B3 LAG members
void registerCopierBenchmarks();       // B4 memory, B5 coalescing, B6 batch latency
void registerReplicationBenchmarks();  // B7 initial sync to a mirror process
void registerChangeBenchmarks();       // B8 one pair on an idle library, B9 LAG port-status removal
void registerAgentBenchmarks();        // B10 the agent's whole big-switch run

// The child modes of this program (`durmel-bench --child MODE ARGS...`),
// started through the launcher (Launcher.h): B7's mirror and raw reader.
int replicationChild(int argc, char** argv);

// A switch size, with the start-up target (at most `target` times the map
// baseline) where it is a B1 size.
struct Size {
  int vlans;
  int ports;
  double target;
};
std::vector<Size> startupSizes();
// B4's sizes, `target` the memory limit over the map baseline.
std::vector<Size> memorySizes();
std::vector<Size> onePairSizes();
// B9's switch.
Size removalSize();
// B3's ports: the original figure, and the large switch's.
constexpr int b3Ports = 12;
constexpr int b3LargePorts = 512;
// The VLAN counts of the B3 LAG at `ports` ports, and the name its figures
// are recorded under.
std::vector<int> lagMemberVlans(int ports);
inline std::string lagMemberName(int vlans, int ports) {
  return std::to_string(vlans) + (ports == b3Ports ? "" : "x" + std::to_string(ports));
}
// The agent's generated switch.
Size agentSize();

// The churn runs of B2: `changes` random changes, one in `memberEvery` a
// membership change (0: none).
struct Churn {
  std::string name;
  std::size_t changes;
  std::size_t memberEvery;
};
std::vector<Churn> churnRuns();
}  // namespace Bench
