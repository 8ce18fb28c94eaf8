#include "model/VlanPhyIntfStatusDir.h"

namespace Durmel {

// ---- VlanPhyIntfStatus

void VlanPhyIntfStatus::intfNotify(Kavro::IntfId intf) const {
  moxDeliver<NotifieeConst>(attrIdIntf, [intf](NotifieeConst& n) { n.onIntf(intf); });
}

// ---- VlanPhyIntfStatusDir

Mox::Ptr<VlanPhyIntfStatusDir> VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs(Mox::Name const& name) {
  return Mox::validPtr<VlanPhyIntfStatusDir>(name);
}

Mox::Ptr<VlanPhyIntfStatusDir> vlanPhyIntfStatusDirFactory(Mox::Name const& name) {
  return VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs(name);
}

void VlanPhyIntfStatusDir::statusNotify(Bridging::VlanId vlanId) const {
  moxDeliver<NotifieeConst>(attrIdStatus, [vlanId](NotifieeConst& n) { n.onStatus(vlanId); });
}

}  // namespace Durmel
