/*
 * Replicates a directory's statuses, keyed by VLAN id, over an attribute log. When sending, a
 * single change and the walk over the whole collection both go through
 * moxHandleStatusSerializeSing, which writes a deletion or announces the element with its entity
 * id. When receiving, applyOwn turns messages into statusIs and statusDel calls on the directory.
 * The `active` bit marks a change that comes from the log: the handler it triggers then ties the
 * element to the received entity id instead of sending, and clears the bit.
 */
#include "replication/VlanPhyIntfStatusDirSa.h"

#include <typeinfo>

#include "mox/StreamDemux.h"

namespace Durmel {

using Sa = VlanPhyIntfStatusDir::MoxNboAttrLogSa;
using Mox::AttrLogBit::active;
using Mox::AttrLogBit::unsynced;

Mox::Ptr<Mox::Entity::MoxNboAttrLogSa> VlanPhyIntfStatusDir::moxNboAttrLogSaIs(
    Mox::Mox_BitSet bits, unsigned flags, Mox::Ptr<Mox::NboAttrLog::Out> const& out, Mox::PtrInterface* reactor) {
  return Mox::attrLogAdapterIs<Sa>(this, bits, flags, out, reactor);
}

void Sa::moxInstantiateSerialize() {
  EntityAttrLogSa::moxInstantiateSerialize();
  moxHandleStatusSerializeColl();
}

void Sa::doRemountSelf(Mox::Ptr<Mox::NboAttrLog::Out> const& out) {
  // The elements' adapters are those on the log this adapter leaves.
  Mox::Ptr<Mox::NboAttrLog::Out> const old = outPtr();
  EntityAttrLogSa::doRemountSelf(out);
  VlanPhyIntfStatusDir* dir = entity();
  if (!dir || !old) return;
  for (auto it = dir->statusIteratorConst(); it; ++it) {
    // Null rather than `out`: the elements leave the old log but do not follow to the new one.
    // statusNboAttrLogAdapterIs makes an adapter there when an element is sent.
    if (Mox::Ptr<ElementSa> sa = elementAdapter(it.ptr(), old.ptr())) sa->doRemountSelf(nullptr);
  }
}

Sa::ElementSa* Sa::elementAdapter(VlanPhyIntfStatus* status, Mox::NboAttrLog::Out const* out) const {
  if (!status || !out) return nullptr;
  // A copy's status is mostly heard by its adapter's listener alone, which
  // names the adapter: no search of its list (a close walks every status).
  Mox::NotifierList const& list = status->moxNotifiees();
  using ElementListener = ElementSa::MoxNboAttrLogSaAdapter_;
  Mox::PtrInterface::NotifieeConst const* const head = list.count() == 1 ? list.head() : nullptr;
  // The exact type is compared, which makes the static_cast below valid; a listener of any other
  // type is left to the search at the end.
  if (head && typeid(*head) == typeid(ElementListener)) {
    ElementSa* sa = static_cast<ElementListener const*>(head)->moxReactorAdapter();
    if (sa && sa->isStreamAdapter() && sa->out() == out) return sa;
  }
  return dynamic_cast<ElementSa*>(status->moxNboAttrLogSa(Mox::Ptr<Mox::NboAttrLog::Out const>(out)).ptr());
}

void Sa::onStatus(Bridging::VlanId vlanId) {
  VlanPhyIntfStatusDir* dir = entity();
  if (!dir) return;
  moxHandleStatusSerializeSing(vlanId, dir->status(vlanId));
}

void Sa::moxHandleStatusSerializeSing(Bridging::VlanId vlanId, VlanPhyIntfStatus* status) {
  Send const s = decide(attrIdOwn, FlowOut::attributeDirty);
  if (s == Send::active) {
    // The element is being received: its adapter takes the entity id the
    // message carries. Nothing is written.
    if (status) {
      Mox::Ptr<Mox::Entity::MoxNboAttrLogSa> sa = status->moxNboAttrLogSaIs(elementBitSet(), 1, outPtr(), nullptr);
      // The id is only peeked at, so it is still in the input for whoever reads it next.
      if (Mox::NboAttrLog::In* in = connectionIn()) sa->doEntityIdIs(in->peekEntityId(), streamDemuxer(), true);
      // Counts the element as received: markCollection deletes those that still have this bit when
      // the resync closes.
      sa->bitIs(unsynced, false);
    }
    bitIs(active, false);
    return;
  }
  if (s != Send::now) return;
  if (!status) {
    // The negated attribute id means deletion; applyOwn reads just the VLAN id after it.
    beginMessage(entityId(), -attrIdOwn, 1, 0, 0) << vlanId << Mox::TransactToken::close;
    return;
  }
  Mox::Ptr<ElementSa> element = statusNboAttrLogAdapterIs(elementBitSet(), status, 1, outPtr(), nullptr);
  doFixChildFlags(element.ptr());
  if (syncMode() == Mox::SyncMode::full || bit(Mox::AttrLogBit::inFlowOut)) element->doThis();
}

Mox::Ptr<Sa::ElementSa> Sa::statusNboAttrLogAdapterIs(Mox::Mox_BitSet bits, VlanPhyIntfStatus* status, unsigned flags,
                                                      Mox::Ptr<Mox::NboAttrLog::Out> const& out,
                                                      Mox::PtrInterface* reactor) {
  if (!status) Mox::throwRangeException("null ValidPtr");
  Mox::Ptr<ElementSa> element(elementAdapter(status, outPtr().ptr()));
  if (!element) {
    element = ElementSa::MoxNboAttrLogSaIs(bits, status, flags, out, reactor);
    element->moxOnInit();
  } else {
    element->maskedBitsIs(bits);
    // An adapter that already exists and is to be announced once returns here, before the message
    // is written.
    if (element->bit(Mox::AttrLogBit::announceOnce)) return element;
  }
  beginMessage(entityId(), attrIdOwn, 1, 0, elementAnnouncement)
      << status->vlanId() << element->entityId() << Mox::TransactToken::close;
  return element;
}

Mox::Ptr<Sa::ElementSa> Sa::statusNboAttrLogAdapterDel(VlanPhyIntfStatus* status) {
  Mox::Ptr<ElementSa> element(elementAdapter(status, outPtr().ptr()));
  if (element) element->doRemountSelf(nullptr);
  return element;
}

bool Sa::moxHandleStatusSerializeColl() {
  // The walk's flag is ignored: moxHandleStatusSerializeSing decides for each element anew whether
  // it goes.
  return sendWholeCollection<Bridging::VlanId>(
      &VlanPhyIntfStatusDir::statusIteratorConst, &VlanPhyIntfStatusDir::statusIteratorConst,
      [this](auto const& it, bool) { moxHandleStatusSerializeSing(it.key(), it.ptr()); });
}

void Sa::writeConstructorArg() { outPtr() << Mox::String8(entity()->name()); }

bool Sa::applyOwn(Mox::AttributeId id, Mox::NboAttrLog::In* in, bool explicitIn) {
  switch (id) {
    case attrIdOwn: applyElement(in, explicitIn, 0); return true;
    case -attrIdOwn: {
      Bridging::VlanId const vlanId(in, Mox::StreamBogon());
      // An explicit message is not applied; it is answered with the element's present state.
      if (explicitIn) onStatus(vlanId);
      else if (VlanPhyIntfStatusDir* dir = entity()) dir->statusDel(vlanId);
      return true;
    }
    // Both signs lead to the same reader, since the id inside the block tells an element from a
    // deletion.
    case 144:
    case -144: applyBlock(id, in, explicitIn); return true;
    default: return false;
  }
}

void Sa::applyElement(Mox::NboAttrLog::In* in, bool explicitIn, std::size_t payloadOffset) {
  Bridging::VlanId const vlanId(in, Mox::StreamBogon());
  // Zero means that the entity id directly follows the key.
  if (payloadOffset) in->seek(payloadOffset);
  if (explicitIn) {
    // Read only to move the input past it.
    in->entityId();
    onStatus(vlanId);
    return;
  }
  // The element's adapter reads the entity id again when it is set up.
  Mox::EntityId const eid = in->peekEntityId();
  if (!eid.valid()) Mox::throwRangeException("attribute log input: element without a valid entity id");
  VlanPhyIntfStatusDir* dir = entity();
  Mox::StreamDemux* demux = streamDemuxer();
  if (!dir || !demux) return;
  // An id in use stays with its adapter, unless that is the adapter of an
  // element that has left this directory.
  Mox::StreamAdapter* const holder = demux->reactor(eid);
  if (holder) {
    auto* element = dynamic_cast<ElementSa*>(holder);
    VlanPhyIntfStatus const* held = element ? element->entity() : nullptr;
    // If the adapter of VLAN 10 holds the id, a message for VLAN 10 passes and one for VLAN 20 is
    // refused, unless the held status is gone or has another parent.
    bool const stale = element && (!held || held->parent() != dir);
    if (!element || (!stale && held != dir->status(vlanId))) Mox::throwEntityIdTaken(eid);
  }
  // Both checks come before the creation. A status already present skips the first, an id already
  // held skips the second.
  if (!dir->status(vlanId)) admitInboundElement(dir->statuses());
  if (!holder) admitInboundEntity();
  Mox::Ptr<VlanPhyIntfStatus> element;
  {
    Mox::MsgChannel::DeserializingEidAnchor anchor(demux, eid);
    try {
      element = dir->statusIs(vlanId);
    } catch (Mox::NameInUseException const&) {
      // The name is taken, so the old element makes way. Its deletion runs the change handler,
      // which clears `active`; without setting the bit again the second creation would count as a
      // local change and be sent.
      dir->statusDel(vlanId);
      bitIs(active, true);
      element = dir->statusIs(vlanId);
    }
  }
  // Still set means that the change handler did not run within statusIs. It is called here to tie
  // the adapter to the entity id and to clear the bit.
  if (bit(active)) {
    demux->checkEphemeralEntityDeletion(element.ptr(), eid, true);
    onStatus(vlanId);
  }
  element->moxMarkedForDeletionIs(false);
}

// A block starts with two 16-bit numbers, its length and the payload offset. Its words are
// searched for the first one that is plus or minus the `status` id, and the element's key is read
// behind the block.
void Sa::applyBlock(Mox::AttributeId id, Mox::NboAttrLog::In* in, bool explicitIn) {
  std::size_t const blockLength = in->u16();
  std::size_t const payloadOffset = in->u16();
  std::size_t const start = in->position();
  Mox::AttributeId inner = 0;
  // Only whole words inside the block are read: with a length of 10, those at 0 and 4, as one at 8
  // would end at 12.
  while (in->position() + 4 <= start + blockLength) {
    Mox::AttributeId const v = in->i32();
    if (v == attrIdOwn || v == -attrIdOwn) {
      inner = v;
      break;
    }
  }
  if (!inner) Mox::throwRangeException(Mox::format("attribute log input: block prefix %d without an element", id));
  // Continues at the end of the block, wherever in it the id was found.
  in->seek(start + blockLength);
  if (inner > 0) {
    // An element has four more bytes before its key; a deletion has none.
    in->skip(4);
    applyElement(in, explicitIn, payloadOffset);
    return;
  }
  Bridging::VlanId const vlanId(in, Mox::StreamBogon());
  if (explicitIn) onStatus(vlanId);
  else if (VlanPhyIntfStatusDir* dir = entity()) dir->statusDel(vlanId);
}

// Opening a resync marks the elements, receiving one clears its mark, and closing deletes the
// rest. With VLANs 10, 20 and 30 present and only 10 and 30 received, 20 is deleted.
void Sa::markCollection(VlanPhyIntfStatusDir& dir, bool open) {
  for (auto it = dir.statusIteratorConst(); it; ++it) {
    ElementSa* sa = elementAdapter(it.ptr(), out());
    if (open) {
      if (sa) sa->bitIs(unsynced, true);
    } else if (!sa || sa->bit(unsynced)) {
      // Set anew for each deletion, because the change handler clears it; otherwise the deletion
      // would be sent back over the log.
      bitIs(active, true);
      dir.statusDel(it.key());
      // Needed when the deletion did not run the handler: a bit left set would swallow the next
      // local change.
      bitIs(active, false);
    }
  }
}

}  // namespace Durmel
