/*
 * Replicates the flag `idle` of one entity over an attribute log: onIdle sends the present value
 * when decide() allows it, and applyOwn sets a received one.
 */
#include "replication/VlanPhyIntfCodefStateSa.h"

namespace Durmel {

using Sa = VlanPhyIntfCodefState::MoxNboAttrLogSa;

Mox::Ptr<Mox::Entity::MoxNboAttrLogSa> VlanPhyIntfCodefState::moxNboAttrLogSaIs(
    Mox::Mox_BitSet bits, unsigned flags, Mox::Ptr<Mox::NboAttrLog::Out> const& out, Mox::PtrInterface* reactor) {
  return Mox::attrLogAdapterIs<Sa>(this, bits, flags, out, reactor);
}

void Sa::onIdle() {
  Send const s = decide(attrIdOwn, FlowOut::attributeDirty);
  // The change came from the log: the mark is used up and nothing is sent back.
  if (s == Send::active) bitIs(Mox::AttrLogBit::active, false);
  if (s != Send::now) return;
  if (FlowOut* f = static_cast<FlowOut*>(moxFlowOut())) f->moxIsIdleDirtyIs(false);
  VlanPhyIntfCodefState const* e = entity();
  if (!e) return;
  beginMessage(entityId(), attrIdOwn, 0, 1, 0) << e->idle() << Mox::TransactToken::close;
}

void Sa::writeConstructorArg() { outPtr() << Mox::String8(entity()->name()); }

bool Sa::applyOwn(Mox::AttributeId id, Mox::NboAttrLog::In* in, bool explicitIn) {
  if (id != attrIdOwn) return false;
  // Read before the branch, so that the input moves past the value even when it is not applied.
  bool const idle = in->boolean();
  if (explicitIn) onIdle();
  else if (VlanPhyIntfCodefState* e = entity()) e->idleIs(idle);
  return true;
}

}  // namespace Durmel
