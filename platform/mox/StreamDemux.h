// A log's demultiplexer: the map from entity ids to the adapters mounted in
// the log, through which inbound messages find their adapter; the flow-in
// records of the transactions they follow; the runs of messages one adapter
// applies in one loop; and the entity-id anchor of inbound element creation.
//
//   if (Mox::StreamAdapter* sa = demux->reactor(header.entityId))
//     sa->handleAttrDeserialization(header.attrId, 0, nullptr, nullptr);
//   {
//     Mox::MsgChannel::DeserializingEidAnchor anchor(demux, elementId);
//     dir->statusIs(key);  // the new element's adapter takes elementId
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mox/AttrLogFlow.h"
#include "mox/Base.h"
#include "mox/Entity.h"
#include "mox/Nbo.h"
#include "mox/NboAttrLog.h"
#include "mox/Ptr.h"
#include "mox/StreamAdapter.h"

namespace Mox {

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

  // Inline for the adapter of the message before (most messages), or of
  // the one before that (an element's messages between its directory's).
  StreamAdapter* reactor(EntityId id) const noexcept {
    if (last_ && lastId_ == id) return last_;
    if (prev_ && prevId_ == id) {
      std::swap(last_, prev_);
      std::swap(lastId_, prevId_);
      return last_;
    }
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
  void flowInDel(EntityId id);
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
  using FlowIns = std::unordered_map<EntityId, Ptr<NboAttrLog::FlowIn>, IdHash>;
  FlowIns flowIns_;
  // The record of the transaction that ended last, with its node, for the
  // next one: every element of a resync opens and ends one.
  FlowIns::node_type spareFlowIn_;
  // The last two adapters found or registered: consecutive messages mostly
  // address one entity, or an element and its directory by turns.
  void found(EntityId id, StreamAdapter* sa) const noexcept {
    prevId_ = lastId_;
    prev_ = last_;
    lastId_ = id;
    last_ = sa;
  }
  mutable EntityId lastId_;
  mutable StreamAdapter* last_ = nullptr;
  mutable EntityId prevId_;
  mutable StreamAdapter* prev_ = nullptr;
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

  // Takes the next messages of the run whose payloads are exactly `payload`
  // bytes, as next() would one by one, and hands each payload to
  // `apply(bytes)`; stops at the first other message. For an adapter whose
  // `apply` runs no code of anybody else's: neither the log nor the adapter
  // the id leads to can change meanwhile, so they are checked once. The
  // log's input is left where it was. The messages applied.
  template <class Apply>
  std::size_t eachOfSize(std::size_t payload, Apply&& apply) {
    if (log_.closed_ || log_.demux_->reactor(id_) != adapter_) return 0;
    std::size_t taken = 0;
    std::uint8_t const* bytes = nullptr;
    while (messages_.nextRepeatingOfSize(payload, bytes)) {
      // Counted before it is applied, as next() counts it.
      ++log_.messagesIn_;
      ++taken;
      apply(bytes);
    }
    return taken;
  }

  // Bytes of the frame after the message taken last: a bound on what the
  // rest of the run can hold.
  std::size_t bytesLeft() const noexcept { return messages_.remaining(); }
  // How many messages of the run with `payload` bytes each follow the one
  // taken last in the frame (FrameMessages::repeatingAhead).
  std::size_t ahead(std::size_t payload, std::size_t most, bool& ended) const noexcept {
    return messages_.repeatingAhead(payload, most, ended);
  }

 private:
  NboAttrLog& log_;
  FrameMessages& messages_;
  EntityId id_;
  StreamAdapter const* adapter_;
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

}  // namespace Mox
