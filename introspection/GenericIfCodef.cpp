// Type object of the copier; its adapter answers from its description.
#include "introspection/AdapterSupport.h"

namespace Durmel {

Ptr<GenericIf> VlanPhyIntfCodef::_Type::made(GenericIf const* arguments) {
  return Mox::genericIfFromArgs(
      arguments, "VlanPhyIntfCodef",
      withArgs([](Ptr<Mox::ActivityConfig> const& activity, Ptr<VlanPhyIntfStatusDir const> const& in,
                  Ptr<VlanPhyIntfStatusDir> const& out,
                  Ptr<Mox::Clock const> const& clock) { return vlanPhyIntfCodefFactory(activity, in, out, clock); },
               "moxFwkActivity", "vlanPhyIntfStatusDirIn", "vlanPhyIntfStatusDirOut", "clock"));
}

}  // namespace Durmel
