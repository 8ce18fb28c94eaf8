// Attribute logs over Unix-domain sockets: a server that mounts the host's
// entities in a log for every peer that connects, and a mirror that
// connects to one and keeps the copies it receives across reconnects.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "mox/StreamAdapter.h"

namespace Mox {

// The bits of an adapter that serves a peer holding a read-only copy: it
// sends, refuses the peer's writes and does not keep the entity alive.
constexpr Mox_BitSet serveBitSet = AttrLogBit::of(AttrLogBit::sends) | AttrLogBit::of(AttrLogBit::readOnlyPeer) |
                                   AttrLogBit::of(AttrLogBit::weakReference);
// The bits of a mirror's adapters: they apply what arrives and send nothing.
constexpr Mox_BitSet mirrorBitSet = AttrLogBit::of(AttrLogBit::weakReference);

class AttrLogServer : public PtrInterface {
 public:
  // Listens on `path`. The socket is made with owner-only permissions; a
  // stale socket left at the path (one that refuses connections) is
  // replaced, anything else there is an error naming the path (range error
  // with the reason). Stopping removes the socket only if it is still the
  // one this server made.
  static Ptr<AttrLogServer> AttrLogServerIs(String8 const& path);
  ~AttrLogServer() override;

  String8 const& path() const noexcept { return path_; }
  // Serves `entity` on every connection, those open now included.
  void entityIs(Ptr<Entity> const& entity);
  // Output buffer of each new connection, in bytes.
  void bufferCapacityIs(std::size_t bytes) noexcept { capacity_ = bytes; }
  void passQuantumIs(std::uint32_t n) noexcept { quantum_ = n; }
  std::vector<Ptr<NboAttrLog>> const& logs() const noexcept { return logs_; }
  // Whether every open connection has sent everything it holds.
  bool quiescent() const noexcept;
  // Told of each accepted connection, before anything is mounted in it.
  void onConnectIs(std::function<void(NboAttrLog&)> f) { onConnect_ = std::move(f); }
  // Told of each served connection that ends (the peer left, or its input
  // was bad), with the reason, before the server lets go of it; not when
  // the server itself stops.
  void onDisconnectIs(std::function<void(NboAttrLog&, String8 const&)> f) { onDisconnect_ = std::move(f); }

  // Most connections served at once; a peer beyond them is accepted and
  // closed at once. Each connection holds its own copy of the serving state
  // and an output buffer, so the limit bounds what peers can make the server
  // hold.
  static constexpr std::size_t defaultConnectionLimit = 1024;
  std::size_t connectionLimit() const noexcept { return limit_; }
  void connectionLimitIs(std::size_t n) noexcept { limit_ = n; }
  // Connections closed at once for the limit.
  std::uint64_t refused() const noexcept { return refused_; }
  // While the process is out of descriptors or memory, the listener rests
  // this long between attempts to accept; peers wait in the backlog.
  static constexpr double acceptRetryDelay = 0.1;
  // Attempts to accept that failed for want of descriptors or memory.
  std::uint64_t acceptFailures() const noexcept { return acceptFailures_; }
  // Told when accepting starts failing and when the limit starts refusing
  // peers; once for each spell, which ends when a connection is served.
  // Without a handler the text goes to standard error.
  void onErrorIs(NboAttrLog::TextHandler f) { onError_ = std::move(f); }

 private:
  class Retry;
  AttrLogServer(String8 const& path, int fd);
  void listen();
  void accept();
  void serve(int fd);
  void backOff(String8 const& why);
  void report(String8 const& text);
  void mount(NboAttrLog& log, Ptr<Entity> const& entity);
  void forget(NboAttrLog* log);

  String8 path_;
  int fd_;
  // The socket file this server made, told apart from whatever may be put
  // at the path later.
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::size_t limit_ = defaultConnectionLimit;
  std::uint64_t refused_ = 0;
  std::uint64_t acceptFailures_ = 0;
  bool stalled_ = false;   // true during a spell of failed accepts
  bool refusing_ = false;  // true during a spell of refusals at the limit
  Ptr<Retry> retry_;
  NboAttrLog::TextHandler onError_;
  std::size_t capacity_ = 1u << 20;
  std::uint32_t quantum_ = 512;
  std::vector<Ptr<Entity>> entities_;
  std::vector<Ptr<NboAttrLog>> logs_;
  std::function<void(NboAttrLog&)> onConnect_;
  std::function<void(NboAttrLog&, String8 const&)> onDisconnect_;
};

// Connects to the server at `path`; range error with the reason on failure.
Ptr<NboAttrLog> attrLogConnect(String8 const& path, Name const& name);

// A mirror of a server's entities. Its copies outlive connections: after a
// reconnect the server's whole-state send updates them in place and deletes
// what vanished meanwhile.
class AttrLogMirror : public PtrInterface {
 public:
  AttrLogMirror() = default;
  ~AttrLogMirror() override;

  // Connects (again); the previous connection, if any, is dropped.
  void connect(String8 const& path);
  // Takes over a connected descriptor instead (tests use socket pairs).
  void connectFd(int fd);
  void disconnect();
  NboAttrLog* log() const noexcept { return log_.ptr(); }
  bool isConnected() const noexcept { return log_ && log_->isOpen(); }

  // The copy of the server's entity of that type and name, or null.
  Entity* entity(String8 const& typeName, String8 const& name) const;
  std::size_t entities() const noexcept { return copies_.size(); }
  // Told of every copy the first time it arrives.
  void onEntityIs(std::function<void(Ptr<Entity> const&)> f) { onEntity_ = std::move(f); }
  void onErrorIs(NboAttrLog::TextHandler f) { onError_ = std::move(f); }
  void onClosedIs(NboAttrLog::TextHandler f) { onClosed_ = std::move(f); }
  // What a server may make this mirror hold, given to every connection it
  // makes; the copies kept across reconnects count against `orphans` too.
  NboAttrLog::Limits const& limits() const noexcept { return limits_; }
  void limitsIs(NboAttrLog::Limits const& limits);

 private:
  void adopt(Ptr<NboAttrLog> log);
  Ptr<Entity> copyFor(Ptr<Entity> const& fresh);

  Ptr<NboAttrLog> log_;
  std::map<std::pair<String8, String8>, Ptr<Entity>> copies_;
  std::function<void(Ptr<Entity> const&)> onEntity_;
  NboAttrLog::TextHandler onError_;
  NboAttrLog::TextHandler onClosed_;
  NboAttrLog::Limits limits_;
};

}  // namespace Mox
