// Attribute-log adapter of VlanPhyIntfStatus: replicates its `intf`
// collection, entry by entry.
#pragma once

#include "model/VlanPhyIntfStatus.h"
#include "mox/EntityAttrLogSa.h"

namespace Durmel {

class VlanPhyIntfStatus::MoxNboAttrLogSa : public Mox::EntityAttrLogSa<VlanPhyIntfStatus, attrIdIntf, true> {
 public:
  // Each interface's record: onIntf(intf), moxIsIntfDirtyIs, notifyOwn.
  MOX_ATTR_LOG_SA_NAMED(Intf, Kavro::IntfId);

  // The change handler: the entry as it is now, or its deletion.
  virtual void onIntf(Kavro::IntfId intf);
  void moxHandleIntfSerializeSing(Kavro::IntfId intf, VlanPhyIntf const& value, bool deleted);
  // The whole collection; true when it has been sent completely.
  bool moxHandleIntfSerializeColl();

  // ---- what the shared adapter asks of this type
  void writeConstructorArg();
  bool sendOwnAttribute() { return moxHandleIntfSerializeColl(); }
  bool applyOwn(Mox::AttributeId id, Mox::NboAttrLog::In* in, bool explicitIn);
  void handleAttrRun(Mox::AttributeId id, Mox::NboAttrLog::Run& run) override;
  static std::uint32_t collectionSize(VlanPhyIntfStatus const& e) noexcept { return e.intfs(); }
  void markCollection(VlanPhyIntfStatus& e, bool open);

 private:
  friend EntityAttrLogSa;
  using EntityAttrLogSa::EntityAttrLogSa;
  // The transmission decision for a change of the collection.
  bool sendsNow();
  // The message of one entry, or of its deletion.
  void writeIntf(Kavro::IntfId intf, VlanPhyIntf const& value, bool deleted);
  // The size at which a table first grows (eight homes, three quarters
  // full), and the room a resynchronisation makes there.
  static constexpr std::uint32_t firstGrowth = 6;
  // The most room a resynchronisation makes there: twelve times what the
  // table holds next.
  static constexpr std::size_t maxRoom = 12 * (std::size_t{firstGrowth} + 1);
  // An entry's message payload: interface id, then its record (bridging
  // interface, tagging, direction).
  static constexpr std::size_t entryBytes = 8 + 8 + 4 + 4;
  // One entry of a run, decoded or as its payload's bytes; `checked`: each
  // new one is admitted against the limits.
  void receive(VlanPhyIntfStatus& e, Mox::NboAttrLog::Run const& run, Kavro::IntfId intf, VlanPhyIntf const& value,
               bool checked);
  void receiveWhole(VlanPhyIntfStatus& e, Mox::NboAttrLog::Run const& run, std::uint8_t const* b, bool checked);
  // `counted`: the entries the send holds, if known (else 0).
  void roomForResync(VlanPhyIntfStatus& e, Kavro::IntfId intf, std::size_t counted);
  // The room for a send whose first entry arrives in an empty table, when
  // its frame holds all of its entries; true when it was made.
  bool roomForFirst(VlanPhyIntfStatus& e);
  // The table was sized by the first entry of the send that filled it.
  bool sized_ = false;
};

}  // namespace Durmel
