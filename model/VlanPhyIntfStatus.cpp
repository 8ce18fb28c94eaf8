#include "model/VlanPhyIntfStatusDir.h"

namespace Durmel {

// ---- VlanPhyIntfStatus

void VlanPhyIntfStatus::intfNotify(Kavro::IntfId intf) const {
  moxDeliverKeyed<NotifieeConst, Kavro::IntfId, &NotifieeConst::onIntf>(attrIdIntf, intf);
}

// ---- VlanPhyIntfStatusDir

Mox::Ptr<VlanPhyIntfStatusDir> VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs(Mox::Name const& name) {
  return Mox::validPtr<VlanPhyIntfStatusDir>(name);
}

Mox::Ptr<VlanPhyIntfStatusDir> vlanPhyIntfStatusDirFactory(Mox::Name const& name) {
  return VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs(name);
}

void VlanPhyIntfStatusDir::statusNotify(Bridging::VlanId vlanId) const {
  moxDeliverKeyed<NotifieeConst, Bridging::VlanId, &NotifieeConst::onStatus>(attrIdStatus, vlanId);
}

}  // namespace Durmel
