// Adapters of the status model: the three value types, the three notifying
// entities and the LAG records.
#include "introspection/AdapterSupport.h"

namespace Durmel {

// ---- VlanPhyIntf: three fields; ==, != and ! only

Ptr<GenericIf> VlanPhyIntf::GenericIf_::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                                    Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  VlanPhyIntf const& v = this->value();
  switch (op.attrId) {
    case 2:
      return scalarOp(
          r, "bridgingIntf", [&] { return v.bridgingIntf(); },
          [&](IntfId i) { heldValue() = VlanPhyIntf(i, v.tagOnEgress(), v.allowedTrafficDirection()); });
    case 3:
      return scalarOp(
          r, "tagOnEgress", [&] { return v.tagOnEgress(); },
          [&](Bridging::TagOnEgress t) {
            heldValue() = VlanPhyIntf(v.bridgingIntf(), t, v.allowedTrafficDirection());
          });
    case 4:
      return scalarOp(
          r, "allowedTrafficDirection", [&] { return v.allowedTrafficDirection(); },
          [&](Bridging::AllowedTrafficDirection d) {
            heldValue() = VlanPhyIntf(v.bridgingIntf(), v.tagOnEgress(), d);
          });
  }
  return GenericIfValue::attributeOp(op, argument, value);
}

Ptr<GenericIf> VlanPhyIntf::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(arguments, "VlanPhyIntf",
                                withArgs([](IntfId i, Bridging::TagOnEgress t, Bridging::AllowedTrafficDirection d) {
                                  return VlanPhyIntf(i, t, d);
                                }, "bridgingIntf", "tagOnEgress", "allowedTrafficDirection"));
}

// ---- VlanPort: two fields and hash; every operator

Ptr<GenericIf> VlanPort::GenericIf_::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                                 Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  switch (op.attrId) {
    case 2:
      return scalarOp(
          r, "vlanId", [&] { return this->value().vlanId(); }, [&](VlanId id) { heldValue().vlanIdIs(id); });
    case 3:
      return scalarOp(r, "intf", [&] { return this->value().intf(); }, [&](IntfId i) { heldValue().intfIs(i); });
    case 4: return callOp(r, "hash", withArgs([&] { return this->value().hash(); }));
  }
  return GenericIfValue::attributeOp(op, argument, value);
}

Ptr<GenericIf> VlanPort::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(arguments, "VlanPort", withArgs([] { return VlanPort(); }));
}

// ---- LagVidIntf: two read-only fields and hash; every operator

Ptr<GenericIf> LagVidIntf::GenericIf_::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                                   Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  switch (op.attrId) {
    case 2: return scalarOp(r, "vlanId", [&] { return this->value().vlanId(); });
    case 3: return scalarOp(r, "intfId", [&] { return this->value().intfId(); });
    case 4: return callOp(r, "hash", withArgs([&] { return this->value().hash(); }));
  }
  return GenericIfValue::attributeOp(op, argument, value);
}

Ptr<GenericIf> LagVidIntf::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(arguments, "LagVidIntf",
                                withArgs([](VlanId v, IntfId i) { return LagVidIntf(v, i); }, "vlanId", "intfId"));
}

// ---- VlanPhyIntfStatus: vlanId, the intf records

Ptr<GenericIf> VlanPhyIntfStatus::GenericIf_::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                                          Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  switch (op.attrId) {
    case attrIdVlanId: return scalarOp(r, "vlanId", [&] { return object().vlanId(); });
    case attrIdIntf:
      return keyedOp(r, "intf",
                     Keyed<IntfId, VlanPhyIntf>{
                         .get = [&](IntfId i) { return object().intf(i); },
                         .members = [&] { return Mox::membersOf(object().intfIteratorConst()); },
                         .set = [&](IntfId i, VlanPhyIntf const& v) { object().intfIs(i, v); },
                         .del = [&](IntfId i) { return object().intfDel(i); },
                     });
  }
  return GenericIfNotifyingEntity::attributeOp(op, argument, value);
}

Ptr<GenericIterRecord> VlanPhyIntfStatus::GenericIf_::collectionIterator(AttributeId id, IterStart const& at) const {
  if (id == attrIdIntf) return iterFrom(id, at, "intf", [&] { return object().intfIteratorConst(); });
  return nullptr;
}

void VlanPhyIntfStatus::GenericIf_::GenericIf_Adapter_::onIsNondestructing() { forward(Mox::attrIdIsNondestructing); }
void VlanPhyIntfStatus::GenericIf_::GenericIf_Adapter_::onIntf(IntfId intf) { forward(attrIdIntf, intf); }
void VlanPhyIntfStatus::GenericIf_::GenericIf_Adapter_::onIntf() { forwardWhole(attrIdIntf); }

// ---- VlanPhyIntfStatusDir: the statuses, made by VLAN id

Ptr<GenericIf> VlanPhyIntfStatusDir::GenericIf_::attributeOp(AttributeOp const& op,
                                                             Ptr<GenericIf const> const& argument,
                                                             Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  switch (op.attrId) {
    case attrIdStatus:
      return keyedOp(r, "status",
                     Keyed<VlanId, Ptr<VlanPhyIntfStatus>>{
                         .get = [&](VlanId v) { return Ptr<VlanPhyIntfStatus>(object().status(v)); },
                         .members = [&] { return Mox::membersOf(object().statusIteratorConst()); },
                         .create = withArgs([&](VlanId v) { return object().statusIs(v); }, "vlanId"),
                         .del = [&](VlanId v) { return object().statusDel(v); },
                     });
  }
  return GenericIfNotifyingEntity::attributeOp(op, argument, value);
}

Ptr<GenericIterRecord> VlanPhyIntfStatusDir::GenericIf_::collectionIterator(AttributeId id, IterStart const& at) const {
  if (id == attrIdStatus) return iterFrom(id, at, "vlanId", [&] { return object().statusIteratorConst(); });
  return nullptr;
}

void VlanPhyIntfStatusDir::GenericIf_::GenericIf_Adapter_::onIsNondestructing() {
  forward(Mox::attrIdIsNondestructing);
}
void VlanPhyIntfStatusDir::GenericIf_::GenericIf_Adapter_::onStatus(VlanId vlanId) { forward(attrIdStatus, vlanId); }
void VlanPhyIntfStatusDir::GenericIf_::GenericIf_Adapter_::onStatus() { forwardWhole(attrIdStatus); }

Ptr<GenericIf> VlanPhyIntfStatusDir::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(arguments, "VlanPhyIntfStatusDir",
                                withArgs([](Mox::Name name) { return vlanPhyIntfStatusDirFactory(name); }, "name"));
}

// ---- VlanPhyIntfCodefState: idle

Ptr<GenericIf> VlanPhyIntfCodefState::GenericIf_::attributeOp(AttributeOp const& op,
                                                              Ptr<GenericIf const> const& argument,
                                                              Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  switch (op.attrId) {
    case attrIdIdle: return scalarOp(r, "idle", [&] { return object().idle(); }, [&](bool b) { object().idleIs(b); });
  }
  return GenericIfNotifyingEntity::attributeOp(op, argument, value);
}

void VlanPhyIntfCodefState::GenericIf_::GenericIf_Adapter_::onIsNondestructing() {
  forward(Mox::attrIdIsNondestructing);
}
void VlanPhyIntfCodefState::GenericIf_::GenericIf_Adapter_::onIdle() { forward(attrIdIdle); }

// ---- LagVlanStatus: intfId, the (VLAN, interface) set

Ptr<GenericIf> LagVlanStatus::GenericIf_::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                                      Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  switch (op.attrId) {
    case 130: return scalarOp(r, "intfId", [&] { return object().intfId(); });
    case 131:
      return keyedOp(r, "lagToVlanMap",
                     Keyed<LagVidIntf, bool>{
                         .get = [&](LagVidIntf const& k) { return object().lagToVlanMap(k); },
                         .members = [&] { return Mox::membersOf(object().lagToVlanMapIteratorConst()); },
                         .set = [&](LagVidIntf const& k, bool b) { object().lagToVlanMapIs(k, b); },
                         .del = [&](LagVidIntf const& k) { return object().lagToVlanMapDel(k); },
                     });
  }
  return GenericIfObject::attributeOp(op, argument, value);
}

Ptr<GenericIterRecord> LagVlanStatus::GenericIf_::collectionIterator(AttributeId id, IterStart const& at) const {
  if (id == 131) return iterFrom(id, at, "lagVidIntf", [&] { return object().lagToVlanMapIteratorConst(); });
  return nullptr;
}

Ptr<GenericIf> LagVlanStatus::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(arguments, "LagVlanStatus",
                                withArgs([](IntfId i) { return lagVlanStatusFactory(i); }, "intfId"));
}

}  // namespace Durmel
