#include "model/LagVlanStatus.h"

namespace Durmel {

Mox::Ptr<LagVlanStatus> lagVlanStatusFactory(Kavro::IntfId intfId) {
  Mox::Ptr<LagVlanStatus> status(new LagVlanStatus(intfId));
  if (!status) Mox::throwRangeException("null ValidPtr");
  return status;
}

bool LagVlanStatus::lagToVlanMapDel(LagVidIntf const& pair) {
  Mox::Ptr<MoxLagToVlanMap> removed = lagToVlanMap_.remove(pair);
  return removed ? removed->value() : false;
}

bool LagVlanStatus::lagToVlanMapDel(LagToVlanMapIterator& it) {
  if (!it || it.owner() != this) return false;
  Mox::Ptr<MoxLagToVlanMap> removed = lagToVlanMap_.removeMember(it.node());
  return removed ? removed->value() : false;
}

void LagVlanStatus::lagToVlanMapDelAll() {
  for (LagToVlanMapIterator it = lagToVlanMapIterator(); it; ++it) lagToVlanMapDel(it);
}

}  // namespace Durmel
