// The state machine of one LAG: when a member joins or leaves, LibSm replays
// for that member every VLAN membership the LAG has.
#pragma once

#include <tuple>

#include "derivation/SubSm.h"
#include "interface/EthLagIntfStatus.h"
#include "mox/Description.h"
#include "mox/Reactor.h"
#include "mox/StateMachineDescription.h"

namespace Durmel {

class EthLagIntfStatusSm : public SubSm<EthLagIntfStatusSm, Kavro::IntfId> {
 public:
  struct MoxIntfStatus;
  class _Type;
  class GenericIf_;

  static Mox::Ptr<EthLagIntfStatusSm> EthLagIntfStatusSmIs(
      Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Kavro::IntfId lagId,
      Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus, LibSm* libSm);

  static Mox::MoxType const* _fwkType();

  Mox::MoxType const* fwkType() const override;
  ~EthLagIntfStatusSm() override;
  // Its one input, for the plumbing of its base.
  auto moxInputs() { return std::tie(intfStatus_); }

  Kavro::IntfId lagId() const noexcept { return moxKey(); }
  // The watched LAG status, or null.
  Interface::EthLagIntfStatus const* intfStatus() const noexcept;

  // Input mutators; re-pointing the reactor replays every member.
  void intfStatusIs(Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus);
  void intfStatusDel();

  void handleInitialized();
  void handleMember();
  void handleMember(Kavro::IntfId member);

 private:
  EthLagIntfStatusSm(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Kavro::IntfId lagId,
                     Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus, LibSm* libSm);

  Mox::ReactorSlot<MoxIntfStatus> intfStatus_;
  // Generic access writes the flag as the handlers do.
  friend constexpr auto moxDescription(Mox::DescriptionOf<EthLagIntfStatusSm>);
};

struct EthLagIntfStatusSm::MoxIntfStatus : Mox::Reactor<MoxIntfStatus, Interface::EthLagIntfStatus, EthLagIntfStatusSm,
                                                        Interface::EthLagIntfStatus::attrIdMember> {
  MOX_REACTOR_ON(Member, handleMember);
};

// Inline, now that the reactor is complete: LibSm reads it for every change
// of the LAG's entries.
inline Interface::EthLagIntfStatus const* EthLagIntfStatusSm::intfStatus() const noexcept {
  return intfStatus_.notifier();
}

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<EthLagIntfStatusSm>) {
  using namespace Mox::Describe;
  return type(
      "Durmel::EthLagIntfStatusSm", TypeKind::object, nullptr,
      args(text("moxFwkActivity", "Mox::ActivityConfig"), text("lagId", "Kavro::IntfId"),
           text("intfStatus", "Interface::EthLagIntfStatus"), text("libSm", "Durmel::LibSm")),
      moxFwkActivity, attr<Kavro::IntfId>(130, "lagId", declared, intro::data, AttrFlag::keyData).read([](auto& s) {
        return s.lagId();
      }),
      attr<Interface::EthLagIntfStatus>(131, "intfStatus", declared, intro::data, AttrFlag::constructorReference)
          .read([](auto& s) { return s.intfStatus(); }),
      attr<Builtin<void*>>(132, "handleMember", built, intro::function, AttrFlag::operation)
          .args(arg<Kavro::IntfId>("member", "Kavro::IntfId"))
          .call([](auto& s, Kavro::IntfId m) { s.handleMember(m); }),
      initialized(134, AttrFlag::data, [](auto& s, bool b) { s.initialized_ = b; }), handleInitialized(135),
      attr<LibSm>(0, "libSm", declared, intro::data, AttrFlag::ownerReference), fwkKey<Kavro::IntfId>,
      hasNotificationActiveIs, moxDoZombieReactors);
}

}  // namespace Durmel
