// What the attribute-log fuzz targets share: a publisher's published
// directory (a few VLANs and entries) and copier's state, mounted as a
// server mounts them for a read-only peer in a log over a socket pair, and
// the recording of what the publisher sent its new peer. Targets that build
// it the same way see the same entity ids, so their seeds serve each other.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "mox/Activity.h"
#include "mox/AttrLogSocket.h"
#include "replication/VlanPhyIntfCodefStateSa.h"
#include "replication/VlanPhyIntfStatusDirSa.h"

namespace FuzzSupport {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] inline void publisherFailed(std::string const& what) {
  std::fprintf(stderr, "fuzz publisher: %s\n", what.c_str());
  std::abort();
}

inline void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

inline Durmel::VlanPhyIntf record(char const* bridging, Bridging::TagOnEgress tag,
                                  Bridging::AllowedTrafficDirection dir) {
  return Durmel::VlanPhyIntf(Kavro::IntfId(bridging), tag, dir);
}

inline std::uint32_t fnv1a(std::uint8_t const* data, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// Hands `bytes` to `log` as reads would, in one to three pieces cut where
// `hash` says.
inline void feedInPieces(Mox::NboAttrLog& log, Bytes const& bytes, std::uint32_t hash) {
  std::size_t const size = bytes.size();
  std::size_t cuts[2] = {(hash >> 4) % (size + 1), (hash >> 18) % (size + 1)};
  std::size_t const pieces = 1 + hash % 3;
  if (cuts[0] > cuts[1]) std::swap(cuts[0], cuts[1]);
  std::size_t from = 0;
  for (std::size_t k = 0; k < pieces; ++k) {
    std::size_t const to = k + 1 == pieces ? size : cuts[pieces == 2 ? 1 : k];
    log.received(bytes.data() + from, to - from);
    from = to;
  }
}

struct Publisher {
  Mox::Ptr<Durmel::VlanPhyIntfStatusDir> source =
      Durmel::VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs("vlanPhyIntfStatus");
  Mox::Ptr<Durmel::VlanPhyIntfCodefState> state = new Durmel::VlanPhyIntfCodefState("vlanPhyIntfCodefState");
  Mox::Ptr<Mox::NboAttrLog> log;
  int peerFd = -1;  // the end a peer would hold; the harness reads it
  Bytes sync;       // everything the publisher sent its new peer

  Publisher() {
    using namespace Bridging;
    using Kavro::IntfId;
    source->statusIs(1)->intfIs(IntfId("Ethernet1"),
                                record("Ethernet1", tagOnEgressUntagged, allowedTrafficDirectionBoth));
    auto ten = source->statusIs(10);
    ten->intfIs(IntfId("Ethernet1"), record("Ethernet1", tagOnEgressTagged, allowedTrafficDirectionBoth));
    ten->intfIs(IntfId("Ethernet2"), record("Port-Channel1", tagOnEgressUntagged, allowedTrafficDirectionIngress));
    ten->intfIs(IntfId("Ethernet3"), record("Port-Channel1", tagOnEgressUntagged, allowedTrafficDirectionIngress));
    source->statusIs(20)->intfIs(IntfId("Ethernet5"),
                                 record("Ethernet5.20", tagOnEgressTagged, allowedTrafficDirectionEgress));
    source->statusIs(4094)->intfIs(IntfId("Ethernet48/1"),
                                   record("Ethernet48/1", tagOnEgressTagged, allowedTrafficDirectionBoth));
    state->idleIs(true);
    connect();
  }
  ~Publisher() { disconnect(); }
  Publisher(Publisher const&) = delete;
  Publisher& operator=(Publisher const&) = delete;

  // A new connection: a log on a fresh socket pair with both entities
  // mounted as a server mounts them, run until it has sent everything.
  void connect() {
    disconnect();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) publisherFailed("socketpair failed");
    peerFd = fds[1];
    nonBlocking(peerFd);
    log = Mox::NboAttrLog::NboAttrLogIs(fds[0], "publisher");
    log->mountIs(source, Mox::serveBitSet);
    log->mountIs(state, Mox::serveBitSet);
    sync.clear();
    // Run the loop until the publisher has sent everything and nothing more
    // arrives for a while.
    for (int quiet = 0, i = 0; quiet < 5 && i < 100000; ++i) {
      Mox::activityManager()->runOnce(0.001);
      std::size_t const n = drain(&sync);
      quiet = (n == 0 && log->quiescent()) ? quiet + 1 : 0;
    }
    if (sync.empty() || !log->quiescent()) publisherFailed("the publisher did not send its whole state");
  }
  void disconnect() {
    if (log) log->close("harness");
    log = nullptr;
    if (peerFd >= 0) ::close(peerFd);
    peerFd = -1;
  }
  // Reads what the publisher has sent since; keeps it in `into` if given.
  std::size_t drain(Bytes* into = nullptr) {
    std::size_t total = 0;
    std::uint8_t buf[16384];
    for (ssize_t n; (n = ::read(peerFd, buf, sizeof buf)) > 0; total += static_cast<std::size_t>(n))
      if (into) into->insert(into->end(), buf, buf + n);
    return total;
  }
};

}  // namespace FuzzSupport
