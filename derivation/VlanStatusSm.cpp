#include "derivation/VlanStatusSm.h"

#include "derivation/LibSm.h"
#include "model/Trace.h"

namespace Durmel {

VlanStatusSm::VlanStatusSm(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity,
                           Mox::Ptr<Bridging::VlanStatus const> const& status, LibSm* libSm)
    : SubSm(moxFwkActivity, status ? status->vlanId() : Bridging::VlanId(), libSm) {
  moxInputMake(status_, status.ptr());
  watched_ = status_.notifier();
  handleInitialized();
}

Mox::Ptr<VlanStatusSm> VlanStatusSm::VlanStatusSmIs(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity,
                                                    Mox::Ptr<Bridging::VlanStatus const> const& status, LibSm* libSm) {
  return moxStarted(new VlanStatusSm(moxFwkActivity, status, libSm));
}

VlanStatusSm::~VlanStatusSm() { moxRetireReactors(); }

// The VLAN id is the machine's key in LibSm and names the internal status it
// owns, so it stays what construction made it: a status of another VLAN is
// refused, and without a status the machine still answers for its VLAN.
void VlanStatusSm::statusIs(Mox::Ptr<Bridging::VlanStatus const> const& status) {
  if (status && status->vlanId() != vlanId())
    Mox::throwRangeException(Mox::format("status of VLAN %u for the state machine of VLAN %u not allowed",
                                         unsigned(status->vlanId().value()), unsigned(vlanId().value())));
  moxInputIs(status_, status.ptr());
  watched_ = status_.notifier();
}

void VlanStatusSm::statusDel() {
  status_.drop();
  watched_ = nullptr;
}

void VlanStatusSm::handleInitialized() {
  DURMEL_TRACE(8, "handleInitialized", "void Durmel::VlanStatusSm::handleInitialized()");
  initialized_ = true;
  handleVlanPortStatus();
}

void VlanStatusSm::handleVlanPortStatus() {
  // Also the pass of a re-pointed reactor, which reads the new status.
  watched_ = status_.notifier();
  DURMEL_TRACE(8, "handleVlanPortStatus",
               "void Durmel::VlanStatusSm::handleVlanPortStatus()"
                   << " VLAN " << vlanId());
  if (!initialized_) return;
  Bridging::VlanStatus const* s = status();
  if (s) moxHandleEach(s->vlanPortStatusIteratorConst(), &VlanStatusSm::handleVlanPortStatus);
}

void VlanStatusSm::handleVlanPortStatus(Kavro::IntfId intfId) {
  DURMEL_TRACE(8, "handleVlanPortStatus", "void Durmel::VlanStatusSm::handleVlanPortStatus(Kavro::IntfId)");
  if (!initialized_ || !libSm_) return;
  Bridging::VlanStatus const* s = status();
  Bridging::VlanId const vlan = vlanId();
  bool const isSubIntf = Kavro::SubIntfId::isSubIntfId(intfId);
  Kavro::IntfId const physical = isSubIntf ? Kavro::SubIntfId::parentIntfId(intfId) : intfId;
  // The change's lines further on are requested now, in stages around the
  // reads of the port statuses, so that their misses overlap.
  bool const prefetch = !Kavro::PortChannelIntfId::isPortChannelIntfId(physical);
  // The VLAN's order is this machine's own: the VLAN is not hashed again.
  std::uint32_t const vlanOrder = moxOrder();
  if (prefetch) libSm_->doPrefetchPortStatus(vlan, vlanOrder, physical, 3);
  if (isSubIntf && s) s->vlanPortStatusPrefetch(physical);
  Bridging::VlanPortStatus const own = s ? s->vlanPortStatus(intfId) : Bridging::VlanPortStatus();
  if (prefetch) libSm_->doPrefetchPortStatus(vlan, vlanOrder, physical, 2);
  Bridging::VlanPortStatus parent;
  DURMEL_TRACE(1, "handleVlanPortStatus",
               " VLAN " << vlan << " intf  " << intfId << " tagOnEgress " << own.tagOnEgress
                        << " allowedTrafficDirection " << own.allowedTrafficDirection);
  Kavro::IntfId bridgingIntf = intfId;
  if (isSubIntf) {
    DURMEL_TRACE(1, "handleVlanPortStatus",
                 "handleVlanPortStatus"
                     << " Subintf " << intfId);
    bridgingIntf = physical;
    parent = s ? s->vlanPortStatus(bridgingIntf) : Bridging::VlanPortStatus();
  }
  if (prefetch) libSm_->doPrefetchPortStatus(vlan, vlanOrder, physical, 1);
  if (Kavro::PortChannelIntfId::isPortChannelIntfId(bridgingIntf))
    doRecordLagVlan(vlan, intfId, bridgingIntf, !own.isDefault());

  if (!own.isDefault()) {
    libSm_->doOnVlanPortStatus(vlan, bridgingIntf, own, true);
    return;
  }
  libSm_->doOnVlanPortStatus(vlan, bridgingIntf, own, false);
  // A subinterface that leaves hands its parent's entries back to the
  // parent's own status, in whatever VLAN: as it is now, since the removal's
  // notifiees may have changed it.
  if (isSubIntf && !parent.isDefault() && libSm_) {
    Bridging::VlanStatus const* now = status();
    parent = now ? now->vlanPortStatus(bridgingIntf) : Bridging::VlanPortStatus();
  }
  if (isSubIntf && !parent.isDefault() && libSm_) {
    DURMEL_TRACE(1, "handleVlanPortStatus",
                 "handleVlanPortStatus"
                     << " restore vlanPortStatus of parent " << bridgingIntf << "vlan " << vlan);
    libSm_->doOnVlanPortStatus(vlan, bridgingIntf, parent, true);
  }
}

// Keeps LibSm's record of the (VLAN, interface) pairs of LAG `lag`;
// `intfId` is the LAG itself or one of its subinterfaces.
void VlanStatusSm::doRecordLagVlan(Bridging::VlanId vlanId, Kavro::IntfId intfId, Kavro::IntfId lag, bool add) {
  LagVidIntf const record(vlanId, intfId);
  LagVlanStatus* records = libSm_->lagVlanStatus(lag);
  if (!add) {
    DURMEL_TRACE(1, "handleVlanPortStatus", " Deleting vlanId: " << vlanId << " from lagVlanStatus " << lag);
    // Without the record the addition made there is nothing to undo; the
    // entries still go.
    if (!records) return;
    records->lagToVlanMapErase(record);
    if (records->lagToVlanMaps() == 0) {
      DURMEL_TRACE(1, "handleVlanPortStatus", " Deleting LagVlanStatus for intf " << lag);
      libSm_->lagVlanStatusDel(lag);
    }
    return;
  }
  if (!records) {
    DURMEL_TRACE(1, "handleVlanPortStatus", " Adding lagVlanStatus for intf: " << lag);
    Mox::Ptr<LagVlanStatus> created = lagVlanStatusFactory(lag);
    libSm_->lagVlanStatusIs(lag, created);
    records = created.ptr();
  }
  DURMEL_TRACE(1, "handleVlanPortStatus", " Adding vlanId: " << vlanId << " to lagVlanStatus " << lag);
  records->lagToVlanMapIs(record, true);
}

void VlanStatusSm::doPrepareToDie() {
  DURMEL_TRACE(8, "doPrepareToDie", "void Durmel::VlanStatusSm::doPrepareToDie()");
  if (!libSm_) return;
  VlanPhyIntfStatusDir* dir = libSm_->vlanPhyIntfStatusDirIn();
  VlanPhyIntfStatus* vlan = dir ? dir->status(vlanId()) : nullptr;
  if (!vlan) return;
  Mox::Ptr<VlanPhyIntfStatus> keep(vlan);
  for (auto it = vlan->intfIterator(); it; ++it) {
    DURMEL_TRACE(1, "doPrepareToDie", "Deleting VlanPhyIntf for " << vlanId() << "," << it.key());
    vlan->intfDel(it);
  }
  DURMEL_TRACE(1, "doPrepareToDie", "Deleting VlanPhyIntfStatus for " << vlanId());
  dir->statusDel(vlanId());
}

}  // namespace Durmel
