/*
 * Carries attribute changes of entities over a non-blocking stream socket as length-prefixed
 * frames holding one or more messages. Outbound, adapters write messages into a shared output
 * buffer, and changes that find no room wait as flows in the log's queue, served in passes when
 * the descriptor turns writable. Inbound, bytes gather until a frame is whole, then each message
 * is matched to an adapter by entity id through the demultiplexer and applied. Header fields are
 * delta-coded within a frame, so both ends must start each frame from a default header. Closing or
 * destroying a log detaches the adapters before the demultiplexer goes.
 */
#include "mox/AttrLogFlow.h"
#include "mox/StreamAdapter.h"
#include "mox/StreamDemux.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "mox/Activity.h"
#include "mox/Registry.h"

namespace Mox {

SyncMode SyncModeInstance(std::uint32_t value) {
  // The argument is unsigned, so the upper bound is the one check needed; full itself is accepted.
  if (value > static_cast<std::uint32_t>(SyncMode::full))
    throwRangeException(format("SyncMode value %u not allowed", value));
  return static_cast<SyncMode>(value);
}

// ---- NboAttrLog::Out framing

namespace {
// The header record of `h`: the fields that differ from `previous`.
void writeHeader(NboAttrLog::Out& out, NboAttrLog::MsgHeader const& h, NboAttrLog::MsgHeader const& previous) {
  // Messages of one run mostly repeat the header before them whole.
  if (h.entityId == previous.entityId && h.attrId == previous.attrId && h.flag0 == previous.flag0 &&
      h.word0 == previous.word0 && h.word1 == previous.word1 && h.flag1 == previous.flag1) {
    // A whole repeat costs a single zero byte, which dispatch recognises without parsing a header.
    out.u8(0);
    return;
  }
  // Each bit announces one field, and the fields follow in bit order. If just attrId and word0
  // changed, the byte is 0x04 | 0x10 = 0x14, followed by attrId as a signed varint and word0 as a
  // varint.
  std::uint8_t const fields = static_cast<std::uint8_t>(
      (h.entityId.first != previous.entityId.first ? 0x01 : 0) |
      (h.entityId.second != previous.entityId.second ? 0x02 : 0) | (h.attrId != previous.attrId ? 0x04 : 0) |
      (h.flag0 != previous.flag0 ? 0x08 : 0) | (h.word0 != previous.word0 ? 0x10 : 0) |
      (h.word1 != previous.word1 ? 0x20 : 0) | (h.flag1 != previous.flag1 ? 0x40 : 0));
  out.u8(fields);
  if (fields & 0x01) out.varint(h.entityId.first);
  if (fields & 0x02) out.varint(h.entityId.second);
  if (fields & 0x04) out.svarint(h.attrId);
  if (fields & 0x08) out.u8(h.flag0);
  if (fields & 0x10) out.varint(h.word0);
  if (fields & 0x20) out.varint(h.word1);
  if (fields & 0x40) out.u8(h.flag1);
}

// Stores the length in four bytes, most significant first, as dispatchInput reads it: 300 becomes
// 0, 0, 1, 44.
void putLength(std::uint8_t* p, std::uint32_t length) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
}
}  // namespace

void NboAttrLog::Out::startMessage(MsgHeader const& h) {
  // A message left open by a sender that threw is dropped whole.
  if (msgStart_ != npos) {
    // Cutting back to msgStart_ leaves the closed messages of the frame as they were, since their
    // length prefix was last updated when the latest of them closed.
    bytes_.shrinkTo(msgStart_);
    msgStart_ = npos;
    // Four bytes after frameStart_ are the bare length prefix. A frame without messages must not
    // go out, so the prefix is dropped too and the next message opens a new frame.
    if (frameStart_ != npos && bytes_.size() == frameStart_ + 4) {
      bytes_.shrinkTo(frameStart_);
      frameStart_ = npos;
    }
  }
  // Taken before a new frame's prefix is written, so the prefix counts as part of what this
  // message added.
  began_ = bytes_.size();
  if (frameStart_ == npos) {
    frameStart_ = bytes_.size();
    u32(0);  // the length, kept up to date as messages close
    // The reader begins every frame with a default header, so the first message of a frame has to
    // be coded against one as well.
    previous_ = MsgHeader{};
  }
  msgStart_ = bytes_.size();
  u8(0);  // the message's length, filled in by the closing token
  writeHeader(*this, h, previous_);
  // Marks where the payload starts. messageDone needs it to carry the payload over when the header
  // has to be written again for another frame.
  headerEnd_ = bytes_.size();
  header_ = h;
}

// Writes the open message's length in front of it; a length of more than
// one byte moves the message up.
void NboAttrLog::Out::messageLengthIs() {
  // The one byte reserved for the length is not part of the length.
  std::size_t const n = bytes_.size() - msgStart_ - 1;
  if (n < 0x80) {
    bytes_[msgStart_] = static_cast<std::uint8_t>(n);
    return;
  }
  // Varint, low seven bits first, with the high bit set on each byte but the last. For n = 300 the
  // bytes are 0xAC and 0x02, so len is 2, one zero byte is inserted after the reserved one and
  // headerEnd_ moves up by one.
  std::uint8_t code[10];
  std::size_t len = 0;
  for (std::uint64_t v = n;; v >>= 7) {
    code[len++] = static_cast<std::uint8_t>(v >= 0x80 ? (v | 0x80) : v);
    if (v < 0x80) break;
  }
  if (len > 1) {
    bytes_.insertZeros(msgStart_ + 1, len - 1);
    headerEnd_ += len - 1;
  }
  // The data pointer is taken after the insertion, which may have moved the buffer.
  std::memcpy(bytes_.data() + msgStart_, code, len);
}

void NboAttrLog::Out::messageDone() {
  messageLengthIs();
  // The second condition leaves a message alone when it is already the first in its frame: moving
  // it to another frame would gain nothing.
  if (bytes_.size() - frameStart_ - 4 > maxFrame && msgStart_ > frameStart_ + 4) {
    // Past the frame's bound: the message goes into a frame of its own, its
    // header record written whole for it.
    std::vector<std::uint8_t> const rest(bytes_.data() + headerEnd_, bytes_.data() + bytes_.size());
    // The frame left behind needs no patching: its prefix already states the length up to the last
    // message closed in it. The payload was copied out first because the new prefix and header
    // overwrite its place.
    bytes_.shrinkTo(msgStart_);
    frameStart_ = bytes_.size();
    u32(0);
    previous_ = MsgHeader{};
    msgStart_ = bytes_.size();
    u8(0);
    writeHeader(*this, header_, previous_);
    headerEnd_ = bytes_.size();
    append(rest.data(), rest.size());
    // The header written against a default one may be longer than before, so the message length is
    // worked out anew.
    messageLengthIs();
  }
  // Updated at each close, so the buffer holds complete, sendable frames whenever no message is
  // open.
  putLength(bytes_.data() + frameStart_, static_cast<std::uint32_t>(bytes_.size() - frameStart_ - 4));
  messageClosed();
}

void NboAttrLog::Out::consumed(std::size_t n) noexcept {
  sent_ += n;
  // Bytes of the frame have gone: it is closed, later messages start another.
  if (frameStart_ != npos && frameStart_ < sent_) frameStart_ = npos;
  // An open message keeps the buffer from being cleared, because msgStart_ and headerEnd_ are
  // offsets into it.
  if (sent_ == bytes_.size() && msgStart_ == npos) {
    bytes_.clear();
    sent_ = 0;
  } else if (sent_ > (1u << 16) && sent_ * 2 > bytes_.size()) {
    // Compact once the sent prefix dominates; the buffer keeps its capacity.
    std::size_t const keep = bytes_.size() - sent_;
    // More than half the buffer is sent here, so fewer bytes are moved than were sent since the
    // last compaction. With 70000 of 100000 bytes sent, 30000 move to the front and a frame
    // starting at 90000 now starts at 20000.
    std::memmove(bytes_.data(), bytes_.data() + sent_, keep);
    bytes_.shrinkTo(keep);
    // A frame start still set here is not below sent_, as the check above dropped it otherwise, so
    // the subtraction cannot wrap.
    if (frameStart_ != npos) frameStart_ -= sent_;
    if (msgStart_ != npos) {
      msgStart_ -= sent_;
      headerEnd_ -= sent_;
      began_ -= sent_;
    }
    sent_ = 0;
  }
}

// Joins frames into one by taking the first message of each and coding its header anew against the
// message before it. A frame shorter than its prefix, or without a message, throws. Given no
// frames, the result is a bare prefix of length 0.
std::vector<std::uint8_t> framedTogether(std::vector<std::vector<std::uint8_t>> const& frames) {
  NboAttrLog::Out out;
  out.u32(0);
  NboAttrLog::MsgHeader previous;
  for (auto const& f : frames) {
    if (f.size() < 4) throwRangeException("framedTogether: not a frame");
    FrameMessages messages(f.data() + 4, f.size() - 4);
    std::uint8_t const* p = nullptr;
    std::size_t n = 0;
    if (!messages.next(p, n)) throwRangeException("framedTogether: an empty frame");
    NboAttrLog::In in(p, n);
    NboAttrLog::MsgHeader const h = in.msgHeader();
    // The length goes in front of the message and depends on the new header's size, so header and
    // payload are put together in a scratch buffer first.
    NboAttrLog::Out message;
    writeHeader(message, h, previous);
    message.append(p + in.position(), in.remaining());
    out.varint(message.size());
    out.append(message.bytes().data(), message.size());
    previous = h;
  }
  std::vector<std::uint8_t> b = out.bytes();
  putLength(b.data(), static_cast<std::uint32_t>(b.size() - 4));
  return b;
}

// ---- StreamDemux

namespace {
std::vector<StreamDemux*>& demuxRegistry() {
  static auto* all = new std::vector<StreamDemux*>();  // lives as long as the process
  return *all;
}
}  // namespace

StreamDemux::StreamDemux(NboAttrLog* log) : log_(log) { demuxRegistry().push_back(this); }

StreamDemux::~StreamDemux() {
  auto& all = demuxRegistry();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::vector<StreamDemux*> const& StreamDemux::all() noexcept { return demuxRegistry(); }

StreamAdapter* StreamDemux::findReactor(EntityId id) const noexcept {
  auto it = reactors_.find(id);
  if (it == reactors_.end()) return nullptr;
  // found leaves the adapter in last_, so a repeated lookup can be answered without the map. A
  // miss leaves the remembered adapters as they are.
  found(id, it->second.ptr());
  return last_;
}

void StreamDemux::reactorIs(EntityId id, StreamAdapter* sa) {
  // The remembered adapters are plain pointers. They are forgotten before the map changes, since
  // the assignment may release the adapter that held this id.
  last_ = prev_ = nullptr;
  reactors_[id] = sa;
  // Its messages mostly follow at once.
  if (sa) found(id, sa);
}

// Given an adapter, removes the entry only while it still belongs to that adapter, so a late
// caller cannot unmap a successor under the same id. A null adapter removes whatever is mapped.
void StreamDemux::reactorDel(EntityId id, StreamAdapter const* sa) {
  auto it = reactors_.find(id);
  if (it == reactors_.end() || (sa && it->second.ptr() != sa)) return;
  last_ = prev_ = nullptr;
  // Held until the function returns. Should this be the last reference, the adapter's
  // onZeroReferences calls back into reactorDel and must find the entry already gone and the maps
  // consistent.
  Ptr<StreamAdapter> gone = std::move(it->second);
  reactors_.erase(it);
  shrink(reactors_);
  flowInDel(id);
}

// Returns counted references instead of exposing the map: callers remount the adapters they walk
// over, which erases entries from the map.
std::vector<Ptr<StreamAdapter>> StreamDemux::reactorsAll() const {
  // In id order, as the log made them: remounts on close run the same way
  // every time.
  std::vector<std::pair<EntityId, StreamAdapter*>> ids;
  ids.reserve(reactors_.size());
  for (auto const& [id, sa] : reactors_) ids.emplace_back(id, sa.ptr());
  std::sort(ids.begin(), ids.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
  std::vector<Ptr<StreamAdapter>> all;
  all.reserve(ids.size());
  for (auto const& [id, sa] : ids) all.push_back(Ptr<StreamAdapter>(sa));
  return all;
}

EntityId StreamDemux::newEntityId() noexcept {
  for (;;) {
    // The low half of the 64-bit counter becomes first and the high half second: 0x100000002 gives
    // id 2.1. Steps of two keep every id made here at the parity of the counter's starting value.
    EntityId const id{static_cast<std::uint32_t>(nextId_), static_cast<std::uint32_t>(nextId_ >> 32)};
    nextId_ += 2;
    // An id is also skipped while an inbound record exists for it, so that a new entity does not
    // inherit that record.
    if (!(id == EntityId::log()) && !reactors_.count(id) && !flowIns_.count(id)) return id;
  }
}

NboAttrLog::FlowIn* StreamDemux::flowIn(EntityId id) const noexcept {
  auto it = flowIns_.find(id);
  return it == flowIns_.end() ? nullptr : it->second.ptr();
}

// Finds or makes the inbound record of an entity. The map node of a record deleted earlier is
// reused with its key changed, which saves allocating both node and record.
NboAttrLog::FlowIn* StreamDemux::flowInIs(EntityId id) {
  if (spareFlowIn_ && !flowIns_.count(id)) {
    spareFlowIn_.key() = id;
    return flowIns_.insert(std::move(spareFlowIn_)).position->second.ptr();
  }
  Ptr<NboAttrLog::FlowIn>& rec = flowIns_[id];
  if (!rec) rec = new NboAttrLog::FlowIn();
  return rec.ptr();
}

void StreamDemux::flowInDel(EntityId id) {
  // Extracting keeps the node and its record alive outside the map, so they can become the spare.
  // An unknown id gives an empty node, and nothing is kept.
  FlowIns::node_type gone = flowIns_.extract(id);
  // Kept only while nobody else holds the record: the next one starts afresh.
  if (gone && !spareFlowIn_ && gone.mapped() && gone.mapped()->references() == 1) {
    gone.mapped()->clear();
    spareFlowIn_ = std::move(gone);
  }
  shrink(flowIns_);
}

Ptr<NboAttrLog::FlowOut> StreamDemux::createFlowOut(StreamAdapter* sa, ConnectDesc const& desc, bool flag,
                                                    AttributeId start) {
  return sa->flowOutIs(sa->outPtr(), desc, flag, start);
}

// With replace set, unmaps the id when its adapter watches an entity other than the given one,
// leaving the id free for the new entity.
void StreamDemux::checkEphemeralEntityDeletion(Entity* entity, EntityId id, bool replace) {
  StreamAdapter* sa = reactor(id);
  if (sa && replace && sa->moxNotifierEntity() != entity) reactorDel(id, sa);
}

void throwEntityIdTaken(EntityId id) {
  throwRangeException(format("attribute log input: entity id %u.%u is taken", id.first, id.second));
}

// ---- StreamAdapter

StreamAdapter::StreamAdapter(Mox_BitSet bits, unsigned flags, Ptr<NboAttrLog::Out> const& out, PtrInterface* reactor)
    : out_(out), demux_(out && out->log() ? out->log()->streamDemuxer() : nullptr), reactor_(reactor), flags_(flags) {
  mox_bitSetIs(bits);
}

StreamAdapter::~StreamAdapter() {
  // The log's queue may still hold the flow. Without an adapter it is skipped by runFlowOut
  // instead of leading to a destroyed object.
  if (flow_) flow_->adapterIs(nullptr);
  inboundElementsIs(0);
}

// Throws in either case; the size only decides which limit is named. With a collection limit of
// 1000, size 1000 blames the collection and size 400 the connection. Needs a log. The exception
// type matters: dispatchFrame closes the connection for it, while other exceptions cost a single
// message.
void StreamAdapter::refuseInboundElement(std::uint32_t size) const {
  NboAttrLog const* l = log();
  if (size >= l->limits().elementsPerCollection) {
    Entity const* e = moxNotifierEntity();
    throw AttrLogLimitException(format("attribute log input: %s holds %u elements, the limit of one collection",
                                       e ? e->fullName().c_str() : "?", size));
  }
  // Otherwise the connection's count is what stands at its limit.
  throw AttrLogLimitException(format("attribute log input: the copies hold %llu elements, the limit of one connection",
                                     static_cast<unsigned long long>(l->inboundElements())));
}

// Asked before an entity is added, hence the comparison with >=: at a limit of 100, the hundredth
// is admitted and the next one refused. An adapter without a log has no limit.
void StreamAdapter::admitInboundEntity() const {
  NboAttrLog const* l = log();
  if (l && demux_ && demux_->reactors() >= l->limits().entities)
    throw AttrLogLimitException(
        format("attribute log input: the copies are %zu entities, the limit of one connection", demux_->reactors()));
}

void StreamAdapter::mox_bitSetIs(Mox_BitSet bits) {
  // A stalled flow has left the queue and waits for a change, and a change of bits may let it
  // write. The exclusive or leaves just the bits that differ; if active alone flipped, the masked
  // result is 0 and the flow stays stalled.
  Mox_BitSet const before = mox_bitSet();
  NotifieeConst::mox_bitSetIs(bits);
  // Active and in-flow-out flip around every message and pass.
  constexpr Mox_BitSet transient = AttrLogBit::of(AttrLogBit::active) | AttrLogBit::of(AttrLogBit::inFlowOut);
  if (flow_ && flow_->isStalled() && ((before ^ mox_bitSet()) & ~transient)) flowDirtied();
}

// 0 means nothing is left to resume, upon which runFlowOut ends the flow unless it has dirty
// attributes.
AttributeId StreamAdapter::handleAttrFlowOut(AttributeId) { return 0; }

void StreamAdapter::moxOnInit() {
  // An adapter that has its id keeps it. doRemountSelf clears the id first, so that a new
  // connection hands out its own.
  if (!entityId_.valid()) doAssignEntityId();
}

void StreamAdapter::doAssignEntityId() {
  if (demux_) doEntityIdIs(demux_->newEntityId(), demux_, false);
}

void StreamAdapter::doEntityIdIs(EntityId id, StreamDemux* demux, bool) {
  if (!demux || !id.valid()) return;
  // The demultiplexer may hold the last reference, and reactorDel gives it up before the new entry
  // is made.
  Ptr<StreamAdapter> keep(this);
  // The old entry goes while demux_ and entityId_ still name it; afterwards it could no longer be
  // found.
  if (entityId_.valid() && demux_) demux_->reactorDel(entityId_, this);
  demux_ = demux;
  entityIdIs(id);
  demux->reactorIs(id, this);
}

// Fallback for attributes not handled elsewhere. dispatch passes a null reader, so such a message
// throws and is rejected.
void StreamAdapter::handleAttrDeserialization(AttributeId id, unsigned options, void* x, NboAttrLog::In* in) {
  doBaseMoxNboAttrLogSaMsg(id, options, x, in);
}

void StreamAdapter::doBaseMoxNboAttrLogSaMsg(AttributeId id, unsigned, void*, NboAttrLog::In* in) {
  // Asked for an answer: there is nothing of the framework's to answer with.
  if (in) return;
  throwRangeException(format("attribute log input: attribute %d is not replicated", id));
}

void StreamAdapter::handleAttrTransaction(AttributeId id, int type, void*) {
  if (!demux_) return;
  NboAttrLog::FlowIn* rec = demux_->flowIn(entityId_);
  // Markers of type 1 and 2 end the inbound record, provided it is for this attribute. Type 0
  // changes nothing here.
  if (rec && rec->attrId() == id && (type == 1 || type == 2)) {
    demux_->flowInDel(entityId_);
    // What the inbound transaction held back may go now.
    if (flow_ && flow_->isStalled()) flowDirtied();
  }
}

Ptr<NboAttrLog::FlowOut> StreamAdapter::flowOutIs(Ptr<NboAttrLog::Out> const&, ConnectDesc const&, bool, AttributeId) {
  return Ptr<NboAttrLog::FlowOut>(new NboAttrLog::FlowOut(this));
}

void StreamAdapter::moxDoZombieReactors(bool marked) {
  moxMarkedForDeletionIs(marked);
  hasNotificationActiveIs(!marked);
}

// Moves the adapter to another output, or detaches it when out is null. The old flow and id are
// given up first, while demux_ still points to the old connection. With a new output the adapter
// then gets a fresh id; a detached one is left without output, demultiplexer or id.
void StreamAdapter::doRemountSelf(Ptr<NboAttrLog::Out> const& out) {
  Ptr<StreamAdapter> keep(this);
  if (flow_) {
    freeResyncState(flow_.ptr());
    flow_->adapterIs(nullptr);
    flow_ = nullptr;
  }
  if (demux_ && entityId_.valid()) demux_->reactorDel(entityId_, this);
  entityId_ = EntityId();
  inboundElementsIs(0);
  out_ = out;
  demux_ = out && out->log() ? out->log()->streamDemuxer() : nullptr;
  if (out_) moxOnInit();
}

// True lets the caller write at once, which holds during a flow-out pass even without room.
// Otherwise a flow is made sure to exist for the change to wait in; an existing flow is kept with
// its position.
bool StreamAdapter::prepareImmediateTransmission(AttributeId, bool noRoom) {
  if (bit(AttrLogBit::inFlowOut) || !noRoom) return true;
  if (!flow_) flow_ = flowOutIs(out_, ConnectDesc{}, false, 2147483647);
  return false;
}

// True while dispatch applies a message to this very entity and its inbound record is for the
// given attribute. dispatchFrame resets the applying id after each message, so this does not hold
// between messages.
bool StreamAdapter::handlingFlowInFor(AttributeId id) const noexcept {
  if (!demux_ || !entityId_.valid() || !(demux_->applying() == entityId_)) return false;
  NboAttrLog::FlowIn* rec = demux_->flowIn(entityId_);
  return rec && rec->attrId() == id;
}

void StreamAdapter::sendTransactionMarker(AttributeId id, int type, void*) {
  if (!out_) return;
  NboAttrLog::MsgHeader h;
  h.entityId = entityId_;
  h.attrId = id;
  // The marker has no payload: the flag tells dispatch to treat it as a marker, and word0 carries
  // the type, which the receiver accepts from 0 to 2.
  h.flag0 = NboAttrLog::controlFlag;
  h.word0 = static_cast<std::uint32_t>(type);
  out_->nextHeaderIs(h);
  outPtr() << TransactToken::open << TransactToken::close;
}

// Starts sending over from attribute 0 with a new flow. The old one may still sit in the log's
// queue, where it is passed over because it has no adapter any more.
void StreamAdapter::doThis() {
  if (!out_) return;
  if (flow_) {
    freeResyncState(flow_.ptr());
    flow_->adapterIs(nullptr);
  }
  flow_ = flowOutIs(out_, ConnectDesc{}, false, 0);
  flowDirtied();
}

void StreamAdapter::flowDirtied() {
  if (NboAttrLog* l = log(); l && flow_) l->flowOutQueueIs(flow_.ptr());
}

void StreamAdapter::flowOutDone() {
  if (!flow_) return;
  freeResyncState(flow_.ptr());
  flow_->adapterIs(nullptr);
  flow_ = nullptr;
}

void StreamAdapter::moxWatch(Entity const* entity, NotifierList* list) { moxNotifierIs(entity, list); }

void StreamAdapter::doThrowReadOnly(String8 const& attribute) const {
  throwRangeException(String8("attribute is read-only: ") + attribute);
}

void Entity::MoxNboAttrLogSa::onNotificationException(AttributeId id) {
  NboAttrLog* l = log();
  if (!l) return;
  Entity const* e = moxNotifierEntity();
  String8 why = format("sending attribute %d of %s failed", id, e ? e->fullName().c_str() : "?");
  // Called from the delivery's handler: the exception in flight says why.
  if (std::exception_ptr const thrown = std::current_exception()) {
    // An exception_ptr gives no access to the exception itself, so it is thrown again to read its
    // text. One that is not a std::exception adds nothing to the message.
    try {
      std::rethrow_exception(thrown);
    } catch (std::exception const& x) {
      why += String8(": ") + x.what();
    } catch (...) {
    }
  }
  l->reject(why);
}

void Entity::MoxNboAttrLogSa::onZeroReferences() {
  // A copy the peer made non-destructing would outlive every reference to
  // it: the flag alone, without its notification, lets it go.
  if (peerNondestructing()) {
    if (Entity* e = moxNotifierEntity()) e->PtrInterface::isNondestructingIs(false);
    peerNondestructingIs(false);
  }
  // The demultiplexer's reference may be the last: nothing after this.
  if (StreamDemux* d = streamDemuxer(); d && entityId().valid()) d->reactorDel(entityId(), this);
}

// ---- entity side, shared by every replicated type

namespace {
// Finds the adapter that serves this entity on the given output. An adapter writing to that output
// matches directly; failing that, its id is looked up in the output's demultiplexer. The mapped
// adapter must watch the same entity, since ids are handed out per connection and the same id may
// name another entity there.
Entity::MoxNboAttrLogSa* adapterOn(Entity const* entity, NboAttrLog::Out const* out) {
  NotifierList const* list = entity->moxNotifieeList();
  if (!list || !out) return nullptr;
  StreamDemux const* demux = out->log() ? out->log()->streamDemuxer() : nullptr;
  for (auto* n = list->head(); n; n = NotifierList::next(n)) {
    auto* sa = dynamic_cast<Entity::MoxNboAttrLogSa*>(n->moxReactor());
    if (!sa || !sa->isStreamAdapter()) continue;
    if (sa->out() == out) return sa;
    if (demux && sa->entityId().valid()) {
      auto* mapped = dynamic_cast<Entity::MoxNboAttrLogSa*>(demux->reactor(sa->entityId()));
      if (mapped && mapped->moxNotifierEntity() == entity) return mapped;
    }
  }
  return nullptr;
}
}  // namespace

Ptr<Entity::MoxNboAttrLogSa const> Entity::moxNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) const {
  return const_cast<Entity*>(this)->moxNboAttrLogSa(out);
}

Ptr<Entity::MoxNboAttrLogSa> Entity::moxNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) {
  return adapterOn(this, out.ptr());
}

Ptr<Entity::MoxNboAttrLogSa> Entity::moxNboAttrLogSaForMsgChannel(Ptr<MoxNboAttrLogSa> const&) const {
  // No message channels and no unified entity ids: no adapter qualifies.
  return nullptr;
}

// The base version refuses every call. mountIs and dispatchOrphan ask moxHasAttrLogInterface
// before they get here.
Ptr<Entity::MoxNboAttrLogSa> Entity::moxNboAttrLogSaIs(Mox_BitSet, unsigned, Ptr<NboAttrLog::Out> const& out,
                                                       PtrInterface*) {
  if (!out) throwRangeException("null ValidPtr");
  throwRangeException(format("%s has no attribute-log interface", fullName().c_str()));
}

Ptr<Entity::MoxNboAttrLogSa> Entity::moxNboAttrLogSaDel(Ptr<NboAttrLog::Out const> const& out) {
  Ptr<MoxNboAttrLogSa> sa = adapterOn(this, out.ptr());
  // Out of the demultiplexer and out of the log: an adapter the caller
  // still holds writes nothing more.
  if (sa) sa->doRemountSelf(nullptr);
  return sa;
}

// ---- NboAttrLog

NboAttrLog::NboAttrLog(int fd, Name const& name)
    : name_(name), fd_(fd), out_(new Out()), in_(new In()), demux_(new StreamDemux(this)) {
  // A plain back pointer: adapters hold references to the output and can outlive the log, so the
  // destructor sets it to null.
  out_->log_ = this;
  demux_->stateIs(1);
}

// Takes over the descriptor once the log exists, and closes it in close or the destructor. If this
// throws during the checks, the descriptor is still the caller's.
Ptr<NboAttrLog> NboAttrLog::NboAttrLogIs(int fd, Name const& name) {
  if (fd < 0) throwRangeException("null ValidPtr");
  int const fl = ::fcntl(fd, F_GETFL);
  // Reading and sending rely on EAGAIN to return to the event loop; on a blocking descriptor they
  // would hold up everything else on its thread.
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0)
    throwRangeException(format("attribute log %s: descriptor %d unusable: %s", name.c_str(), fd, std::strerror(errno)));
  Ptr<NboAttrLog> log(new NboAttrLog(fd, name));
  log->watch();
  return log;
}

NboAttrLog::~NboAttrLog() {
  if (fd_ >= 0) {
    // The watch goes before the descriptor is closed: its handler points to this log, and the
    // system may hand the same number out again.
    activityManager()->fdWatchDel(fd_);
    ::close(fd_);
    fd_ = -1;
  }
  // The adapters unmap themselves through the demultiplexer, so it is deleted last.
  for (Ptr<StreamAdapter> const& sa : demux_->reactorsAll()) sa->doRemountSelf(nullptr);
  for (Ptr<FlowOut> const& f : flowQueue_) f->queued_ = false;
  flowQueue_.clear();
  out_->log_ = nullptr;
  delete demux_;
}

Ptr<StreamAdapter> NboAttrLog::mountIs(Ptr<Entity> const& entity, std::uint32_t bits) {
  if (!entity) throwRangeException("null ValidPtr");
  if (!entity->moxHasAttrLogInterface())
    throwRangeException(format("%s has no attribute-log interface", entity->fullName().c_str()));
  Ptr<Entity::MoxNboAttrLogSa> sa = entity->moxNboAttrLogSaIs(
      bits | AttrLogBit::of(AttrLogBit::rootMount) | AttrLogBit::of(AttrLogBit::root), 0, out_, nullptr);
  // The adapter gets its entity id here, before it is announced as an orphan.
  sa->moxOnInit();
  sa->doSerializeOrphan();
  return sa;
}

// True with nothing to send, no flow queued, no pass running and no partial frame received. A
// stalled flow has left the queue and does not count.
bool NboAttrLog::quiescent() const noexcept {
  return out_->pending() == 0 && flowQueue_.empty() && !running_ && inputEnd_ == 0;
}

void NboAttrLog::close(String8 const& reason) {
  if (closed_) return;
  // Set before anything else so that calls coming back in from the remounts or the callback return
  // at once. The reference below keeps the log alive should one of them drop the last one.
  closed_ = true;
  Ptr<NboAttrLog> keep(this);
  demux_->stateIs(2);
  if (fd_ >= 0) {
    activityManager()->fdWatchDel(fd_);
    ::close(fd_);
    fd_ = -1;
  }
  for (Ptr<StreamAdapter> const& sa : demux_->reactorsAll()) {
    sa->bitIs(AttrLogBit::closing, true);
    sa->doRemountSelf(nullptr);
  }
  for (Ptr<FlowOut> const& f : flowQueue_) f->queued_ = false;
  flowQueue_.clear();
  inputEnd_ = 0;
  out_->clear();
  orphans_.clear();
  orphanSet_.clear();
  // Called last, when queues, buffers and adapters have been cleared, so the callback sees a log
  // that is fully closed.
  if (onClosed_) onClosed_(reason);
}

// Queues a flow once, however often it is dirtied, and lifts its stall. Passes run when the
// descriptor is writable, so that event must be watched from now on.
void NboAttrLog::flowOutQueueIs(FlowOut* flow) {
  if (!flow || flow->queued_ || closed_) return;
  flow->queued_ = true;
  flow->stalled_ = false;
  flowQueue_.push_back(flow);
  if (!(watchedEvents_ & POLLOUT)) watch();
}

// Lets the queued flows write while there is room. With A, B and C queued and room used up by A, A
// goes back behind C and the next pass starts with B. Counting down from the initial size keeps a
// flow queued again from being served twice in one pass.
void NboAttrLog::runFlowOut() {
  if (closed_ || running_) return;
  Ptr<NboAttrLog> keep(this);
  ++passes_;
  passStart_ = out_->messages();
  running_ = true;
  struct Running {
    bool& on;
    ~Running() { on = false; }
  } running{running_};
  // The pass serves the flows queued before it, from the front; what it
  // does not reach stays in front of those queued meanwhile, and goes first
  // next time. Nothing is moved for the flows left waiting.
  for (std::size_t n = flowQueue_.size(); n > 0 && !flowQueue_.empty() && continueFlowOut() && !closed_; --n) {
    Ptr<FlowOut> f = std::move(flowQueue_.front());
    flowQueue_.pop_front();
    f->queued_ = false;
    StreamAdapter* sa = f->adapter();
    // The flow was detached, or its adapter has started another one since; either way it has
    // nothing to send.
    if (!sa || sa->flowOut() != f.ptr()) continue;
    Ptr<StreamAdapter> hold(sa);
    current_ = f.ptr();
    // Stays 0 if the handler throws, so a failed flow ends unless it has dirty attributes.
    AttributeId next = 0;
    std::uint64_t const written = out_->messages();
    try {
      next = sa->handleAttrFlowOut(f->resumeAttrId());
    } catch (std::exception const& e) {
      reject(String8("flow-out pass failed: ") + e.what());
    }
    current_ = nullptr;
    if (next != 0 || f->hasDirtyAttributes()) {
      f->resumeAttrIdIs(next);
      // It started with room: one that wrote nothing would write nothing
      // again until something changes.
      if (out_->messages() != written) flowOutQueueIs(f.ptr());
      else f->stalled_ = true;
    } else if (sa->flowOut() == f.ptr()) {
      sa->flowOutDone();
    }
  }
}

void NboAttrLog::afterMessage() {
  // A message that found the buffer empty counts as sent even when it alone
  // fills it, so that a pass always gets one message further.
  if (current_ && !out_->hasSufficientBuffer() && out_->pendingBeforeLastMessage() > 0)
    current_->dataBitsIs(current_->dataBits() | FlowOut::bufferExhausted);
  // Pending bytes leave when the descriptor is writable, and a message may be written at a time
  // when that event is not watched.
  if (!(watchedEvents_ & POLLOUT) && !closed_) watch();
}

void NboAttrLog::watch() {
  if (fd_ < 0) return;
  // POLLOUT is asked for only while something waits to be sent. A socket is writable most of the
  // time, so watching it constantly would make each poll return at once.
  short const events = POLLIN | ((out_->pending() || !flowQueue_.empty()) ? POLLOUT : 0);
  if (events == watchedEvents_) return;
  watchedEvents_ = events;
  watchingOut_ = (events & POLLOUT) != 0;
  activityManager()->fdWatchIs(fd_, events, [this](short revents) { onReady(revents); });
}

void NboAttrLog::flush() {
  while (fd_ >= 0 && out_->pending()) {
    // With MSG_NOSIGNAL a connection closed by the peer gives an error to handle here instead of a
    // SIGPIPE for the process.
    ssize_t n = ::send(fd_, out_->pendingData(), out_->pending(), MSG_NOSIGNAL);
    if (n > 0) {
      out_->consumed(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    close(format("write failed: %s", std::strerror(errno)));
    return;
  }
}

void NboAttrLog::onReady(short revents) {
  Ptr<NboAttrLog> keep(this);
  // Hang-ups and errors are read too: the read then returns the remaining bytes, the end of the
  // stream or the error, and the latter two close the log.
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    // Read straight behind the partial frame that waits, so that bytes are
    // copied once; what stays between reads is below one frame.
    ssize_t n = ::read(fd_, inputRoom(readChunk), readChunk);
    if (n > 0) {
      inputEnd_ += static_cast<std::size_t>(n);
      dispatchInput();
    } else if (n == 0) {
      close("peer closed the connection");
      return;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      close(format("read failed: %s", std::strerror(errno)));
      return;
    }
  }
  if (closed_) return;
  if (revents & POLLOUT) {
    // Sending first makes room for the pass, and the second flush sends what the pass wrote
    // without waiting for another turn of the loop.
    flush();
    if (!closed_ && out_->hasSufficientBuffer()) runFlowOut();
    flush();
  }
  if (!closed_) watch();
}

// Feeds bytes through the same path as a read from the descriptor. The data must not lie in the
// log's own input buffer, which may be reallocated before the copy.
void NboAttrLog::received(std::uint8_t const* data, std::size_t size) {
  Ptr<NboAttrLog> keep(this);
  if (size == 0) return;
  std::memcpy(inputRoom(size), data, size);
  inputEnd_ += size;
  dispatchInput();
}

// Returns room for n bytes behind those received. inputEnd_ is left for the caller to advance by
// what was really filled in, and the pointer holds until the buffer grows again.
std::uint8_t* NboAttrLog::inputRoom(std::size_t n) {
  if (input_.size() < inputEnd_ + n) input_.resize(inputEnd_ + n);
  return input_.data() + inputEnd_;
}

void NboAttrLog::dispatchInput() {
  std::size_t at = 0;
  while (!closed_ && inputEnd_ - at >= 4) {
    std::uint8_t const* p = input_.data() + at;
    std::uint32_t const length =
        (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    // Checked as soon as the prefix is there, so a bad length is refused without waiting for, or
    // storing, a body of that size.
    if (length < minFrame || length > maxFrame) {
      // The stream cannot be framed again: end it cleanly.
      reject(format("attribute log input: bad frame length %u", length));
      close(format("garbage on the connection (frame length %u)", length));
      return;
    }
    // A prefix of 300 needs 304 bytes in all; until then the frame stays in the buffer.
    if (inputEnd_ - at < 4 + std::size_t{length}) break;
    dispatchFrame(p + 4, length);
    at += 4 + std::size_t{length};
  }
  // close has set inputEnd_ to 0, so the arithmetic below would wrap.
  if (closed_) return;
  if (at == 0) return;
  // What stays is a partial frame: it moves to the front.
  std::memmove(input_.data(), input_.data() + at, inputEnd_ - at);
  inputEnd_ -= at;
  // Room beyond a read and a frame came from bytes handed in at once.
  constexpr std::size_t room = readChunk + 4 + std::size_t{maxFrame};
  if (input_.size() > room && inputEnd_ <= room) {
    input_.resize(room);
    input_.shrink_to_fit();
  }
}

// Applies the messages of one frame in order. A message that throws is rejected and the next one
// is still tried; a passed limit closes the connection, and an unreadable message length gives up
// the rest of the frame.
void NboAttrLog::dispatchFrame(std::uint8_t const* body, std::size_t size) {
  FrameMessages messages(body, size);
  struct Current {
    FrameMessages const*& frame;
    FrameMessages const* const outer;
    ~Current() { frame = outer; }
  } const current{frame_, frame_};
  // repeatsAhead looks into this frame. The guard puts the outer one back on every way out, as a
  // handler may lead to another frame being dispatched within this one.
  frame_ = &messages;
  // Omitted header fields repeat those of the last message whose header read.
  MsgHeader previous;
  for (;;) {
    std::uint8_t const* p = nullptr;
    std::size_t n = 0;
    try {
      if (!messages.next(p, n)) return;
    } catch (std::exception const& e) {
      // The rest of the frame cannot be read; the next frame can.
      reject(e.what());
      return;
    }
    try {
      if (Ptr<StreamAdapter> sa = dispatch(p, n, previous); sa && !closed_) {
        // dispatch returned an adapter, so an attribute message was applied and previous holds its
        // header. The adapter can now go on with the messages behind it in the frame.
        Run run(*this, messages, previous.entityId, sa.ptr());
        sa->handleAttrRun(previous.attrId, run);
      }
    } catch (AttrLogLimitException const& e) {
      reject(e.what());
      close(String8("the peer went past a limit: ") + e.what());
    } catch (std::exception const& e) {
      reject(e.what());
    }
    // Reset after failures as well, or handlingFlowInFor would keep answering for a message that
    // is over.
    demux_->applyingIs(EntityId());
    if (closed_) return;
  }
}

// Checks one message, points the shared reader at its payload and applies it. Returns the adapter
// for attribute messages, and null for orphan announcements and transaction markers, which start
// no run.
Ptr<StreamAdapter> NboAttrLog::dispatch(std::uint8_t const* body, std::size_t size, MsgHeader& previous) {
  MsgHeader h = previous;
  std::size_t at = 1;
  // Most messages repeat the header before them whole (a record of one zero
  // byte) and are longer than the record and the two tokens.
  if (size < 3 || body[0] != 0) {
    In header(body, size);
    h = header.msgHeader(previous);
    at = header.position();
  }
  // Stored before the checks that can throw: the sender coded the next header against this one,
  // whether or not this message is accepted.
  previous = h;
  if (at == size) throwRangeException("attribute log input truncated");
  if (body[at] != static_cast<std::uint8_t>(TransactToken::open))
    throwRangeException("attribute log input: message without its opening token");
  ++at;
  if (at == size || body[size - 1] != static_cast<std::uint8_t>(TransactToken::close))
    throwRangeException("attribute log input: message without its closing token");
  // Leaves out both tokens. In a 10-byte message with a one-byte header, at is 2 and the payload
  // is 10 - 2 - 1 = 7 bytes.
  in_->rangeIs(body + at, size - at - 1);
  ++messagesIn_;
  if (h.entityId == EntityId::log()) {
    if (h.attrId != 136) throwRangeException(format("attribute log input: log message %d unknown", h.attrId));
    dispatchOrphan(h);
    return nullptr;
  }
  Ptr<StreamAdapter> sa(demux_->reactor(h.entityId));
  if (!sa)
    throwRangeException(format("attribute log input: no entity with id %u.%u", h.entityId.first, h.entityId.second));
  if (h.flag0 == controlFlag) {
    if (h.word0 > 2) throwRangeException(format("attribute log input: transaction marker type %u unknown", h.word0));
    sa->handleAttrTransaction(h.attrId, static_cast<int>(h.word0), nullptr);
    return nullptr;
  }
  // Set for attribute messages alone, after markers and log messages have returned.
  demux_->applyingIs(h.entityId);
  sa->handleAttrDeserialization(h.attrId, 0, nullptr, nullptr);
  return sa;
}

void NboAttrLog::dispatchOrphan(MsgHeader const&) {
  // Only a mirror's log makes entities for its peer; a server's peers hold
  // read-only copies and announce nothing.
  if (!onOrphan_) throwRangeException("attribute log input: this log accepts no orphan announcements");
  // The sections are read in the order they were written: the type name, what the type needs to
  // make the entity, then its id.
  in_->section(1);
  String8 const typeName = in_->text();
  MoxType const* type = MoxType::typeNode(typeName);
  if (!type || !type->isEntity()) throwRangeException(String8("attribute log input: unknown entity type ") + typeName);
  in_->section(3);
  Ptr<Entity> entity = type->newEntity(in_.ptr());
  in_->section(4);
  EntityId const eid = in_->entityId();
  if (!eid.valid()) throwRangeException("attribute log input: orphan without a valid entity id");
  // Taking a live id would detach its holder's copy from the peer; only the
  // same root announced again (mounted twice) keeps its own.
  if (StreamAdapter const* holder = demux_->reactor(eid)) {
    // The holder must be a root with the same type and full name; if any of these differs, the id
    // counts as taken. An announcement that passes adds no new id, so the limits are not checked
    // for it.
    Entity const* held = holder->moxNotifierEntity();
    if (!holder->bit(AttrLogBit::root) || !held || held->fwkType() != entity->fwkType() ||
        held->fullName() != entity->fullName())
      throwEntityIdTaken(eid);
  } else if (orphans_.size() >= limits_.orphans) {
    throw AttrLogLimitException(
        format("attribute log input: %zu orphans announced, the limit of one connection", orphans_.size()));
  } else if (demux_->reactors() >= limits_.entities) {
    throw AttrLogLimitException(
        format("attribute log input: the copies are %zu entities, the limit of one connection", demux_->reactors()));
  }
  // The callback may put another entity in place of the new one, or return null to decline it.
  entity = onOrphan_(entity);
  if (!entity || !entity->moxHasAttrLogInterface()) return;
  Ptr<Entity::MoxNboAttrLogSa> sa =
      entity->moxNboAttrLogSaIs(orphanBits_ | AttrLogBit::of(AttrLogBit::root), 0, out_, nullptr);
  // The peer chose the id, so it is set directly instead of being drawn from this side's counter.
  sa->doEntityIdIs(eid, demux_, true);
  // An entity announced more than once is listed once.
  if (orphanSet_.insert(entity.ptr()).second) orphans_.push_back(entity);
}

std::size_t NboAttrLog::repeatsAhead(std::size_t payload, std::size_t most, bool& ended) const noexcept {
  ended = false;
  // Outside of dispatchFrame there is no current frame, and so nothing ahead.
  return frame_ ? frame_->repeatingAhead(payload, most, ended) : 0;
}

// Records and reports an error without throwing or closing; the caller decides how to go on. The
// count and the text are set before the callback, which may read them.
void NboAttrLog::reject(String8 const& why) {
  ++rejected_;
  lastError_ = why;
  if (onError_) onError_(why);
}

}  // namespace Mox
