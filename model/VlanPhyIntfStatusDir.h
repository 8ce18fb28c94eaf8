// The per-VLAN statuses of physical interfaces: the library's output. A
// status exists for every VLAN that has at least one interface.
#pragma once

#include <cstdint>

#include "model/VlanPhyIntfStatus.h"
#include "mox/DescribedEntity.h"

namespace Durmel {

class VlanPhyIntfStatusDir : public Mox::DescribedEntity<VlanPhyIntfStatusDir> {
 public:
  class NotifieeConst;
  using Notifiee = Mox::MutableNotifiee<NotifieeConst>;
  class _Type;
  class GenericIf_;
  MOX_MEMBER_ITERATORS(VlanPhyIntfStatusDir, VlanPhyIntfStatus, Status, Bridging::VlanId);

  static constexpr Mox::AttributeId attrIdStatus = 258;
  static Mox::MoxType const* _fwkType();

  static Mox::Ptr<VlanPhyIntfStatusDir> VlanPhyIntfStatusDirIs(Mox::Name const& name) {
    return Mox::validPtr<VlanPhyIntfStatusDir>(name);
  }
  explicit VlanPhyIntfStatusDir(Mox::Name const& name) : DescribedEntity(name) {}
  // Every status loses its parent, and the notifiees still registered hear
  // of each one.
  ~VlanPhyIntfStatusDir() override { statusDelAll(); }

  // ---- attribute logs (replication/)
  class MoxNboAttrLogSa;
  Mox::Ptr<Mox::Entity::MoxNboAttrLogSa> moxNboAttrLogSaIs(Mox::PtrInterface::NotifieeConst::Mox_BitSet bits,
                                                           unsigned flags, Mox::Ptr<Mox::NboAttrLog::Out> const& out,
                                                           Mox::PtrInterface* reactor) override;

  // status, statuses, statusIs, statusDel, statusDelAll and the status
  // iterators. A removed status keeps its records and notifiees.
  MOX_MEMBER_ACCESSORS(VlanPhyIntfStatus, status, Status, statuses, Bridging::VlanId, status_);
  // Counts creations and removals of statuses: while it stands still, a
  // status found earlier is still there, and an absent one still absent.
  std::uint64_t statusModifications() const noexcept { return status_.map().modifications(); }
  // Starts loading the lines a lookup of `vlanId` and its status's table
  // will read, for one soon after.
  void statusPrefetch(Bridging::VlanId vlanId) const noexcept { statusPrefetchOrder(statusOrder(vlanId)); }
  // The stage before statusPrefetch: the bucket slot its lookup reads.
  void statusPrefetchBucket(Bridging::VlanId vlanId) const noexcept { status_.prefetchBucket(vlanId); }
  // The same by the VLAN's order (statusOrder), for one who reaches the VLAN
  // in both directories and the copier: it is hashed once for all.
  static std::uint32_t statusOrder(Bridging::VlanId vlanId) noexcept {
    return Mox::HashMap<Bridging::VlanId, VlanPhyIntfStatus>::orderOf(vlanId);
  }
  VlanPhyIntfStatus const* status(Bridging::VlanId vlanId, std::uint32_t order) const noexcept {
    return status_.get(vlanId, order);
  }
  VlanPhyIntfStatus* status(Bridging::VlanId vlanId, std::uint32_t order) noexcept {
    return status_.get(vlanId, order);
  }
  void statusPrefetchOrder(std::uint32_t order) const noexcept {
    status_.prefetchOrder(order, [](VlanPhyIntfStatus const* s) { s->moxPrefetch(); });
  }
  void statusPrefetchBucketOrder(std::uint32_t order) const noexcept { status_.prefetchBucketOrder(order); }
  // Room for `count` statuses, made at once.
  void statusReserve(std::uint32_t count) { status_.reserve(count); }

  // Building blocks of the mutators: no notification, and a name-in-use
  // error (nothing changes) when the key is taken already.
  Mox::Ptr<VlanPhyIntfStatus> newStatus(Bridging::VlanId vlanId) { return status_.make(*this, vlanId); }

 private:
  MOX_MEMBER_ATTRIBUTE(ChildCollection, VlanPhyIntfStatusDir, attrIdStatus, status, Status);
};

MOX_KEYED_NOTIFIEE(VlanPhyIntfStatusDir, Status, Bridging::VlanId);

inline Mox::Ptr<VlanPhyIntfStatusDir> vlanPhyIntfStatusDirFactory(Mox::Name const& name) {
  return VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs(name);
}

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<VlanPhyIntfStatusDir>) {
  using namespace Mox::Describe;
  return type("Durmel::VlanPhyIntfStatusDir", TypeKind::entity, &Mox::Entity::_fwkType, args(text("name", "Mox::Name")),
              isNondestructing, moxHasAttrLogInterface,
              attr<VlanPhyIntfStatus, Bridging::VlanId>(VlanPhyIntfStatusDir::attrIdStatus, "status", built,
                                                        intro::indexed, AttrFlag::notifyingEntities)
                  .args(arg<Bridging::VlanId>("vlanId", "Bridging::VlanId"))
                  .indexedBy("vlanId", 0)
                  .accessed(keyed([](auto& d, Bridging::VlanId v) { return Mox::Ptr<VlanPhyIntfStatus>(d.status(v)); },
                                  [](auto& d) { return d.statusIteratorConst(); }, "vlanId")
                                .withCreate([](auto& d, Bridging::VlanId v) { return d.statusIs(v); })
                                .withDel([](auto& d, Bridging::VlanId v) { return d.statusDel(v); })))
      .replicatedIs(true);
}

}  // namespace Durmel
