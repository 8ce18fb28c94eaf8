#include "model/VlanPhyIntfCodefState.h"

namespace Durmel {

VlanPhyIntfCodefState::~VlanPhyIntfCodefState() { moxNotifiees().unlinkAll(); }

Mox::String8 VlanPhyIntfCodefState::attributeString(Mox::AttributeId id) const {
  return Mox::describedAttributeString<VlanPhyIntfCodefState>(
      id, [this](Mox::AttributeId a) { return Entity::attributeString(a); });
}

void VlanPhyIntfCodefState::idleIs(bool idle) {
  if (idle_ == idle) return;
  idle_ = idle;
  moxDeliver<NotifieeConst>(attrIdIdle, [](NotifieeConst& n) { n.onIdle(); });
}

}  // namespace Durmel
