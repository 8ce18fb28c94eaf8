// Small builders the model and copier tests share.
#pragma once

#include "model/VlanPhyIntf.h"

namespace TestSupport {

inline Durmel::VlanPhyIntf record(char const* bridging, Bridging::TagOnEgress tag = Bridging::tagOnEgressTagged,
                                  Bridging::AllowedTrafficDirection dir = Bridging::allowedTrafficDirectionBoth) {
  return Durmel::VlanPhyIntf(Kavro::IntfId(bridging), tag, dir);
}

}  // namespace TestSupport
