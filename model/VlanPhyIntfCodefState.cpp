/*
 * Stores a changed idle flag first, then tells the notifiees; an equal value is silent.
 */
#include "model/VlanPhyIntfCodefState.h"

namespace Durmel {

void VlanPhyIntfCodefState::idleIs(bool idle) {
  if (idle_ == idle) return;
  idle_ = idle;
  moxDeliver<NotifieeConst>(attrIdIdle, [](NotifieeConst& n) { n.onIdle(); });
}

}  // namespace Durmel
