// The flows of attribute logs: the output state of one adapter towards its
// log (a resume position for an interrupted whole-collection send, the
// attribute the flow-out pass stands on, pending aborts) and the inbound
// record of a transaction an adapter follows. A type's adapter adds its
// dirty bits to the output state:
//
//   class Shelf::MoxNboAttrLogSa::FlowOut : public Mox::AttrLogFlowOut { ... };
//   if (Mox::NboAttrLog::FlowOut* f = sa->flowOut(); f && f->isBufferExhausted())
//     f->bookmarkIs(Mox::Ptr<Mox::PtrInterface>(new Mox::FlowBookmark<Key>(key)));  // resume there
#pragma once

#include <cstdint>
#include <vector>

#include "mox/Base.h"
#include "mox/NboAttrLog.h"
#include "mox/Ptr.h"

namespace Mox {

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
  // Back to the state of a new record.
  void clear() noexcept {
    attrId_ = 0;
    handling_ = false;
  }

 private:
  AttributeId attrId_ = 0;
  bool handling_ = false;
};

}  // namespace Mox
