// The generated pattern of replicated entity types: each type's stream
// adapter derives from EntityAttrLogSa, which does what every type's adapter
// does the same way (creation, listener, flows, the transmission decision,
// the flow-out pass, the whole-collection send, the inbound frame,
// transactions), and states only its replicated attribute and the messages
// it makes. Sketch of a type with one replicated value:
//
//   class Shelf::MoxNboAttrLogSa : public Mox::EntityAttrLogSa<Shelf, attrIdLabel, false> {
//    public:
//     MOX_ATTR_LOG_SA_NAMED(Label);
//     virtual void onLabel();  // decide(), then beginMessage(...) << label
//     void writeConstructorArg();
//     bool sendOwnAttribute() { onLabel(); return true; }
//     bool applyOwn(Mox::AttributeId id, Mox::NboAttrLog::In* in, bool explicitIn);
//    private:
//     friend EntityAttrLogSa;
//     using EntityAttrLogSa::EntityAttrLogSa;
//   };
//
//   Mox::Ptr<Mox::Entity::MoxNboAttrLogSa> Shelf::moxNboAttrLogSaIs(Mox::Mox_BitSet bits, unsigned flags,
//       Mox::Ptr<Mox::NboAttrLog::Out> const& out, Mox::PtrInterface* reactor) {
//     return Mox::attrLogAdapterIs<MoxNboAttrLogSa>(this, bits, flags, out, reactor);
//   }
#pragma once

#include <cstdint>

#include "mox/AttrLogFlow.h"
#include "mox/AttrLogListener.h"
#include "mox/Base.h"
#include "mox/Collection.h"
#include "mox/Description.h"
#include "mox/Entity.h"
#include "mox/Invariant.h"
#include "mox/Nbo.h"
#include "mox/Ptr.h"
#include "mox/StreamAdapter.h"
#include "mox/StreamDemux.h"

namespace Mox {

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

// The adapter base of a replicated type T, whose adapter T::MoxNboAttrLogSa
// derives from it (Self here). `Own` is its replicated attribute, a keyed
// collection when `Collection`. The adapter supplies its listener class
// MoxNboAttrLogSaAdapter_ (derived from AttrLogListener<T, Self>, adding
// the change handler), its FlowOut (an AttrLogFlowOut with the named
// dirty-bit setter) and notifyOwn, all from MOX_ATTR_LOG_SA_NAMED, and:
//   void writeConstructorArg();               // orphan section 3
//   bool sendOwnAttribute();                  // flow-out of attrIdOwn: the
//                                             //   whole collection, or the
//                                             //   value; true when complete
//   bool applyOwn(AttributeId, NboAttrLog::In*, bool explicitIn);
//                                             // false: not its id
//   void notifyOwn(void const* key);          // doNotification's change
// and for collections:
//   static std::uint32_t collectionSize(T const&);
//   void markCollection(T&, bool open);       // resynchronisation marks
template <class T, AttributeId Own, bool Collection>
class EntityAttrLogSa : public Entity::MoxNboAttrLogSa {
  using Base = Entity::MoxNboAttrLogSa;
  using Self = typename T::MoxNboAttrLogSa;

 public:
  using FlowOut = AttrLogFlowOut;
  using Listener = AttrLogListener<T, Self>;
  static constexpr AttributeId attrIdOwn = Own;
  static constexpr bool isCollection = Collection;

  // The type's name in orphan announcements.
  String8 moxTypeName() const { return String8(description<T>.qualifiedName); }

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
          std::uint32_t const before = ownCollectionSize();
          if (T* e = entity()) self().markCollection(*e, type == 0);
          if (ownCollectionSize() == before) break;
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
    if constexpr (Self::isCollection) this->inboundElementsIs(ownCollectionSize());
  }
  // Without an entity the collection is empty.
  std::uint32_t ownCollectionSize() const noexcept {
    T const* e = entity();
    return e ? Self::collectionSize(*e) : 0;
  }

 private:
  template <class Key>
  static void saveBookmark(FlowOut* flow, Key const& key) {
    // A send saves at most one resume position; should a second come, the
    // first stays, so that the send resumes early and repeats rather than
    // skips.
    if (!MOX_INVARIANT(!flow->bookmark(), "!rsc->bookmark()", "resume position kept, key " << valueToStrep(key)))
      return;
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

// The members of the adapter of a type whose replicated attribute is
// `Name`, keyed by the type that follows, if one does, that are named after
// the attribute (which a template cannot do), written once here:
// notifyOwn, which hands doNotification's change to onName; the listener,
// which hands the entity's onName(key) (or onName()) to the adapter's own
// onName; and the FlowOut with the attribute's dirty-bit setter
// moxIsNameDirtyIs.
#define MOX_ATTR_LOG_SA_NAMED(Name, ...)                                                                             \
  /* notifyOwn, MoxNboAttrLogSaAdapter_ and its on##Name, FlowOut and its moxIs##Name##DirtyIs */                    \
  void notifyOwn([[maybe_unused]] void const* key) { on##Name(__VA_OPT__(*static_cast<__VA_ARGS__ const*>(key))); }  \
  class MoxNboAttrLogSaAdapter_ : public Listener {                                                                  \
   public:                                                                                                           \
    void on##Name(__VA_ARGS__ __VA_OPT__(key)) override { toAdapter(&MoxNboAttrLogSa::on##Name __VA_OPT__(, key)); } \
  };                                                                                                                 \
  class FlowOut : public ::Mox::AttrLogFlowOut {                                                                     \
   public:                                                                                                           \
    using AttrLogFlowOut::AttrLogFlowOut;                                                                            \
    void moxIs##Name##DirtyIs(bool b) { dirtyIs(attributeDirty, b); }                                                \
  }
