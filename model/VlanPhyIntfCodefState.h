// The copier's published state: idle while nothing waits to be copied.
#pragma once

#include "mox/DescribedEntity.h"

namespace Durmel {

class VlanPhyIntfCodefState : public Mox::DescribedEntity<VlanPhyIntfCodefState> {
 public:
  class NotifieeConst;
  using Notifiee = Mox::MutableNotifiee<NotifieeConst>;
  class _Type;
  class GenericIf_;

  // Used both by the delivery in idleIs() and by the description below, so the two agree on the
  // attribute.
  static constexpr Mox::AttributeId attrIdIdle = 258;
  static Mox::MoxType const* _fwkType();

  explicit VlanPhyIntfCodefState(Mox::Name const& name) : DescribedEntity(name) {}

  // ---- attribute logs (replication/)
  class MoxNboAttrLogSa;
  Mox::Ptr<Mox::Entity::MoxNboAttrLogSa> moxNboAttrLogSaIs(Mox::PtrInterface::NotifieeConst::Mox_BitSet bits,
                                                           unsigned flags, Mox::Ptr<Mox::NboAttrLog::Out> const& out,
                                                           Mox::PtrInterface* reactor) override;

  bool idle() const noexcept { return idle_; }
  // A change is stored before it is delivered, so an onIdle() that reads idle() sees the new
  // value.
  void idleIs(bool idle);

 private:
  // Starts false, so a first idleIs(true) is delivered while a first idleIs(false) is silent.
  bool idle_ = false;
};

class VlanPhyIntfCodefState::NotifieeConst : public Mox::EntityNotifieeOf<VlanPhyIntfCodefState> {
 public:
  // Carries no value: an override reads idle() to learn the new state.
  virtual void onIdle() {}
};

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<VlanPhyIntfCodefState>) {
  using namespace Mox::Describe;
  // Generic writes go through idleIs(), so they notify as direct ones do, and writing the present
  // value does nothing.
  return type("Durmel::VlanPhyIntfCodefState", TypeKind::entity, &Mox::Entity::_fwkType,
              args(text("name", "Mox::Name")), isNondestructing, moxHasAttrLogInterface,
              attr<Builtin<bool>>(VlanPhyIntfCodefState::attrIdIdle, "idle", declared, intro::data,
                                  AttrFlag::notifyingData)
                  .readWrite([](auto& s) { return s.idle(); }, [](auto& s, bool b) { s.idleIs(b); }))
      .replicatedIs(true);
}

}  // namespace Durmel
