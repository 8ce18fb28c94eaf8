// The framework part of every stream adapter: bound to one entity and one
// output log, with an entity id in that log, a sync mode, notification bits
// (AttrLogBit) that say how it is mounted and what it is doing, and the
// decisions every type's adapter shares: whether a change goes now or waits
// for the flow-out pass, whether the peer may write, and what the peer may
// make this side hold.
//
//   if (sa->bit(Mox::AttrLogBit::active)) return;        // applying inbound data
//   if (sa->prepareImmediateTransmission(id, !sa->hasSufficientBuffer()))
//     ...                                                // write the message now
//   sa->maskedBitsIs(bits);                              // remount with new bits
#pragma once

#include <cstdint>

#include "mox/AttrLogFlow.h"
#include "mox/Base.h"
#include "mox/Entity.h"
#include "mox/Nbo.h"
#include "mox/Notifiee.h"
#include "mox/Ptr.h"

namespace Mox {

using Mox_BitSet = PtrInterface::NotifieeConst::Mox_BitSet;

// Notification bits of stream adapters (bit numbers count from 0).
namespace AttrLogBit {
// Mounted by the host itself: the log announces the entity as an orphan.
constexpr unsigned rootMount = 0;
// Local changes may be sent only once the adapter is writable.
constexpr unsigned writeChecked = 2;
// The peer holds a read-only copy: writes from it are refused.
constexpr unsigned readOnlyPeer = 3;
// Set while the adapter applies one inbound message.
constexpr unsigned active = 4;
// An element adapter not yet received in the running resynchronisation; on
// the sending side, an adapter that sends nothing yet.
constexpr unsigned unsynced = 5;
// The adapter holds no counted reference to its entity.
constexpr unsigned weakReference = 6;
// The log is closing: nothing more is sent.
constexpr unsigned closing = 8;
// The adapter stands for an entity the host mounted (not an element).
constexpr unsigned root = 10;
// The orphan announcement has been written.
constexpr unsigned orphanAnnounced = 11;
// The adapter belongs to a message channel (none in this framework).
constexpr unsigned msgChannelMember = 12;
// Sync-mode propagation is running through this adapter: it sends nothing.
constexpr unsigned suppressed = 13;
// Changes that cannot go at once go into a flow the adapter makes itself
// (instead of asking the log whether to send).
constexpr unsigned ownFlows = 20;
// Set while the flow-out pass runs this adapter's flow.
constexpr unsigned inFlowOut = 22;
// Elements are announced once per log, never again.
constexpr unsigned announceOnce = 25;
// The adapter sends its entity's changes (the sending side of a log).
constexpr unsigned sends = 26;
// With ownFlows: changes always go through the flow, even with room.
constexpr unsigned alwaysDefer = 27;

constexpr Mox_BitSet of(unsigned b) noexcept { return Mox_BitSet{1} << b; }
// The bits that say how an adapter is mounted; the others are its running
// state, which a remount does not change.
constexpr Mox_BitSet notificationMask =
    PtrInterface::NotifieeConst::bitSetMask & ~(of(active) | of(unsynced) | of(suppressed) | of(inFlowOut));
// Bits an element adapter does not take over from its directory's adapter.
constexpr Mox_BitSet childExcluded =
    of(rootMount) | of(active) | of(unsynced) | of(root) | of(orphanAnnounced) | of(msgChannelMember) | of(suppressed);
}  // namespace AttrLogBit

enum class SyncMode : std::uint32_t { none = 0, entry = 1, full = 2 };
// Range error for a value that is no mode.
SyncMode SyncModeInstance(std::uint32_t value);

// An inbound message that would make this side hold more than its log's
// limits allow: refused, and the connection ends.
class AttrLogLimitException : public RangeException {
 public:
  using RangeException::RangeException;
};

struct MsgChannel;

// The framework part of every stream adapter: bound to one entity and one
// output log, with an entity id in it and a sync mode.
class StreamAdapter : public PtrInterface::NotifieeConst {
 public:
  StreamAdapter(Mox_BitSet bits, unsigned flags, Ptr<NboAttrLog::Out> const& out, PtrInterface* reactor);
  ~StreamAdapter() override;

  bool isStreamAdapter() const override { return true; }
  // A change of the bits that decide whether the adapter sends gives a
  // stalled flow another pass.
  void mox_bitSetIs(Mox_BitSet bits) final;

  virtual void handleSyncMode() {}
  // One step of the flow-out pass for the framework's own attributes (ids
  // below 6; it has none to send): returns the id to resume from, 0 when done.
  virtual AttributeId handleAttrFlowOut(AttributeId id);
  virtual void freeResyncState(NboAttrLog::FlowOut*) {}
  // Takes an entity id in the output log and registers there.
  virtual void moxOnInit();
  virtual void moxInstantiateSerialize() {}
  virtual StreamDemux const* streamDemuxer() const { return demux_; }
  virtual StreamDemux* streamDemuxer() { return demux_; }
  virtual Entity const* moxNotifierEntity() const { return nullptr; }
  virtual Entity* moxNotifierEntity() { return nullptr; }
  virtual void doSerializeOrphan() {}
  // Applies one inbound message. The framework's part handles no attribute:
  // an id no adapter knows is refused.
  virtual void handleAttrDeserialization(AttributeId id, unsigned options, void* x, NboAttrLog::In* in);
  // Right after it applied a message of attribute `id`: applies as many of
  // the messages of `run` as it takes in one loop. A message that fails
  // throws as in handleAttrDeserialization, and is rejected by itself. The
  // framework's part takes none.
  virtual void handleAttrRun(AttributeId, NboAttrLog::Run&) {}
  // The framework's part of a transaction marker: the flow-in record ends
  // with the closing marker it follows.
  virtual void handleAttrTransaction(AttributeId id, int type, void* x);
  virtual void doAssignEntityId();
  virtual Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<NboAttrLog::Out> const& out, ConnectDesc const& desc, bool flag,
                                             AttributeId start);
  virtual EntityId realEntityId() const { return entityId_; }
  // The framework's generic change entry: `key` points at the element's key
  // for collection attributes.
  virtual void doNotification(AttributeId, void const*) {}
  virtual void syncModeIs(SyncMode mode) { syncMode_ = mode; }
  virtual void entityIdIs(EntityId id) { entityId_ = id; }
  virtual void moxDoZombieReactors(bool marked);
  // Moves the adapter to another output log (null: out of every log).
  virtual void doRemountSelf(Ptr<NboAttrLog::Out> const& out);

  NboAttrLog::Out* out() const noexcept { return out_.ptr(); }
  Ptr<NboAttrLog::Out> const& outPtr() const noexcept { return out_; }
  NboAttrLog* log() const noexcept { return out_ ? out_->log() : nullptr; }
  // The input side of the output log's connection, or null.
  NboAttrLog::In* connectionIn() const noexcept {
    NboAttrLog* l = log();
    return l ? l->in() : nullptr;
  }
  EntityId entityId() const noexcept { return entityId_; }
  SyncMode syncMode() const noexcept { return syncMode_; }
  unsigned flags() const noexcept { return flags_; }
  PtrInterface* reactor() const noexcept { return reactor_; }
  MsgChannel* msgChannel() const noexcept { return nullptr; }
  NboAttrLog::FlowOut* flowOut() const noexcept { return flow_.ptr(); }

  bool bit(unsigned b) const noexcept { return (mox_bitSet() & AttrLogBit::of(b)) != 0; }
  void bitIs(unsigned b, bool on) {
    Mox_BitSet s = mox_bitSet();
    Mox_BitSet const bits = on ? (s | AttrLogBit::of(b)) : (s & ~AttrLogBit::of(b));
    // Active and in-flow-out flip around every message and pass and wake no
    // stalled flow (mox_bitSetIs): stored directly.
    if (b == AttrLogBit::active || b == AttrLogBit::inFlowOut) NotifieeConst::mox_bitSetIs(bits);
    else mox_bitSetIs(bits);
  }
  // Replaces the bits under the notification mask, keeps the others.
  void maskedBitsIs(Mox_BitSet bits) {
    mox_bitSetIs((mox_bitSet() & ~AttrLogBit::notificationMask) | (bits & AttrLogBit::notificationMask));
  }

  // ---- sending
  bool hasSufficientBuffer() const noexcept { return out_ && out_->hasSufficientBuffer(); }
  // Whether a change of `id` goes now; false: the adapter parks it in its
  // flow (made here if it has none) for the flow-out pass.
  bool prepareImmediateTransmission(AttributeId id, bool noRoom);
  bool continueFlowOut() const noexcept {
    NboAttrLog* l = log();
    return l && l->continueFlowOut();
  }
  // Whether the log is applying an inbound message of `id` to this adapter.
  bool handlingFlowInFor(AttributeId id) const noexcept;
  // Whether the adapter may send though its peer's copy is read-only; the
  // framework has no writable conversion.
  bool convertedToWritable(bool) const noexcept { return false; }
  // Whether the framework accepts remote writes of `id` to a read-only copy.
  bool readOnlyRemoteOk(AttributeId) const noexcept { return false; }
  void sendTransactionMarker(AttributeId id, int type, void* x);
  // Starts this adapter's own serialisation: a flow that sends everything.
  void doThis();
  // The adapter's entity id: taken from the inbound message (`fromPeer`) or
  // made by `demux`; registers the adapter under it.
  void doEntityIdIs(EntityId id, StreamDemux* demux, bool fromPeer);
  // An element adapter follows its directory adapter's sync mode.
  void doFixChildFlags(StreamAdapter* child) {
    if (child && child->syncMode() != syncMode()) child->syncModeIs(syncMode());
  }
  // ---- what the peer makes this side hold (NboAttrLog::Limits)
  // Refuses a new element for a collection that holds `size`.
  void admitInboundElement(std::uint32_t size) const {
    NboAttrLog const* l = log();
    if (l && (size >= l->limits().elementsPerCollection || l->inboundElements() >= l->limits().elements))
      refuseInboundElement(size);
  }
  // Whether `more` new elements, one after the other, for a collection that
  // holds `size` would all pass admitInboundElement: then none needs it.
  bool admitsInboundElements(std::uint32_t size, std::size_t more) const noexcept {
    NboAttrLog const* l = log();
    return !l || (std::size_t{size} + more < l->limits().elementsPerCollection &&
                  l->inboundElements() + more < l->limits().elements);
  }
  // Refuses a new entity for the connection.
  void admitInboundEntity() const;
  // The collection holds `size` after an inbound message; the connection's
  // count follows. An adapter that leaves its log takes its count along.
  void inboundElementsIs(std::uint32_t size) noexcept {
    if (size == inboundElements_) return;
    if (NboAttrLog* l = log()) l->inboundElements_ = l->inboundElements_ + size - inboundElements_;
    inboundElements_ = size;
  }
  // The peer made the entity non-destructing: once nothing holds it, it
  // goes all the same (nobody could reach it again).
  void peerNondestructingIs(bool b) noexcept { peerNondestructing_ = b; }
  bool peerNondestructing() const noexcept { return peerNondestructing_; }

  // A flow of this adapter that has just become dirty waits for the pass.
  void flowDirtied();
  // Drops the flow once the pass has sent everything it held.
  void flowOutDone();

 protected:
  // Entity side of the adapter: watches `entity` without being registered
  // in its list (only the listener is).
  void moxWatch(Entity const* entity, NotifierList* list);
  void doThrowReadOnly(String8 const& attribute) const;
  // The ids below 6 that the framework itself keeps, and the framework's
  // reply to messages no adapter handles.
  void doBaseMoxNboAttrLogSaMsg(AttributeId id, unsigned options, void* x, NboAttrLog::In* in);
  void flowIs(Ptr<NboAttrLog::FlowOut> f) noexcept { flow_ = std::move(f); }

 private:
  [[noreturn]] void refuseInboundElement(std::uint32_t size) const;
  Ptr<NboAttrLog::Out> out_;
  StreamDemux* demux_ = nullptr;
  PtrInterface* reactor_;
  unsigned flags_;
  EntityId entityId_;
  SyncMode syncMode_ = SyncMode::none;
  Ptr<NboAttrLog::FlowOut> flow_;
  std::uint32_t inboundElements_ = 0;
  bool peerNondestructing_ = false;
};

class Entity::MoxNboAttrLogSa : public StreamAdapter {
 public:
  using StreamAdapter::StreamAdapter;
  // A handler that threw while sending: the log hears of it.
  void onNotificationException(AttributeId id) override;
  // The entity is going: the adapter leaves its log.
  void onZeroReferences() override;
};

}  // namespace Mox
