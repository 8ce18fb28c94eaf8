// The state machine of one LAG: when a member joins or leaves, LibSm replays
// for that member every VLAN membership the LAG has.
#pragma once

#include "interface/EthLagIntfStatus.h"
#include "mox/HashMap.h"
#include "mox/Reactor.h"
#include "mox/StateMachine.h"

namespace Durmel {

class LibSm;

class EthLagIntfStatusSm : public Mox::StateMachine<EthLagIntfStatusSm>, public Mox::HashMapLink<Kavro::IntfId> {
 public:
  class MoxIntfStatus;
  class _Type;
  class GenericIf_;

  static Mox::Ptr<EthLagIntfStatusSm> EthLagIntfStatusSmIs(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity,
                                                           Kavro::IntfId lagId,
                                                           Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus,
                                                           LibSm* libSm);

  static Mox::MoxType const* _fwkType();

  Mox::MoxType const* fwkType() const override;
  ~EthLagIntfStatusSm() override;
  // Its one reactor, for the plumbing of its base.
  template <class F>
  void moxForEachReactor(F&& f) {
    intfStatus_.apply(f);
  }

  Kavro::IntfId lagId() const noexcept { return moxKey(); }
  // The watched LAG status, or null.
  Interface::EthLagIntfStatus const* intfStatus() const noexcept;
  bool initialized() const noexcept { return initialized_; }
  LibSm* libSm() const noexcept { return libSm_; }
  void libSmIs(LibSm* libSm) noexcept { libSm_ = libSm; }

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
  bool initialized_ = false;
  LibSm* libSm_;
};

class EthLagIntfStatusSm::MoxIntfStatus : public Mox::Reactor<MoxIntfStatus, Interface::EthLagIntfStatus::NotifieeConst,
                                                             EthLagIntfStatusSm, Interface::EthLagIntfStatus::attrIdMember> {
 public:
  using Reactor::Reactor;

  void onMember(Kavro::IntfId member) override { moxOnKeyed(member); }
  void onMember() override { moxOnWhole(); }
  void moxHandleKeyed(EthLagIntfStatusSm& sm, Kavro::IntfId member) { sm.handleMember(member); }
  void moxHandleWhole(EthLagIntfStatusSm& sm) { sm.handleMember(); }
};

}  // namespace Durmel
