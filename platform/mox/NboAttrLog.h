// The attribute log as the framework's entities and value encoders name it:
// the entity ids of a log and the NboAttrLog class with its nested sides,
// without the encoding (mox/Nbo.h) or the machinery (mox/AttrLog.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_set>
#include <vector>

#include "mox/Base.h"
#include "mox/Ptr.h"

namespace Mox {

// An entity's id in one attribute log: two 32-bit words. Ids the framework
// hands out have an odd, non-zero first word; (1, 0) names the log itself
// (orphan announcements).
struct EntityId {
  std::uint32_t first = 0;
  std::uint32_t second = 0;

  bool valid() const noexcept { return (first & 1u) != 0; }
  friend bool operator==(EntityId, EntityId) = default;
  friend bool operator<(EntityId a, EntityId b) noexcept {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  }
  static constexpr EntityId log() noexcept { return EntityId{1, 0}; }
};

class Entity;
class FrameMessages;
class StreamAdapter;
class StreamDemux;

// One attribute log over one connected byte stream (a Unix-domain socket):
// its output and input sides, the demultiplexer from entity ids to the
// adapters mounted in it, and the queue of flows the flow-out pass serves.
// The machinery lives in mox/AttrLog.h; this declaration is all that value
// encoders need.
class NboAttrLog : public PtrInterface {
 public:
  class Out;
  class In;
  class FlowOut;
  class FlowIn;
  class Run;

  // The header record of one message.
  struct MsgHeader {
    EntityId entityId;
    AttributeId attrId = 0;
    std::uint8_t flag0 = 0;
    std::uint32_t word0 = 0;
    std::uint32_t word1 = 0;
    std::uint8_t flag1 = 0;
    friend bool operator==(MsgHeader const&, MsgHeader const&) = default;
  };
  // The header record starts with a byte whose bits 0 to 6 say which fields
  // follow, in the order above (bit 7 is never set); a field that does not
  // follow has the value it had in the message before in the same frame (0
  // in a frame's first message). Numbers travel as variable-length integers
  // (seven bits a byte, low first; the attribute id zigzag-coded), flags as
  // bytes.
  static constexpr std::size_t minHeaderSize = 1;
  // The shortest frame: one message of a header byte and the two tokens,
  // behind its length.
  static constexpr std::uint32_t minFrame = 1 + minHeaderSize + 2;
  // First flag of the framework's own control messages (transaction markers).
  static constexpr std::uint8_t controlFlag = 0x80;
  // Largest frame body either side accepts; longer lengths are garbage. A
  // writer puts a message that would make its frame longer into a new one.
  static constexpr std::uint32_t maxFrame = 64 * 1024;

  // Takes over the connected descriptor `fd` (non-blocking from then on)
  // and watches it in the event loop.
  static Ptr<NboAttrLog> NboAttrLogIs(int fd, Name const& name);
  ~NboAttrLog() override;

  Name const& name() const noexcept { return name_; }
  Out* out() const noexcept { return out_.ptr(); }
  Ptr<Out> const& outPtr() const noexcept { return out_; }
  // The input side; during an inbound message it is bounded by its payload.
  In* in() const noexcept { return in_.ptr(); }
  StreamDemux* streamDemuxer() const noexcept { return demux_; }
  bool isOpen() const noexcept { return fd_ >= 0; }
  // Nothing waits to be written, no flow has work left and no partial frame
  // was read.
  bool quiescent() const noexcept;

  // Mounts `entity` in this log as the host's own: its adapter (made with
  // notification bits `bits`) takes an entity id, announces the entity as an
  // orphan and starts sending its whole state. Range error for an entity
  // without an attribute-log interface.
  Ptr<StreamAdapter> mountIs(Ptr<Entity> const& entity, std::uint32_t bits);
  // The entities orphan announcements made or found; the log keeps them.
  std::vector<Ptr<Entity>> const& orphans() const noexcept { return orphans_; }

  // Ends the connection: every adapter mounted in the log is remounted away,
  // the descriptor closed; onClosed hears `reason` once.
  void close(String8 const& reason);

  // ---- flow-out pass
  // Messages one pass may write before it gives the loop back.
  std::uint32_t passQuantum() const noexcept { return passQuantum_; }
  void passQuantumIs(std::uint32_t n) noexcept { passQuantum_ = n ? n : 1; }
  // Queues a flow whose adapter has work parked in it.
  void flowOutQueueIs(FlowOut* flow);
  // Whether the running pass may go on with more work.
  inline bool continueFlowOut() const noexcept;
  FlowOut* currentFlowOut() const noexcept { return current_; }
  // Runs queued flows until they are done, the buffer is full or the pass's
  // quantum is spent.
  void runFlowOut();

  // ---- what the host hears
  using TextHandler = std::function<void(String8 const&)>;
  // A rejected inbound message (the connection stays).
  void onErrorIs(TextHandler f) { onError_ = std::move(f); }
  void onClosedIs(TextHandler f) { onClosed_ = std::move(f); }
  // An orphan announcement made `entity`; the handler returns the entity to
  // mount: `entity`, or one of its own of the same type standing for it (a
  // mirror that reconnects keeps its copy). A log without a handler refuses
  // orphan announcements.
  using OrphanHandler = std::function<Ptr<Entity>(Ptr<Entity> const& entity)>;
  void onOrphanIs(OrphanHandler f) { onOrphan_ = std::move(f); }
  // Notification bits of the adapters this log mounts for orphans.
  void orphanBitSetIs(std::uint32_t bits) noexcept { orphanBits_ = bits; }

  // ---- what the peer may make this side hold through this connection
  // A message that would go past a limit is refused with the reason and ends
  // the connection: the copies could no longer follow their publisher, and
  // holding more is what the limit is there to stop.
  struct Limits {
    // Root entities it announces (orphans); a publisher serves a few.
    std::uint32_t orphans = 64;
    // Entities it makes: orphans and the entities of collections (statuses).
    std::uint32_t entities = 65536;
    // Elements of one collection of one copy: a directory's 4094 VLANs fit,
    // and eight times the entries of a 512-port switch in one status.
    std::uint32_t elementsPerCollection = 4096;
    // Elements of every collection of every copy together: twice a full
    // switch (4094 VLANs of 512 ports each).
    std::uint64_t elements = std::uint64_t{1} << 22;
  };
  Limits const& limits() const noexcept { return limits_; }
  void limitsIs(Limits const& limits) noexcept { limits_ = limits; }
  // Elements the collections of the copies held after the last inbound
  // message.
  std::uint64_t inboundElements() const noexcept { return inboundElements_; }

  std::uint64_t messagesIn() const noexcept { return messagesIn_; }
  std::uint64_t flowOutPasses() const noexcept { return passes_; }
  std::uint64_t rejected() const noexcept { return rejected_; }
  String8 const& lastError() const noexcept { return lastError_; }

  // Reads and applies every complete frame in `data` (what the connection
  // delivered); partial frames wait for more. Public for tests that feed
  // bytes without a socket.
  void received(std::uint8_t const* data, std::size_t size);
  // Most bytes one read of the connection takes: a whole frame of the
  // largest size, so that a busy connection costs a read per frame.
  static constexpr std::size_t readChunk = 4 + std::size_t{maxFrame};
  // While an inbound message is applied: how many of the messages right
  // after it in its frame repeat its header whole with `payload` bytes each
  // (FrameMessages::repeatingAhead); 0, and `ended` false, outside one.
  std::size_t repeatsAhead(std::size_t payload, std::size_t most, bool& ended) const noexcept;

 private:
  friend class StreamAdapter;
  NboAttrLog(int fd, Name const& name);
  void watch();
  void onReady(short revents);
  void flush();
  void afterMessage();
  // Applies the complete frames at the front of input_ and drops them.
  void dispatchInput();
  // Room for `n` more bytes behind those waiting.
  std::uint8_t* inputRoom(std::size_t n);
  void dispatchFrame(std::uint8_t const* body, std::size_t size);
  // One message; `previous` is the header its omitted fields repeat, and
  // becomes its own once read. Returns the adapter that applied it when it
  // was an attribute's message (not a marker or a log message).
  Ptr<StreamAdapter> dispatch(std::uint8_t const* body, std::size_t size, MsgHeader& previous);
  void dispatchOrphan(MsgHeader const& h);

 public:
  // Reports a rejected message or a failed send to the host.
  void reject(String8 const& why);

 private:
  Name name_;
  int fd_ = -1;
  Ptr<Out> out_;
  Ptr<In> in_;
  StreamDemux* demux_;
  // Bytes [0, inputEnd_) wait to be read as frames; the rest is room for
  // the next read, so that reads neither copy nor clear.
  std::vector<std::uint8_t> input_;
  std::size_t inputEnd_ = 0;
  // The messages of the frame being applied, if one is.
  FrameMessages const* frame_ = nullptr;
  std::vector<Ptr<Entity>> orphans_;
  std::unordered_set<Entity const*> orphanSet_;  // finds an orphan in constant time
  Limits limits_;
  std::uint64_t inboundElements_ = 0;
  // Flows waiting for a pass, in the order they go.
  std::deque<Ptr<FlowOut>> flowQueue_;
  bool running_ = false;  // a pass is under way
  FlowOut* current_ = nullptr;
  std::uint32_t passQuantum_ = 512;
  std::uint64_t passStart_ = 0;
  bool closed_ = false;
  std::uint32_t orphanBits_ = 0;
  short watchedEvents_ = 0;
  bool watchingOut_ = false;  // watchedEvents_ has POLLOUT
  bool dispatching_ = false;
  std::uint64_t messagesIn_ = 0;
  std::uint64_t passes_ = 0;
  std::uint64_t rejected_ = 0;
  String8 lastError_;
  TextHandler onError_;
  TextHandler onClosed_;
  OrphanHandler onOrphan_;
};

}  // namespace Mox
