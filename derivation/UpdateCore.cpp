// The update core: a VLAN port status of one bridging interface becomes,
// changes or removes the entries of the physical interfaces it stands for.
// An entry belongs to the bridging interface recorded in it: an addition
// replaces whatever the interface had, a removal deletes only its own.
#include "derivation/LibSm.h"
#include "model/Trace.h"

namespace Durmel {

// Read through the VLAN's state machine: a VLAN status that has not reached
// LibSm yet (its notification is deferred) contributes when its state
// machine is built, and one that is on its way out is wiped with it.
Bridging::VlanPortStatus LibSm::vlanPortStatus(Bridging::VlanId vlanId, Kavro::IntfId intf) const {
  VlanStatusSm const* sm = vlanStatusSm(vlanId);
  Bridging::VlanStatus const* status = sm ? sm->status() : nullptr;
  return status ? status->vlanPortStatus(intf) : Bridging::VlanPortStatus();
}

Interface::EthLagIntfStatus const* LibSm::currentLagStatus(Kavro::IntfId lagId) const {
  EthLagIntfStatusSm const* sm = lagIntfStatusSm(lagId);
  Interface::EthLagIntfStatusDir const* dir = lagIntfStatusDir();
  Interface::EthLagIntfStatus const* watched = sm ? sm->intfStatus() : nullptr;
  return watched && dir && dir->intfStatus(lagId) == watched ? watched : nullptr;
}

bool LibSm::lagStatusPending(Kavro::IntfId lagId) const {
  Interface::EthLagIntfStatusDir const* dir = lagIntfStatusDir();
  Interface::EthLagIntfStatus const* current = dir ? dir->intfStatus(lagId) : nullptr;
  if (!current) return true;
  EthLagIntfStatusSm const* sm = lagIntfStatusSm(lagId);
  // No state machine yet: the one being built is the LAG's current one.
  return sm && sm->intfStatus() != current;
}

void LibSm::doOnVlanPortStatus(Bridging::VlanId vlanId, Kavro::IntfId intf, Bridging::VlanPortStatus const& status,
                               bool add) {
  DURMEL_TRACE(8, "doOnVlanPortStatus",
               "void Durmel::LibSm::doOnVlanPortStatus(Bridging::VlanId, Kavro::IntfId, const "
               "Bridging::VlanPortStatus&, bool)"
                   << " vlan " << vlanId << " intf " << intf);
  if (!Kavro::PortChannelIntfId::isPortChannelIntfId(intf)) {
    doUpdateVlanPhyIntfStatus(vlanId, intf, intf, status, add);
    return;
  }
  if (!add) {
    doRemoveEntriesOwnedBy(vlanId, intf);
    return;
  }
  // A LAG stands for its members as its state machine sees them, and only
  // while that state machine watches the LAG's current status: a LAG status
  // that has not reached LibSm yet, or one already removed or replaced whose
  // notification waits for deferred delivery, adds nothing now. Its members
  // get their entries when the new state machine is built.
  Interface::EthLagIntfStatus const* lag = currentLagStatus(intf);
  if (!lag) {
    DURMEL_TRACE(1, "doOnVlanPortStatus", "EthLagIntfStatus doesn't exist. Return.");
    return;
  }
  for (auto m = lag->memberIteratorConst(); m; ++m) doUpdateVlanPhyIntfStatus(vlanId, m->intfId(), intf, status, add);
}

// A LAG leaving a VLAN takes every entry it owns there. While a change of
// the LAG directory waits for deferred delivery, the members the input shows
// now need not be the ones whose entries the LAG owns, so the entries
// themselves decide.
void LibSm::doRemoveEntriesOwnedBy(Bridging::VlanId vlanId, Kavro::IntfId lag) {
  VlanPhyIntfStatusDir* dir = vlanPhyIntfStatusDirIn_.ptr();
  VlanPhyIntfStatus* vlan = dir ? dir->status(vlanId) : nullptr;
  if (!vlan) return;
  Mox::Ptr<VlanPhyIntfStatus> keep(vlan);
  bool any = false;
  for (auto it = vlan->intfIteratorConst(); it; ++it) {
    if (it.value().bridgingIntf() != lag) continue;
    any = true;
    doUpdateVlanPhyIntfStatus(vlanId, it.key(), lag, Bridging::VlanPortStatus(), false);
  }
  if (!any) doUpdateVlanPhyIntfStatus(vlanId, lag, lag, Bridging::VlanPortStatus(), false);
}

void LibSm::doUpdateVlanPhyIntfStatus(Bridging::VlanId vlanId, Kavro::IntfId intf, Kavro::IntfId bridgingIntf,
                                      Bridging::VlanPortStatus const& status, bool add) {
  DURMEL_TRACE(8, "doUpdateVlanPhyIntfStatus",
               "void Durmel::LibSm::doUpdateVlanPhyIntfStatus(Bridging::VlanId, Kavro::IntfId, Kavro::IntfId, const "
               "Bridging::VlanPortStatus&, bool)"
                   << " VLAN " << vlanId << " intf " << intf << " bridgingIntf " << bridgingIntf
                   << (add ? " add " : " delete "));
  VlanPhyIntfStatusDir* dir = vlanPhyIntfStatusDirIn_.ptr();
  if (!dir) return;
  VlanPhyIntfStatus* vlan = dir->status(vlanId);
  if (add) {
    Mox::Ptr<VlanPhyIntfStatus> created;
    if (!vlan) {
      DURMEL_TRACE(1, "doUpdateVlanPhyIntfStatus", "Creating VlanPhyIntfStatus for " << vlanId);
      created = dir->statusIs(vlanId);
      vlan = created.ptr();
    }
    DURMEL_TRACE(1, "doUpdateVlanPhyIntfStatus",
                 "Creating VlanPhyIntf for " << vlanId << "," << intf << " bridgingIntf " << bridgingIntf
                                             << " tagOnEgress " << status.tagOnEgress << " allowedTrafficDirection"
                                             << status.allowedTrafficDirection);
    VlanPhyIntf const current = vlan->intf(intf);
    if (!!current) {
      DURMEL_TRACE(1, "doUpdateVlanPhyIntfStatus",
                   "Deleting existing VlanPhyIntf for " << vlanId << "," << intf << " bridgingIntf "
                                                        << current.bridgingIntf() << " first");
      vlan->intfDel(intf);
    }
    vlan->intfIs(intf, VlanPhyIntf(bridgingIntf, status.tagOnEgress, status.allowedTrafficDirection));
    return;
  }
  if (!vlan) return;
  Mox::Ptr<VlanPhyIntfStatus> keep(vlan);
  VlanPhyIntf const current = vlan->intf(intf);
  if (!!current && current.bridgingIntf() == bridgingIntf) {
    DURMEL_TRACE(1, "doUpdateVlanPhyIntfStatus",
                 "Deleting VlanPhyIntf for " << vlanId << "," << intf << " bridgingIntf " << bridgingIntf);
    vlan->intfDel(intf);
  }
  if (vlan->intfs() == 0) {
    DURMEL_TRACE(1, "doUpdateVlanPhyIntfStatus", "Deleting VlanPhyIntfStatus for " << vlanId);
    dir->statusDel(vlanId);
  }
}

}  // namespace Durmel
