// Type objects of the status model: the three value types, the directory
// and the LAG records made from constructor arguments. Their adapters
// answer from the types' descriptions.
#include "introspection/AdapterSupport.h"

namespace Durmel {

// ---- VlanPhyIntf: three fields; ==, != and ! only

Ptr<GenericIf> VlanPhyIntf::_Type::made(GenericIf const* arguments) {
  return Mox::genericIfFromArgs(arguments, "VlanPhyIntf",
                                withArgs([](IntfId i, Bridging::TagOnEgress t,
                                            Bridging::AllowedTrafficDirection d) { return VlanPhyIntf(i, t, d); },
                                         "bridgingIntf", "tagOnEgress", "allowedTrafficDirection"));
}

// ---- VlanPort: two fields and hash; every operator

Ptr<GenericIf> VlanPort::_Type::made(GenericIf const* arguments) {
  return Mox::genericIfFromArgs(arguments, "VlanPort", withArgs([] { return VlanPort(); }));
}

// ---- LagVidIntf: two read-only fields and hash; every operator

Ptr<GenericIf> LagVidIntf::_Type::made(GenericIf const* arguments) {
  return Mox::genericIfFromArgs(arguments, "LagVidIntf",
                                withArgs([](VlanId v, IntfId i) { return LagVidIntf(v, i); }, "vlanId", "intfId"));
}

// ---- VlanPhyIntfStatusDir: the statuses, made by VLAN id

Ptr<GenericIf> VlanPhyIntfStatusDir::_Type::made(GenericIf const* arguments) {
  return Mox::genericIfFromArgs(
      arguments, "VlanPhyIntfStatusDir",
      withArgs([](Mox::Name const& name) { return vlanPhyIntfStatusDirFactory(name); }, "name"));
}

// ---- LagVlanStatus: intfId, the (VLAN, interface) set

Ptr<GenericIf> LagVlanStatus::_Type::made(GenericIf const* arguments) {
  return Mox::genericIfFromArgs(arguments, "LagVlanStatus",
                                withArgs([](IntfId i) { return lagVlanStatusFactory(i); }, "intfId"));
}

}  // namespace Durmel
