// Adapters of the status model: the three value types, the three notifying
// entities and the LAG records.
#include "introspection/AdapterSupport.h"

namespace Durmel {

// ---- VlanPhyIntf: three fields; ==, != and ! only

Ptr<GenericIf> VlanPhyIntf::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(arguments, "VlanPhyIntf",
                                withArgs([](IntfId i, Bridging::TagOnEgress t,
                                            Bridging::AllowedTrafficDirection d) { return VlanPhyIntf(i, t, d); },
                                         "bridgingIntf", "tagOnEgress", "allowedTrafficDirection"));
}

// ---- VlanPort: two fields and hash; every operator

Ptr<GenericIf> VlanPort::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(arguments, "VlanPort", withArgs([] { return VlanPort(); }));
}

// ---- LagVidIntf: two read-only fields and hash; every operator

Ptr<GenericIf> LagVidIntf::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(arguments, "LagVidIntf",
                                withArgs([](VlanId v, IntfId i) { return LagVidIntf(v, i); }, "vlanId", "intfId"));
}

// ---- VlanPhyIntfStatus: vlanId, the intf records

void VlanPhyIntfStatus::GenericIf_::GenericIf_Adapter_::onIsNondestructing() { forward(Mox::attrIdIsNondestructing); }
void VlanPhyIntfStatus::GenericIf_::GenericIf_Adapter_::onIntf(IntfId intf) { forward(attrIdIntf, intf); }
void VlanPhyIntfStatus::GenericIf_::GenericIf_Adapter_::onIntf() { forwardWhole(attrIdIntf); }

// ---- VlanPhyIntfStatusDir: the statuses, made by VLAN id

void VlanPhyIntfStatusDir::GenericIf_::GenericIf_Adapter_::onIsNondestructing() {
  forward(Mox::attrIdIsNondestructing);
}
void VlanPhyIntfStatusDir::GenericIf_::GenericIf_Adapter_::onStatus(VlanId vlanId) { forward(attrIdStatus, vlanId); }
void VlanPhyIntfStatusDir::GenericIf_::GenericIf_Adapter_::onStatus() { forwardWhole(attrIdStatus); }

Ptr<GenericIf> VlanPhyIntfStatusDir::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(
      arguments, "VlanPhyIntfStatusDir",
      withArgs([](Mox::Name const& name) { return vlanPhyIntfStatusDirFactory(name); }, "name"));
}

// ---- VlanPhyIntfCodefState: idle

void VlanPhyIntfCodefState::GenericIf_::GenericIf_Adapter_::onIsNondestructing() {
  forward(Mox::attrIdIsNondestructing);
}
void VlanPhyIntfCodefState::GenericIf_::GenericIf_Adapter_::onIdle() { forward(attrIdIdle); }

// ---- LagVlanStatus: intfId, the (VLAN, interface) set

Ptr<GenericIf> LagVlanStatus::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(arguments, "LagVlanStatus",
                                withArgs([](IntfId i) { return lagVlanStatusFactory(i); }, "intfId"));
}

}  // namespace Durmel
