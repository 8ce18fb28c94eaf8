// The state machine of one VLAN: turns each of the VLAN's port statuses into
// internal entries through LibSm, attributing a subinterface's status to its
// parent and keeping LibSm's record of the LAGs in the VLAN.
#pragma once

#include <tuple>

#include "bridging/VlanStatus.h"
#include "derivation/SubSm.h"
#include "mox/Description.h"
#include "mox/Reactor.h"
#include "mox/StateMachineDescription.h"

namespace Durmel {

class VlanStatusSm : public SubSm<VlanStatusSm, Bridging::VlanId> {
 public:
  struct MoxStatus;
  class _Type;
  class GenericIf_;

  static Mox::Ptr<VlanStatusSm> VlanStatusSmIs(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity,
                                               Mox::Ptr<Bridging::VlanStatus const> const& status, LibSm* libSm);

  static Mox::MoxType const* _fwkType();

  Mox::MoxType const* fwkType() const override;
  ~VlanStatusSm() override;
  // Its one input, for the plumbing of its base.
  auto moxInputs() { return std::tie(status_); }

  // The watched VLAN status, or null. Kept beside the machine's key, so
  // that a read needs none of the reactor's lines.
  Bridging::VlanStatus const* status() const noexcept { return watched_; }
  // Start loading the lines a read of status() goes through, without
  // reading any: the machine's own (its key and the watched status).
  void moxPrefetch() const noexcept {
    Mox::prefetchLine(static_cast<Mox::HashMapLink<Bridging::VlanId> const*>(this));
    Mox::prefetchLine(&watched_);
  }
  Bridging::VlanId vlanId() const noexcept { return moxKey(); }

  // Input mutators; re-pointing the reactor replays every port status. A
  // status of another VLAN is refused (the range error).
  void statusIs(Mox::Ptr<Bridging::VlanStatus const> const& status);
  void statusDel();

  void handleInitialized();
  void handleVlanPortStatus();
  void handleVlanPortStatus(Kavro::IntfId intfId);
  // The VLAN leaves: removes its whole internal status.
  void doPrepareToDie();

 private:
  VlanStatusSm(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Mox::Ptr<Bridging::VlanStatus const> const& status,
               LibSm* libSm);
  void doRecordLagVlan(Bridging::VlanId vlanId, Kavro::IntfId intfId, Kavro::IntfId lag, bool add);

  // The notifier of the reactor in status_, set wherever that changes.
  Bridging::VlanStatus const* watched_ = nullptr;
  Mox::ReactorSlot<MoxStatus> status_;
  // Generic access writes the flag as the handlers do.
  friend constexpr auto moxDescription(Mox::DescriptionOf<VlanStatusSm>);
};

struct VlanStatusSm::MoxStatus
    : Mox::Reactor<MoxStatus, Bridging::VlanStatus, VlanStatusSm, Bridging::VlanStatus::attrIdVlanPortStatus> {
  MOX_REACTOR_ON(VlanPortStatus, handleVlanPortStatus);
};

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<VlanStatusSm>) {
  using namespace Mox::Describe;
  return type(
      "Durmel::VlanStatusSm", TypeKind::object, nullptr,
      args(text("moxFwkActivity", "Mox::ActivityConfig"), text("status", "Bridging::VlanStatus"),
           text("libSm", "Durmel::LibSm")),
      moxFwkActivity,
      attr<Bridging::VlanStatus>(130, "status", declared, intro::data, AttrFlag::constructorReference)
          .read([](auto& s) { return s.status(); }),
      attr<Bridging::VlanId>(131, "vlanId", declared, intro::none, AttrFlag::derivedData).read([](auto& s) {
        return s.vlanId();
      }),
      attr<Builtin<void*>>(132, "handleVlanPortStatus", built, intro::function, AttrFlag::operation)
          .args(arg<Kavro::IntfId>("intfId", "Kavro::IntfId"))
          .call([](auto& s, Kavro::IntfId i) { s.handleVlanPortStatus(i); }),
      attr<Builtin<void*>>(134, "doPrepareToDie", declared, intro::function, AttrFlag::operation).call([](auto& s) {
        s.doPrepareToDie();
      }),
      // The state machine has no setter of its own: the flag is written as
      // its handlers write it.
      initialized(135, AttrFlag::data, [](auto& s, bool b) { s.initialized_ = b; }), handleInitialized(136),
      attr<LibSm>(0, "libSm", declared, intro::data, AttrFlag::ownerReference), fwkKey<Bridging::VlanId>,
      hasNotificationActiveIs, moxDoZombieReactors);
}

}  // namespace Durmel
