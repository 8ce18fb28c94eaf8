// A served read-only copy fed arbitrary bytes from its peer: the published
// directory and the copier's state entity, mounted as a server mounts them
// for each connection, in a log over a socket pair; the input arrives as
// if the peer had written it (in one to three pieces). Whatever it says,
// nothing crashes, and the publisher's entities stay exactly as they were:
// the same statuses (the same objects, under their own VLAN ids, in their
// directory), the same entries, the same flags and the same idle state.
// After the peer's bytes the loop runs a little and what the publisher
// sends back is read and dropped.
//
// A new connection is made when the log has closed (garbage) and every
// DURMEL_FUZZ_RESET_EVERY inputs (default 64), so that what a log holds of
// a peer stays bounded; each new connection must send the peer the same
// whole state as the first.
//
// The publisher is built as fuzz_attrlog_inbound's is, with the same entity
// ids: that target's seeds, written with the publisher's ids, serve here as
// frames a peer echoes back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzPublisher.h"

namespace {

using FuzzSupport::Bytes;
using FuzzSupport::Publisher;

[[noreturn]] void fail(std::string const& what) {
  std::fprintf(stderr, "fuzz_readonly_peer: %s\n", what.c_str());
  std::abort();
}

// The publisher's entities as text, object identities included.
std::string snapshot(Publisher const& p) {
  std::ostringstream os;
  Durmel::VlanPhyIntfStatusDir const& dir = *p.source;
  os << "dir " << &dir << ' ' << dir.name() << " nondestructing " << dir.isNondestructing() << " statuses "
     << dir.statuses() << '\n';
  for (auto st = dir.statusIteratorConst(); st; ++st) {
    os << " status " << st.key().value() << ' ' << st.ptr() << " vlan " << st->vlanId().value() << " nondestructing "
       << st->isNondestructing() << " in dir " << (st->parent() == &dir) << " entries " << st->intfs() << '\n';
    for (auto e = st->intfIteratorConst(); e; ++e)
      os << "  " << e.key().name() << " <- " << e.value().bridgingIntf().name() << ' ' << e.value().tagOnEgress() << ' '
         << e.value().allowedTrafficDirection() << '\n';
  }
  os << "state " << p.state.ptr() << ' ' << p.state->name() << " idle " << p.state->idle() << " nondestructing "
     << p.state->isNondestructing() << '\n';
  return os.str();
}

struct Harness {
  Publisher* publisher = nullptr;
  std::string before;  // the entities as built
  Bytes sync;          // what the first peer received
  unsigned inputs = 0;
  unsigned resetEvery = 64;

  void reconnect() {
    publisher->connect();
    if (publisher->sync != sync) fail("a new peer does not receive the same whole state as the first");
    inputs = 0;
  }
};

Harness& harness() {
  static Harness* const h = new Harness;  // kept for the process
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Harness& h = harness();
  if (char const* n = std::getenv("DURMEL_FUZZ_RESET_EVERY")) h.resetEvery = std::max(1, std::atoi(n));
  h.publisher = new Publisher;
  h.before = snapshot(*h.publisher);
  h.sync = h.publisher->sync;
  h.reconnect();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  Harness& h = harness();
  Publisher& p = *h.publisher;
  if (!p.log->isOpen() || ++h.inputs >= h.resetEvery) h.reconnect();
  Bytes const bytes(data, data + size);
  FuzzSupport::feedInPieces(*p.log, bytes, FuzzSupport::fnv1a(data, size));
  for (int i = 0; i < 4; ++i) {
    Mox::activityManager()->runOnce(0);
    p.drain();
  }
  std::string const after = snapshot(p);
  if (after != h.before)
    fail("the peer changed the publisher's entities\n--- before\n" + h.before + "--- after\n" + after);
  return 0;
}
