// A mirror's attribute log fed arbitrary bytes, as if read from its socket.
// Whatever arrives, nothing crashes and the copies hold only what the models
// allow: every status under the key of its VLAN id and in its directory,
// every interface id one that IntfId::fromValue accepts, every enumeration
// in range.
//
// Start-up mounts a published directory (a few VLANs and entries) and the
// copier's state in a publisher's log over a socket pair and records what
// the publisher sends a new peer. Every mirror is made on a socket pair of
// its own and first receives that recording, so it starts synced with the
// ids a real publisher hands out. An input is fed in one to three pieces
// cut at points the input determines. The mirror is replaced when its log
// has closed (garbage), when a partial frame is left over, and every
// DURMEL_FUZZ_RESET_EVERY inputs (default 64; 1: a fresh mirror for every
// input), so that memory stays bounded.
//
// A copy made non-destructing by an inbound message outlives its removal by
// design; the harness turns that one value (attribute 6, value 1) into 0 so
// that LeakSanitizer stays on for everything else.
//
// DURMEL_FUZZ_WRITE_SEEDS=DIR writes seed frames with the publisher's ids
// into DIR and exits.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FuzzPublisher.h"

namespace {

using Durmel::VlanPhyIntf;
using Durmel::VlanPhyIntfCodefState;
using Durmel::VlanPhyIntfStatus;
using Durmel::VlanPhyIntfStatusDir;
using FuzzSupport::Bytes;
using Kavro::IntfId;
using Mox::EntityId;
using Mox::NboAttrLog;
using Mox::Ptr;

[[noreturn]] void fail(std::string const& what) {
  std::fprintf(stderr, "fuzz_attrlog_inbound: %s\n", what.c_str());
  std::abort();
}

using FuzzSupport::record;

// ---- frames

std::uint32_t be32(std::uint8_t const* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Turns every "isNondestructing = 1" value message into "= 0" in place, the
// stream being framed from its first byte and each frame's messages read as
// the log reads them. True when a partial frame is left at the end (the log
// keeps it for the next read).
bool scrub(Bytes& b) {
  std::size_t at = 0;
  while (b.size() - at >= 4) {
    std::uint32_t const length = be32(&b[at]);
    if (length < NboAttrLog::minFrame || length > NboAttrLog::maxFrame) return false;  // the log closes
    if (b.size() - at - 4 < length) return true;
    std::uint8_t* body = &b[at + 4];
    Mox::FrameMessages messages(body, length);
    NboAttrLog::MsgHeader previous;
    try {
      std::uint8_t const* m = nullptr;
      std::size_t n = 0;
      while (messages.next(m, n)) {
        NboAttrLog::In in(m, n);
        try {
          NboAttrLog::MsgHeader const h = in.msgHeader(previous);
          previous = h;
          in.u8();  // the opening token
          std::size_t const valueAt = in.position();
          if (h.attrId == Mox::attrIdIsNondestructing && h.flag0 != NboAttrLog::controlFlag && n > valueAt + 1 &&
              m[valueAt] == 1)
            body[(m - body) + static_cast<std::ptrdiff_t>(valueAt)] = 0;
        } catch (std::exception const&) {
          // A header that does not read is refused by the log as it stands.
        }
      }
    } catch (std::exception const&) {
      // A message cut by its frame's end: the log reads no further in it.
    }
    at += 4 + length;
  }
  return at != b.size();
}

// One framed message: header, token 1, what `payload` writes, token 3.
Bytes message(EntityId eid, Mox::AttributeId attr, std::uint8_t flag0, std::uint32_t word0, std::uint32_t word1,
              std::function<void(Mox::NboOut const&)> const& payload) {
  return Mox::messageBytes(eid, attr, flag0, word0, word1, payload);
}

// ---- the publisher and its recording

template <class E>
EntityId entityIdIn(E* entity, NboAttrLog* log) {
  if (!entity || !log) return EntityId();
  auto sa = entity->moxNboAttrLogSa(Ptr<NboAttrLog::Out const>(log->out()));
  return sa ? sa->entityId() : EntityId();
}

using FuzzSupport::Publisher;

Publisher& publisher() {
  static Publisher* const p = new Publisher;  // kept for the process
  return *p;
}

// ---- mirrors

class Mirror {
 public:
  Mirror() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) fail("socketpair failed");
    peerFd_ = fds[0];
    mirror_->onEntityIs([this](Ptr<Mox::Entity> const& e) { copies_.push_back(e); });
    mirror_->connectFd(fds[1]);
    Bytes const& sync = publisher().sync;
    log()->received(sync.data(), sync.size());
    if (!log()->isOpen() || log()->rejected() != 0)
      fail("a mirror refused the publisher's whole state: " + log()->lastError());
  }
  ~Mirror() {
    mirror_->disconnect();
    ::close(peerFd_);
  }
  Mirror(Mirror const&) = delete;
  Mirror& operator=(Mirror const&) = delete;

  NboAttrLog* log() const { return mirror_->log(); }
  Mox::AttrLogMirror const& mirror() const { return *mirror_; }
  std::vector<Ptr<Mox::Entity>> const& copies() const { return copies_; }

 private:
  Ptr<Mox::AttrLogMirror> mirror_ = new Mox::AttrLogMirror();
  std::vector<Ptr<Mox::Entity>> copies_;
  int peerFd_ = -1;
};

// ---- invariants

void checkIntfId(IntfId id, char const* what) {
  try {
    IntfId::fromValue(id.value());
  } catch (Mox::Exception const& e) {
    fail(std::string("a copy holds an invalid interface id as ") + what + ": " + e.what());
  }
}

void checkStatus(VlanPhyIntfStatus const& st) {
  std::uint16_t const v = st.vlanId().value();
  if (v < Bridging::VlanId::minValue || v > Bridging::VlanId::maxValue)
    fail("a status has VLAN id " + std::to_string(v));
  for (auto e = st.intfIteratorConst(); e; ++e) {
    checkIntfId(e.key(), "a key");
    VlanPhyIntf const& r = e.value();
    checkIntfId(r.bridgingIntf(), "a bridging interface");
    if (static_cast<std::uint32_t>(r.tagOnEgress()) > Bridging::tagOnEgressTagged)
      fail("a record has tagOnEgress " + std::to_string(r.tagOnEgress()));
    if (static_cast<std::uint32_t>(r.allowedTrafficDirection()) > Bridging::allowedTrafficDirectionEgress)
      fail("a record has allowedTrafficDirection " + std::to_string(r.allowedTrafficDirection()));
  }
}

void checkDir(VlanPhyIntfStatusDir const& dir) {
  std::uint32_t n = 0;
  for (auto st = dir.statusIteratorConst(); st; ++st, ++n) {
    if (st->vlanId() != st.key())
      fail("status " + std::to_string(st->vlanId().value()) + " under key " + std::to_string(st.key().value()));
    if (st->parent() != &dir) fail("status " + std::to_string(st.key().value()) + " is not in its directory");
    checkStatus(*st);
  }
  if (n != dir.statuses()) fail("a directory's size is not what its iterator walks");
}

void checkCopies(Mirror const& m) {
  if (m.copies().size() != m.mirror().entities()) fail("the mirror lost count of its copies");
  for (Ptr<Mox::Entity> const& e : m.copies()) {
    if (auto const* dir = dynamic_cast<VlanPhyIntfStatusDir const*>(e.ptr())) checkDir(*dir);
    else if (auto const* st = dynamic_cast<VlanPhyIntfStatus const*>(e.ptr())) checkStatus(*st);
  }
}

// ---- seeds

void writeSeeds(char const* dirName) {
  Publisher& p = publisher();
  NboAttrLog* log = p.log.ptr();
  EntityId const dir = entityIdIn(p.source.ptr(), log);
  EntityId const state = entityIdIn(p.state.ptr(), log);
  EntityId const v10 = entityIdIn(p.source->status(10), log);
  EntityId const v20 = entityIdIn(p.source->status(20), log);
  auto entry = [](EntityId el, char const* key, char const* bridging, std::uint32_t tag, std::uint32_t d) {
    return message(el, VlanPhyIntfStatus::attrIdIntf, 1, 0, 0, [&](Mox::NboOut const& o) {
      o->u64(IntfId(key).value());
      o->u64(IntfId(bridging).value());
      o->u32(tag);
      o->u32(d);
    });
  };
  auto announce = [](EntityId d, std::uint16_t vlan, EntityId el) {
    return message(d, VlanPhyIntfStatusDir::attrIdStatus, 1, 0, 151, [&](Mox::NboOut const& o) {
      o->u16(vlan);
      o << el;
    });
  };
  auto marker = [](EntityId e, Mox::AttributeId a, std::uint32_t type) {
    return message(e, a, NboAttrLog::controlFlag, type, 0, [](Mox::NboOut const&) {});
  };
  auto cat = [](std::vector<Bytes> const& parts) {
    Bytes all;
    for (Bytes const& b : parts) all.insert(all.end(), b.begin(), b.end());
    return all;
  };
  EntityId const fresh{1001, 7};
  std::map<std::string, Bytes> seeds = {
      {"whole-state", p.sync},
      {"entry-set", entry(v10, "Ethernet9", "Port-Channel2.5", 2, 3)},
      {"entry-del", message(v10, -VlanPhyIntfStatus::attrIdIntf, 1, 0, 0,
                            [](Mox::NboOut const& o) { o->u64(IntfId("Ethernet1").value()); })},
      {"vlan-del", message(dir, -VlanPhyIntfStatusDir::attrIdStatus, 1, 0, 0, [](Mox::NboOut const& o) { o->u16(20); })},
      {"vlan-new", Mox::framedTogether({announce(dir, 30, fresh), entry(fresh, "Ethernet7", "Ethernet7", 1, 1)})},
      {"vlan-reannounced", announce(dir, 20, v20)},
      {"idle", message(state, 258, 0, 1, 0, [](Mox::NboOut const& o) { o->boolean(false); })},
      {"nondestructing-0", message(dir, Mox::attrIdIsNondestructing, 0, 1, 0, [](Mox::NboOut const& o) { o->boolean(false); })},
      {"sync-mode", message(dir, 135, 0, 0, 0, [](Mox::NboOut const& o) { o->u32(2); })},
      {"status-resync", Mox::framedTogether({marker(v10, VlanPhyIntfStatus::attrIdIntf, 0),
                                             entry(v10, "Ethernet2", "Ethernet2", 2, 1),
                                             marker(v10, VlanPhyIntfStatus::attrIdIntf, 2)})},
      {"dir-resync", cat({marker(dir, VlanPhyIntfStatusDir::attrIdStatus, 0), announce(dir, 10, v10),
                          marker(dir, VlanPhyIntfStatusDir::attrIdStatus, 2)})},
      // A bad message between two good ones, and a frame cut inside its last.
      {"frame-bad-middle", Mox::framedTogether({entry(v10, "Ethernet3", "Ethernet3", 1, 1), announce(dir, 0, fresh),
                                                entry(v20, "Ethernet4", "Port-Channel1", 2, 2)})},
      {"frame-cut", [&] {
         Bytes b = Mox::framedTogether({entry(v10, "Ethernet3", "Ethernet3", 1, 1), entry(v10, "Ethernet6", "Ethernet6", 2, 1)});
         b.resize(b.size() - 5);
         std::uint32_t const n = static_cast<std::uint32_t>(b.size() - 4);
         for (int k = 0; k < 4; ++k) b[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(n >> (24 - 8 * k));
         return cat({b, entry(v20, "Ethernet5", "Ethernet5", 1, 1)});
       }()},
      {"block-element", message(dir, 144, 1, 0, 0,
                                [&](Mox::NboOut const& o) {
                                  // The block, four bytes the reader skips, the VLAN
                                  // id, and the entity id at the payload offset.
                                  o->u16(4);
                                  o->u16(14);
                                  o->i32(VlanPhyIntfStatusDir::attrIdStatus);
                                  o->i32(0);
                                  o->u16(40);
                                  o << EntityId{1003, 1};
                                })},
      {"block-delete", message(dir, -144, 1, 0, 0,
                               [](Mox::NboOut const& o) {
                                 o->u16(4);
                                 o->u16(0);
                                 o->i32(-VlanPhyIntfStatusDir::attrIdStatus);
                                 o->u16(4094);
                               })},
      {"orphan-dir", cat({message(EntityId::log(), 136, 1, 0, 0,
                                  [](Mox::NboOut const& o) {
                                    o << Mox::PayloadSection{1} << Mox::String8("Durmel::VlanPhyIntfStatusDir")
                                      << Mox::PayloadSection{3} << Mox::String8("other") << Mox::PayloadSection{4}
                                      << EntityId{2001, 0};
                                  }),
                          announce({2001, 0}, 7, {2003, 0}), entry({2003, 0}, "Ethernet4", "Port-Channel9", 2, 2)})},
      {"orphan-status", message(EntityId::log(), 136, 1, 0, 0,
                                [](Mox::NboOut const& o) {
                                  o << Mox::PayloadSection{1} << Mox::String8("Durmel::VlanPhyIntfStatus")
                                    << Mox::PayloadSection{3};
                                  o->u16(99);
                                  o << Mox::PayloadSection{4} << EntityId{3001, 0};
                                })},
      {"garbage-length", Bytes{0xff, 0xff, 0xff, 0xff, 1, 2, 3}},
      {"partial-frame", Bytes(p.sync.begin(), p.sync.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(p.sync.size(), 30)))},
  };
  for (auto const& [name, bytes] : seeds) {
    std::ofstream out(std::string(dirName) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write seed " + name);
  }
  std::fprintf(stderr, "fuzz_attrlog_inbound: %zu seeds written to %s\n", seeds.size(), dirName);
}

struct Harness {
  Mirror* mirror = nullptr;
  bool mustReset = true;
  unsigned inputs = 0;
  unsigned resetEvery = 64;

  void fresh() {
    delete mirror;
    mirror = new Mirror();
    mustReset = false;
    inputs = 0;
  }
};

Harness& harness() {
  static Harness* const h = new Harness;
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (char const* dir = std::getenv("DURMEL_FUZZ_WRITE_SEEDS")) {
    writeSeeds(dir);
    std::exit(0);
  }
  Harness& h = harness();
  if (char const* n = std::getenv("DURMEL_FUZZ_RESET_EVERY")) h.resetEvery = std::max(1, std::atoi(n));
  h.fresh();
  checkCopies(*h.mirror);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  Harness& h = harness();
  if (h.mustReset || !h.mirror->log()->isOpen() || ++h.inputs >= h.resetEvery) h.fresh();
  Bytes bytes(data, data + size);
  bool const partial = scrub(bytes);

  FuzzSupport::feedInPieces(*h.mirror->log(), bytes, FuzzSupport::fnv1a(data, size));

  checkCopies(*h.mirror);
  h.mustReset = partial || !h.mirror->log()->isOpen();
  return 0;
}
