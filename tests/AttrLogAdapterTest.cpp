// The stream adapters of the three replicated types, one log at a time: how
// they are made, found and taken away, what they write for each change, how
// the flow-out pass sends a whole collection in pieces, and how inbound
// messages are applied. What an adapter writes is read back from the log's
// output by a decoder of this file's own and compared with the entities.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ModelCollections.h"
#include "ModelFixtures.h"
#include "RangeError.h"
#include "mox/AttrLogSocket.h"
#include "replication/VlanPhyIntfCodefStateSa.h"
#include "replication/VlanPhyIntfStatusDirSa.h"

namespace {

using Bridging::VlanId;
using Durmel::VlanPhyIntf;
using Durmel::VlanPhyIntfCodefState;
using Durmel::VlanPhyIntfStatus;
using Durmel::VlanPhyIntfStatusDir;
using Kavro::IntfId;
using Mox::EntityId;
using TestSupport::record;
namespace Bit = Mox::AttrLogBit;

using Bytes = std::vector<std::uint8_t>;
using DirSa = VlanPhyIntfStatusDir::MoxNboAttrLogSa;
using StatusSa = VlanPhyIntfStatus::MoxNboAttrLogSa;
using StateSa = VlanPhyIntfCodefState::MoxNboAttrLogSa;

// ---- bytes on the wire, written and read without the library's framing

void put(Bytes& b, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint64_t get(std::uint8_t const* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}
Bytes cat(Bytes a, Bytes const& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes vlanBytes(std::uint16_t v) {
  Bytes b;
  put(b, v, 2);
  return b;
}
Bytes eidBytes(EntityId id) {
  Bytes b;
  put(b, id.first, 4);
  put(b, id.second, 4);
  return b;
}
Bytes intfBytes(IntfId id) {
  Bytes b;
  put(b, id.value(), 8);
  return b;
}
// A record's encoding is the value type's own business.
Bytes recordBytes(VlanPhyIntf const& v) {
  Mox::NboOut out(new Mox::NboAttrLog::Out());
  out << v;
  return out->bytes();
}

// One message as it travels.
struct Msg {
  EntityId eid;
  std::int32_t attr = 0;
  std::uint8_t flag0 = 0;
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;
  Bytes payload;

  bool isMarker(EntityId id, std::int32_t a, std::uint32_t type) const {
    return eid == id && attr == a && flag0 == Mox::NboAttrLog::controlFlag && word0 == type;
  }
  friend bool operator==(Msg const& a, Msg const& b) {
    return a.eid == b.eid && a.attr == b.attr && a.flag0 == b.flag0 && a.word0 == b.word0 && a.word1 == b.word1 &&
           a.payload == b.payload;
  }
  friend std::ostream& operator<<(std::ostream& os, Msg const& m) {
    os << "{eid " << m.eid.first << "." << m.eid.second << " attr " << m.attr << " flag0 " << int(m.flag0) << " words "
       << m.word0 << "/" << m.word1 << " payload";
    for (std::uint8_t b : m.payload) os << " " << int(b);
    return os << "}";
  }
};

// Frames: u32 body length; body: messages, each its length, the header
// record (read and written by the framework's own coder, omitted fields
// repeating the message before in the frame), token 1, payload, token 3.
std::vector<Msg> decode(std::uint8_t const* p, std::size_t n) {
  std::vector<Msg> msgs;
  std::size_t at = 0;
  while (at < n) {
    if (n - at < 4 || n - at - 4 < get(p + at, 4) || get(p + at, 4) < Mox::NboAttrLog::minFrame) {
      ADD_FAILURE() << "malformed frame at byte " << at << " of " << n;
      break;
    }
    std::size_t const length = get(p + at, 4);
    Mox::NboAttrLog::MsgHeader previous;
    for (std::size_t q = at + 4; q < at + 4 + length;) {
      std::size_t size = 0;
      for (unsigned shift = 0;; shift += 7) {
        size |= std::size_t{p[q] & 0x7fu} << shift;
        if (!(p[q++] & 0x80)) break;
      }
      if (q + size > at + 4 + length) {
        ADD_FAILURE() << "message past its frame at byte " << q;
        break;
      }
      std::uint8_t const* b = p + q;
      q += size;
      Mox::NboAttrLog::In in(b, size);
      Mox::NboAttrLog::MsgHeader const h = in.msgHeader(previous);
      previous = h;
      Msg m;
      m.eid = h.entityId;
      m.attr = h.attrId;
      m.flag0 = h.flag0;
      m.word0 = h.word0;
      m.word1 = h.word1;
      EXPECT_EQ(in.u8(), 1) << "opening token";
      EXPECT_EQ(b[size - 1], 3) << "closing token";
      m.payload.assign(b + in.position(), b + size - 1);
      msgs.push_back(m);
    }
    at += 4 + length;
  }
  return msgs;
}

Bytes frame(EntityId eid, std::int32_t attr, std::uint8_t flag0, std::uint32_t w0, std::uint32_t w1,
            Bytes const& payload) {
  return Mox::messageBytes(eid, attr, flag0, w0, w1,
                           [&](Mox::NboOut const& o) { o->append(payload.data(), payload.size()); });
}
Bytes marker(EntityId eid, std::int32_t attr, std::uint32_t type) {
  return frame(eid, attr, Mox::NboAttrLog::controlFlag, type, 0, {});
}

// ---- a log on one end of a socket pair, with entities to put in it

struct World {
  Mox::Ptr<VlanPhyIntfStatusDir> dir = VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs("dir");
  Mox::Ptr<VlanPhyIntfCodefState> state = new VlanPhyIntfCodefState("state");
  Mox::Ptr<Mox::NboAttrLog> log;
  int peer = -1;
  std::vector<std::string> errors;

  explicit World(char const* name = "publisher") {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
      ADD_FAILURE() << "socketpair";
      return;
    }
    log = Mox::NboAttrLog::NboAttrLogIs(fds[0], name);
    log->onErrorIs([this](Mox::String8 const& e) { errors.push_back(e); });
    peer = fds[1];
  }
  ~World() {
    log = nullptr;
    if (peer >= 0) ::close(peer);
  }
  World(World const&) = delete;
  World& operator=(World const&) = delete;

  Mox::Ptr<Mox::NboAttrLog::Out const> out() const { return Mox::Ptr<Mox::NboAttrLog::Out const>(log->out()); }
  Mox::StreamDemux* demux() const { return log->streamDemuxer(); }
  // The adapter of `e` on this log, or null.
  Mox::StreamAdapter* adapter(Mox::Entity* e) const { return e->moxNboAttrLogSa(out()).ptr(); }
  EntityId eid(Mox::Entity* e) const {
    Mox::StreamAdapter* sa = adapter(e);
    return sa ? sa->entityId() : EntityId();
  }

  // What waits in the output, decoded and handed over (as a flush would).
  std::vector<Msg> take(Bytes* raw = nullptr) {
    Mox::NboAttrLog::Out* o = log->out();
    if (raw) raw->insert(raw->end(), o->pendingData(), o->pendingData() + o->pending());
    std::vector<Msg> msgs = decode(o->pendingData(), o->pending());
    o->consumed(o->pending());
    return msgs;
  }
  // Flow-out passes, each followed by a flush, until nothing is left; the
  // messages of each pass.
  std::vector<std::vector<Msg>> passes(Bytes* raw = nullptr) {
    std::vector<std::vector<Msg>> all;
    for (int i = 0; i < 10000 && !log->quiescent(); ++i) {
      log->runFlowOut();
      all.push_back(take(raw));
    }
    EXPECT_TRUE(log->quiescent()) << "the flow-out passes did not finish";
    return all;
  }

  // Takes the peer's orphan announcements, with adapters of bits `bits`.
  void acceptOrphans(Mox::Mox_BitSet bits) {
    log->orphanBitSetIs(bits);
    log->onOrphanIs([](Mox::Ptr<Mox::Entity> const& e) { return e; });
  }
  void feed(Bytes const& bytes) { log->received(bytes.data(), bytes.size()); }
  template <class T>
  T* orphan() const {
    for (Mox::Ptr<Mox::Entity> const& e : log->orphans())
      if (auto* t = dynamic_cast<T*>(e.ptr())) return t;
    return nullptr;
  }
};

std::vector<Msg> flat(std::vector<std::vector<Msg>> const& passes) {
  std::vector<Msg> all;
  for (auto const& p : passes) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string text(IntfId id) {
  std::ostringstream os;
  os << id;
  return os.str();
}

std::string text(VlanPhyIntf const& v) {
  return text(v.bridgingIntf()) + "/" + std::to_string(int(v.tagOnEgress())) + "/" +
         std::to_string(int(v.allowedTrafficDirection()));
}

// VLAN -> interface -> record, as text, for comparisons that print well.
using Contents = std::map<int, std::map<std::string, std::string>>;
Contents contents(VlanPhyIntfStatusDir const* dir) {
  Contents c;
  if (!dir) return c;
  for (auto it = dir->statusIteratorConst(); it; ++it) {
    auto& entries = c[it.key().value()];
    for (auto e = it->intfIteratorConst(); e; ++e) entries[text(e.key())] = text(e.value());
  }
  return c;
}
std::vector<VlanId> order(VlanPhyIntfStatusDir const* dir) {
  std::vector<VlanId> v;
  for (auto it = dir->statusIteratorConst(); it; ++it) v.push_back(it.key());
  return v;
}

IntfId eth(int n) { return IntfId(("Ethernet" + std::to_string(n)).c_str()); }

// VLANs 10, 20, ... each with two interfaces.
void populate(VlanPhyIntfStatusDir* dir, int vlans) {
  for (int i = 1; i <= vlans; ++i) {
    Mox::Ptr<VlanPhyIntfStatus> s = dir->statusIs(VlanId(10 * i));
    s->intfIs(eth(i), record(("Ethernet" + std::to_string(i)).c_str()));
    s->intfIs(eth(100 + i), record("Port-Channel1", Bridging::tagOnEgressUntagged));
  }
}

template <class F>
std::string errorOf(F&& f) {
  return TestSupport::caught<std::exception>(f);
}

// ---- making, finding and dropping adapters

TEST(AttrLogAdapter, MadeOncePerLogWithTheMaskedBitsOfTheLatestCall) {
  struct Case {
    char const* name;
    std::function<Mox::Ptr<Mox::Entity>(World&)> entity;
    std::function<bool(Mox::StreamAdapter*)> isOwn;
    std::function<void(World&)> change;
  };
  Case const cases[] = {
      {"directory", [](World& w) { return Mox::Ptr<Mox::Entity>(w.dir); },
       [](Mox::StreamAdapter* sa) { return dynamic_cast<DirSa*>(sa) != nullptr; },
       [](World& w) { w.dir->statusIs(VlanId(77)); }},
      {"status", [](World& w) { return Mox::Ptr<Mox::Entity>(w.dir->statusIs(VlanId(10))); },
       [](Mox::StreamAdapter* sa) { return dynamic_cast<StatusSa*>(sa) != nullptr; },
       [](World& w) { w.dir->status(VlanId(10))->intfIs(eth(9), record("Ethernet9")); }},
      {"state", [](World& w) { return Mox::Ptr<Mox::Entity>(w.state); },
       [](Mox::StreamAdapter* sa) { return dynamic_cast<StateSa*>(sa) != nullptr; },
       [](World& w) { w.state->idleIs(!w.state->idle()); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Mox::Ptr<Mox::Entity> e = c.entity(w);
    EXPECT_TRUE(e->moxHasAttrLogInterface());
    EXPECT_EQ(errorOf([&] { e->moxNboAttrLogSaIs(Mox::serveBitSet, 0, nullptr, nullptr); }), "null ValidPtr");
    EXPECT_THROW(e->moxNboAttrLogSaIs(Mox::serveBitSet, 0, nullptr, nullptr), Mox::RangeException);

    Mox::Ptr<Mox::StreamAdapter> first = e->moxNboAttrLogSaIs(Mox::serveBitSet, 0, w.log->outPtr(), nullptr);
    ASSERT_TRUE(first);
    EXPECT_TRUE(c.isOwn(first.ptr()));
    first->moxOnInit();
    EntityId const eid = first->entityId();
    ASSERT_TRUE(eid.valid());
    EXPECT_EQ(w.demux()->reactor(eid), first.ptr());
    EXPECT_EQ(w.adapter(e.ptr()), first.ptr());

    // The same bits again: nothing changes, nothing is written.
    std::size_t const pending = w.log->out()->pending();
    Mox::Ptr<Mox::StreamAdapter> again = e->moxNboAttrLogSaIs(Mox::serveBitSet, 0, w.log->outPtr(), nullptr);
    EXPECT_EQ(again.ptr(), first.ptr());
    EXPECT_EQ(first->mox_bitSet(), Mox::serveBitSet);
    EXPECT_EQ(first->entityId(), eid);
    EXPECT_EQ(w.demux()->reactors(), 1u);
    EXPECT_EQ(w.log->out()->pending(), pending);

    // Other bits: the masked ones are replaced, the running state stays
    // (bit 5 set before, bit 4 offered by the call and not taken).
    first->bitIs(Bit::unsynced, true);
    Mox::Mox_BitSet const other = Bit::of(Bit::sends) | Bit::of(Bit::announceOnce) | Bit::of(Bit::active);
    Mox::Ptr<Mox::StreamAdapter> changed = e->moxNboAttrLogSaIs(other, 0, w.log->outPtr(), nullptr);
    EXPECT_EQ(changed.ptr(), first.ptr());
    EXPECT_EQ(first->mox_bitSet() & Bit::notificationMask, other & Bit::notificationMask);
    EXPECT_TRUE(first->bit(Bit::unsynced));
    EXPECT_FALSE(first->bit(Bit::active));
    EXPECT_EQ(first->entityId(), eid);
    first->bitIs(Bit::unsynced, false);

    Mox::Ptr<Mox::StreamAdapter> gone = e->moxNboAttrLogSaDel(w.out());
    EXPECT_EQ(gone.ptr(), first.ptr());
    EXPECT_EQ(w.demux()->reactor(eid), nullptr);
    // Once nobody holds it, the entity no longer has it and its changes
    // reach the log no more.
    first = again = changed = gone = nullptr;
    EXPECT_EQ(w.adapter(e.ptr()), nullptr);
    w.take();
    c.change(w);
    EXPECT_EQ(w.take(), std::vector<Msg>());
  }
}

TEST(AttrLogAdapter, TheListenerWritesBeforeEarlierNotifieesHear) {
  World w;
  // A notifiee of the state that tells what the log holds when it hears.
  TestSupport::Log heard;
  auto watcher = TestSupport::watch<TestSupport::StateRecorder>(w.state.ptr(), "w", heard);
  w.log->mountIs(w.state, Mox::serveBitSet);
  EntityId const eid = w.eid(w.state.ptr());
  w.take();

  std::vector<std::vector<Msg>> seen;
  watcher->onEvent = [&] { seen.push_back(decode(w.log->out()->pendingData(), w.log->out()->pending())); };
  w.state->idleIs(true);
  EXPECT_EQ(heard, (TestSupport::Log{"w idle 1"}));
  std::vector<Msg> const idle{Msg{eid, 258, 0, 1, 0, {1}}};
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], idle);
  EXPECT_EQ(w.take(), idle);
}

TEST(AttrLogAdapter, ElementAdaptersAreFoundThroughTheirEntitiesAndLeaveWithTheirDirectory) {
  World w;
  Mox::Ptr<Mox::StreamAdapter> mounted = w.log->mountIs(w.dir, Mox::serveBitSet);
  auto* dirSa = dynamic_cast<DirSa*>(mounted.ptr());
  ASSERT_NE(dirSa, nullptr);
  for (int v : {10, 20, 30}) w.dir->statusIs(VlanId(v));
  std::map<int, EntityId> eids;
  for (int v : {10, 20, 30}) {
    VlanPhyIntfStatus* s = w.dir->status(VlanId(v));
    EXPECT_EQ(dirSa->statusNboAttrLogAdapter(s), nullptr);
    ASSERT_NE(dynamic_cast<StatusSa*>(w.adapter(s)), nullptr) << v;
    eids[v] = w.eid(s);
    EXPECT_EQ(w.demux()->reactor(eids[v]), w.adapter(s));
  }

  // A VLAN that goes takes its adapter out of the log.
  w.dir->statusDel(VlanId(30));
  EXPECT_EQ(w.demux()->reactor(eids[30]), nullptr);

  dirSa->doRemountSelf(nullptr);
  for (int v : {10, 20}) {
    EXPECT_EQ(w.adapter(w.dir->status(VlanId(v))), nullptr) << v;
    EXPECT_EQ(w.demux()->reactor(eids[v]), nullptr) << v;
  }
  EXPECT_EQ(w.demux()->reactors(), 0u);
  w.take();
  w.dir->status(VlanId(10))->intfIs(eth(1), record("Ethernet1"));
  w.dir->statusIs(VlanId(40));
  w.dir->statusDel(VlanId(20));
  EXPECT_EQ(w.take(), std::vector<Msg>());
}

// ---- outbound

TEST(AttrLogAdapter, EachChangeWritesItsMessage) {
  struct Ids {
    EntityId dir, state, status10;
  };
  struct Case {
    char const* name;
    std::function<void(World&)> change;
    std::function<std::vector<Msg>(World&, Ids const&)> expected;
  };
  VlanPhyIntf const r1 = record("Ethernet1");
  VlanPhyIntf const r2 =
      record("Port-Channel2", Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionEgress);
  Case const cases[] = {
      {"entry set", [&](World& w) { w.dir->status(VlanId(10))->intfIs(eth(2), r2); },
       [&](World&, Ids const& id) {
         return std::vector<Msg>{{id.status10, 259, 1, 0, 0, cat(intfBytes(eth(2)), recordBytes(r2))}};
       }},
      {"entry changed", [&](World& w) { w.dir->status(VlanId(10))->intfIs(eth(1), r2); },
       [&](World&, Ids const& id) {
         return std::vector<Msg>{{id.status10, 259, 1, 0, 0, cat(intfBytes(eth(1)), recordBytes(r2))}};
       }},
      {"entry deleted", [](World& w) { w.dir->status(VlanId(10))->intfDel(eth(1)); },
       [](World&, Ids const& id) {
         return std::vector<Msg>{{id.status10, -259, 1, 0, 0, intfBytes(eth(1))}};
       }},
      {"VLAN deleted", [](World& w) { w.dir->statusDel(VlanId(10)); },
       [](World&, Ids const& id) {
         return std::vector<Msg>{{id.dir, -258, 1, 0, 0, vlanBytes(10)}};
       }},
      {"new VLAN and its first entry", [&](World& w) { w.dir->statusIs(VlanId(30))->intfIs(eth(3), r1); },
       [&](World& w, Ids const& id) {
         EntityId const element = w.eid(w.dir->status(VlanId(30)));
         EXPECT_TRUE(element.valid());
         EXPECT_FALSE(element == id.status10);
         return std::vector<Msg>{{id.dir, 258, 1, 0, 151, cat(vlanBytes(30), eidBytes(element))},
                                 {element, 259, 1, 0, 0, cat(intfBytes(eth(3)), recordBytes(r1))}};
       }},
      {"idle", [](World& w) { w.state->idleIs(true); },
       [](World&, Ids const& id) {
         return std::vector<Msg>{{id.state, 258, 0, 1, 0, {1}}};
       }},
      {"isNondestructing", [](World& w) { w.state->isNondestructingIs(true); },
       [](World&, Ids const& id) {
         return std::vector<Msg>{{id.state, 6, 0, 1, 0, {1}}};
       }},
      {"an equal record", [&](World& w) { w.dir->status(VlanId(10))->intfIs(eth(1), r1); },
       [](World&, Ids const&) { return std::vector<Msg>(); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.log->mountIs(w.dir, Mox::serveBitSet);
    w.log->mountIs(w.state, Mox::serveBitSet);
    w.dir->statusIs(VlanId(10))->intfIs(eth(1), r1);
    Ids const ids{w.eid(w.dir.ptr()), w.eid(w.state.ptr()), w.eid(w.dir->status(VlanId(10)))};
    ASSERT_TRUE(ids.status10.valid());
    w.take();
    c.change(w);
    EXPECT_EQ(w.take(), c.expected(w, ids));
    w.state->isNondestructingIs(false);
  }
}

TEST(AttrLogAdapter, AFlowMarksTheAttributesFromItsStartDirty) {
  struct Case {
    Mox::AttributeId start;
    std::uint32_t dirty;
  };
  std::uint32_t const nondestructing = Mox::AttrLogFlowOut::nondestructingDirty;
  std::uint32_t const status = Mox::AttrLogFlowOut::attributeDirty;
  Case const cases[] = {{0, nondestructing | status},
                        {6, nondestructing | status},
                        {7, status},
                        {258, status},
                        {259, 0},
                        {2147483647, 0}};
  World w;
  Mox::Ptr<Mox::StreamAdapter> sa = w.log->mountIs(w.dir, Mox::serveBitSet);
  for (Case const& c : cases) {
    Mox::Ptr<Mox::NboAttrLog::FlowOut> f = sa->flowOutIs(w.log->outPtr(), Mox::ConnectDesc{}, false, c.start);
    auto* flow = dynamic_cast<DirSa::FlowOut*>(f.ptr());
    ASSERT_NE(flow, nullptr) << c.start;
    EXPECT_EQ(flow->moxDirtyBitSet0(), c.dirty) << c.start;
    EXPECT_EQ(flow->adapter(), sa.ptr()) << c.start;
  }
}

// A whole send split across passes, by the pass quantum or by a small
// buffer, carries one transaction for the directory: one opening marker
// before every announcement, one closing marker after them, every element
// announced in collection order; and the peer ends up with an equal copy.
TEST(AttrLogAdapter, AWholeSendGoesOnWhereThePreviousPassStopped) {
  struct Case {
    char const* name;
    std::uint32_t quantum;
    std::size_t capacity;
    bool resends;  // an element interrupted by a full buffer is sent again
  };
  Case const cases[] = {
      {"quantum 1", 1, 1u << 20, false},
      {"quantum 3", 3, 1u << 20, false},
      {"buffer for two messages", 512, 60, true},
      {"buffer for three messages", 512, 100, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    populate(w.dir.ptr(), 10);
    w.log->passQuantumIs(c.quantum);
    w.log->out()->capacityIs(c.capacity);
    Bytes raw;
    Mox::Ptr<Mox::StreamAdapter> sa = w.log->mountIs(w.dir, Mox::serveBitSet);
    EntityId const eid = sa->entityId();

    // The orphan announcement goes at once; the rest waits for the passes.
    std::vector<Msg> const orphan = w.take(&raw);
    ASSERT_EQ(orphan.size(), 1u);
    EXPECT_EQ(orphan[0].eid, EntityId::log());
    EXPECT_EQ(orphan[0].attr, 136);
    {
      Mox::NboAttrLog::In in(orphan[0].payload);
      in.section(1);
      EXPECT_EQ(in.text(), "Durmel::VlanPhyIntfStatusDir");
      in.section(3);
      EXPECT_EQ(in.text(), "dir");
      in.section(4);
      EXPECT_EQ(in.entityId(), eid);
      EXPECT_TRUE(in.atEnd());
    }
    auto* flow = dynamic_cast<DirSa::FlowOut*>(sa->flowOut());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->moxDirtyBitSet0(), Mox::AttrLogFlowOut::nondestructingDirty | Mox::AttrLogFlowOut::attributeDirty);

    std::vector<std::vector<Msg>> const passes = w.passes(&raw);
    std::vector<Msg> const all = flat(passes);
    std::vector<std::size_t> opens, closes, announcements;
    std::vector<VlanId> announced;
    int passesAnnouncing = 0;
    for (auto const& p : passes) {
      bool any = false;
      for (Msg const& m : p) any = any || (m.eid == eid && m.attr == 258 && m.word1 == 151);
      passesAnnouncing += any;
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
      Msg const& m = all[i];
      if (m.isMarker(eid, 258, 0)) opens.push_back(i);
      if (m.isMarker(eid, 258, 2)) closes.push_back(i);
      if (m.eid == eid && m.attr == 258 && m.flag0 == 1 && m.word1 == 151) {
        announcements.push_back(i);
        ASSERT_EQ(m.payload.size(), 10u);
        announced.push_back(VlanId(static_cast<std::uint16_t>(get(m.payload.data(), 2))));
      }
    }
    ASSERT_EQ(opens.size(), 1u);
    ASSERT_EQ(closes.size(), 1u);
    ASSERT_FALSE(announcements.empty());
    EXPECT_LT(opens[0], announcements.front());
    EXPECT_GT(closes[0], announcements.back());
    EXPECT_GT(passesAnnouncing, 1);

    std::vector<VlanId> collapsed;
    for (VlanId v : announced)
      if (collapsed.empty() || collapsed.back() != v) collapsed.push_back(v);
    EXPECT_EQ(collapsed, order(w.dir.ptr()));
    if (c.resends) EXPECT_GT(announced.size(), collapsed.size());
    else EXPECT_EQ(announced.size(), collapsed.size());
    EXPECT_EQ(sa->flowOut(), nullptr);

    World peer("peer");
    peer.acceptOrphans(Mox::mirrorBitSet);
    peer.feed(raw);
    EXPECT_EQ(peer.errors, std::vector<std::string>());
    EXPECT_EQ(contents(peer.orphan<VlanPhyIntfStatusDir>()), contents(w.dir.ptr()));
  }
}

// A VLAN deleted while the buffer is full and the whole send is parked
// behind it, after the VLAN was announced: the deletion must still reach
// the peer, though the send resumes past the VLAN and the peer's
// resynchronisation would keep it as announced.
TEST(AttrLogAdapter, AChangeParkedDuringAnInterruptedWholeSendReachesThePeer) {
  World w;
  populate(w.dir.ptr(), 10);
  w.log->out()->capacityIs(100);
  Bytes raw;
  Mox::Ptr<Mox::StreamAdapter> sa = w.log->mountIs(w.dir, Mox::serveBitSet);
  w.take(&raw);
  w.log->runFlowOut();
  auto* flow = sa->flowOut();
  ASSERT_NE(flow, nullptr);
  ASSERT_NE(flow->bookmark(), nullptr);
  ASSERT_FALSE(w.log->out()->hasSufficientBuffer());
  VlanId const first = order(w.dir.ptr()).front();
  bool announced = false;
  for (Msg const& m : decode(w.log->out()->pendingData(), w.log->out()->pending()))
    announced = announced || (m.attr == 258 && m.word1 == 151 && get(m.payload.data(), 2) == first.value());
  ASSERT_TRUE(announced);

  w.dir->statusDel(first);
  w.take(&raw);
  w.passes(&raw);

  World peer("peer");
  peer.acceptOrphans(Mox::mirrorBitSet);
  peer.feed(raw);
  EXPECT_EQ(contents(peer.orphan<VlanPhyIntfStatusDir>()), contents(w.dir.ptr()));
}

// ---- inbound

// What a publisher sends, applied by a peer whose adapters may send or not:
// the peer answers nothing, then sends its own changes only if it sends.
TEST(AttrLogAdapter, WhatArrivesIsNotSentBack) {
  struct Case {
    char const* name;
    Mox::Mox_BitSet bits;
    bool sendsOwnChanges;
  };
  Case const cases[] = {{"mirror", Mox::mirrorBitSet, false}, {"sending peer", Bit::of(Bit::sends), true}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    populate(w.dir.ptr(), 4);
    Bytes raw;
    w.log->mountIs(w.dir, Mox::serveBitSet);
    w.log->mountIs(w.state, Mox::serveBitSet);
    w.passes(&raw);
    w.take(&raw);

    World peer("peer");
    peer.acceptOrphans(c.bits);
    peer.feed(raw);
    auto* dir = peer.orphan<VlanPhyIntfStatusDir>();
    auto* state = peer.orphan<VlanPhyIntfCodefState>();
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(contents(dir), contents(w.dir.ptr()));
    EXPECT_EQ(peer.take(), std::vector<Msg>());

    raw.clear();
    w.dir->statusDel(VlanId(20));
    w.dir->status(VlanId(10))->intfDel(eth(1));
    w.dir->status(VlanId(30))->intfIs(eth(1), record("Ethernet2"));
    w.dir->statusIs(VlanId(50))->intfIs(eth(5), record("Ethernet5"));
    w.state->idleIs(true);
    w.take(&raw);
    peer.feed(raw);
    EXPECT_EQ(peer.errors, std::vector<std::string>());
    EXPECT_EQ(contents(dir), contents(w.dir.ptr()));
    EXPECT_TRUE(state->idle());
    EXPECT_EQ(peer.take(), std::vector<Msg>());

    state->idleIs(false);
    dir->status(VlanId(10))->intfIs(eth(7), record("Ethernet7"));
    EXPECT_EQ(peer.take().size(), c.sendsOwnChanges ? 2u : 0u);
  }
}

// A status that holds A, B and C receives messages for it.
TEST(AttrLogAdapter, AStatusKeepsWhatItsResynchronisationBrought) {
  VlanPhyIntf const was = record("Ethernet1");
  VlanPhyIntf const now = record("Port-Channel9", Bridging::tagOnEgressUntagged);
  IntfId const a = eth(1), b = eth(2), c = eth(3);
  using Entries = std::map<std::string, std::string>;
  auto entries = [](VlanPhyIntfStatus const* s) {
    Entries e;
    for (auto it = s->intfIteratorConst(); it; ++it) e[text(it.key())] = text(it.value());
    return e;
  };
  struct Case {
    char const* name;
    std::function<Bytes(EntityId)> frames;
    Entries expected;
  };
  auto set = [](EntityId id, IntfId i, VlanPhyIntf const& v) {
    return frame(id, 259, 1, 0, 0, cat(intfBytes(i), recordBytes(v)));
  };
  std::string const sWas = text(was), sNow = text(now);
  Case const cases[] = {
      {"resynchronisation with A changed and B equal",
       [&](EntityId id) {
         return cat(cat(marker(id, 259, 0), set(id, a, now)), cat(set(id, b, was), marker(id, 259, 2)));
       },
       {{text(a), sNow}, {text(b), sWas}}},
      {"empty resynchronisation", [&](EntityId id) { return cat(marker(id, 259, 0), marker(id, 259, 2)); }, {}},
      {"an entry outside a resynchronisation",
       [&](EntityId id) { return set(id, a, now); },
       {{text(a), sNow}, {text(b), sWas}, {text(c), sWas}}},
      {"a deletion",
       [&](EntityId id) { return frame(id, -259, 1, 0, 0, intfBytes(c)); },
       {{text(a), sWas}, {text(b), sWas}}},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.name);
    World peer("peer");
    Mox::Ptr<VlanPhyIntfStatus> s = peer.dir->statusIs(VlanId(10));
    for (IntfId i : {a, b, c}) s->intfIs(i, was);
    Mox::Ptr<Mox::StreamAdapter> sa = s->moxNboAttrLogSaIs(Mox::mirrorBitSet, 0, peer.log->outPtr(), nullptr);
    sa->moxOnInit();
    EntityId const eid = sa->entityId();
    peer.feed(k.frames(eid));
    EXPECT_EQ(peer.errors, std::vector<std::string>());
    EXPECT_EQ(entries(s.ptr()), k.expected);
    EXPECT_EQ(peer.demux()->flowIn(eid), nullptr);
    EXPECT_FALSE(sa->bit(Bit::active));
    EXPECT_EQ(peer.take(), std::vector<Msg>());
  }
}

// A directory that holds VLANs 10 and 20 with adapters on the log and 30
// without one receives a resynchronisation that brings 10 and a new 40.
TEST(AttrLogAdapter, ADirectoryResynchronisationDeletesWhatItDidNotBring) {
  World peer("peer");
  for (int v : {10, 20, 30}) peer.dir->statusIs(VlanId(v));
  Mox::Ptr<Mox::StreamAdapter> dirSa = peer.dir->moxNboAttrLogSaIs(Mox::mirrorBitSet, 0, peer.log->outPtr(), nullptr);
  dirSa->moxOnInit();
  for (int v : {10, 20}) {
    Mox::Ptr<Mox::StreamAdapter> sa =
        peer.dir->status(VlanId(v))->moxNboAttrLogSaIs(Mox::mirrorBitSet, 1, peer.log->outPtr(), nullptr);
    sa->moxOnInit();
  }
  EntityId const dir = dirSa->entityId();
  EntityId const e10 = peer.eid(peer.dir->status(VlanId(10)));
  EntityId const e20 = peer.eid(peer.dir->status(VlanId(20)));
  EntityId const e40{101, 0};
  ASSERT_TRUE(e10.valid() && e20.valid());

  peer.feed(cat(cat(marker(dir, 258, 0), frame(dir, 258, 1, 0, 151, cat(vlanBytes(10), eidBytes(e10)))),
                cat(frame(dir, 258, 1, 0, 151, cat(vlanBytes(40), eidBytes(e40))), marker(dir, 258, 2))));
  EXPECT_EQ(peer.errors, std::vector<std::string>());
  EXPECT_EQ(contents(peer.dir.ptr()), (Contents{{10, {}}, {40, {}}}));
  ASSERT_NE(peer.demux()->reactor(e10), nullptr);
  EXPECT_EQ(peer.demux()->reactor(e10)->moxNotifierEntity(), peer.dir->status(VlanId(10)));
  ASSERT_NE(peer.demux()->reactor(e40), nullptr);
  EXPECT_EQ(peer.demux()->reactor(e40)->moxNotifierEntity(), peer.dir->status(VlanId(40)));
  EXPECT_EQ(peer.demux()->reactor(e20), nullptr);
  EXPECT_EQ(peer.demux()->flowIn(dir), nullptr);
  EXPECT_EQ(peer.take(), std::vector<Msg>());

  // The elements it brought take the messages addressed to them.
  peer.feed(frame(e40, 259, 1, 0, 0, cat(intfBytes(eth(4)), recordBytes(record("Ethernet4")))));
  EXPECT_EQ(peer.dir->status(VlanId(40))->intf(eth(4)), record("Ethernet4"));
}

// With an input stream of its own, an adapter reads the message, leaves its
// entity as it is and answers with its own value when it sends.
TEST(AttrLogAdapter, AnExplicitInputIsReadAndAnsweredWithTheOwnValue) {
  VlanPhyIntf const mine = record("Ethernet1");
  VlanPhyIntf const theirs = record("Port-Channel3", Bridging::tagOnEgressUntagged);
  struct Case {
    char const* name;
    std::function<Mox::Ptr<Mox::StreamAdapter>(World&)> adapter;
    Mox::AttributeId attr;
    std::function<Bytes(World&)> payload;
    std::function<std::vector<Msg>(World&, EntityId)> answer;
  };
  auto onLog = [](Mox::Entity* e, World& w, Mox::Mox_BitSet bits) {
    Mox::Ptr<Mox::StreamAdapter> sa = e->moxNboAttrLogSaIs(bits, 0, w.log->outPtr(), nullptr);
    sa->moxOnInit();
    return sa;
  };
  auto none = [](World&, EntityId) { return std::vector<Msg>(); };
  Case const cases[] = {
      {"idle, sending", [&](World& w) { return onLog(w.state.ptr(), w, Mox::serveBitSet); }, 258,
       [](World&) { return Bytes{1}; },
       [](World&, EntityId id) {
         return std::vector<Msg>{{id, 258, 0, 1, 0, {0}}};
       }},
      {"idle, mirror", [&](World& w) { return onLog(w.state.ptr(), w, Mox::mirrorBitSet); }, 258,
       [](World&) { return Bytes{1}; }, none},
      {"isNondestructing, sending", [&](World& w) { return onLog(w.state.ptr(), w, Mox::serveBitSet); }, 6,
       [](World&) { return Bytes{1}; },
       [](World&, EntityId id) {
         return std::vector<Msg>{{id, 6, 0, 1, 0, {0}}};
       }},
      {"entry, sending", [&](World& w) { return onLog(w.dir->status(VlanId(10)), w, Mox::serveBitSet); }, 259,
       [&](World&) { return cat(intfBytes(eth(1)), recordBytes(theirs)); },
       [&](World&, EntityId id) {
         return std::vector<Msg>{{id, 259, 1, 0, 0, cat(intfBytes(eth(1)), recordBytes(mine))}};
       }},
      {"entry, mirror", [&](World& w) { return onLog(w.dir->status(VlanId(10)), w, Mox::mirrorBitSet); }, 259,
       [&](World&) { return cat(intfBytes(eth(1)), recordBytes(theirs)); }, none},
      {"VLAN deletion, sending", [&](World& w) { return onLog(w.dir.ptr(), w, Mox::serveBitSet); }, -258,
       [](World&) { return vlanBytes(10); },
       [](World& w, EntityId id) {
         EntityId const element = w.eid(w.dir->status(VlanId(10)));
         EXPECT_TRUE(element.valid());
         return std::vector<Msg>{{id, 258, 1, 0, 151, cat(vlanBytes(10), eidBytes(element))}};
       }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.dir->statusIs(VlanId(10))->intfIs(eth(1), mine);
    Mox::Ptr<Mox::StreamAdapter> sa = c.adapter(w);
    Contents const before = contents(w.dir.ptr());
    w.take();
    Bytes const payload = c.payload(w);
    Mox::NboAttrLog::In in(payload);
    sa->handleAttrDeserialization(c.attr, 0, nullptr, &in);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(contents(w.dir.ptr()), before);
    EXPECT_FALSE(w.state->idle());
    EXPECT_FALSE(w.state->isNondestructing());
    EXPECT_EQ(w.take(), c.answer(w, sa->entityId()));
  }
}

// Through the connection's input (no stream of its own) the adapter applies
// the message while it is active, and writes nothing for the change.
TEST(AttrLogAdapter, AnInboundMessageIsAppliedOnceAndOnlyFromAWritablePeer) {
  struct Case {
    char const* name;
    Mox::Mox_BitSet bits;
    bool activeBefore;
    std::string error;  // prefix; empty: applied
  };
  Case const cases[] = {
      {"applied", Bit::of(Bit::sends), false, ""},
      {"already active", Bit::of(Bit::sends), true, "entity reactor is already active"},
      {"from a read-only peer", Mox::serveBitSet, false, "write-update from readonly proxy: "},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Mox::Ptr<Mox::StreamAdapter> sa = w.state->moxNboAttrLogSaIs(c.bits, 0, w.log->outPtr(), nullptr);
    sa->moxOnInit();
    w.take();
    Bytes const payload{1};
    w.log->in()->rangeIs(payload.data(), payload.size());
    sa->bitIs(Bit::active, c.activeBefore);
    std::string error;
    try {
      sa->handleAttrDeserialization(258, 0, nullptr, nullptr);
    } catch (Mox::InternalException const& e) {
      error = e.what();
    }
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(error.empty(), c.error.empty()) << error;
    EXPECT_EQ(w.state->idle(), c.error.empty());
    EXPECT_EQ(sa->bit(Bit::active), c.activeBefore);
    EXPECT_EQ(w.take(), std::vector<Msg>());
    if (c.error.empty()) {
      // Its own changes go out as before.
      w.state->idleIs(false);
      EXPECT_EQ(w.take(), (std::vector<Msg>{{sa->entityId(), 258, 0, 1, 0, {0}}}));
    }
  }
}

// A sender that may not write its attribute tells the host why, not only
// that it failed; nothing reaches the log.
TEST(AttrLogAdapter, AFailedSendKeepsItsReason) {
  World w;
  w.log->mountIs(w.state, Mox::serveBitSet | Bit::of(Bit::writeChecked));
  w.take();
  w.errors.clear();
  w.state->idleIs(true);
  EXPECT_EQ(w.errors, std::vector<std::string>{"sending attribute 258 of state failed: attribute is read-only: idle"});
  EXPECT_EQ(w.take(), std::vector<Msg>());
}

// A flow-out pass whose senders could send nothing leaves its flow waiting
// instead of queueing it again (the loop would run passes without end); a
// change of the adapter's bits queues it again, and what it holds goes out.
TEST(AttrLogAdapter, AFlowThatCouldSendNothingWaitsForAChange) {
  struct Case {
    char const* name;
    Mox::Mox_BitSet bits;
    std::function<void(World&, Mox::StreamAdapter*)> change;
    std::size_t errors;
  };
  auto serve = [](World& w, Mox::StreamAdapter*) {
    w.state->moxNboAttrLogSaIs(Mox::serveBitSet, 0, w.log->outPtr(), nullptr);
  };
  Case const cases[] = {
      {"mounted with bits that do not send", Bit::of(Bit::readOnlyPeer) | Bit::of(Bit::weakReference), serve, 0},
      {"not yet synchronised", Mox::serveBitSet | Bit::of(Bit::unsynced),
       [](World&, Mox::StreamAdapter* sa) { sa->bitIs(Bit::unsynced, false); }, 0},
      {"a sender that may not write", Mox::serveBitSet | Bit::of(Bit::writeChecked), serve, 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.state->idleIs(true);
    Mox::Ptr<Mox::StreamAdapter> sa = w.log->mountIs(w.state, c.bits);
    EntityId const eid = sa->entityId();
    w.take();
    for (int i = 0; i < 50; ++i) w.log->runFlowOut();
    EXPECT_TRUE(w.log->quiescent());
    EXPECT_EQ(w.take(), std::vector<Msg>());
    EXPECT_EQ(w.errors.size(), c.errors);
    ASSERT_NE(sa->flowOut(), nullptr);

    c.change(w, sa.ptr());
    EXPECT_FALSE(w.log->quiescent());
    EXPECT_EQ(flat(w.passes()), (std::vector<Msg>{{eid, 6, 0, 1, 0, {0}}, {eid, 258, 0, 1, 0, {1}}}));
    EXPECT_EQ(sa->flowOut(), nullptr);
    EXPECT_EQ(w.errors.size(), c.errors);
  }
}

// Messages of every header and size written into one output, part of it
// handed over midway, and one left open by a sender that threw: read back,
// they are the messages completed, in order, in frames no longer than the
// bound, several to a frame.
TEST(AttrLogFraming, MessagesComeBackInBoundedFramesOfSeveral) {
  Mox::NboOut const out(new Mox::NboAttrLog::Out());
  std::vector<Msg> written;
  std::uint32_t seed = 12345;
  auto rnd = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  Bytes handedOver;
  for (int n = 0; n < 20000; ++n) {
    Msg m;
    m.eid = EntityId{rnd(4) ? 2 * rnd(8) + 3 : 0xFFFFFFFFu, rnd(8) ? 0 : rnd(1000)};
    m.attr = rnd(4) ? 259 : -static_cast<std::int32_t>(rnd(300));
    m.flag0 = rnd(4) ? 1 : Mox::NboAttrLog::controlFlag;
    m.word0 = rnd(3);
    m.word1 = rnd(3) ? 0 : 151;
    m.payload.resize(rnd(50) ? rnd(30) : 200 + rnd(300));
    for (std::uint8_t& b : m.payload) b = static_cast<std::uint8_t>(rnd(256));
    out->nextHeaderIs(Mox::NboAttrLog::MsgHeader{m.eid, m.attr, m.flag0, m.word0, m.word1, 0});
    out->token(Mox::TransactToken::open);
    out->append(m.payload.data(), m.payload.size());
    if (n % 997 == 0) continue;  // left open: the next header drops it
    out->token(Mox::TransactToken::close);
    written.push_back(m);
    if (n % 5001 == 0) {
      std::size_t const k = out->pending() - 1 - rnd(3);  // into the frame under way
      handedOver.insert(handedOver.end(), out->pendingData(), out->pendingData() + k);
      out->consumed(k);
    }
  }
  // The copies of what went out midway are read with what followed: had a
  // frame changed after its bytes left, they would not read back.
  handedOver.insert(handedOver.end(), out->pendingData(), out->pendingData() + out->pending());
  EXPECT_EQ(decode(handedOver.data(), handedOver.size()), written);
  std::size_t frames = 0;
  for (std::size_t at = 0; at + 4 <= handedOver.size(); ++frames) {
    std::size_t const length = get(&handedOver[at], 4);
    EXPECT_LE(length, Mox::NboAttrLog::maxFrame);
    at += 4 + length;
  }
  EXPECT_GT(frames, 4u);
  EXPECT_LT(frames, written.size() / 100);
}

// A message written whole in one step, where the output takes it so, gives
// the bytes the ordinary way gives: the same messages and headers, bytes
// handed over midway, messages left open and frames filled to their bound
// make the same stream both ways.
TEST(AttrLogFraming, MessagesWrittenInOneStepAreThoseWrittenTokenByToken) {
  Mox::NboOut const ordinary(new Mox::NboAttrLog::Out());
  Mox::NboOut const oneStep(new Mox::NboAttrLog::Out());
  std::uint32_t seed = 4242;
  auto rnd = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  Bytes ordinaryBytes, oneStepBytes;
  auto handOver = [](Mox::NboOut const& out, Bytes& to, std::size_t k) {
    to.insert(to.end(), out->pendingData(), out->pendingData() + k);
    out->consumed(k);
  };
  std::size_t taken = 0, refused = 0;
  Mox::NboAttrLog::MsgHeader h{EntityId{3, 0}, 259, 1, 0, 0, 0};
  for (int n = 0; n < 30000; ++n) {
    if (rnd(20) == 0) h.entityId.first = 2 * rnd(4) + 3;
    if (rnd(50) == 0) h.word1 = rnd(2) ? 0 : 151;
    Bytes payload(rnd(30) ? 24 : 120 + rnd(8));
    for (std::uint8_t& b : payload) b = static_cast<std::uint8_t>(rnd(256));
    bool const leftOpen = n % 1499 == 0;
    for (Mox::NboOut const* out : {&ordinary, &oneStep}) {
      if (out == &oneStep && !leftOpen && (*out)->repeatingMessageIs(h, payload.size(), [&](std::uint8_t* p) {
            std::memcpy(p, payload.data(), payload.size());
          })) {
        ++taken;
        continue;
      }
      if (out == &oneStep && !leftOpen) ++refused;
      (*out)->nextHeaderIs(h);
      (*out)->token(Mox::TransactToken::open);
      (*out)->append(payload.data(), payload.size());
      if (!leftOpen) (*out)->token(Mox::TransactToken::close);
    }
    if (n % 4001 == 0) {
      std::size_t const k = ordinary->pending() - rnd(3);
      handOver(ordinary, ordinaryBytes, k);
      handOver(oneStep, oneStepBytes, k);
    }
  }
  handOver(ordinary, ordinaryBytes, ordinary->pending());
  handOver(oneStep, oneStepBytes, oneStep->pending());
  EXPECT_EQ(oneStepBytes, ordinaryBytes);
  EXPECT_EQ(oneStep->messages(), ordinary->messages());
  EXPECT_GT(taken, 0u);
  EXPECT_GT(refused, 0u);
}

}  // namespace
