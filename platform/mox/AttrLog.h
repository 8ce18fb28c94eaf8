// Attribute logs: replication of entities between processes.
//
// A host mounts an entity in a log (one connection, mox/Nbo.h); the entity's
// type makes a stream adapter for it (moxNboAttrLogSaIs). The adapter's
// listener sits at the head of the entity's notifiee list and writes every
// change into the log's output, or parks it as a dirty bit in the adapter's
// flow for the flow-out pass when the output buffer is full. Inbound
// messages are found by their header's entity id in the log's
// demultiplexer and applied by the adapter through the entity's mutators.
//
// The machinery that every replicated type shares is here: the adapter
// base, its flows, the transmission decision, the flow-out pass skeleton,
// the whole-collection send, the inbound frame and the listener. Each
// type's adapter states its attributes and the messages they make.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "mox/Collection.h"
#include "mox/Entity.h"
#include "mox/Nbo.h"
#include "mox/Notifiee.h"
#include "mox/OwnedNotifiee.h"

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

// A saved position of an interrupted whole-collection send.
template <class Key>
class FlowBookmark : public PtrInterface {
 public:
  explicit FlowBookmark(Key const& k) : key(k) {}
  Key key;
};

// What a connection wants of an entity: the paths of the two ends (unused
// by the framework's own flows, which pass two empty ones).
struct ConnectDesc {
  String8 localPath;
  String8 remotePath;
};

// The output state of one adapter towards its log: the attribute the pass
// stands on, a resume position, data bits and pending aborts. Adapters add
// their dirty bits.
class NboAttrLog::FlowOut : public PtrInterface {
 public:
  // Set by the framework when a write exhausted the output buffer.
  static constexpr std::uint32_t bufferExhausted = 0x10;

  explicit FlowOut(StreamAdapter* adapter) : adapter_(adapter) {}
  StreamAdapter* adapter() const noexcept { return adapter_; }
  void adapterIs(StreamAdapter* a) noexcept { adapter_ = a; }

  AttributeId attrId() const noexcept { return attrId_; }
  void attrIdIs(AttributeId id) noexcept { attrId_ = id; }
  PtrInterface* bookmark() const noexcept { return bookmark_.ptr(); }
  void bookmarkIs(Ptr<PtrInterface> b) noexcept { bookmark_ = std::move(b); }
  std::uint32_t dataBits() const noexcept { return dataBits_; }
  void dataBitsIs(std::uint32_t bits) noexcept { dataBits_ = bits; }
  bool isBufferExhausted() const noexcept { return (dataBits_ & bufferExhausted) != 0; }
  std::vector<AttributeId>& pendingAborts() noexcept { return pendingAborts_; }
  virtual bool hasDirtyAttributes() const { return !pendingAborts_.empty(); }

  // Where the next pass starts (0: from the beginning).
  AttributeId resumeAttrId() const noexcept { return resume_; }
  void resumeAttrIdIs(AttributeId id) noexcept { resume_ = id; }
  bool isQueued() const noexcept { return queued_; }
  // Its last pass could send nothing: it waits, unqueued, until a change of
  // its dirty bits or of its adapter's bits queues it again.
  bool isStalled() const noexcept { return stalled_; }

 private:
  friend class NboAttrLog;
  StreamAdapter* adapter_;
  AttributeId attrId_ = 0;
  AttributeId resume_ = 0;
  Ptr<PtrInterface> bookmark_;
  std::uint32_t dataBits_ = 0;
  std::vector<AttributeId> pendingAborts_;
  bool queued_ = false;
  bool stalled_ = false;
};

// The inbound side of a transaction one adapter follows.
class NboAttrLog::FlowIn : public PtrInterface {
 public:
  AttributeId attrId() const noexcept { return attrId_; }
  void attrIdIs(AttributeId id) noexcept { attrId_ = id; }
  bool handlingTransaction() const noexcept { return handling_; }
  void handlingTransactionIs(bool b) noexcept { handling_ = b; }

 private:
  AttributeId attrId_ = 0;
  bool handling_ = false;
};

// A log's map from entity ids to the adapters mounted in it, and the
// flow-in records of the transactions they follow.
class StreamDemux {
 public:
  explicit StreamDemux(NboAttrLog* log);
  ~StreamDemux();
  StreamDemux(StreamDemux const&) = delete;
  StreamDemux& operator=(StreamDemux const&) = delete;

  NboAttrLog* log() const noexcept { return log_; }
  // 0 while connecting, 1 open, 2 closed.
  int state() const noexcept { return state_; }
  void stateIs(int s) noexcept { state_ = s; }

  // Inline for the adapter of the message before (most messages).
  StreamAdapter* reactor(EntityId id) const noexcept {
    if (last_ && lastId_ == id) return last_;
    return findReactor(id);
  }
  void reactorIs(EntityId id, StreamAdapter* sa);
  // Drops the adapter registered under `id` (if it is `sa`, when given).
  void reactorDel(EntityId id, StreamAdapter const* sa = nullptr);
  std::size_t reactors() const noexcept { return reactors_.size(); }
  // Test seam: the buckets of the table of adapters.
  std::size_t reactorBuckets() const noexcept { return reactors_.bucket_count(); }
  // Every adapter, for a log that closes.
  std::vector<Ptr<StreamAdapter>> reactorsAll() const;
  // A fresh id: odd ids counted through both words, so that they come round
  // only after 2^63 of them; one that comes round to the log's own or to a
  // live entity's is skipped.
  EntityId newEntityId() noexcept;
  // Test seam: the id newEntityId tries next.
  void nextEntityIdIs(EntityId id) noexcept { nextId_ = (std::uint64_t{id.second} << 32) | id.first | 1u; }

  NboAttrLog::FlowIn* flowIn(EntityId id) const noexcept;
  NboAttrLog::FlowIn* flowInIs(EntityId id);
  void flowInDel(EntityId id) {
    flowIns_.erase(id);
    shrink(flowIns_);
  }
  // The entity id being applied right now, while a message is dispatched.
  EntityId applying() const noexcept { return applying_; }
  void applyingIs(EntityId id) noexcept { applying_ = id; }

  Ptr<NboAttrLog::FlowOut> createFlowOut(StreamAdapter* sa, ConnectDesc const& desc, bool flag, AttributeId start);
  // An entity id that arrives for a new element while another adapter is
  // still registered under it: the stale one goes.
  void checkEphemeralEntityDeletion(Entity* entity, EntityId id, bool replace);

  // The entity id to give to an entity made while it is set.
  EntityId anchoredEntityId() const noexcept { return anchor_; }

  // Every live demultiplexer, for sync-mode changes that reach all logs.
  static std::vector<StreamDemux*> const& all() noexcept;

 private:
  friend struct MsgChannel;
  StreamAdapter* findReactor(EntityId id) const noexcept;
  NboAttrLog* log_;
  int state_ = 0;
  std::uint64_t nextId_ = 3;
  EntityId applying_;
  EntityId anchor_;
  struct IdHash {
    std::size_t operator()(EntityId id) const noexcept {
      return static_cast<std::size_t>(((std::uint64_t{id.second} << 32) | id.first) * 0x9E3779B97F4A7C15ull >> 16);
    }
  };
  // Tables that shrink again when most of what they held has gone.
  template <class Map>
  static void shrink(Map& m) {
    if (m.bucket_count() > 64 && m.size() * 8 < m.bucket_count()) m.rehash(m.size() * 2);
  }
  std::unordered_map<EntityId, Ptr<StreamAdapter>, IdHash> reactors_;
  std::unordered_map<EntityId, Ptr<NboAttrLog::FlowIn>, IdHash> flowIns_;
  // The last adapter found: consecutive messages mostly address one entity.
  mutable EntityId lastId_;
  mutable StreamAdapter* last_ = nullptr;
};

// The messages right after one an adapter applied that repeat its header
// whole (the entries of a whole-collection send, mostly): that adapter may
// apply them in one loop of its own (StreamAdapter::handleAttrRun), each
// as its handleAttrDeserialization would, read through the log's input.
class NboAttrLog::Run {
 public:
  Run(NboAttrLog& log, FrameMessages& messages, EntityId id, StreamAdapter const* adapter) noexcept
      : log_(log), messages_(messages), id_(id), adapter_(adapter) {}
  Run(Run const&) = delete;
  Run& operator=(Run const&) = delete;

  // Takes the next such message, its payload now under the log's input;
  // false at the first message that is not one (the ordinary path reads
  // it), once the log has closed, or once the id no longer leads to the
  // adapter.
  bool next() noexcept {
    if (log_.closed_ || log_.demux_->reactor(id_) != adapter_) return false;
    std::uint8_t const* payload = nullptr;
    std::size_t size = 0;
    if (!messages_.nextRepeating(payload, size)) return false;
    log_.in_->rangeIs(payload, size);
    ++log_.messagesIn_;
    return true;
  }

 private:
  NboAttrLog& log_;
  FrameMessages& messages_;
  EntityId id_;
  StreamAdapter const* adapter_;
};

// An inbound message that would make this side hold more than its log's
// limits allow: refused, and the connection ends.
class AttrLogLimitException : public RangeException {
 public:
  using RangeException::RangeException;
};

// Refuses an inbound message that would give a live entity id to another
// entity.
[[noreturn]] void throwEntityIdTaken(EntityId id);

// Message channels group the adapters of one entity across logs; this
// framework has none, so every adapter's entry is null. The entity-id anchor
// is what inbound element creation uses.
struct MsgChannel {
  int mode = 0;
  class DeserializingEidAnchor {
   public:
    DeserializingEidAnchor(StreamDemux* demux, EntityId id) noexcept : demux_(demux), saved_(demux->anchor_) {
      demux_->anchor_ = id;
    }
    ~DeserializingEidAnchor() { demux_->anchor_ = saved_; }
    DeserializingEidAnchor(DeserializingEidAnchor const&) = delete;
    DeserializingEidAnchor& operator=(DeserializingEidAnchor const&) = delete;

   private:
    StreamDemux* demux_;
    EntityId saved_;
  };
};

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

// ---- the generated pattern of replicated entity types

// moxNboAttrLogSaIs of a type whose adapter class is Sa.
template <class Sa, class T>
Ptr<Entity::MoxNboAttrLogSa> attrLogAdapterIs(T* entity, Mox_BitSet bits, unsigned flags,
                                              Ptr<NboAttrLog::Out> const& out, PtrInterface* reactor) {
  if (!out) throwRangeException("null ValidPtr");
  Entity::MoxNboAttrLogSa* existing = entity->moxNboAttrLogSa(Ptr<NboAttrLog::Out const>(out.ptr())).ptr();
  if (auto* same = dynamic_cast<Sa*>(existing)) {
    using namespace AttrLogBit;
    if ((same->mox_bitSet() & notificationMask) != (bits & notificationMask)) same->maskedBitsIs(bits);
    return same;
  }
  if (existing) entity->moxNboAttrLogSaDel(Ptr<NboAttrLog::Out const>(out.ptr()));
  return Sa::MoxNboAttrLogSaIs(bits, entity, flags, out, reactor);
}

// The listener of an adapter: registered in the entity's notifiee list (at
// its head, since its reactor is the adapter), forwarding to the adapter
// while its back pointer is set. Each type's listener adds its change
// handler.
template <class T, class Sa>
class AttrLogListener : public OwnedNotifiee<typename T::NotifieeConst, Sa> {
 public:
  Sa* moxReactorAdapter() const noexcept { return this->owner(); }
  void moxReactorAdapterIs(Sa* sa) noexcept { this->ownerIs(sa); }

  void onIsNondestructing() override {
    if (Sa* sa = this->owner()) sa->onIsNondestructing();
  }
  void moxDoZombieReactors(bool marked) {
    this->ownNotificationActiveIs(!marked);
    this->moxMarkedForDeletionIs(marked);
  }

  // Registers with `entity`, weakly, for the adapter `sa`. The listener's
  // class is the adapter's MoxNboAttrLogSaAdapter_, which adds the type's
  // change handler.
  static Ptr<AttrLogListener> MoxNboAttrLogSaAdapter_Is(T const* entity, Sa* sa) {
    Ptr<AttrLogListener> l(new typename Sa::MoxNboAttrLogSaAdapter_());
    l->moxReactorAdapterIs(sa);
    l->isWeakReferenceIs(true);
    l->isRegisteredNotifieeIs(true);
    l->notifierIs(Ptr<PtrInterface const>(entity));
    l->ownNotificationActiveIs(true);
    return l;
  }
};

// The per-connection output state of a type's adapter: the framework's flow
// and the dirty word. Bit 0 is isNondestructing, bit 1 the type's own
// replicated attribute.
class AttrLogFlowOut : public NboAttrLog::FlowOut {
 public:
  static constexpr std::uint32_t nondestructingDirty = 0x1;
  static constexpr std::uint32_t attributeDirty = 0x2;
  using FlowOut::FlowOut;
  std::uint32_t moxDirtyBitSet0() const noexcept { return dirty_; }
  void dirtyIs(std::uint32_t bit, bool on) {
    std::uint32_t const before = dirty_;
    dirty_ = on ? (dirty_ | bit) : (dirty_ & ~bit);
    if (on && (dirty_ != before || isStalled()) && adapter()) adapter()->flowDirtied();
  }
  bool dirty(std::uint32_t bit) const noexcept { return (dirty_ & bit) != 0; }
  // A change parked while a whole-collection send of the attribute was under
  // way may lie behind its resume position: the send is done once more.
  bool sendAgain() const noexcept { return again_; }
  void sendAgainIs(bool b) noexcept { again_ = b; }
  void moxIsIsNondestructingDirtyIs(bool b) { dirtyIs(nondestructingDirty, b); }
  bool hasDirtyAttributes() const override { return FlowOut::hasDirtyAttributes() || dirty_ != 0; }

 private:
  std::uint32_t dirty_ = 0;
  bool again_ = false;
};

// The adapter base of a replicated type T. `Self` is the type's adapter,
// which supplies its listener class MoxNboAttrLogSaAdapter_ (derived from
// AttrLogListener<T, Self>, adding the change handler), its FlowOut (an
// AttrLogFlowOut with the named dirty-bit setter) and:
//   static constexpr AttributeId attrIdOwn;   // its replicated attribute
//   static constexpr bool isCollection;       // keyed collection or value
//   String8 moxTypeName() const;              // for orphan announcements
//   void writeConstructorArg();               // orphan section 3
//   bool sendOwnAttribute();                  // flow-out of attrIdOwn: the
//                                             //   whole collection, or the
//                                             //   value; true when complete
//   bool applyOwn(AttributeId, NboAttrLog::In*, bool explicitIn);
//                                             // false: not its id
//   void notifyOwn(void const* key);          // doNotification's change
// and for collections:
//   std::uint32_t collectionSize() const;
//   void markCollection(bool open);           // resynchronisation marks
template <class T, class Self>
class EntityAttrLogSa : public Entity::MoxNboAttrLogSa {
  using Base = Entity::MoxNboAttrLogSa;

 public:
  using FlowOut = AttrLogFlowOut;
  using Listener = AttrLogListener<T, Self>;

  // The creator of the type's adapters: makes one over `entity`, switches
  // it on.
  static Ptr<Self> MoxNboAttrLogSaIs(Mox_BitSet bits, T* entity, unsigned flags, Ptr<NboAttrLog::Out> const& out,
                                     PtrInterface* reactor) {
    if (!entity) throwRangeException("null ValidPtr");
    Ptr<Self> sa(new Self(bits, entity, flags, out, reactor));
    sa->moxConstruct(entity, bits);
    sa->mox_bitSetIs(bits);
    sa->openIfCreatedActive();
    sa->hasNotificationActiveIs(true);
    return sa;
  }

  T* entity() const noexcept { return const_cast<T*>(static_cast<T const*>(this->moxNotifier())); }
  Ptr<Listener> const& listener() const noexcept { return listener_; }
  // Whether `e` tells its changes to nobody but this adapter's listener,
  // which does nothing with those the adapter itself applies.
  bool onlyListenerOf(T const& e) const noexcept {
    NotifierList const& list = e.moxNotifiees();
    return list.count() == 1 && list.head() == listener_.ptr();
  }

  // ---- lifecycle
  void hasNotificationActiveIs(bool active) override {
    if (active == this->hasNotificationActive()) return;
    Base::hasNotificationActiveIs(active);
    if (listener_) listener_->hasNotificationActiveIs(active);
  }
  ~EntityAttrLogSa() override {
    if (listener_) {
      listener_->isRegisteredNotifieeIs(false);
      listener_->notifierIs(nullptr);
      listener_->moxReactorAdapterIs(nullptr);
      listener_ = nullptr;
    }
  }
  void notifierIs(Ptr<PtrInterface const> const& p) override {
    T const* typed = dynamic_cast<T const*>(p.ptr());
    if (listener_) listener_->notifierIs(Ptr<PtrInterface const>(typed));
    this->moxWatch(typed, typed ? &typed->moxNotifiees() : nullptr);
    this->isRegisteredNotifieeIs(false);
  }
  ::Mox::Entity const* moxNotifierEntity() const override { return entity(); }
  ::Mox::Entity* moxNotifierEntity() override { return entity(); }
  void syncModeIs(SyncMode mode) override {
    Base::syncModeIs(mode);
    openIfCreatedActive();
  }
  void moxDoZombieReactors(bool marked) override {
    if (marked == this->moxMarkedForDeletion()) return;
    if (listener_) listener_->moxDoZombieReactors(marked);
    Base::moxDoZombieReactors(marked);
  }

  // ---- outbound
  Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<NboAttrLog::Out> const&, ConnectDesc const&, bool,
                                     AttributeId start) override {
    Ptr<AttrLogFlowOut> f(new typename Self::FlowOut(this));
    auto const from = static_cast<std::uint32_t>(start);
    if (static_cast<std::uint32_t>(attrIdIsNondestructing) >= from) f->moxIsIsNondestructingDirtyIs(true);
    if (static_cast<std::uint32_t>(Self::attrIdOwn) >= from) f->dirtyIs(FlowOut::attributeDirty, true);
    return f;
  }
  FlowOut* moxFlowOut() const noexcept { return static_cast<FlowOut*>(this->flowOut()); }

  void freeResyncState(NboAttrLog::FlowOut* flow) override {
    if (flow && flow->attrId() == Self::attrIdOwn && flow->bookmark()) flow->bookmarkIs(nullptr);
  }

  AttributeId handleAttrFlowOut(AttributeId id) override {
    struct RestoreBit {
      StreamAdapter* sa;
      bool was;
      ~RestoreBit() { sa->bitIs(AttrLogBit::inFlowOut, was); }
    } restore{this, this->bit(AttrLogBit::inFlowOut)};
    FlowOut* flow = moxFlowOut();
    this->bitIs(AttrLogBit::inFlowOut, flow != nullptr);
    if (flow) {
      flow->dataBitsIs(flow->dataBits() & ~NboAttrLog::FlowOut::bufferExhausted);
      for (AttributeId a : flow->pendingAborts()) this->sendTransactionMarker(a, 1, nullptr);
      flow->pendingAborts().clear();
    }
    if (id < attrIdIsNondestructing) {
      if (AttributeId r = StreamAdapter::handleAttrFlowOut(id)) return r;
      if (!this->continueFlowOut()) return attrIdIsNondestructing;
      id = attrIdIsNondestructing;
    }
    if (id == attrIdIsNondestructing) {
      if (flow) flow->attrIdIs(attrIdIsNondestructing);
      if (flow && flow->dirty(FlowOut::nondestructingDirty)) onIsNondestructing();
      if (flow && flow->isBufferExhausted()) return attrIdIsNondestructing;
      if (!this->continueFlowOut()) return Self::attrIdOwn;
      id = Self::attrIdOwn;
    }
    if (id != Self::attrIdOwn) return 0;
    if (flow) flow->attrIdIs(Self::attrIdOwn);
    bool finished = true;
    if (!flow || flow->dirty(FlowOut::attributeDirty)) {
      finished = self().sendOwnAttribute();
      if (flow && Self::isCollection) {
        bool const again = finished && flow->sendAgain();
        if (finished) flow->sendAgainIs(false);
        flow->dirtyIs(FlowOut::attributeDirty, !finished || again);
      }
    }
    if (flow && flow->isBufferExhausted()) return Self::attrIdOwn;
    return finished ? 0 : Self::attrIdOwn;
  }

  // The transmission decision for a change of attribute `a`.
  enum class Send { skip, now, parked, active };
  Send decide(AttributeId a, std::uint32_t dirtyBit) {
    using namespace AttrLogBit;
    if (this->bit(suppressed)) return Send::skip;
    if (!this->bit(active)) {
      if (this->handlingFlowInFor(a)) return Send::skip;
      if (this->bit(unsynced) || this->bit(closing) || !this->bit(sends)) return Send::skip;
    } else {
      return Send::active;
    }
    if (!this->out()) return Send::skip;
    if (this->bit(writeChecked) && !this->convertedToWritable(false)) this->doThrowReadOnly(attributeName(a));
    bool const room = this->hasSufficientBuffer();
    if (!this->bit(ownFlows)) {
      if (this->prepareImmediateTransmission(a, !room)) return Send::now;
      park(a, dirtyBit);
      return Send::parked;
    }
    if (this->bit(inFlowOut) || (room && !this->bit(alwaysDefer))) return Send::now;
    if (!moxFlowOut()) {
      Ptr<NboAttrLog::FlowOut> f = this->streamDemuxer()->createFlowOut(this, ConnectDesc{}, false, 2147483647);
      this->flowIs(f);
    }
    park(a, dirtyBit);
    moxFlowOut()->attrIdIs(a);
    return Send::parked;
  }

  void park(AttributeId a, std::uint32_t dirtyBit) {
    FlowOut* f = moxFlowOut();
    if (f->bookmark() && f->attrId() == a) f->sendAgainIs(true);
    f->dirtyIs(dirtyBit, true);
  }

  // Writes one message's header and opening token; the caller writes the
  // payload and closes it with TransactToken 3.
  NboOut const& beginMessage(EntityId eid, AttributeId a, std::uint8_t flag0, std::uint32_t w0, std::uint32_t w1) {
    this->out()->nextHeaderIs(NboAttrLog::MsgHeader{eid, a, flag0, w0, w1, 0});
    return this->outPtr() << TransactToken::open;
  }

  // The value sender of isNondestructing, shared by every type.
  virtual void onIsNondestructing() {
    Send s = decide(attrIdIsNondestructing, FlowOut::nondestructingDirty);
    if (s == Send::active) this->bitIs(AttrLogBit::active, false);
    if (s != Send::now) return;
    if (FlowOut* f = moxFlowOut()) f->moxIsIsNondestructingDirtyIs(false);
    T const* e = entity();
    if (!e) return;
    beginMessage(this->entityId(), attrIdIsNondestructing, 0, 1, 0) << e->isNondestructing() << TransactToken::close;
  }

  void doSerializeOrphan() override {
    if (!this->out() || !entity()) return;
    beginMessage(EntityId::log(), 136, 1, 0, 0) << PayloadSection{1} << self().moxTypeName() << PayloadSection{3};
    self().writeConstructorArg();
    this->outPtr() << PayloadSection{4} << this->entityId() << TransactToken::close;
    this->bitIs(AttrLogBit::orphanAnnounced, true);
    this->doThis();
  }

  void doNotification(AttributeId id, void const* key) override {
    if (id == attrIdIsNondestructing) onIsNondestructing();
    else if (id == Self::attrIdOwn || (Self::isCollection && id == -Self::attrIdOwn)) self().notifyOwn(key);
  }

  // ---- inbound
  void handleAttrDeserialization(AttributeId id, unsigned options, void* x, NboAttrLog::In* in) override {
    bool const explicitIn = in != nullptr;
    if (!in) in = this->connectionIn();
    if (!in) return;
    struct ClearActive {
      StreamAdapter* sa;
      bool on;
      ~ClearActive() {
        // Mostly the change handler has cleared it already.
        if (on && sa->bit(AttrLogBit::active)) sa->bitIs(AttrLogBit::active, false);
      }
    } clear{this, false};
    if (!explicitIn) {
      if (this->bit(AttrLogBit::active)) throwInternalException("entity reactor is already active");
      this->bitIs(AttrLogBit::active, true);
      clear.on = true;
      if (this->bit(AttrLogBit::readOnlyPeer) && !this->readOnlyRemoteOk(id) && !this->convertedToWritable(false))
        throwReadOnlyProxy();
    }
    if (id == 135) {
      applySyncMode(SyncModeInstance(in->u32()));
    } else if (id == attrIdIsNondestructing) {
      bool const v = in->boolean();
      if (explicitIn) {
        onIsNondestructing();
      } else if (T* e = entity()) {
        bool const was = e->isNondestructing();
        e->isNondestructingIs(v);
        if (v != was) this->peerNondestructingIs(v);
      }
    } else if (!self().applyOwn(id, in, explicitIn)) {
      this->doBaseMoxNboAttrLogSaMsg(id, options, x, explicitIn ? in : nullptr);
    }
    if (!explicitIn) recountInbound();
  }

  void handleAttrTransaction(AttributeId id, int type, void* x) override {
    // A resynchronisation deletes what it does not see again: a peer that
    // holds a read-only copy may not start one.
    if (this->bit(AttrLogBit::readOnlyPeer) && !this->bit(AttrLogBit::active) && !this->readOnlyRemoteOk(id) &&
        !this->convertedToWritable(false))
      throwReadOnlyProxy();
    StreamDemux* demux = this->streamDemuxer();
    NboAttrLog::FlowIn* rec = demux ? demux->flowIn(this->entityId()) : nullptr;
    if (!rec && !this->bit(AttrLogBit::suppressed) && type == 0 && demux) {
      rec = demux->flowInIs(this->entityId());
      rec->attrIdIs(id);
    } else if (rec && type == 2 && rec->attrId() == id) {
      rec->handlingTransactionIs(true);
    }
    if constexpr (Self::isCollection) {
      if (id == Self::attrIdOwn && (type == 0 || type == 2)) {
        // A walk that changes the collection's size is walked again.
        for (;;) {
          std::uint32_t const before = self().collectionSize();
          self().markCollection(type == 0);
          if (self().collectionSize() == before) break;
        }
      }
    }
    Base::handleAttrTransaction(id, type, x);
    recountInbound();
  }

 protected:
  EntityAttrLogSa(Mox_BitSet bits, T*, unsigned flags, Ptr<NboAttrLog::Out> const& out, PtrInterface* reactor)
      : Base(bits, flags, out, reactor) {}

  // The rest of construction, once the type's adapter exists: its listener
  // over the entity, the weak reference, and the entity as notifier.
  void moxConstruct(T* entity, Mox_BitSet bits) {
    listener_ = Listener::MoxNboAttrLogSaAdapter_Is(entity, &self());
    if (bits & AttrLogBit::of(AttrLogBit::weakReference)) this->isWeakReferenceIs(true);
    notifierIs(Ptr<PtrInterface const>(entity));
  }

  // Construction step 5 and its repetition by syncModeIs: an adapter made
  // while active opens (or, outside full sync, closes) its collection's
  // transaction.
  void openIfCreatedActive() {
    if constexpr (Self::isCollection) {
      StreamDemux* demux = this->streamDemuxer();
      if (demux && (demux->state() == 0 || demux->state() == 1) && this->bit(AttrLogBit::active))
        handleAttrTransaction(Self::attrIdOwn, this->syncMode() == SyncMode::full ? 0 : 2, nullptr);
    }
  }


  // Sends the whole keyed collection `Key` through `sendOne(iterator, now)`
  // in collection order, resumable across passes (see the flow-out pass).
  // The iterator stands on the element, so the sender needs no lookup of it.
  // `now`: the transmission decision is taken for the whole send (within the
  // flow-out pass, with the checks below passed, every element goes at once).
  template <class Key, class Iterator, class SendOne>
  bool sendWholeCollection(Iterator (T::*iteratorFrom)(Key) const, Iterator (T::*iteratorAll)() const,
                           SendOne&& sendOne) {
    using namespace AttrLogBit;
    AttributeId const a = Self::attrIdOwn;
    if (this->bit(suppressed)) return false;
    if (!this->bit(active) && this->handlingFlowInFor(a)) return false;
    if (this->bit(unsynced) || this->bit(closing) || !this->bit(sends) || this->bit(active) || !this->out())
      return true;
    if (this->bit(writeChecked) && !this->convertedToWritable(false)) this->doThrowReadOnly(attributeName(a));
    T const* e = entity();
    if (!e) return true;
    FlowOut* flow = moxFlowOut();
    Iterator it;
    if (flow && !flow->bookmark()) {
      this->sendTransactionMarker(a, 0, nullptr);
      it = (e->*iteratorAll)();
    } else if (flow) {
      Key const from = static_cast<FlowBookmark<Key>*>(flow->bookmark())->key;
      flow->bookmarkIs(nullptr);
      it = (e->*iteratorFrom)(from);
    } else {
      it = (e->*iteratorAll)();
    }
    bool const now = this->bit(inFlowOut);
    for (; it; ++it) {
      Key const key = it.key();
      sendOne(static_cast<Iterator const&>(it), now);
      if (!flow) continue;
      if (flow->isBufferExhausted()) {
        saveBookmark(flow, key);
        return false;
      }
      if (!this->continueFlowOut()) {
        ++it;
        if (!it) {
          this->sendTransactionMarker(a, 2, nullptr);
          return true;
        }
        saveBookmark(flow, it.key());
        return false;
      }
    }
    if (flow && flow->attrId() == a) this->sendTransactionMarker(a, 2, nullptr);
    return true;
  }

  Self& self() noexcept { return static_cast<Self&>(*this); }

  void recountInbound() noexcept {
    if constexpr (Self::isCollection) this->inboundElementsIs(self().collectionSize());
  }

 private:
  template <class Key>
  static void saveBookmark(FlowOut* flow, Key const& key) {
    if (flow->bookmark()) throwInternalException("assertion failed: !rsc->bookmark()");
    flow->bookmarkIs(Ptr<PtrInterface>(new FlowBookmark<Key>(key)));
  }
  [[noreturn]] void throwReadOnlyProxy() const {
    T const* e = entity();
    throwInternalException(String8("write-update from readonly proxy: ") + (e ? e->fullName() : String8()));
  }
  String8 attributeName(AttributeId a) const {
    T const* e = entity();
    return e ? e->attributeString(a) : String8();
  }
  void applySyncMode(SyncMode mode) {
    for (StreamDemux* d : StreamDemux::all()) {
      StreamAdapter* other = d->reactor(this->entityId());
      if (!other || other->moxNotifierEntity() != entity() || !this->entityId().valid()) continue;
      other->bitIs(AttrLogBit::suppressed, true);
      other->syncModeIs(mode);
      other->bitIs(AttrLogBit::suppressed, false);
    }
  }

  Ptr<Listener> listener_;
};

}  // namespace Mox
