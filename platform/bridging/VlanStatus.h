// The VLANs the bridging agent configured and, per VLAN, how each bridging
// interface (a port, a port channel or a subinterface) belongs to it. Input
// of the library: the bridging agent keeps it, the library only reads it.
#pragma once

#include <cstdint>

#include "bridging/VlanId.h"
#include "bridging/VlanPortStatus.h"
#include "kavro/IntfId.h"
#include "mox/DescribedEntity.h"

namespace Bridging {

class VlanStatus : public Mox::DescribedEntity<VlanStatus>, public Mox::HashMapLink<VlanId> {
 public:
  class NotifieeConst;
  using Notifiee = Mox::MutableNotifiee<NotifieeConst>;
  MOX_VALUE_ITERATORS(VlanStatus, VlanPortStatus, VlanPortStatus, Kavro::IntfId);

  static constexpr Mox::AttributeId attrIdVlanId = 258;
  static constexpr Mox::AttributeId attrIdVlanPortStatus = 259;

  static Mox::MoxType const* _fwkType();

  explicit VlanStatus(VlanId vlanId) : DescribedEntity(Mox::Name()), HashMapLink(vlanId) {}
  Mox::String8 pathName() const override { return Mox::String8(std::to_string(vlanId().value())); }

  VlanId vlanId() const noexcept { return moxKey(); }

  // vlanPortStatus, vlanPortStatuses, vlanPortStatusDel,
  // vlanPortStatusDelAll and the vlanPortStatus iterators. An interface
  // that is not in the VLAN reads as the default status.
  MOX_VALUE_ACCESSORS(VlanPortStatus, vlanPortStatus, VlanPortStatus, vlanPortStatuses, Kavro::IntfId, vlanPortStatus_);
  // Starts loading the line a lookup of `intf` will read.
  void vlanPortStatusPrefetch(Kavro::IntfId intf) const noexcept { vlanPortStatus_.prefetch(intf); }
  // Starts loading the status's lines that lookups read first (its table's
  // header).
  void moxPrefetch() const noexcept { Mox::prefetchObject(&vlanPortStatus_); }
  // Stores a status; an equal status changes and delivers nothing. The
  // default status means "not in the VLAN", so storing it removes the
  // interface instead: the collection never holds a default status, and its
  // size is the number of interfaces in the VLAN. Range error (nothing
  // changes) for the empty id or an enumerator value no name has.
  void vlanPortStatusIs(Kavro::IntfId intf, VlanPortStatus const& value);
  MoxVlanPortStatusIterator moxVlanPortStatusIterator() const { return vlanPortStatus_.iteratorConst(); }

  // Building blocks of the mutators: no notification. The key must be
  // absent (name-in-use error otherwise) and the value valid and not the
  // default (range error), so the collection's rules hold.
  MoxVlanPortStatus const* newVlanPortStatus(Kavro::IntfId intf, VlanPortStatus const& value);

 private:
  MOX_VALUE_ATTRIBUTE(VlanStatus, VlanPortStatus, attrIdVlanPortStatus, vlanPortStatus, Kavro::IntfId);
};

MOX_KEYED_NOTIFIEE(VlanStatus, VlanPortStatus, Kavro::IntfId);

// The VLANs, keyed by their id. A VlanStatus exists for every configured
// VLAN, with or without interfaces.
class VlanStatusDir : public Mox::DescribedEntity<VlanStatusDir> {
 public:
  class NotifieeConst;
  using Notifiee = Mox::MutableNotifiee<NotifieeConst>;
  MOX_MEMBER_ITERATORS(VlanStatusDir, VlanStatus, VlanStatus, VlanId);

  static constexpr Mox::AttributeId attrIdVlanStatus = 258;

  static Mox::Ptr<VlanStatusDir> VlanStatusDirIs(Mox::Name const& name) { return Mox::validPtr<VlanStatusDir>(name); }
  static Mox::MoxType const* _fwkType();
  explicit VlanStatusDir(Mox::Name const& name) : DescribedEntity(name) {}
  // Every status loses its parent, and the notifiees still registered hear
  // of each one.
  ~VlanStatusDir() override { vlanStatusDelAll(); }

  // vlanStatus, vlanStatuses, vlanStatusIs, vlanStatusDel, vlanStatusDelAll
  // and the vlanStatus iterators. A removed status loses its parent, its
  // port statuses and notifiees stay as they were.
  MOX_MEMBER_ACCESSORS(VlanStatus, vlanStatus, VlanStatus, vlanStatuses, VlanId, vlanStatus_);

  // Building blocks of the mutators: no notification. The key must be
  // absent (name-in-use error otherwise).
  Mox::Ptr<VlanStatus> newVlanStatus(VlanId vlanId) { return vlanStatus_.make(*this, vlanId); }

 private:
  MOX_MEMBER_ATTRIBUTE(ChildCollection, VlanStatusDir, attrIdVlanStatus, vlanStatus, VlanStatus);
};

MOX_KEYED_NOTIFIEE(VlanStatusDir, VlanStatus, VlanId);

inline Mox::Ptr<VlanStatusDir> vlanStatusDirFactory(Mox::Name const& name) {
  return VlanStatusDir::VlanStatusDirIs(name);
}

// ---- descriptions

constexpr auto moxDescription(Mox::DescriptionOf<VlanStatus>) {
  using namespace Mox::Describe;
  return type("Bridging::VlanStatus", TypeKind::entity, &Mox::Entity::_fwkType,
              args(text("vlanId", "Bridging::VlanId")),
              attr<VlanId>(VlanStatus::attrIdVlanId, "vlanId", declared, intro::data, AttrFlag::keyData),
              attr<VlanPortStatus, Kavro::IntfId>(VlanStatus::attrIdVlanPortStatus, "vlanPortStatus", declared,
                                                  intro::data, AttrFlag::notifyingValues));
}

constexpr auto moxDescription(Mox::DescriptionOf<VlanStatusDir>) {
  using namespace Mox::Describe;
  return type("Bridging::VlanStatusDir", TypeKind::entity, &Mox::Entity::_fwkType, args(text("name", "Mox::Name")),
              attr<VlanStatus, VlanId>(VlanStatusDir::attrIdVlanStatus, "vlanStatus", declared, intro::indexed,
                                       AttrFlag::notifyingEntities)
                  .args(arg<VlanId>("vlanId", "Bridging::VlanId"))
                  .indexedBy("vlanId", 0));
}

}  // namespace Bridging
