// Adapter of the copier.
#include "introspection/AdapterSupport.h"

namespace Durmel {

Ptr<GenericIf> VlanPhyIntfCodef::GenericIf_::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                                         Ptr<GenericIf> const& value) {
  Request const r(op, argument, value);
  switch (op.attrId) {
    case 130: return scalarOp(r, "vlanPhyIntfStatusDirIn", [&] { return object().vlanPhyIntfStatusDirIn(); });
    case 131: return scalarOp(r, "vlanPhyIntfStatusDirOut", [&] { return object().vlanPhyIntfStatusDirOut(); });
    case 132: return scalarOp(r, "clock", [&] { return object().clock(); });
    case 133:
      return scalarOp(
          r, "backlogQuantum", [&] { return object().backlogQuantum(); },
          [&](double q) { object().backlogQuantumIs(q); });
    case 134: return scalarOp(r, "updatesSeen", [&] { return object().updatesSeen(); });
    case 135: return scalarOp(r, "updatesProcessed", [&] { return object().updatesProcessed(); });
    case 136: return scalarOp(r, "timeUsed", [&] { return object().timeUsed(); });
    case 137: return scalarOp(r, "dispatchCount", [&] { return object().dispatchCount(); });
    case 138: return scalarOp(r, "yieldBeforeFinishingCount", [&] { return object().yieldBeforeFinishingCount(); });
    case 139:
      return keyedOp(r, "backlog",
                     Keyed<VlanPort, bool>{
                         .get = [&](VlanPort const& k) { return object().backlog(k) && object().backlog(k)->value(); },
                         .members = [&] { return Mox::membersOf(object().backlogIteratorConst()); },
                         .set = [&](VlanPort const& k, bool b) { object().backlogIs(k, b); },
                         .del =
                             [&](VlanPort const& k) {
                               auto const removed = object().backlogDel(k);
                               return removed && removed->value();
                             },
                     });
    case 140:
      return scalarOp(
          r, "bookmark", [&] { return object().bookmark(); }, [&](VlanPort const& v) { object().bookmarkIs(v); });
    case 141:
      return keyedOp(r, "vlanPhyIntfStatus",
                     Keyed<VlanId, Ptr<VlanPhyIntfStatus const>>{
                         .get = [&](VlanId v) { return Ptr<VlanPhyIntfStatus const>(object().vlanPhyIntfStatus(v)); },
                         .members = [&] { return Mox::membersOf(object().moxVlanPhyIntfStatusIterator()); },
                         .insert = [&](Ptr<VlanPhyIntfStatus const> const& s) { object().vlanPhyIntfStatusIs(s); },
                         .del = [&](VlanId v) { return object().vlanPhyIntfStatusDel(v); },
                     });
    case 142: return callOp(r, "doProcessBacklog", withArgs([&] { object().doProcessBacklog(); }));
    case 143:
      return callOp(r, "doAddToBacklog",
                    withArgs([&](VlanPort const& v) { object().doAddToBacklog(v); }, "vlanPort"));
    case 144:
      return singleOp(r, "codefState",
                      Single<Ptr<VlanPhyIntfCodefState>>{
                          .get = [&] { return Ptr<VlanPhyIntfCodefState>(object().codefState()); },
                          .create = withArgs([&](Mox::Name name) { return object().codefStateIs(name); }, "name"),
                          .del = [&] { return object().codefStateDel(); },
                      });
    case 145:
      return scalarOp(
          r, "initialized", [&] { return object().initialized(); }, [&](bool b) { object().initializedIs(b); });
    case 146: return callOp(r, "handleInitialized", withArgs([&] { object().handleInitialized(); }));
  }
  return GenericIfObject::attributeOp(op, argument, value);
}

Ptr<GenericIterRecord> VlanPhyIntfCodef::GenericIf_::collectionIterator(AttributeId id, IterStart const& at) const {
  switch (id) {
    case 139: return iterFrom(id, at, "vlanPort", [&] { return object().backlogIteratorConst(); });
    case 141:
      // The reactors' collection, yielding the statuses they watch.
      return iterFrom(id, at, "vlanId", [&] { return object().moxVlanPhyIntfStatusIterator(); },
                      [](MoxVlanPhyIntfStatusIterator const& it, bool isConst) {
                        return Mox::toGeneric(it->notifier(), isConst);
                      });
  }
  return nullptr;
}

Ptr<GenericIf> VlanPhyIntfCodef::_Type::genericIf(GenericIf const* arguments, bool) const {
  return Mox::genericIfFromArgs(
      arguments, "VlanPhyIntfCodef",
      withArgs(
          [](Ptr<Mox::ActivityConfig> const& activity, Ptr<VlanPhyIntfStatusDir const> const& in,
             Ptr<VlanPhyIntfStatusDir> const& out, Ptr<Mox::Clock const> const& clock) {
            return vlanPhyIntfCodefFactory(activity, in, out, clock);
          },
          "moxFwkActivity", "vlanPhyIntfStatusDirIn", "vlanPhyIntfStatusDirOut", "clock"));
}

}  // namespace Durmel
