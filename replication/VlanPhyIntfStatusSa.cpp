#include "replication/VlanPhyIntfStatusSa.h"

#include <algorithm>

namespace Durmel {

using Sa = VlanPhyIntfStatus::MoxNboAttrLogSa;

Mox::Ptr<Mox::Entity::MoxNboAttrLogSa> VlanPhyIntfStatus::moxNboAttrLogSaIs(Mox::Mox_BitSet bits, unsigned flags,
                                                                            Mox::Ptr<Mox::NboAttrLog::Out> const& out,
                                                                            Mox::PtrInterface* reactor) {
  return Mox::attrLogAdapterIs<Sa>(this, bits, flags, out, reactor);
}

void Sa::onIntf(Kavro::IntfId intf) {
  VlanPhyIntfStatus const* e = entity();
  if (!e) return;
  // Decided before the entry is looked up: a change that does not go (the
  // mirror applying what it receives) costs no lookup.
  if (!sendsNow()) return;
  // The record is copied out: sending may not hold an entry of the
  // collection.
  VlanPhyIntfStatus::MoxIntf const* entry = e->moxIntf(intf);
  VlanPhyIntf const value = entry ? entry->value() : VlanPhyIntf();
  writeIntf(intf, value, entry == nullptr);
}

bool Sa::sendsNow() {
  Send const s = decide(attrIdOwn, FlowOut::attributeDirty);
  if (s == Send::active) bitIs(Mox::AttrLogBit::active, false);
  return s == Send::now;
}

void Sa::moxHandleIntfSerializeSing(Kavro::IntfId intf, VlanPhyIntf const& value, bool deleted) {
  if (sendsNow()) writeIntf(intf, value, deleted);
}

void Sa::writeIntf(Kavro::IntfId intf, VlanPhyIntf const& value, bool deleted) {
  if (deleted) {
    beginMessage(entityId(), -attrIdOwn, 1, 0, 0) << intf << Mox::TransactToken::close;
    return;
  }
  // The bytes of `intf << value`, written in one step: this runs once per
  // entry of a whole-collection send, mostly as a message that repeats the
  // header before it, written whole at once.
  auto const payload = [&](std::uint8_t* p) {
    Mox::NboAttrLog::Out::put<8>(p, intf.value());
    Mox::NboAttrLog::Out::put<8>(p, value.bridgingIntf().value());
    Mox::NboAttrLog::Out::put<4>(p, static_cast<std::uint32_t>(value.tagOnEgress()));
    Mox::NboAttrLog::Out::put<4>(p, static_cast<std::uint32_t>(value.allowedTrafficDirection()));
  };
  if (out()->repeatingMessageIs(Mox::NboAttrLog::MsgHeader{entityId(), attrIdOwn, 1, 0, 0, 0}, entryBytes, payload))
    return;
  Mox::NboOut const& out = beginMessage(entityId(), attrIdOwn, 1, 0, 0);
  payload(out->room(entryBytes));
  out << Mox::TransactToken::close;
}

bool Sa::moxHandleIntfSerializeColl() {
  return sendWholeCollection<Kavro::IntfId>(&VlanPhyIntfStatus::intfIteratorConst,
                                            &VlanPhyIntfStatus::intfIteratorConst, [this](auto const& it, bool now) {
                                              if (now) writeIntf(it.key(), it.value(), false);
                                              else moxHandleIntfSerializeSing(it.key(), it.value(), false);
                                            });
}

void Sa::writeConstructorArg() { outPtr() << entity()->vlanId(); }

bool Sa::applyOwn(Mox::AttributeId id, Mox::NboAttrLog::In* in, bool explicitIn) {
  if (id != attrIdOwn && id != -attrIdOwn) return false;
  // Key and value are read whole before anything changes.
  Kavro::IntfId const intf(in, Mox::StreamBogon());
  if (id == attrIdOwn) {
    VlanPhyIntf const value(in, Mox::StreamBogon());
    if (explicitIn) return onIntf(intf), true;
    VlanPhyIntfStatus* e = entity();
    if (!e) return true;
    if (e->intfs() == 0) sized_ = roomForFirst(*e);
    else if (e->intfs() == firstGrowth && !sized_) roomForResync(*e, intf, 0);
    // An equal entry changes nothing but still counts as received.
    auto const admit = [this](std::uint32_t size) { admitInboundElement(size); };
    if (onlyListenerOf(*e)) e->moxIntfReceivedUnheardIs(intf, value, admit);
    else e->moxIntfReceivedIs(intf, value, admit);
    return true;
  }
  if (explicitIn) return onIntf(intf), true;
  if (VlanPhyIntfStatus* e = entity()) e->intfDel(intf);
  return true;
}

void Sa::handleAttrRun(Mox::AttributeId id, Mox::NboAttrLog::Run& run) {
  // The entries of a whole-collection send follow each other under one
  // header: each is applied here as applyOwn applies it to a copy nobody
  // else hears, without the per-message dispatch. Every other case (a
  // deletion, a read-only peer, an apply under way, other notifiees) is
  // left to the ordinary path.
  if (id != attrIdOwn || bit(Mox::AttrLogBit::active) || bit(Mox::AttrLogBit::readOnlyPeer)) return;
  VlanPhyIntfStatus* e = entity();
  Mox::NboAttrLog::In* in = connectionIn();
  // Nothing in the loop runs code of anybody else's: whoever hears the
  // entity now hears it throughout.
  if (!e || !in || !onlyListenerOf(*e)) return;
  // Each entry the run adds takes a message of its payload and four bytes
  // more from the frame: when even that many would not reach a limit, no
  // entry needs the check, and the count follows once, at the end.
  bool const checked = !admitsInboundElements(e->intfs(), run.bytesLeft() / (entryBytes + 4));
  struct Recount {
    Sa* sa;
    VlanPhyIntfStatus* e;
    ~Recount() { sa->inboundElementsIs(e->intfs()); }
  } const recount{this, e};
  // The entries of the send, one message of one size each, go in one loop.
  auto const whole = [&](std::uint8_t const* b) { receiveWhole(*e, run, b, checked); };
  for (;;) {
    run.eachOfSize(entryBytes, whole);
    // Any other message of the run: read through the log's input.
    if (!run.next()) return;
    if (in->remaining() >= entryBytes) {
      receiveWhole(*e, run, in->bytes(entryBytes), checked);
      continue;
    }
    Kavro::IntfId const intf(in, Mox::StreamBogon());
    VlanPhyIntf const value(in, Mox::StreamBogon());
    receive(*e, run, intf, value, checked);
  }
}

// Inline: these run once per entry of a whole-collection send.
[[gnu::always_inline]] inline void Sa::receive(VlanPhyIntfStatus& e, Mox::NboAttrLog::Run const& run,
                                               Kavro::IntfId intf, VlanPhyIntf const& value, bool checked) {
  if (e.intfs() == firstGrowth && !sized_) {
    // The entries that follow in the frame tell the size, when the run ends
    // within it.
    bool ended = false;
    std::size_t const ahead = run.ahead(entryBytes, maxRoom, ended);
    roomForResync(e, intf, ended ? firstGrowth + 1 + ahead : 0);
  }
  auto const admit = [this, checked](std::uint32_t size) {
    if (checked) admitInboundElement(size);
  };
  e.moxIntfReceivedUnheardIs(intf, value, admit);
  if (checked) inboundElementsIs(e.intfs());
}

[[gnu::always_inline]] inline void Sa::receiveWhole(VlanPhyIntfStatus& e, Mox::NboAttrLog::Run const& run,
                                                    std::uint8_t const* b, bool checked) {
  // Every field is there: read at once, checked in the order (and with the
  // errors) of the field by field decoding.
  using In = Mox::NboAttrLog::In;
  std::uint64_t const intfValue = In::big64(b);
  std::uint64_t const bridgingValue = In::big64(b + 8);
  Kavro::IntfId const intf = Kavro::IntfId::fromValue(intfValue);
  // A port's own entry names the port again: checked once.
  Kavro::IntfId const bridging = bridgingValue == intfValue ? intf : Kavro::IntfId::fromValue(bridgingValue);
  receive(e, run, intf,
          VlanPhyIntf(bridging, Bridging::tagOnEgressOfWire(In::big32(b + 16)),
                      Bridging::allowedTrafficDirectionOfWire(In::big32(b + 20))),
          checked);
}

void Sa::roomForResync(VlanPhyIntfStatus& e, Kavro::IntfId intf, std::size_t counted) {
  // A whole-collection send comes in collection order: ascending by the
  // keys' bit-reversed hashes, which spread evenly over 32 bits. How far
  // into that range the first entries reach tells about how many there are
  // in all, so the table is sized once instead of doubling step by step.
  // So few entries tell the size only roughly: half as much again is made,
  // so that the table mostly need not grow before the send ends. The
  // entries `counted` in hand, when known, tell it better. Never more than
  // maxRoom: a wrong guess costs a bounded share of room, never more than
  // the entries could.
  if (!handlingFlowInFor(attrIdOwn) || e.moxIntf(intf)) return;
  std::uint64_t const reach = std::uint64_t{VlanPhyIntfStatus::IntfCollection::Map::orderOf(intf)} + 1;
  std::uint64_t const next = std::uint64_t{firstGrowth} + 1;
  std::uint64_t const estimate = next * (std::uint64_t{1} << 32) / reach;
  std::uint64_t const room = counted ? counted : estimate + estimate / 2;
  e.intfReserve(static_cast<std::uint32_t>(std::min<std::uint64_t>(room, maxRoom)));
}

bool Sa::roomForFirst(VlanPhyIntfStatus& e) {
  // Sized at once, the table is made once: not first at its smallest and
  // then again at the size the first entries tell.
  Mox::NboAttrLog* const l = log();
  if (!l || !handlingFlowInFor(attrIdOwn)) return false;
  bool ended = false;
  std::size_t const count = 1 + l->repeatsAhead(entryBytes, maxRoom, ended);
  if (!ended || count <= firstGrowth) return false;
  e.intfReserve(static_cast<std::uint32_t>(count));
  return true;
}

void Sa::markCollection(VlanPhyIntfStatus& e, bool open) {
  if (open) {
    sized_ = false;
    return e.moxIntfMarkedForDeletionAllIs(true);
  }
  // The walk by key costs a lookup per step: a resync that received every
  // entry has nothing to remove and skips it.
  if (!e.moxIntfAnyMarkedForDeletion()) return;
  for (VlanPhyIntfStatus::MoxIntfIterator it = e.moxIntfIterator(); it; ++it) {
    if (it.marked()) {
      bitIs(Mox::AttrLogBit::active, true);
      e.intfDel(it.key());
      bitIs(Mox::AttrLogBit::active, false);
    }
  }
}

}  // namespace Durmel
