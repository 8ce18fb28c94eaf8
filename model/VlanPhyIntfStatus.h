// One VLAN's physical interfaces: per interface, the VlanPhyIntf record the
// derivation computed for it. Statuses live in a VlanPhyIntfStatusDir, keyed
// by their VLAN id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridging/VlanId.h"
#include "kavro/IntfId.h"
#include "model/VlanPhyIntf.h"
#include "mox/DescribedEntity.h"

namespace Durmel {

class VlanPhyIntfStatus : public Mox::DescribedEntity<VlanPhyIntfStatus>, public Mox::HashMapLink<Bridging::VlanId> {
 public:
  class NotifieeConst;
  using Notifiee = Mox::MutableNotifiee<NotifieeConst>;
  class _Type;
  class GenericIf_;
  using IntfCollection = Mox::ValueCollection<Kavro::IntfId, VlanPhyIntf>;
  // MoxIntf is an interface's entry in place (key, record and its deletion
  // mark); MoxIntfIterator walks the entries by key, their marks are read
  // and set by key.
  MOX_VALUE_ITERATORS(VlanPhyIntfStatus, VlanPhyIntf, Intf, Kavro::IntfId);

  static constexpr Mox::AttributeId attrIdVlanId = 258;
  static constexpr Mox::AttributeId attrIdIntf = 259;
  static Mox::MoxType const* _fwkType();

  explicit VlanPhyIntfStatus(Bridging::VlanId vlanId) : DescribedEntity(Mox::Name()), HashMapLink(vlanId) {}
  Mox::String8 pathName() const override { return Mox::String8(std::to_string(vlanId().value())); }

  // ---- attribute logs (replication/)
  class MoxNboAttrLogSa;
  Mox::Ptr<Mox::Entity::MoxNboAttrLogSa> moxNboAttrLogSaIs(Mox::PtrInterface::NotifieeConst::Mox_BitSet bits,
                                                           unsigned flags, Mox::Ptr<Mox::NboAttrLog::Out> const& out,
                                                           Mox::PtrInterface* reactor) override;

  Bridging::VlanId vlanId() const noexcept { return moxKey(); }

  // intf, intfs, intfDel, intfDelAll and the intf iterators.
  MOX_VALUE_ACCESSORS(VlanPhyIntf, intf, Intf, intfs, Kavro::IntfId, intf_);
  // Stores a record; an equal record changes and delivers nothing.
  void intfIs(Kavro::IntfId intf, VlanPhyIntf const& value) { intf_.is(*this, intf, value); }
  // Removes the record of `intf` if it is not the default and names
  // `bridgingIntf`, calling `before()` (which must not change this status)
  // just before the removal is announced; true if it removed one.
  template <class Before>
  bool intfDelOwned(Kavro::IntfId intf, Kavro::IntfId bridgingIntf, Before&& before) {
    return intfDelOwned(intf, intfOrder(intf), bridgingIntf, before);
  }
  // By the interface's order (intfOrder).
  template <class Before>
  bool intfDelOwned(Kavro::IntfId intf, std::uint32_t order, Kavro::IntfId bridgingIntf, Before&& before) {
    if (!intf_.eraseIf(intf, order, OwnedBy{bridgingIntf}, before)) return false;
    intfNotify(intf);
    return true;
  }
  // A run of removals: whether every notifiee would hear them as one run
  // now (Mox::NotifierList::takesRun); if so, intfDelOwnedRun removes the
  // records of intfs[0..count) (orders by intfOrder) that name
  // `bridgingIntf`, moves the removed ones' keys to the front of `intfs`
  // and delivers them as one run. The number removed.
  bool intfTakesRun() const { return moxNotifiees().takesRun<NotifieeConst>(attrIdIntf); }
  std::uint32_t intfDelOwnedRun(Kavro::IntfId* intfs, std::uint32_t const* orders, std::uint32_t count,
                                Kavro::IntfId bridgingIntf);
  // By the interface's order in the collection (intfOrder), for one who
  // reaches it in several statuses or more than once.
  static std::uint32_t intfOrder(Kavro::IntfId intf) noexcept { return IntfCollection::Map::orderOf(intf); }
  VlanPhyIntf intf(Kavro::IntfId intf, std::uint32_t order) const { return intf_.get(intf, order); }
  MoxIntf const* moxIntf(Kavro::IntfId intf, std::uint32_t order) const noexcept { return intf_.entry(intf, order); }
  void intfIs(Kavro::IntfId intf, VlanPhyIntf const& value, std::uint32_t order) {
    if (intf_.set(intf, value, order)) intfNotify(intf);
  }
  // The slot of `intf`'s record by its order, or moxIntfNone: read and
  // removed there in one probe while the status does not change.
  static constexpr std::size_t moxIntfNone = IntfCollection::Map::none;
  std::size_t moxIntfSlot(Kavro::IntfId intf, std::uint32_t order) const noexcept { return intf_.slotOf(intf, order); }
  VlanPhyIntf const& moxIntfAtSlot(std::size_t slot) const noexcept { return intf_.valueAtSlot(slot); }
  // Removes and announces the record of `intf` at the slot moxIntfSlot gave
  // with no change since, as intfDel does.
  void moxIntfDelAtSlot(Kavro::IntfId intf, std::size_t slot) {
    intf_.eraseSlot(slot);
    intfNotify(intf);
  }
  void intfPrefetchOrder(std::uint32_t order) const noexcept { intf_.prefetchOrder(order); }
  // Room for `count` records, made at once (a whole VLAN filled in one pass).
  void intfReserve(std::uint32_t count) { intf_.reserve(count); }

  MoxIntfIterator moxIntfIterator() const { return MoxIntfIterator(intf_.map()); }
  // The entry holding an interface's record, or null; valid until the next
  // change of the collection.
  MoxIntf const* moxIntf(Kavro::IntfId intf) const noexcept { return intf_.entry(intf); }
  // The deletion mark of an entry, for a resync: false for an absent
  // interface, and setting it on one changes nothing.
  bool moxIntfMarkedForDeletion(Kavro::IntfId intf) const noexcept { return intf_.marked(intf); }
  void moxIntfMarkedForDeletionIs(Kavro::IntfId intf, bool marked) noexcept { intf_.markIs(intf, marked); }
  // Marks or unmarks every entry at once (a resync opening).
  void moxIntfMarkedForDeletionAllIs(bool marked) noexcept { intf_.markAllIs(marked); }
  bool moxIntfAnyMarkedForDeletion() const noexcept { return intf_.anyMarked(); }
  // What a resync received: stores the record with its deletion mark
  // cleared in one lookup, `admit` running (and able to refuse) before an
  // absent interface goes in; an equal record delivers nothing.
  template <class Admit>
  void moxIntfReceivedIs(Kavro::IntfId intf, VlanPhyIntf const& value, Admit&& admit) {
    if (intf_.setUnmarked(intf, value, [&] { admit(intfs()); })) intfNotify(intf);
  }
  // The same delivering nothing, for a copy whose one notifiee is the
  // adapter applying the change (which would do nothing with it).
  template <class Admit>
  void moxIntfReceivedUnheardIs(Kavro::IntfId intf, VlanPhyIntf const& value, Admit&& admit) {
    intf_.setUnmarked(intf, value, [&] { admit(intfs()); });
  }
  // Starts loading the line a lookup of `intf` will read.
  void intfPrefetch(Kavro::IntfId intf) const noexcept { intf_.prefetch(intf); }
  // Starts loading the status's own lines a lookup and a notification read
  // (its key, its table, its notifiee list), without reading any of them.
  void moxPrefetch() const noexcept {
    Mox::prefetchLine(this);  // its reference count
    Mox::prefetchLine(static_cast<Mox::HashMapLink<Bridging::VlanId> const*>(this));
    Mox::prefetchObject(&intf_);  // its table's header, whatever lines it spans
    Mox::prefetchLine(&moxNotifiees());
  }

  // Building blocks of the mutators: no notification, and a name-in-use
  // error (nothing changes) when the key is taken already.
  MoxIntf const* newIntf(Kavro::IntfId intf, VlanPhyIntf const& value) { return intf_.make(*this, intf, value); }

 private:
  // A record that is not the default and names the bridging interface.
  struct OwnedBy {
    Kavro::IntfId bridgingIntf;
    bool operator()(VlanPhyIntf const& v) const noexcept { return !!v && v.bridgingIntf() == bridgingIntf; }
  };
  MOX_VALUE_ATTRIBUTE(VlanPhyIntfStatus, VlanPhyIntf, attrIdIntf, intf, Kavro::IntfId);
};

// An entry is its order word, key, record and flag byte, nothing more.
static_assert(sizeof(VlanPhyIntfStatus::MoxIntf) <= 24);

MOX_KEYED_NOTIFIEE(VlanPhyIntfStatus, Intf, Kavro::IntfId);

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<VlanPhyIntfStatus>) {
  using namespace Mox::Describe;
  using S = VlanPhyIntfStatus;
  return type("Durmel::VlanPhyIntfStatus", TypeKind::entity, &Mox::Entity::_fwkType,
              args(text("vlanId", "Bridging::VlanId")), isNondestructing, moxHasAttrLogInterface,
              attr<Bridging::VlanId>(S::attrIdVlanId, "vlanId", declared, intro::data, AttrFlag::keyData)
                  .read([](auto& s) { return s.vlanId(); }),
              attr<VlanPhyIntf, Kavro::IntfId>(S::attrIdIntf, "intf", declared, intro::data, AttrFlag::notifyingValues)
                  .accessed(keyed([](auto& s, Kavro::IntfId i) { return s.intf(i); },
                                  [](auto& s) { return s.intfIteratorConst(); }, "intf")
                                .withSet([](auto& s, Kavro::IntfId i, VlanPhyIntf const& v) { s.intfIs(i, v); })
                                .withDel([](auto& s, Kavro::IntfId i) { return s.intfDel(i); })),
              fwkKey<Bridging::VlanId>)
      .replicatedIs(true);
}

}  // namespace Durmel
