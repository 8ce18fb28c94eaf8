// What the tests of the model's keyed collections share, input models and
// published status alike: their order stated independently of them, sets
// of keys, and recorders of the model's entities. Each keyed notification is recorded with what the
// handler could see of the collection at that moment; the input models'
// whole-collection handlers must never run.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "Recorder.h"
#include "bridging/VlanStatus.h"
#include "interface/EthLagIntfStatus.h"
#include "model/VlanPhyIntfCodefState.h"
#include "model/VlanPhyIntfStatusDir.h"

namespace TestSupport {

inline std::string text(Bridging::VlanId v) { return std::to_string(v.value()); }
inline std::string text(Kavro::IntfId id) { return id.name(); }

// Collection order, stated independently of the hash map: ascending
// bit-reversed key hash, ties by the key's less-than.
template <class Key>
std::vector<Key> inCollectionOrder(std::vector<Key> keys) {
  std::sort(keys.begin(), keys.end(), [](Key const& a, Key const& b) {
    auto const ra = Mox::reverseBits32(a.hash()), rb = Mox::reverseBits32(b.hash());
    return ra != rb ? ra < rb : a < b;
  });
  return keys;
}

template <class Key>
Log labelled(std::string const& label, std::vector<Key> const& keys) {
  Log out;
  for (auto const& k : keys) out.push_back(label + " " + text(k));
  return out;
}

inline std::vector<Bridging::VlanId> someVlans() {
  std::vector<Bridging::VlanId> v;
  for (int i = 1; i <= 4094; i += 97) v.emplace_back(i);
  v.emplace_back(4094);
  return v;
}

inline std::vector<Kavro::IntfId> somePorts() {
  std::vector<Kavro::IntfId> v;
  for (int i = 1; i <= 24; ++i) v.emplace_back("Ethernet" + std::to_string(i));
  for (int i = 1; i <= 4; ++i) v.emplace_back("Ethernet49/" + std::to_string(i));
  v.emplace_back("Ethernet50/1/2");
  return v;
}

inline std::vector<Kavro::IntfId> someLags() {
  std::vector<Kavro::IntfId> v;
  for (int i : {1, 2, 3, 10, 99, 100, 1000, 4096, 65535}) v.emplace_back("Port-Channel" + std::to_string(i));
  return v;
}

// ---- the input models: "<label> <key>"

class VlanDirRecorder : public Recorder<Bridging::VlanStatusDir::NotifieeConst> {
 public:
  using Recorder::Recorder;
  void onVlanStatus(Bridging::VlanId v) override {
    present = notifier() && notifier()->vlanStatus(v);
    handled(text(v));
  }
  void onVlanStatus() override { note("whole collection"); }
  void onVlanStatusmoxImmediate() override { note("whole collection"); }
  bool present = false;
};

class VlanRecorder : public Recorder<Bridging::VlanStatus::NotifieeConst> {
 public:
  using Recorder::Recorder;
  void onVlanPortStatus(Kavro::IntfId intf) override {
    seen = notifier() ? notifier()->vlanPortStatus(intf) : Bridging::VlanPortStatus();
    handled(text(intf));
  }
  void onVlanPortStatus() override { note("whole collection"); }
  void onVlanPortStatusmoxImmediate() override { note("whole collection"); }
  Bridging::VlanPortStatus seen;
};

class LagDirRecorder : public Recorder<Interface::EthLagIntfStatusDir::NotifieeConst> {
 public:
  using NotifieeConst::onIntfStatus;
  using Recorder::Recorder;
  void onIntfStatus(Kavro::IntfId intf) override {
    present = notifier() && notifier()->intfStatus(intf);
    handled(text(intf));
  }
  bool present = false;
};

class LagRecorder : public Recorder<Interface::EthLagIntfStatus::NotifieeConst> {
 public:
  using NotifieeConst::onMember;
  using Recorder::Recorder;
  void onMember(Kavro::IntfId intf) override {
    present = notifier() && notifier()->member(intf);
    handled(text(intf));
  }
  bool present = false;
};

// ---- the published status: "<label> intf <key>", "<label> status <key>"

class StatusRecorder : public Recorder<Durmel::VlanPhyIntfStatus::NotifieeConst> {
 public:
  using NotifieeConst::onIntf;
  using Recorder::Recorder;
  void onIntf(Kavro::IntfId intf) override {
    seen = notifier() ? notifier()->intf(intf) : Durmel::VlanPhyIntf();
    handled("intf " + intf.name());
  }
  Durmel::VlanPhyIntf seen;
};

class DirRecorder : public Recorder<Durmel::VlanPhyIntfStatusDir::NotifieeConst> {
 public:
  using NotifieeConst::onStatus;
  using Recorder::Recorder;
  void onStatus(Bridging::VlanId v) override {
    present = notifier() && notifier()->status(v);
    handled("status " + std::to_string(v.value()));
  }
  bool present = false;
};

// The copier's state: "<label> idle 1", "<label> idle 0".
class StateRecorder : public Recorder<Durmel::VlanPhyIntfCodefState::NotifieeConst> {
 public:
  using Recorder::Recorder;
  void onIdle() override { handled(std::string("idle ") + (notifier()->idle() ? "1" : "0")); }
};

}  // namespace TestSupport
