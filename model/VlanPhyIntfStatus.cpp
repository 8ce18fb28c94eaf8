#include "model/VlanPhyIntfStatusDir.h"

namespace Durmel {

// ---- VlanPhyIntfStatus

void VlanPhyIntfStatus::intfNotify(Kavro::IntfId intf) const {
  moxDeliverKeyed<NotifieeConst, Kavro::IntfId, &NotifieeConst::onIntf>(attrIdIntf, intf);
}

// ---- VlanPhyIntfStatusDir

void VlanPhyIntfStatusDir::statusNotify(Bridging::VlanId vlanId) const {
  moxDeliverKeyed<NotifieeConst, Bridging::VlanId, &NotifieeConst::onStatus>(attrIdStatus, vlanId);
}

}  // namespace Durmel
