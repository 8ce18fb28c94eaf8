/*
 * Announces changed interface records and VLAN statuses by key, and removes a run of records with
 * a single delivery.
 */
#include "model/VlanPhyIntfStatusDir.h"

namespace Durmel {

// ---- VlanPhyIntfStatus

void VlanPhyIntfStatus::intfNotify(Kavro::IntfId intf) const {
  moxDeliverKeyed<NotifieeConst, Kavro::IntfId, &NotifieeConst::onIntf>(attrIdIntf, intf);
}

// Out of line: the single removal's code stays where it is inlined.
std::uint32_t VlanPhyIntfStatus::intfDelOwnedRun(Kavro::IntfId* intfs, std::uint32_t const* orders, std::uint32_t count,
                                                 Kavro::IntfId bridgingIntf) {
  OwnedBy const owned{bridgingIntf};
  std::uint32_t removed = 0;
  // Compacts in place: `removed` never passes k, so no unread key is overwritten. With keys A, B,
  // C and only B not owned, the front becomes A, C.
  for (std::uint32_t k = 0; k < count; ++k)
    if (intf_.eraseIf(intfs[k], orders[k], owned, [] {})) intfs[removed++] = intfs[k];
  // Delivered after the loop, so notifiees find every removal of the run already made.
  moxNotifiees().deliverRun<NotifieeConst>(attrIdIntf, intfs, removed);
  return removed;
}

// ---- VlanPhyIntfStatusDir

void VlanPhyIntfStatusDir::statusNotify(Bridging::VlanId vlanId) const {
  moxDeliverKeyed<NotifieeConst, Bridging::VlanId, &NotifieeConst::onStatus>(attrIdStatus, vlanId);
}

}  // namespace Durmel
