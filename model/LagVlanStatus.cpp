/*
 * Makes a LagVlanStatus for one interface id, its pair set empty.
 */
#include "model/LagVlanStatus.h"

namespace Durmel {

Mox::Ptr<LagVlanStatus> lagVlanStatusFactory(Kavro::IntfId intfId) { return Mox::validPtr<LagVlanStatus>(intfId); }

}  // namespace Durmel
