// A host for derivation tests: inputs built through the input models, a Root
// and a LibSm over them, the published directory read back as a plain map,
// and the expected result computed independently from the inputs alone.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "bridging/VlanStatus.h"
#include "derivation/LibSm.h"
#include "derivation/Root.h"
#include "interface/EthLagIntfStatus.h"
#include "model/Trace.h"
#include "model/VlanPhyIntfStatusDir.h"
#include "mox/Activity.h"

namespace TestSupport {

using Bridging::VlanId;
using Kavro::IntfId;

// (VLAN, physical interface) -> published record.
using Published = std::map<std::pair<std::uint16_t, std::string>, Durmel::VlanPhyIntf>;

inline Published published(Durmel::VlanPhyIntfStatusDir const& dir) {
  Published out;
  for (auto s = dir.statusIteratorConst(); s; ++s)
    for (auto i = s->intfIteratorConst(); i; ++i) out[{s->vlanId().value(), i.key().name()}] = i.value();
  return out;
}

// Statuses left without entries: the copier removes a published status with
// its last entry, so there must be none.
inline std::size_t emptyStatuses(Durmel::VlanPhyIntfStatusDir const& dir) {
  std::size_t n = 0;
  for (auto s = dir.statusIteratorConst(); s; ++s) n += s->intfs() == 0;
  return n;
}

inline std::string describe(Published const& p) {
  std::ostringstream os;
  for (auto const& [key, v] : p)
    os << "  " << key.first << " " << key.second << " <- " << v.bridgingIntf().name() << " " << v.tagOnEgress() << " "
       << v.allowedTrafficDirection() << "\n";
  return os.str();
}

// The published result as a plain function of the inputs: every non-default
// port status of a bridging interface claims, in its VLAN, the interface
// itself (a port), the LAG's current members (a LAG with a status), or what
// its parent claims (a subinterface), naming the port or LAG it comes from.
inline Published expected(Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags) {
  Published out;
  for (auto v = vlans.vlanStatusIteratorConst(); v; ++v) {
    for (auto ps = v->vlanPortStatusIteratorConst(); ps; ++ps) {
      Bridging::VlanPortStatus const status = ps.value();
      if (status.isDefault()) continue;
      IntfId bridging = ps.key();
      if (Kavro::SubIntfId::isSubIntfId(bridging)) bridging = Kavro::SubIntfId::parentIntfId(bridging);
      Durmel::VlanPhyIntf const record(bridging, status.tagOnEgress, status.allowedTrafficDirection);
      if (!Kavro::PortChannelIntfId::isPortChannelIntfId(bridging)) {
        out[{v->vlanId().value(), bridging.name()}] = record;
        continue;
      }
      if (Interface::EthLagIntfStatus const* lag = lags.intfStatus(bridging))
        for (auto m = lag->memberIteratorConst(); m; ++m) out[{v->vlanId().value(), m->intfId().name()}] = record;
    }
  }
  return out;
}

inline Bridging::VlanPortStatus portStatus(
    Bridging::TagOnEgress tag = Bridging::tagOnEgressTagged,
    Bridging::AllowedTrafficDirection dir = Bridging::allowedTrafficDirectionBoth) {
  return Bridging::VlanPortStatus(tag, dir);
}

// The port statuses the tests set besides the default.
inline Bridging::VlanPortStatus const untaggedIn =
    portStatus(Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionIngress);
inline Bridging::VlanPortStatus const taggedOut =
    portStatus(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionEgress);

// The record a port status `s` of `bridging` publishes.
inline Durmel::VlanPhyIntf rec(char const* bridging, Bridging::VlanPortStatus s = portStatus()) {
  return Durmel::VlanPhyIntf(IntfId(bridging), s.tagOnEgress, s.allowedTrafficDirection);
}

// Collects the library's trace records for the length of a scope: every
// trace point's whatever the level, or, given a level, the records the
// facility emits at that level, as a host would see them.
struct TraceCapture {
  std::ostringstream text;
  int level;
  explicit TraceCapture(int atLevel = -1) : level(atLevel) {
    if (level < 0) {
      Mox::coverageStream_ = &text;
      return;
    }
    Mox::traceLevelIs("Durmel", level);
    Mox::traceSinkIs(&text);
  }
  ~TraceCapture() {
    if (level < 0) {
      Mox::coverageStream_ = nullptr;
      return;
    }
    Mox::traceSinkIs(nullptr);
    Mox::traceLevelIs("Durmel", -1);
  }
  bool has(std::string const& s) const { return text.str().find(s) != std::string::npos; }
  std::size_t count(std::string const& s) const {
    std::size_t n = 0;
    std::string const all = text.str();
    for (auto at = all.find(s); at != std::string::npos; at = all.find(s, at + s.size())) ++n;
    return n;
  }
};

struct Host {
  Mox::Ptr<Bridging::VlanStatusDir> vlans = Bridging::vlanStatusDirFactory("vlanStatus");
  Mox::Ptr<Interface::EthLagIntfStatusDir> lags = Interface::ethLagIntfStatusDirFactory("lagIntfStatus");
  Mox::Ptr<Durmel::VlanPhyIntfStatusDir> out = Durmel::vlanPhyIntfStatusDirFactory("vlanPhyIntfStatus");
  Mox::Ptr<Durmel::Root> root = Durmel::rootFactory("durmel");
  Mox::Ptr<Mox::ActivityConfig> activity = Mox::ActivityConfig::emptyConfig();

  ~Host() {
    // Leave the shared event loop idle for the next test.
    root = nullptr;
    Mox::activityManager()->runUntilIdle(5.0);
  }

  Durmel::LibSm* start() { return root->libSmIs(activity, "libSm", vlans, lags, out).ptr(); }
  Durmel::LibSm* libSm() const { return root->libSm(); }
  // Runs the event loop until the copier has published everything.
  bool settle() {
    bool idle = Mox::activityManager()->runUntilIdle(10.0);
    return idle && libSm() && libSm()->vlanPhyIntfCodef()->codefState()->idle();
  }
  // Started over the inputs as they are, then settled.
  bool startAndSettle() {
    start();
    return settle();
  }
  Published result() const { return published(*out); }
  std::size_t emptyPublishedStatuses() const { return emptyStatuses(*out); }
  Published want() const { return expected(*vlans, *lags); }

  void portStatusIs(std::uint16_t vlan, char const* intf, Bridging::VlanPortStatus s = portStatus()) {
    vlans->vlanStatusIs(VlanId(vlan))->vlanPortStatusIs(IntfId(intf), s);
  }
  void portStatusDel(std::uint16_t vlan, char const* intf) {
    if (auto* v = vlans->vlanStatus(VlanId(vlan))) v->vlanPortStatusDel(IntfId(intf));
  }
  Interface::EthLagIntfStatus* lag(char const* name) { return lags->intfStatusIs(IntfId(name)).ptr(); }
  void memberIs(char const* lagName, char const* member) { lag(lagName)->memberIs(IntfId(member)); }
  void membersJoin(char const* lagName, std::initializer_list<char const*> members) {
    for (char const* m : members) memberIs(lagName, m);
  }
  void memberDel(char const* lagName, char const* member) {
    if (auto* l = lags->intfStatus(IntfId(lagName))) l->memberDel(IntfId(member));
  }
};

// Settles, then the published directory must be the reference function of
// the inputs.
inline void expectReference(Host& h) {
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.result(), h.want()) << "published:\n" << describe(h.result()) << "expected:\n" << describe(h.want());
  EXPECT_EQ(h.emptyPublishedStatuses(), 0u);
}

}  // namespace TestSupport
