// Adapters of the derivation's state machines and of Root.
#include "introspection/AdapterSupport.h"

namespace Durmel {

// ---- VlanStatusSm

Ptr<GenericIf> VlanStatusSm::GenericIf_::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                                     Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  switch (op.attrId) {
    case 130: return scalarOp(r, "status", [&] { return object().status(); });
    case 131: return scalarOp(r, "vlanId", [&] { return object().vlanId(); });
    case 132:
      return callOp(r, "handleVlanPortStatus",
                    withArgs([&](IntfId i) { object().handleVlanPortStatus(i); }, "intfId"));
    case 134: return callOp(r, "doPrepareToDie", withArgs([&] { object().doPrepareToDie(); }));
    case 135:
      // The state machine has no setter of its own: the flag is written as
      // its handlers write it.
      return scalarOp(
          r, "initialized", [&] { return object().initialized(); }, [&](bool b) { object().initialized_ = b; });
    case 136: return callOp(r, "handleInitialized", withArgs([&] { object().handleInitialized(); }));
  }
  return GenericIfObject::attributeOp(op, argument, value);
}

// ---- EthLagIntfStatusSm

Ptr<GenericIf> EthLagIntfStatusSm::GenericIf_::attributeOp(AttributeOp const& op,
                                                           Ptr<GenericIf const> const& argument,
                                                           Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  switch (op.attrId) {
    case 130: return scalarOp(r, "lagId", [&] { return object().lagId(); });
    case 131: return scalarOp(r, "intfStatus", [&] { return object().intfStatus(); });
    case 132: return callOp(r, "handleMember", withArgs([&](IntfId m) { object().handleMember(m); }, "member"));
    case 134:
      return scalarOp(
          r, "initialized", [&] { return object().initialized(); }, [&](bool b) { object().initialized_ = b; });
    case 135: return callOp(r, "handleInitialized", withArgs([&] { object().handleInitialized(); }));
  }
  return GenericIfObject::attributeOp(op, argument, value);
}

// ---- LibSm

Ptr<GenericIf> LibSm::GenericIf_::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                              Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  switch (op.attrId) {
    case 130: return scalarOp(r, "name", [&] { return object().name(); });
    case 131: return scalarOp(r, "vlanStatusDir", [&] { return object().vlanStatusDir(); });
    case 132: return scalarOp(r, "lagIntfStatusDir", [&] { return object().lagIntfStatusDir(); });
    case 133: return scalarOp(r, "vlanPhyIntfStatusDirOut", [&] { return object().vlanPhyIntfStatusDirOut(); });
    case 134:
      return scalarOp(
          r, "vlanPhyIntfStatusDirIn", [&] { return object().vlanPhyIntfStatusDirIn(); },
          [&](VlanPhyIntfStatusDir* dir) { object().vlanPhyIntfStatusDirInIs(dir); });
    case 135:
      return keyedOp(r, "lagVlanStatus",
                     Keyed<IntfId, Ptr<LagVlanStatus>>{
                         .get = [&](IntfId i) { return Ptr<LagVlanStatus>(object().lagVlanStatus(i)); },
                         .members = [&] { return Mox::membersOf(object().lagVlanStatusIteratorConst()); },
                         .set = [&](IntfId i, Ptr<LagVlanStatus> const& s) { object().lagVlanStatusIs(i, s); },
                         .del = [&](IntfId i) { return object().lagVlanStatusDel(i); },
                     });
    case 136:
      return singleOp(r, "vlanPhyIntfCodef",
                      Single<Ptr<VlanPhyIntfCodef>>{
                          .get = [&] { return Ptr<VlanPhyIntfCodef>(object().vlanPhyIntfCodef()); },
                          .create = withArgs(
                              [&](Ptr<Mox::ActivityConfig> const& activity, Ptr<VlanPhyIntfStatusDir const> const& in,
                                  Ptr<VlanPhyIntfStatusDir> const& out, Ptr<Mox::Clock const> const& clock) {
                                return object().vlanPhyIntfCodefIs(activity, in, out, clock);
                              },
                              "moxFwkActivity", "vlanPhyIntfStatusDirIn", "vlanPhyIntfStatusDirOut", "clock"),
                          .del = [&] { return object().vlanPhyIntfCodefDel(); },
                      });
    case 137:
      return keyedOp(r, "vlanStatusSm",
                     Keyed<VlanId, Ptr<VlanStatusSm>>{
                         .get = [&](VlanId v) { return Ptr<VlanStatusSm>(object().vlanStatusSm(v)); },
                         .members = [&] { return Mox::membersOf(object().vlanStatusSmIteratorConst()); },
                         .create = withArgs(
                             [&](Ptr<Mox::ActivityConfig> const& activity, Ptr<Bridging::VlanStatus const> const& s) {
                               return object().vlanStatusSmIs(activity, s);
                             },
                             "moxFwkActivity", "status"),
                         .del = [&](VlanId v) { return object().vlanStatusSmDel(v); },
                     });
    case 138:
      return callOp(r, "handleVlanStatus", withArgs([&](VlanId v) { object().handleVlanStatus(v); }, "vlanId"));
    case 140:
      return keyedOp(r, "lagIntfStatusSm",
                     Keyed<IntfId, Ptr<EthLagIntfStatusSm>>{
                         .get = [&](IntfId i) { return Ptr<EthLagIntfStatusSm>(object().lagIntfStatusSm(i)); },
                         .members = [&] { return Mox::membersOf(object().lagIntfStatusSmIteratorConst()); },
                         .create = withArgs(
                             [&](Ptr<Mox::ActivityConfig> const& activity, IntfId lagId,
                                 Ptr<Interface::EthLagIntfStatus const> const& s) {
                               return object().lagIntfStatusSmIs(activity, lagId, s);
                             },
                             "moxFwkActivity", "lagId", "intfStatus"),
                         .del = [&](IntfId i) { return object().lagIntfStatusSmDel(i); },
                     });
    case 141:
      return callOp(r, "handleEthLagIntfStatus",
                    withArgs([&](IntfId lagId) { object().handleEthLagIntfStatus(lagId); }, "lagId"));
    case 143:
      return callOp(r, "doOnLagMember",
                    withArgs([&](IntfId lag, IntfId member, bool add) { object().doOnLagMember(lag, member, add); },
                             "lag", "member", "add"));
    case 144:
      return callOp(r, "doOnVlanPortStatus",
                    withArgs([&](VlanId v, IntfId i, VlanPortStatus const& s,
                                 bool add) { object().doOnVlanPortStatus(v, i, s, add); },
                             "vlanId", "intf", "status", "add"));
    case 145:
      return callOp(r, "doUpdateVlanPhyIntfStatus",
                    withArgs([&](VlanId v, IntfId i, IntfId bridging, VlanPortStatus const& s,
                                 bool add) { object().doUpdateVlanPhyIntfStatus(v, i, bridging, s, add); },
                             "vlanId", "intf", "bridgingIntf", "status", "add"));
    case 146:
      return scalarOp(
          r, "initialized", [&] { return object().initialized(); }, [&](bool b) { object().initializedIs(b); });
    case 147: return callOp(r, "handleInitialized", withArgs([&] { object().handleInitialized(); }));
  }
  return GenericIfObject::attributeOp(op, argument, value);
}

Ptr<GenericIterRecord> LibSm::GenericIf_::collectionIterator(AttributeId id, IterStart const& at) const {
  switch (id) {
    case 135: return iterFrom(id, at, "intfId", [&] { return object().lagVlanStatusIteratorConst(); });
    case 137: return iterFrom(id, at, "vlanId", [&] { return object().vlanStatusSmIteratorConst(); });
    case 140: return iterFrom(id, at, "lagId", [&] { return object().lagIntfStatusSmIteratorConst(); });
  }
  return nullptr;
}

// ---- Root

Ptr<GenericIf> Root::GenericIf_::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                             Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  switch (op.attrId) {
    case attrIdLibSm:
      return singleOp(r, "libSm",
                      Single<Ptr<LibSm>>{
                          .get = [&] { return Ptr<LibSm>(object().libSm()); },
                          .create = withArgs(
                              [&](Ptr<Mox::ActivityConfig> const& activity, Mox::String8 const& name,
                                  Ptr<Bridging::VlanStatusDir const> const& vlans,
                                  Ptr<Interface::EthLagIntfStatusDir const> const& lags,
                                  Ptr<VlanPhyIntfStatusDir> const& out) {
                                return object().libSmIs(activity, name, vlans, lags, out);
                              },
                              "moxFwkActivity", "name", "vlanStatusDir", "lagIntfStatusDir", "vlanPhyIntfStatusDirOut"),
                          .del = [&] { return object().libSmDel(); },
                      });
  }
  return GenericIfObject::attributeOp(op, argument, value);
}

Ptr<GenericIf> Root::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(arguments, "Root",
                                withArgs([](Mox::Name name) { return rootFactory(name); }, "name"));
}

}  // namespace Durmel
