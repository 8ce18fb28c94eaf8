// Attribute-log adapter of VlanPhyIntfStatusDir: replicates its `status`
// collection. Each status travels through an adapter of its own, which this
// one announces (VLAN id and entity id) when it sends the element.
#pragma once

#include "model/VlanPhyIntfStatusDir.h"
#include "replication/VlanPhyIntfStatusSa.h"

namespace Durmel {

class VlanPhyIntfStatusDir::MoxNboAttrLogSa : public Mox::EntityAttrLogSa<VlanPhyIntfStatusDir, attrIdStatus, true> {
 public:
  // Each VLAN's status: onStatus(vlanId), moxIsStatusDirtyIs, notifyOwn.
  MOX_ATTR_LOG_SA_NAMED(Status, Bridging::VlanId);
  using ElementSa = VlanPhyIntfStatus::MoxNboAttrLogSa;

  // Second word of an element announcement.
  static constexpr std::uint32_t elementAnnouncement = 151;

  void moxInstantiateSerialize() override;
  void doRemountSelf(Mox::Ptr<Mox::NboAttrLog::Out> const& out) override;
  // The change handler: the element as it is now, or its deletion.
  virtual void onStatus(Bridging::VlanId vlanId);

  void moxHandleStatusSerializeSing(Bridging::VlanId vlanId, VlanPhyIntfStatus* status);
  // The whole collection; true when it has been sent completely.
  bool moxHandleStatusSerializeColl();
  // The element's adapter on this adapter's log, made or adjusted, and
  // announced unless it is to be announced only once.
  Mox::Ptr<ElementSa> statusNboAttrLogAdapterIs(Mox::Mox_BitSet bits, VlanPhyIntfStatus* status, unsigned flags,
                                                Mox::Ptr<Mox::NboAttrLog::Out> const& out, Mox::PtrInterface* reactor);
  // Takes the element's adapter out of this adapter's log; returns it.
  Mox::Ptr<ElementSa> statusNboAttrLogAdapterDel(VlanPhyIntfStatus* status);
  // Always null: element adapters are found through their entities.
  Mox::Ptr<ElementSa> statusNboAttrLogAdapter(VlanPhyIntfStatus*) const { return nullptr; }

  // ---- what the shared adapter asks of this type
  void writeConstructorArg();
  bool sendOwnAttribute() { return moxHandleStatusSerializeColl(); }
  bool applyOwn(Mox::AttributeId id, Mox::NboAttrLog::In* in, bool explicitIn);
  static std::uint32_t collectionSize(VlanPhyIntfStatusDir const& dir) noexcept { return dir.statuses(); }
  void markCollection(VlanPhyIntfStatusDir& dir, bool open);

 private:
  friend EntityAttrLogSa;
  using EntityAttrLogSa::EntityAttrLogSa;
  Mox::Mox_BitSet elementBitSet() const noexcept {
    return mox_bitSet() & Mox::AttrLogBit::notificationMask & ~Mox::AttrLogBit::childExcluded;
  }
  ElementSa* elementAdapter(VlanPhyIntfStatus* status, Mox::NboAttrLog::Out const* out) const;
  void applyElement(Mox::NboAttrLog::In* in, bool explicitIn, std::size_t payloadOffset);
  void applyBlock(Mox::AttributeId id, Mox::NboAttrLog::In* in, bool explicitIn);
};

}  // namespace Durmel
