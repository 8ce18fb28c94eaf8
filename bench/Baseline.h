// The baselines: the published result computed in plain C++ from the same
// inputs, with no framework, no notifications and no copy step. The map
// baseline holds it in one hash map from (VLAN, physical interface) to the
// record; the dense one in a plain array indexed by [VLAN][port number] of
// 4-byte records. For churn each keeps the two plain indexes it needs to
// recompute only what a change touches: each LAG's members and, per LAG,
// the VLANs it is in with its record.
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

// Bridging interface, egress tagging, traffic direction; the baselines'
// records differ only in their fields' widths.
template <class BridgingField, class SmallField>
struct RecordOf {
  BridgingField bridging;
  SmallField tag;
  SmallField direction;
  friend bool operator==(RecordOf const&, RecordOf const&) noexcept = default;
};

// 16 bytes, as published.
using Record = RecordOf<std::uint64_t, std::uint32_t>;

using ResultMap = std::unordered_map<PairKey, Record, PairHash>;

// The whole result from the inputs.
ResultMap computeFromInputs(Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags);

class IncrementalBaseline {
 public:
  // The indexes are built here, untimed; `result` is taken as it is.
  IncrementalBaseline(ResultMap result, Bridging::VlanStatusDir const& vlans,
                      Interface::EthLagIntfStatusDir const& lags);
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

// ---- the dense baseline

// Bridging interface 0 none, 1..32767 EthernetN, 0x8000 | n Port-Channel n.
using DenseRecord = RecordOf<std::uint16_t, std::uint8_t>;
static_assert(sizeof(DenseRecord) == 4);

// [VLAN 0..vlans][Ethernet 0..ports], zero where no entry is. It holds plain
// Ethernet ports only (EthernetN), which is what the generated switches have.
class DenseTable {
 public:
  DenseTable(std::uint16_t vlans, std::uint32_t ports);
  DenseRecord* row(std::uint16_t vlan) noexcept { return cells_.data() + std::size_t{vlan} * stride_; }
  DenseRecord const* row(std::uint16_t vlan) const noexcept { return cells_.data() + std::size_t{vlan} * stride_; }
  std::uint32_t ports() const noexcept { return stride_ - 1; }
  std::uint16_t vlans() const noexcept { return vlans_; }
  std::size_t entries() const noexcept;
  std::size_t bytes() const noexcept { return cells_.size() * sizeof(DenseRecord); }

 private:
  std::uint16_t vlans_;
  std::uint32_t stride_;
  std::vector<DenseRecord> cells_;
};

// The whole result from the inputs, for VLANs up to `vlans` and ports up to
// `ports`.
DenseTable denseFromInputs(Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags,
                           std::uint16_t highestVlan, std::uint32_t ports);
// The same, sized by a scan of the inputs first (for checks, untimed).
DenseTable denseFromInputs(Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags);

class DenseBaseline {
 public:
  // The indexes are built here, untimed; `result` is taken as it is.
  DenseBaseline(DenseTable result, Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags);
  // The same recomputation as IncrementalBaseline::apply.
  void apply(Change const& c);
  DenseTable const& result() const noexcept { return result_; }

 private:
  struct Lag {
    std::vector<std::uint16_t> members;
    std::vector<DenseRecord> byVlan = std::vector<DenseRecord>(4095);  // zero: not in that VLAN
    std::vector<std::uint16_t> vlans;                                  // the VLANs it is in
    std::vector<std::uint16_t> at = std::vector<std::uint16_t>(4095);  // position in `vlans`
  };
  Lag& lag(std::uint64_t id);
  DenseTable result_;
  std::vector<Lag> lags_;  // by port-channel number
};

// The two baselines as the benchmarks use them: the whole result from the
// inputs, and the incremental form over it. The dense table has room for
// one port past the topology's, which the LAG member benchmarks add.
struct MapKind {
  static constexpr char const* name = "map";
  using Result = ResultMap;
  using Incremental = IncrementalBaseline;
  static ResultMap compute(Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags,
                           Topology const&) {
    return computeFromInputs(vlans, lags);
  }
};
struct DenseKind {
  static constexpr char const* name = "dense";
  using Result = DenseTable;
  using Incremental = DenseBaseline;
  static DenseTable compute(Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags,
                            Topology const& t) {
    return denseFromInputs(vlans, lags, static_cast<std::uint16_t>(t.vlans), static_cast<std::uint32_t>(t.ports) + 1);
  }
};
template <class Kind>
typename Kind::Incremental incrementalOf(Bridging::VlanStatusDir const& vlans,
                                         Interface::EthLagIntfStatusDir const& lags, Topology const& t) {
  return typename Kind::Incremental(Kind::compute(vlans, lags, t), vlans, lags);
}

// Empty when the baseline and the directory hold the same entries; otherwise
// what differs first.
std::string difference(ResultMap const& expected, Durmel::VlanPhyIntfStatusDir const& published);
std::string difference(DenseTable const& expected, Durmel::VlanPhyIntfStatusDir const& published);
// Prints the difference and ends the program when there is one.
void requireSame(char const* where, ResultMap const& expected, Durmel::VlanPhyIntfStatusDir const& published);
void requireSame(char const* where, DenseTable const& expected, Durmel::VlanPhyIntfStatusDir const& published);
// Both baselines, computed from the inputs, against the directory.
void requireSameAsInputs(char const* where, Bridging::VlanStatusDir const& vlans,
                         Interface::EthLagIntfStatusDir const& lags, Durmel::VlanPhyIntfStatusDir const& published);

}  // namespace Bench
