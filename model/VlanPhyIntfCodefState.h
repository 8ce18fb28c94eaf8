// The copier's published state: idle while nothing waits to be copied.
#pragma once

#include "mox/Collection.h"
#include "mox/Description.h"

namespace Durmel {

class VlanPhyIntfCodefState : public Mox::NotifyingEntity<VlanPhyIntfCodefState> {
 public:
  class NotifieeConst;
  class Notifiee;
  class _Type;
  class GenericIf_;

  static constexpr Mox::AttributeId attrIdIdle = 258;
  static Mox::MoxType const* _fwkType();

  explicit VlanPhyIntfCodefState(Mox::Name const& name) : NotifyingEntity(name) {}
  Mox::MoxType const* fwkType() const override;
  ~VlanPhyIntfCodefState() override;
  Mox::String8 attributeString(Mox::AttributeId id) const override;

  // ---- attribute logs (replication/)
  class MoxNboAttrLogSa;
  bool moxHasAttrLogInterface() const override { return true; }
  Mox::Ptr<Mox::Entity::MoxNboAttrLogSa> moxNboAttrLogSaIs(Mox::PtrInterface::NotifieeConst::Mox_BitSet bits,
                                                           unsigned flags, Mox::Ptr<Mox::NboAttrLog::Out> const& out,
                                                           Mox::PtrInterface* reactor) override;

  bool idle() const noexcept { return idle_; }
  void idleIs(bool idle);

 private:
  bool idle_ = false;
};

class VlanPhyIntfCodefState::NotifieeConst : public Mox::NotifieeOf<VlanPhyIntfCodefState> {
 public:
  ~NotifieeConst() override = default;
  virtual void onIsNondestructing() {}
  virtual void onIdle() {}
};

class VlanPhyIntfCodefState::Notifiee : public Mox::MutableNotifiee<VlanPhyIntfCodefState::NotifieeConst> {};

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<VlanPhyIntfCodefState>) {
  using namespace Mox::Describe;
  return type("Durmel::VlanPhyIntfCodefState", TypeKind::entity, &Mox::Entity::_fwkType,
              args(text("name", "Mox::Name")), isNondestructing, moxHasAttrLogInterface,
              attr<Builtin<bool>>(VlanPhyIntfCodefState::attrIdIdle, "idle", declared, intro::data,
                                  AttrFlag::notifyingData)
                  .readWrite([](auto& s) { return s.idle(); }, [](auto& s, bool b) { s.idleIs(b); }))
      .replicatedIs(true);
}

}  // namespace Durmel
