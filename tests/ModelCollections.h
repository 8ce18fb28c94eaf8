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

// A recorder of a collection of children: whether the handler found the
// child in place; of one of values: the value the handler read.
template <class Base>
struct ChildRecorder : Recorder<Base> {
  using Recorder<Base>::Recorder;
  bool present = false;

 protected:
  void heard(bool found, std::string const& what) {
    present = found;
    this->handled(what);
  }
};
template <class Base, class Value>
struct ValueRecorder : Recorder<Base> {
  using Recorder<Base>::Recorder;
  Value seen;

 protected:
  void heard(Value const& value, std::string const& what) {
    seen = value;
    this->handled(what);
  }
};

// ---- the input models: "<label> <key>"

struct VlanDirRecorder : ChildRecorder<Bridging::VlanStatusDir::NotifieeConst> {
  using ChildRecorder::ChildRecorder;
  void onVlanStatus(Bridging::VlanId v) override { heard(notifier() && notifier()->vlanStatus(v), text(v)); }
  void onVlanStatus() override { note("whole collection"); }
  void onVlanStatusmoxImmediate() override { note("whole collection"); }
};

struct VlanRecorder : ValueRecorder<Bridging::VlanStatus::NotifieeConst, Bridging::VlanPortStatus> {
  using ValueRecorder::ValueRecorder;
  void onVlanPortStatus(Kavro::IntfId intf) override {
    heard(notifier() ? notifier()->vlanPortStatus(intf) : Bridging::VlanPortStatus(), text(intf));
  }
  void onVlanPortStatus() override { note("whole collection"); }
  void onVlanPortStatusmoxImmediate() override { note("whole collection"); }
};

struct LagDirRecorder : ChildRecorder<Interface::EthLagIntfStatusDir::NotifieeConst> {
  using ChildRecorder::ChildRecorder;
  using NotifieeConst::onIntfStatus;
  void onIntfStatus(Kavro::IntfId intf) override { heard(notifier() && notifier()->intfStatus(intf), text(intf)); }
};

struct LagRecorder : ChildRecorder<Interface::EthLagIntfStatus::NotifieeConst> {
  using ChildRecorder::ChildRecorder;
  using NotifieeConst::onMember;
  void onMember(Kavro::IntfId intf) override { heard(notifier() && notifier()->member(intf), text(intf)); }
};

// ---- the published status: "<label> intf <key>", "<label> status <key>"

struct StatusRecorder : ValueRecorder<Durmel::VlanPhyIntfStatus::NotifieeConst, Durmel::VlanPhyIntf> {
  using NotifieeConst::onIntf;
  using ValueRecorder::ValueRecorder;
  void onIntf(Kavro::IntfId intf) override {
    heard(notifier() ? notifier()->intf(intf) : Durmel::VlanPhyIntf(), "intf " + intf.name());
  }
};

struct DirRecorder : ChildRecorder<Durmel::VlanPhyIntfStatusDir::NotifieeConst> {
  using ChildRecorder::ChildRecorder;
  using NotifieeConst::onStatus;
  void onStatus(Bridging::VlanId v) override {
    heard(notifier() && notifier()->status(v), "status " + std::to_string(v.value()));
  }
};

// The copier's state: "<label> idle 1", "<label> idle 0".
class StateRecorder : public Recorder<Durmel::VlanPhyIntfCodefState::NotifieeConst> {
 public:
  using Recorder::Recorder;
  void onIdle() override { handled(std::string("idle ") + (notifier()->idle() ? "1" : "0")); }
};

}  // namespace TestSupport
