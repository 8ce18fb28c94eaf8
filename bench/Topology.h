// A generated switch for the benchmarks, and the changes applied to it.
//
// Every VLAN holds one port status per "slot": the LAGs (the last one through
// a subinterface of it per VLAN, Port-Channel8.V), the ports outside LAGs,
// and a few ports carried through subinterfaces (EthernetP.V). No two slots
// claim the same physical interface in a VLAN, so the result does not depend
// on the order changes arrive in: every physical port appears exactly once
// per VLAN and the switch publishes vlans x ports entries.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bridging/VlanStatus.h"
#include "interface/EthLagIntfStatus.h"

namespace Bench {

using Bridging::VlanPortStatus;
using Kavro::IntfId;

// The six non-default port statuses; index 0 of a slot state means absent.
inline VlanPortStatus statusOf(unsigned index) {
  static VlanPortStatus const all[6] = {
      {Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth},
      {Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionBoth},
      {Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionIngress},
      {Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionEgress},
      {Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionEgress},
      {Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionIngress},
  };
  return index == 0 ? VlanPortStatus() : all[(index - 1) % 6];
}

struct Topology {
  int vlans = 0;
  int ports = 0;
  int lags = 8;
  int lagSize = 4;
  int subPorts = 4;           // ports carried through one subinterface per VLAN
  bool lagThroughSub = true;  // the last LAG joins each VLAN through a subinterface

  std::vector<IntfId> eth;     // eth[i] is Ethernet(i+1)
  std::vector<IntfId> lagIds;  // lagIds[l] is Port-Channel(l+1)

  Topology(int v, int p, int l = 8, int sub = 4, bool lagSub = true)
      : vlans(v), ports(p), lags(l), subPorts(sub), lagThroughSub(lagSub) {
    if (lags * lagSize + subPorts > ports) lags = (ports - subPorts) / lagSize;
    if (lags < 0) lags = 0;
    if (subPorts > ports - lags * lagSize) subPorts = ports - lags * lagSize;
    for (int i = 1; i <= ports; ++i) eth.emplace_back(("Ethernet" + std::to_string(i)).c_str());
    for (int i = 1; i <= lags; ++i) lagIds.emplace_back(("Port-Channel" + std::to_string(i)).c_str());
  }

  int directPorts() const { return ports - lags * lagSize - subPorts; }
  int slots() const { return lags + directPorts() + subPorts; }
  std::size_t entries() const { return static_cast<std::size_t>(vlans) * static_cast<std::size_t>(ports); }
  IntfId member(int lag, int m) const { return eth[static_cast<std::size_t>(lag * lagSize + m)]; }

  // The bridging interface of slot s in VLAN v (1-based VLAN).
  IntfId slot(int v, int s) const {
    if (s < lags) {
      IntfId const lag = lagIds[static_cast<std::size_t>(s)];
      return lagThroughSub && s == lags - 1 ? Kavro::SubIntfId::subIntfId(lag, static_cast<std::uint32_t>(v)) : lag;
    }
    s -= lags;
    if (s < directPorts()) return eth[static_cast<std::size_t>(lags * lagSize + s)];
    s -= directPorts();
    IntfId const port = eth[static_cast<std::size_t>(lags * lagSize + directPorts() + s)];
    return Kavro::SubIntfId::subIntfId(port, static_cast<std::uint32_t>(v));
  }
  bool isLagSlot(int s) const { return s < lags; }
  // Mixed tagging and direction.
  unsigned initialStatus(int v, int s) const { return 1 + static_cast<unsigned>(v + s) % 6; }

  void build(Bridging::VlanStatusDir& vlanDir, Interface::EthLagIntfStatusDir& lagDir) const {
    for (int l = 0; l < lags; ++l) {
      auto lag = lagDir.intfStatusIs(lagIds[static_cast<std::size_t>(l)]);
      for (int m = 0; m < lagSize; ++m) lag->memberIs(member(l, m));
    }
    for (int v = 1; v <= vlans; ++v) {
      auto status = vlanDir.vlanStatusIs(Bridging::VlanId(v));
      for (int s = 0; s < slots(); ++s) status->vlanPortStatusIs(slot(v, s), statusOf(initialStatus(v, s)));
    }
  }
};

// One change of the inputs: a port status set (a default status removes
// it), or a member joining or leaving its LAG.
struct Change {
  enum Kind : std::uint8_t { portStatus, member } kind = portStatus;
  bool join = false;
  std::uint16_t vlan = 0;
  IntfId intf;  // the bridging interface, or the member
  IntfId lag;
  VlanPortStatus status;
};

inline void applyToInputs(Change const& c, Bridging::VlanStatusDir& vlanDir, Interface::EthLagIntfStatusDir& lagDir) {
  if (c.kind == Change::portStatus) {
    vlanDir.vlanStatus(Bridging::VlanId(c.vlan))->vlanPortStatusIs(c.intf, c.status);
    return;
  }
  Interface::EthLagIntfStatus* lag = lagDir.intfStatus(c.lag);
  if (c.join) lag->memberIs(c.intf);
  else lag->memberDel(c.intf);
}

// Random changes of a built topology: each effective (it changes the input).
// A port-status change either sets another status or takes the slot out of
// (or back into) its VLAN; a membership change takes a member out of its
// LAG or puts it back.
class ChangeGenerator {
 public:
  ChangeGenerator(Topology const& t, std::uint64_t seed) : t_(t), rng_(seed) {
    state_.resize(static_cast<std::size_t>(t.vlans) * static_cast<std::size_t>(t.slots()));
    for (int v = 1; v <= t.vlans; ++v)
      for (int s = 0; s < t.slots(); ++s) state_[index(v, s)] = static_cast<std::uint8_t>(t.initialStatus(v, s));
    joined_.assign(static_cast<std::size_t>(t.lags * t.lagSize), true);
  }

  Change portStatusChange(int v, int s, unsigned next) {
    Change c;
    c.kind = Change::portStatus;
    c.vlan = static_cast<std::uint16_t>(v);
    c.intf = t_.slot(v, s);
    c.status = statusOf(next);
    state_[index(v, s)] = static_cast<std::uint8_t>(next);
    return c;
  }

  Change randomPortStatus() {
    int const v = 1 + static_cast<int>(rng_() % static_cast<std::uint64_t>(t_.vlans));
    int const s = static_cast<int>(rng_() % static_cast<std::uint64_t>(t_.slots()));
    unsigned const cur = state_[index(v, s)];
    unsigned next;
    if (rng_() % 4 == 0) next = cur ? 0 : 1 + static_cast<unsigned>(rng_() % 6);
    else next = cur ? 1 + (cur - 1 + 1 + static_cast<unsigned>(rng_() % 5)) % 6 : 1 + static_cast<unsigned>(rng_() % 6);
    return portStatusChange(v, s, next);
  }

  Change randomMember() {
    int const l = static_cast<int>(rng_() % static_cast<std::uint64_t>(t_.lags));
    int const m = static_cast<int>(rng_() % static_cast<std::uint64_t>(t_.lagSize));
    std::size_t const i = static_cast<std::size_t>(l * t_.lagSize + m);
    Change c;
    c.kind = Change::member;
    c.lag = t_.lagIds[static_cast<std::size_t>(l)];
    c.intf = t_.member(l, m);
    c.join = !joined_[i];
    joined_[i] = c.join;
    return c;
  }

  // `count` changes, one in `memberEvery` of them a membership change.
  std::vector<Change> churn(std::size_t count, std::size_t memberEvery) {
    std::vector<Change> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(t_.lags && memberEvery && rng_() % memberEvery == 0 ? randomMember() : randomPortStatus());
    return out;
  }

  unsigned state(int v, int s) const { return state_[index(v, s)]; }
  std::uint64_t next() { return rng_(); }

 private:
  std::size_t index(int v, int s) const {
    return static_cast<std::size_t>(v - 1) * static_cast<std::size_t>(t_.slots()) + static_cast<std::size_t>(s);
  }
  Topology const& t_;
  std::mt19937_64 rng_;
  std::vector<std::uint8_t> state_;
  std::vector<bool> joined_;
};

}  // namespace Bench
