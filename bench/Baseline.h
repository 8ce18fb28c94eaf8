// The baseline: the published result computed in plain C++ from the same
// inputs, into one hash map from (VLAN, physical interface) to the record,
// with no framework, no notifications and no copy step. For churn it keeps
// the two plain indexes it needs to recompute only what a change touches:
// each LAG's members and, per LAG, the VLANs it is in with its record.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Topology.h"
#include "bridging/VlanStatus.h"
#include "interface/EthLagIntfStatus.h"
#include "model/VlanPhyIntfStatusDir.h"

namespace Bench {

struct PairKey {
  std::uint64_t intf;
  std::uint16_t vlan;
  friend bool operator==(PairKey const& a, PairKey const& b) noexcept { return a.intf == b.intf && a.vlan == b.vlan; }
};

struct PairHash {
  std::size_t operator()(PairKey const& k) const noexcept {
    std::uint64_t x = k.intf ^ (std::uint64_t{k.vlan} << 48 | k.vlan);
    x ^= x >> 31;
    x *= 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(x ^ (x >> 29));
  }
};

// Bridging interface, egress tagging, traffic direction: 16 bytes, as
// published.
struct Record {
  std::uint64_t bridging;
  std::uint32_t tag;
  std::uint32_t direction;
  friend bool operator==(Record const& a, Record const& b) noexcept {
    return a.bridging == b.bridging && a.tag == b.tag && a.direction == b.direction;
  }
};

using ResultMap = std::unordered_map<PairKey, Record, PairHash>;

// The whole result from the inputs.
ResultMap computeFromInputs(Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags);

class IncrementalBaseline {
 public:
  // The indexes are built here, untimed; `result` is taken as it is.
  IncrementalBaseline(ResultMap result, Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags);
  // Recomputes the pairs the change claims: for a port status, its pair or
  // its LAG's members in that VLAN; for a member, that member in every VLAN
  // of its LAG.
  void apply(Change const& c);
  ResultMap const& result() const noexcept { return result_; }

 private:
  ResultMap result_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> members_;
  std::unordered_map<std::uint64_t, std::unordered_map<std::uint16_t, Record>> lagVlans_;
};

// Empty when the map and the directory hold the same entries; otherwise
// what differs first.
std::string difference(ResultMap const& expected, Durmel::VlanPhyIntfStatusDir const& published);
// Prints the difference and ends the program when there is one.
void requireSame(char const* where, ResultMap const& expected, Durmel::VlanPhyIntfStatusDir const& published);

}  // namespace Bench
