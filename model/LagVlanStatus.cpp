#include "model/LagVlanStatus.h"

namespace Durmel {

Mox::Ptr<LagVlanStatus> lagVlanStatusFactory(Kavro::IntfId intfId) {
  Mox::Ptr<LagVlanStatus> status(new LagVlanStatus(intfId));
  return status;
}

bool LagVlanStatus::lagToVlanMapDel(LagVidIntf const& pair) { return lagToVlanMap_.remove(pair).value_or(false); }

bool LagVlanStatus::lagToVlanMapDel(LagToVlanMapIterator& it) {
  if (!it || it.owner() != this) return false;
  return lagToVlanMapDel(it.key());
}

void LagVlanStatus::lagToVlanMapDelAll() {
  for (LagToVlanMapIterator it = lagToVlanMapIterator(); it; ++it) lagToVlanMapDel(it);
}

}  // namespace Durmel
