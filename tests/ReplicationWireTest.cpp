// Hostile bytes on an attribute log: every malformed message is refused with
// its reason, leaves the receiver's copies as they were and keeps the
// connection (a frame length that cannot be framed again ends it cleanly);
// a publisher refuses writes from its read-only peer.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ModelCollections.h"
#include "ModelFixtures.h"
#include "mox/Activity.h"
#include "mox/AttrLogSocket.h"
#include "replication/VlanPhyIntfCodefStateSa.h"
#include "replication/VlanPhyIntfStatusDirSa.h"

namespace {

using Durmel::VlanPhyIntf;
using Durmel::VlanPhyIntfCodefState;
using Durmel::VlanPhyIntfStatusDir;
using Kavro::IntfId;
using Mox::EntityId;
using Mox::NboAttrLog;
using TestSupport::record;
using Bytes = std::vector<std::uint8_t>;

// Attribute ids on the wire.
constexpr Mox::AttributeId isNondestructing = 6;
constexpr Mox::AttributeId status = 258;  // the directory's elements
constexpr Mox::AttributeId intf = 259;    // a status's entries
constexpr Mox::AttributeId idle = 258;    // the copier state's value

Bytes operator+(Bytes a, Bytes const& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One framed message: header, token 1, what `payload` writes, token 3.
template <class Payload>
Bytes message(EntityId eid, Mox::AttributeId attr, std::uint8_t flag0, std::uint32_t word0, std::uint32_t word1,
              Payload&& payload) {
  return Mox::messageBytes(eid, attr, flag0, word0, word1, payload);
}

Bytes announce(EntityId dir, std::uint16_t vlan, EntityId element) {
  return message(dir, status, 1, 0, 151, [&](Mox::NboOut const& o) {
    o->u16(vlan);
    o << element;
  });
}
Bytes vlanDel(EntityId dir, std::uint16_t vlan) {
  return message(dir, -status, 1, 0, 0, [&](Mox::NboOut const& o) { o->u16(vlan); });
}
Bytes entrySet(EntityId element, std::uint64_t key, std::uint64_t bridging, std::uint32_t tag, std::uint32_t dir) {
  return message(element, intf, 1, 0, 0, [&](Mox::NboOut const& o) {
    o->u64(key);
    o->u64(bridging);
    o->u32(tag);
    o->u32(dir);
  });
}
Bytes entrySet(EntityId element, char const* key, VlanPhyIntf const& v) {
  return entrySet(element, IntfId(key).value(), v.bridgingIntf().value(), v.tagOnEgress(), v.allowedTrafficDirection());
}
Bytes entryDel(EntityId element, char const* key) {
  return message(element, -intf, 1, 0, 0, [&](Mox::NboOut const& o) { o->u64(IntfId(key).value()); });
}
// A block under prefix 144: its length, its payload's offset and the
// attribute it stands for, then what `rest` writes.
Bytes block(EntityId eid, std::uint16_t length, std::uint16_t offset, std::int32_t attr,
            std::function<void(Mox::NboOut const&)> const& rest = nullptr) {
  return message(eid, 144, 1, 0, 0, [&](Mox::NboOut const& o) {
    o->u16(length);
    o->u16(offset);
    o->i32(attr);
    if (rest) rest(o);
  });
}
Bytes byteValue(EntityId eid, Mox::AttributeId attr, std::uint8_t b) {
  return message(eid, attr, 0, 1, 0, [&](Mox::NboOut const& o) { o->u8(b); });
}
Bytes marker(EntityId eid, Mox::AttributeId attr, std::uint32_t type) {
  return message(eid, attr, NboAttrLog::controlFlag, type, 0, [](Mox::NboOut const&) {});
}
Bytes syncMode(EntityId eid, std::uint32_t mode) {
  return message(eid, 135, 0, 0, 0, [&](Mox::NboOut const& o) { o->u32(mode); });
}
Bytes withByte(Bytes b, std::size_t at, std::uint8_t v) {
  b.at(at) = v;
  return b;
}

std::uint64_t intfValue(char const* name) { return IntfId(name).value(); }

// Everything a copy holds, compared whole.
struct Snapshot {
  std::map<std::uint16_t, std::map<std::string, VlanPhyIntf>> statuses;
  bool dirNondestructing = false;
  bool idle = false;
  bool stateNondestructing = false;
  friend bool operator==(Snapshot const&, Snapshot const&) = default;
};

std::ostream& operator<<(std::ostream& os, Snapshot const& s) {
  for (auto const& [vlan, entries] : s.statuses) {
    os << "\n  VLAN " << vlan << ":";
    for (auto const& [name, v] : entries) os << " " << name << "=" << v;
  }
  return os << "\n  dirNondestructing " << s.dirNondestructing << " idle " << s.idle << " stateNondestructing "
            << s.stateNondestructing;
}

Snapshot snapshot(VlanPhyIntfStatusDir const& dir, VlanPhyIntfCodefState const& state) {
  Snapshot s;
  for (auto st = dir.statusIteratorConst(); st; ++st) {
    auto& entries = s.statuses[st->vlanId().value()];
    for (auto e = st->intfIteratorConst(); e; ++e) entries[e.key().name()] = e.value();
  }
  s.dirNondestructing = dir.isNondestructing();
  s.idle = state.idle();
  s.stateNondestructing = state.isNondestructing();
  return s;
}

template <class E>
EntityId entityIdIn(E* entity, NboAttrLog* log) {
  if (!entity || !log) return EntityId();
  auto sa = entity->moxNboAttrLogSa(Mox::Ptr<NboAttrLog::Out const>(log->out()));
  return sa ? sa->entityId() : EntityId();
}

// The entity ids of the replicated entities, the same on both ends.
struct Ids {
  EntityId dir, state, vlan10, vlan20;
};

// A publisher serving a directory and a copier state to a mirror over a
// socket pair; tests write raw bytes into either end.
class ReplicationWire : public ::testing::Test {
 protected:
  void SetUp() override {
    source = VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs("vlanPhyIntfStatus");
    source->statusIs(10)->intfIs(IntfId("Ethernet1"), record("Ethernet1"));
    source->statusIs(10)->intfIs(IntfId("Ethernet2"), record("Port-Channel1", Bridging::tagOnEgressUntagged,
                                                             Bridging::allowedTrafficDirectionIngress));
    source->statusIs(20)->intfIs(IntfId("Ethernet5"), record("Ethernet5"));
    sourceState = new VlanPhyIntfCodefState("vlanPhyIntfCodefState");
    sourceState->idleIs(true);

    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    publisherFd = fds[0];
    mirrorFd = fds[1];
    publisher = NboAttrLog::NboAttrLogIs(publisherFd, "publisher");
    publisher->onErrorIs([this](Mox::String8 const& e) { publisherErrors.push_back(e); });
    mirror->onErrorIs([this](Mox::String8 const& e) { errors.push_back(e); });
    mirror->onClosedIs([this](Mox::String8 const& e) { closed.push_back(e); });
    mirror->connectFd(mirrorFd);
    publisher->mountIs(source, Mox::serveBitSet);
    publisher->mountIs(sourceState, Mox::serveBitSet);
    ASSERT_TRUE(settle());

    dir = dynamic_cast<VlanPhyIntfStatusDir*>(mirror->entity("Durmel::VlanPhyIntfStatusDir", "vlanPhyIntfStatus"));
    state =
        dynamic_cast<VlanPhyIntfCodefState*>(mirror->entity("Durmel::VlanPhyIntfCodefState", "vlanPhyIntfCodefState"));
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(state, nullptr);
    ids = {entityIdIn(dir, log()), entityIdIn(state, log()), entityIdIn(dir->status(10), log()),
           entityIdIn(dir->status(20), log())};
    for (EntityId id : {ids.dir, ids.state, ids.vlan10, ids.vlan20}) ASSERT_TRUE(id.valid());
    EXPECT_EQ(entityIdIn(source.ptr(), publisher.ptr()), ids.dir);
    EXPECT_EQ(entityIdIn(source->status(10), publisher.ptr()), ids.vlan10);

    before = copy();
    Snapshot expected;
    expected.statuses[10]["Ethernet1"] = record("Ethernet1");
    expected.statuses[10]["Ethernet2"] =
        record("Port-Channel1", Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionIngress);
    expected.statuses[20]["Ethernet5"] = record("Ethernet5");
    expected.idle = true;
    ASSERT_EQ(before, expected);
    ASSERT_TRUE(errors.empty() && publisherErrors.empty());
  }

  NboAttrLog* log() const { return mirror->log(); }
  Snapshot copy() const { return snapshot(*dir, *state); }
  Snapshot original() const { return snapshot(*source, *sourceState); }

  // Runs the loop until neither end has anything left to send or read.
  bool settle() {
    int quiet = 0;
    for (int i = 0; i < 20000 && quiet < 3; ++i) {
      bool const ran = Mox::activityManager()->runOnce(0.001);
      bool const q = publisher->quiescent() && (!log() || log()->quiescent()) && Mox::activityManager()->isIdle();
      quiet = (q && !ran) ? quiet + 1 : 0;
    }
    return quiet >= 3;
  }
  // One write into an end of the socket pair, then the loop to quiescence.
  void write(int fd, Bytes const& b) {
    ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    ASSERT_TRUE(settle());
  }
  void toMirror(Bytes const& b) { write(publisherFd, b); }
  void toPublisher(Bytes const& b) { write(mirrorFd, b); }
  // One message refused with `error` and the connection open; the copy as
  // before but for the probe and the entries of VLAN 10 named in `applied`,
  // each with its own record.
  void expectRefusedAlone(std::string const& error, std::vector<char const*> const& applied = {});

  Mox::Ptr<VlanPhyIntfStatusDir> source;
  Mox::Ptr<VlanPhyIntfCodefState> sourceState;
  int publisherFd = -1;
  int mirrorFd = -1;
  Mox::Ptr<NboAttrLog> publisher;
  Mox::Ptr<Mox::AttrLogMirror> mirror = new Mox::AttrLogMirror();
  VlanPhyIntfStatusDir* dir = nullptr;
  VlanPhyIntfCodefState* state = nullptr;
  Ids ids;
  Snapshot before;
  std::vector<std::string> errors;
  std::vector<std::string> closed;
  std::vector<std::string> publisherErrors;
};

// A valid message written after each bad one, in the same write: it is
// applied, so the bad frame was consumed exactly and the connection lives.
Bytes probe(Ids const& id) { return entrySet(id.vlan20, "Ethernet6", record("Ethernet6")); }
// `s` with the entry probe() sets.
Snapshot withProbe(Snapshot s) {
  s.statuses[20]["Ethernet6"] = record("Ethernet6");
  return s;
}

void ReplicationWire::expectRefusedAlone(std::string const& error, std::vector<char const*> const& applied) {
  EXPECT_EQ(errors, std::vector<std::string>{error});
  EXPECT_TRUE(log()->isOpen());
  Snapshot expected = withProbe(before);
  for (char const* name : applied) expected.statuses[10][name] = record(name);
  EXPECT_EQ(copy(), expected);
}

// The frame's length written anew over its first four bytes.
void relength(Bytes& b) {
  std::uint32_t const length = static_cast<std::uint32_t>(b.size() - 4);
  for (int k = 0; k < 4; ++k) b[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
}

struct Rejected {
  char const* name;
  Bytes (*bad)(Ids const&);
  char const* error;
};
void PrintTo(Rejected const& c, std::ostream* os) { *os << c.name; }

constexpr char const* vlanRange = "VlanId::value < 1 or > 4094 not allowed";
constexpr char const* truncated = "attribute log input truncated";

Rejected const rejectedCases[] = {
    {"AnnouncedVlan0",
     [](Ids const& i) {
       return announce(i.dir, 0, {101, 0});
     },
     vlanRange},
    {"AnnouncedVlan4095",
     [](Ids const& i) {
       return announce(i.dir, 4095, {101, 0});
     },
     vlanRange},
    {"DeletedVlan0", [](Ids const& i) { return vlanDel(i.dir, 0); }, vlanRange},
    {"DeletedVlan4095", [](Ids const& i) { return vlanDel(i.dir, 4095); }, vlanRange},
    {"AnnouncedWithEvenEntityId",
     [](Ids const& i) {
       return announce(i.dir, 30, {100, 0});
     },
     "attribute log input: element without a valid entity id"},
    {"NewEntryTagOnEgress77",
     [](Ids const& i) { return entrySet(i.vlan10, intfValue("Ethernet9"), intfValue("Ethernet9"), 77, 1); },
     "invalid Bridging::TagOnEgress value 77"},
    {"ChangedEntryTrafficDirection4",
     [](Ids const& i) { return entrySet(i.vlan10, intfValue("Ethernet1"), intfValue("Ethernet1"), 2, 4); },
     "invalid Bridging::AllowedTrafficDirection value 4"},
    {"EntryKeyOfUnknownKind",
     [](Ids const& i) { return entrySet(i.vlan10, 0xF000000000000000u, intfValue("Ethernet1"), 2, 1); },
     "invalid IntfId value 0xf000000000000000: unknown kind"},
    {"EntryKeyOfUnknownKindAsItsOwnBridgingIntf",
     [](Ids const& i) { return entrySet(i.vlan10, 0xF000000000000000u, 0xF000000000000000u, 2, 1); },
     "invalid IntfId value 0xf000000000000000: unknown kind"},
    {"EntryCutAfterBridgingIntf",
     [](Ids const& i) {
       return message(i.vlan10, intf, 1, 0, 0, [](Mox::NboOut const& o) {
         o->u64(intfValue("Ethernet9"));
         o->u64(intfValue("Ethernet9"));
       });
     },
     truncated},
    {"AnnouncementCutAfterVlanId",
     [](Ids const& i) { return message(i.dir, status, 1, 0, 151, [](Mox::NboOut const& o) { o->u16(30); }); },
     truncated},
    {"DeletionWithoutVlanId", [](Ids const& i) { return message(i.dir, -status, 1, 0, 0, [](Mox::NboOut const&) {}); },
     truncated},
    {"EntryDeletionCutInKey",
     [](Ids const& i) { return message(i.vlan10, -intf, 1, 0, 0, [](Mox::NboOut const& o) { o->u32(0x10000000); }); },
     truncated},
    {"BoolByte2InIsNondestructing", [](Ids const& i) { return byteValue(i.dir, isNondestructing, 2); },
     "attribute log input: bad bool byte"},
    {"BoolByte2InIdle", [](Ids const& i) { return byteValue(i.state, idle, 2); }, "attribute log input: bad bool byte"},
    {"UnknownEntityId",
     [](Ids const&) {
       return entrySet({999, 0}, "Ethernet9", record("Ethernet9"));
     },
     "attribute log input: no entity with id 999.0"},
    {"MissingClosingToken",
     [](Ids const& i) {
       Bytes b = entrySet(i.vlan10, "Ethernet9", record("Ethernet9"));
       return withByte(b, b.size() - 1, 0);
     },
     "attribute log input: message without its closing token"},
    {"MissingOpeningToken",
     [](Ids const& i) {
       Bytes const b = entrySet(i.vlan10, "Ethernet9", record("Ethernet9"));
       Mox::FrameMessages messages(b.data() + 4, b.size() - 4);
       std::uint8_t const* m = nullptr;
       std::size_t n = 0;
       messages.next(m, n);
       NboAttrLog::In header(m, n);
       header.msgHeader();
       return withByte(b, static_cast<std::size_t>(m - b.data()) + header.position(), 3);
     },
     "attribute log input: message without its opening token"},
    {"UnhandledAttributeOnDirectory",
     [](Ids const& i) { return message(i.dir, 300, 1, 0, 0, [](Mox::NboOut const& o) { o->u16(30); }); },
     "attribute log input: attribute 300 is not replicated"},
    {"UnhandledAttributeOnStatus", [](Ids const& i) { return byteValue(i.vlan10, 258, 1); },
     "attribute log input: attribute 258 is not replicated"},
    {"UnknownTransactionMarker", [](Ids const& i) { return marker(i.dir, status, 7); },
     "attribute log input: transaction marker type 7 unknown"},
    {"SyncMode3", [](Ids const& i) { return message(i.dir, 135, 0, 0, 0, [](Mox::NboOut const& o) { o->u32(3); }); },
     "SyncMode value 3 not allowed"},
    {"BlockWithoutElement", [](Ids const& i) { return block(i.dir, 4, 0, 7); },
     "attribute log input: block prefix 144 without an element"},
    {"BlockLongerThanPayload", [](Ids const& i) { return block(i.dir, 100, 0, status); },
     "attribute log input: offset past the end"},
    {"BlockPayloadOffsetPastTheEnd",
     [](Ids const& i) {
       return block(i.dir, 4, 200, status, [](Mox::NboOut const& o) {
         o->u16(30);
         o << EntityId{101, 0};
       });
     },
     "attribute log input: offset past the end"},
    {"UnknownLogMessage", [](Ids const&) { return byteValue(EntityId::log(), 5, 1); },
     "attribute log input: log message 5 unknown"},
    {"OrphanOfUnknownType",
     [](Ids const&) {
       return message(EntityId::log(), 136, 1, 0, 0, [](Mox::NboOut const& o) {
         o << Mox::PayloadSection{1} << Mox::String8("Durmel::NoSuchType") << Mox::PayloadSection{3};
       });
     },
     "attribute log input: unknown entity type Durmel::NoSuchType"},
};

class ReplicationWireRejected : public ReplicationWire, public ::testing::WithParamInterface<Rejected> {};

TEST_P(ReplicationWireRejected, RefusedWithItsReasonAndChangesNothing) {
  Rejected const& c = GetParam();
  toMirror(c.bad(ids) + probe(ids));
  expectRefusedAlone(c.error);
  EXPECT_EQ(log()->lastError(), c.error);
  EXPECT_TRUE(closed.empty());
}

// The same message between two good ones in one frame: it alone is refused,
// with the same reason, and both neighbours are applied.
TEST_P(ReplicationWireRejected, RefusedAloneInTheMiddleOfAFrame) {
  Rejected const& c = GetParam();
  toMirror(Mox::framedTogether({entrySet(ids.vlan10, "Ethernet7", record("Ethernet7")), c.bad(ids), probe(ids)}));
  expectRefusedAlone(c.error, {"Ethernet7"});
}

INSTANTIATE_TEST_SUITE_P(ReplicationWire, ReplicationWireRejected, ::testing::ValuesIn(rejectedCases),
                         [](::testing::TestParamInfo<Rejected> const& i) { return std::string(i.param.name); });

// A copy that has notifiees of its own tells them every entry the peer
// changes, in order, and nothing of an equal one; a copy without them ends
// up the same.
TEST_F(ReplicationWire, NotifieesOfACopyHearEveryChangeItReceives) {
  TestSupport::Log heard;
  auto listener = TestSupport::watch<TestSupport::StatusRecorder>(dir->status(10), "h", heard);
  Bytes const changes = Mox::framedTogether(
      {entrySet(ids.vlan10, "Ethernet7", record("Ethernet7")), entrySet(ids.vlan10, "Ethernet1", record("Ethernet1")),
       entrySet(ids.vlan10, "Ethernet2", record("Ethernet2")), entryDel(ids.vlan10, "Ethernet7"),
       entrySet(ids.vlan20, "Ethernet8", record("Ethernet8"))});
  toMirror(changes);
  EXPECT_EQ(heard, (TestSupport::Log{"h intf Ethernet7", "h intf Ethernet2", "h intf Ethernet7"}));
  Snapshot expected = before;
  expected.statuses[10]["Ethernet2"] = record("Ethernet2");
  expected.statuses[20]["Ethernet8"] = record("Ethernet8");
  EXPECT_EQ(copy(), expected);
  EXPECT_TRUE(errors.empty());
}

// A long frame of one status's entries, most under one header, with bad
// ones, deletions and other statuses' entries among them: each bad one is
// refused alone with its reason, every message counts, and the copy ends as
// a plain map given the good ones in order says.
TEST_F(ReplicationWire, EntriesUnderOneHeaderAreEachAppliedOrRefusedInOrder) {
  std::mt19937 rng(11);
  std::vector<Bytes> messages;
  std::vector<std::string> expectedErrors;
  std::size_t unframed = 0;  // messages whose tokens are wrong are not counted in
  Snapshot expected = before;
  auto& vlan10 = expected.statuses[10];
  // Entries of VLAN 10 with a field the copy cannot read, each with the
  // reason it is refused.
  auto const badEntry = [&](unsigned which, std::string const& name) -> std::pair<Bytes, std::string> {
    std::uint64_t const id = intfValue(name.c_str());
    std::uint64_t const unknownKind = 0xF000000000000000u;
    std::string const unknownId = "invalid IntfId value 0xf000000000000000: unknown kind";
    switch (which) {
      case 1: return {entrySet(ids.vlan10, id, id, 77, 1), "invalid Bridging::TagOnEgress value 77"};
      case 2: return {entrySet(ids.vlan10, unknownKind, intfValue("Ethernet1"), 2, 1), unknownId};
      case 6: return {entrySet(ids.vlan10, id, unknownKind, 2, 4), unknownId};
      default: return {entrySet(ids.vlan10, id, id, 2, 4), "invalid Bridging::AllowedTrafficDirection value 4"};
    }
  };
  for (int i = 0; i < 600; ++i) {
    std::string const name = "Ethernet" + std::to_string(1 + rng() % 48);
    VlanPhyIntf const v =
        record(rng() % 2 ? "Port-Channel3" : name.c_str(),
               rng() % 2 ? Bridging::tagOnEgressTagged : Bridging::tagOnEgressUntagged,
               rng() % 2 ? Bridging::allowedTrafficDirectionBoth : Bridging::allowedTrafficDirectionEgress);
    unsigned const kind = rng() % 16;
    switch (kind) {
      case 0:
        messages.push_back(entryDel(ids.vlan10, name.c_str()));
        vlan10.erase(name);
        break;
      case 1:
      case 2:
      case 6:
      case 7: {
        auto [bad, reason] = badEntry(kind, name);
        messages.push_back(std::move(bad));
        expectedErrors.push_back(reason);
        break;
      }
      case 3:
        messages.push_back(message(ids.vlan10, intf, 1, 0, 0, [&](Mox::NboOut const& o) {
          o->u64(intfValue(name.c_str()));
          o->u64(intfValue(name.c_str()));
        }));
        expectedErrors.push_back(truncated);
        break;
      case 4: {
        Bytes b = entrySet(ids.vlan10, name.c_str(), v);
        messages.push_back(withByte(b, b.size() - 1, 0));
        expectedErrors.push_back("attribute log input: message without its closing token");
        ++unframed;
        break;
      }
      case 5:
        messages.push_back(entrySet(ids.vlan20, name.c_str(), v));
        expected.statuses[20][name] = v;
        break;
      case 8:
        // Bytes past the record are not read.
        messages.push_back(message(ids.vlan10, intf, 1, 0, 0, [&](Mox::NboOut const& o) {
          o << IntfId(name.c_str()) << v;
          o->u32(0xFFFFFFFFu);
        }));
        vlan10[name] = v;
        break;
      default: messages.push_back(entrySet(ids.vlan10, name.c_str(), v)); vlan10[name] = v;
    }
  }
  std::uint64_t const messagesBefore = log()->messagesIn();
  Bytes const frame = Mox::framedTogether(messages);
  ASSERT_LE(frame.size() - 4, NboAttrLog::maxFrame);
  toMirror(frame + probe(ids));
  expected.statuses[20]["Ethernet6"] = record("Ethernet6");
  EXPECT_EQ(errors, expectedErrors);
  EXPECT_EQ(log()->messagesIn() - messagesBefore, messages.size() + 1 - unframed);
  EXPECT_EQ(copy(), expected);
  EXPECT_TRUE(log()->isOpen());
}

// A message that repeats the header before it whole (a record of one zero
// byte) but lacks what must follow: refused with the reason a full header
// gets, after the good message before it in the frame.
struct ShortRepeat {
  char const* name;
  Bytes message;  // what follows the message's length
  char const* error;
};
void PrintTo(ShortRepeat const& c, std::ostream* os) { *os << c.name; }

ShortRepeat const shortRepeatCases[] = {
    {"HeaderAlone", {0}, truncated},
    {"HeaderAndOpeningToken", {0, 1}, "attribute log input: message without its closing token"},
    {"HeaderAndClosingToken", {0, 3}, "attribute log input: message without its opening token"},
    {"TokensWithoutPayload", {0, 1, 3}, truncated},
    {"ClosingTokenFirst", {0, 3, 1}, "attribute log input: message without its opening token"},
};

class ReplicationWireShortRepeat : public ReplicationWire, public ::testing::WithParamInterface<ShortRepeat> {};

TEST_P(ReplicationWireShortRepeat, RefusedAfterTheMessageItRepeats) {
  ShortRepeat const& c = GetParam();
  Bytes b = entrySet(ids.vlan10, "Ethernet7", record("Ethernet7"));
  b.push_back(static_cast<std::uint8_t>(c.message.size()));
  b = b + c.message;
  relength(b);
  toMirror(b + probe(ids));
  expectRefusedAlone(c.error, {"Ethernet7"});
}

INSTANTIATE_TEST_SUITE_P(ReplicationWire, ReplicationWireShortRepeat, ::testing::ValuesIn(shortRepeatCases),
                         [](::testing::TestParamInfo<ShortRepeat> const& i) { return std::string(i.param.name); });

// Frame lengths that cannot be a frame: the stream cannot be framed again,
// so the connection ends; what follows is never read.
class ReplicationWireGarbage : public ReplicationWire, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(ReplicationWireGarbage, LengthClosesTheConnectionCleanly) {
  std::uint32_t const length = GetParam();
  Mox::NboOut const o(new NboAttrLog::Out());
  o->u32(length);
  for (int i = 0; i < 40; ++i) o->u8(0x5a);
  toMirror(o->bytes() + probe(ids));
  std::string const n = std::to_string(length);
  EXPECT_EQ(errors, std::vector<std::string>{"attribute log input: bad frame length " + n});
  EXPECT_EQ(closed, std::vector<std::string>{"garbage on the connection (frame length " + n + ")"});
  EXPECT_FALSE(log()->isOpen());
  EXPECT_FALSE(publisher->isOpen());
  EXPECT_EQ(copy(), before);
}

INSTANTIATE_TEST_SUITE_P(ReplicationWire, ReplicationWireGarbage,
                         ::testing::Values(0u, 1u, NboAttrLog::minFrame - 1, NboAttrLog::maxFrame + 1, 0xFFFFFFFFu));

// A frame's bytes arriving one at a time are held until the frame is whole.
TEST_F(ReplicationWire, FrameSplitAcrossReadsIsAppliedOnceWhole) {
  Bytes const b = probe(ids);
  for (std::size_t k = 0; k + 1 < b.size(); ++k) {
    log()->received(&b[k], 1);
    ASSERT_EQ(copy(), before) << "after byte " << k;
  }
  log()->received(&b.back(), 1);
  Snapshot expected = withProbe(before);
  EXPECT_EQ(copy(), expected);
  EXPECT_TRUE(errors.empty());
}

// Frames reach the mirror through the socket in pieces cut inside a frame's
// length, inside a body and between frames, one piece longer than a read:
// after each piece, exactly the frames whose last byte has arrived are
// applied, each once.
TEST_F(ReplicationWire, FramesCutAnywhereAcrossWritesAreAppliedWhole) {
  Bytes stream;
  std::vector<std::size_t> ends;  // where each frame ends in the stream
  std::vector<std::pair<int, std::string>> entries;
  for (int k = 0; k < 4000; ++k) {
    int const vlan = k % 2 ? 20 : 10;
    std::string const name = "Ethernet" + std::to_string(100 + k);
    stream = stream + entrySet(vlan == 10 ? ids.vlan10 : ids.vlan20, name.c_str(), record(name.c_str()));
    ends.push_back(stream.size());
    entries.emplace_back(vlan, name);
  }
  std::size_t const cuts[] = {ends[0] + 2, ends[2000] + 10, ends[3000], stream.size()};
  ASSERT_GT(cuts[1] - cuts[0], NboAttrLog::readChunk);
  std::uint64_t const messagesBefore = log()->messagesIn();
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    ASSERT_EQ(::write(publisherFd, stream.data() + from, cut - from), static_cast<ssize_t>(cut - from));
    from = cut;
    auto const whole = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
    // A piece that ends inside a frame leaves the mirror never quiescent:
    // the loop runs until the whole frames are in, and a little longer.
    for (int i = 0; i < 20000 && log()->messagesIn() - messagesBefore < whole; ++i)
      Mox::activityManager()->runOnce(0.001);
    for (int i = 0; i < 5; ++i) Mox::activityManager()->runOnce(0.001);
    Snapshot expected = before;
    for (std::size_t f = 0; f < whole; ++f)
      expected.statuses[entries[f].first][entries[f].second] = record(entries[f].second.c_str());
    ASSERT_EQ(copy(), expected) << "after " << cut << " bytes";
    ASSERT_EQ(log()->messagesIn() - messagesBefore, whole) << "after " << cut << " bytes";
  }
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(log()->quiescent());
}

// A peer that goes away in the middle of a frame: the frames that came whole
// stay applied, the cut one is not, and the connection ends.
TEST_F(ReplicationWire, APeerClosingMidFrameEndsTheConnection) {
  Bytes const cut = probe(ids);
  Bytes const b = entrySet(ids.vlan10, "Ethernet7", record("Ethernet7")) +
                  Bytes(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(cut.size() / 2));
  ASSERT_EQ(::write(publisherFd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  ASSERT_EQ(::shutdown(publisherFd, SHUT_WR), 0);
  settle();
  EXPECT_EQ(closed, std::vector<std::string>{"peer closed the connection"});
  EXPECT_FALSE(mirror->isConnected());
  Snapshot expected = before;
  expected.statuses[10]["Ethernet7"] = record("Ethernet7");
  EXPECT_EQ(copy(), expected);
  EXPECT_TRUE(errors.empty());
}

// A frame that ends inside its last message: the messages before it are
// applied, the cut one is refused, and the next frame is read as usual.
struct CutFrame {
  char const* name;
  std::size_t cut;  // bytes taken off the frame's end
  Bytes tail;       // and put after it: the start of one more message
  char const* error;
};
void PrintTo(CutFrame const& c, std::ostream* os) { *os << c.name; }

CutFrame const cutFrameCases[] = {
    {"InThePayload", 5, {}, "attribute log input: message cut short by the end of its frame"},
    {"AfterTheLengthOfTheLast", 0, {30}, "attribute log input: message cut short by the end of its frame"},
    {"InTheLengthOfTheLast", 0, {0x80}, "attribute log input truncated"},
};

class ReplicationWireCut : public ReplicationWire, public ::testing::WithParamInterface<CutFrame> {};

TEST_P(ReplicationWireCut, OnlyTheCutMessageIsRefused) {
  CutFrame const& c = GetParam();
  Bytes b = Mox::framedTogether(
      {entrySet(ids.vlan10, "Ethernet7", record("Ethernet7")), entrySet(ids.vlan10, "Ethernet8", record("Ethernet8"))});
  b.resize(b.size() - c.cut);
  b = b + c.tail;
  relength(b);
  toMirror(b + probe(ids));
  expectRefusedAlone(
      c.error, c.cut == 0 ? std::vector<char const*>{"Ethernet7", "Ethernet8"} : std::vector<char const*>{"Ethernet7"});
}

INSTANTIATE_TEST_SUITE_P(ReplicationWire, ReplicationWireCut, ::testing::ValuesIn(cutFrameCases),
                         [](::testing::TestParamInfo<CutFrame> const& i) { return std::string(i.param.name); });

// Writes from the peer that holds a read-only copy.
struct ReadOnlyWrite {
  char const* name;
  Bytes (*write)(Ids const&);
  char const* error;
};
void PrintTo(ReadOnlyWrite const& c, std::ostream* os) { *os << c.name; }

#define READ_ONLY "write-update from readonly proxy: "
ReadOnlyWrite const readOnlyCases[] = {
    {"EntrySet", [](Ids const& i) { return entrySet(i.vlan10, "Ethernet9", record("Ethernet9")); },
     READ_ONLY "vlanPhyIntfStatus/10"},
    {"EntryDel", [](Ids const& i) { return entryDel(i.vlan10, "Ethernet1"); }, READ_ONLY "vlanPhyIntfStatus/10"},
    {"ElementAnnounced",
     [](Ids const& i) {
       return announce(i.dir, 30, {101, 0});
     },
     READ_ONLY "vlanPhyIntfStatus"},
    {"ElementDeleted", [](Ids const& i) { return vlanDel(i.dir, 20); }, READ_ONLY "vlanPhyIntfStatus"},
    {"IsNondestructing", [](Ids const& i) { return byteValue(i.dir, isNondestructing, 1); },
     READ_ONLY "vlanPhyIntfStatus"},
    {"Idle", [](Ids const& i) { return byteValue(i.state, idle, 0); }, READ_ONLY "vlanPhyIntfCodefState"},
    {"OrphanReusingTheDirectorysId",
     [](Ids const& i) {
       return message(EntityId::log(), 136, 1, 0, 0, [&](Mox::NboOut const& o) {
         o << Mox::PayloadSection{1} << Mox::String8("Durmel::VlanPhyIntfStatusDir") << Mox::PayloadSection{3}
           << Mox::String8("vlanPhyIntfStatus") << Mox::PayloadSection{4} << i.dir;
       });
     },
     "attribute log input: this log accepts no orphan announcements"},
    // An opening and a closing marker with nothing between are a
    // resynchronisation that received nothing: were they taken, the
    // publisher would delete every element of its own directory (every
    // entry of its own status) and tell the mirror nothing.
    {"EmptyDirectoryResync", [](Ids const& i) { return marker(i.dir, status, 0) + marker(i.dir, status, 2); },
     READ_ONLY "vlanPhyIntfStatus"},
    {"EmptyStatusResync", [](Ids const& i) { return marker(i.vlan10, intf, 0) + marker(i.vlan10, intf, 2); },
     READ_ONLY "vlanPhyIntfStatus/10"},
    // A sync-mode change of full marks the collection, any other mode then
    // deletes what is marked: the same emptying by two other messages.
    {"EmptyDirectoryBySyncModes", [](Ids const& i) { return syncMode(i.dir, 2) + syncMode(i.dir, 0); },
     READ_ONLY "vlanPhyIntfStatus"},
    {"EmptyStatusBySyncModes", [](Ids const& i) { return syncMode(i.vlan10, 2) + syncMode(i.vlan10, 1); },
     READ_ONLY "vlanPhyIntfStatus/10"},
    {"SyncModeOfTheState", [](Ids const& i) { return syncMode(i.state, 1); }, READ_ONLY "vlanPhyIntfCodefState"},
};
#undef READ_ONLY

class ReplicationWireReadOnly : public ReplicationWire, public ::testing::WithParamInterface<ReadOnlyWrite> {};

TEST_P(ReplicationWireReadOnly, PublisherRefusesWritesOfItsReadOnlyPeer) {
  ReadOnlyWrite const& c = GetParam();
  toPublisher(c.write(ids));
  EXPECT_FALSE(publisherErrors.empty());
  for (std::string const& e : publisherErrors) EXPECT_EQ(e, c.error);
  EXPECT_EQ(original(), before);
  EXPECT_EQ(copy(), before);
  EXPECT_TRUE(publisher->isOpen());
  EXPECT_TRUE(log()->isOpen());
  // The publisher still serves its peer.
  source->statusIs(30)->intfIs(IntfId("Ethernet8"), record("Ethernet8"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(copy(), original());
}

INSTANTIATE_TEST_SUITE_P(ReplicationWire, ReplicationWireReadOnly, ::testing::ValuesIn(readOnlyCases),
                         [](::testing::TestParamInfo<ReadOnlyWrite> const& i) { return std::string(i.param.name); });

// An element announced under the entity id of a root entity the log holds
// names two entities with one id; the root entity stays reachable.
// An element announced under a root's entity id is refused: were it taken,
// the element's adapter would replace the root's in the log, later messages
// for the root would go to the element and the copy would no longer follow
// its publisher.
class ReplicationWireIdReuse : public ReplicationWire, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplicationWireIdReuse, ElementUnderARootsEntityIdLeavesTheRootMounted) {
  EntityId const reused = GetParam() ? ids.dir : ids.state;
  toMirror(announce(ids.dir, 30, reused));
  errors.clear();
  toMirror(announce(ids.dir, 40, {301, 0}) + entrySet({301, 0}, "Ethernet7", record("Ethernet7")) +
           byteValue(ids.state, idle, 0));
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_NE(dir->status(40), nullptr);
  EXPECT_EQ(dir->status(40)->intf(IntfId("Ethernet7")), record("Ethernet7"));
  EXPECT_FALSE(state->idle());
}

INSTANTIATE_TEST_SUITE_P(ReplicationWire, ReplicationWireIdReuse, ::testing::Values(true, false),
                         [](::testing::TestParamInfo<bool> const& i) {
                           return std::string(i.param ? "DirectorysId" : "StatesId");
                         });

Bytes orphan(char const* type, Mox::String8 const& name, EntityId eid) {
  return message(EntityId::log(), 136, 1, 0, 0, [&](Mox::NboOut const& o) {
    o << Mox::PayloadSection{1} << Mox::String8(type) << Mox::PayloadSection{3} << name << Mox::PayloadSection{4}
      << eid;
  });
}

// An orphan announced under an entity id that a live copy holds is refused
// like an element under one: were it taken, the holder's copy would no
// longer hear its publisher. The same root announced again keeps its id.
struct OrphanUnderId {
  char const* name;
  char const* type;
  char const* entityName;
  EntityId Ids::*reused;
  bool taken;
};
void PrintTo(OrphanUnderId const& c, std::ostream* os) { *os << c.name; }

OrphanUnderId const orphanUnderIdCases[] = {
    {"OtherDirectoryUnderTheDirectorysId", "Durmel::VlanPhyIntfStatusDir", "other", &Ids::dir, true},
    {"DirectoryUnderTheStatesId", "Durmel::VlanPhyIntfStatusDir", "vlanPhyIntfStatus", &Ids::state, true},
    {"StateUnderAnElementsId", "Durmel::VlanPhyIntfCodefState", "other", &Ids::vlan10, true},
    {"TheDirectoryAgainUnderItsOwnId", "Durmel::VlanPhyIntfStatusDir", "vlanPhyIntfStatus", &Ids::dir, false},
};

class ReplicationWireOrphanId : public ReplicationWire, public ::testing::WithParamInterface<OrphanUnderId> {};

TEST_P(ReplicationWireOrphanId, ALiveIdStaysWithItsHolder) {
  OrphanUnderId const& c = GetParam();
  EntityId const reused = ids.*c.reused;
  std::size_t const copies = mirror->entities();
  toMirror(orphan(c.type, c.entityName, reused));
  std::vector<std::string> expected;
  if (c.taken)
    expected.push_back("attribute log input: entity id " + std::to_string(reused.first) + "." +
                       std::to_string(reused.second) + " is taken");
  EXPECT_EQ(errors, expected);
  EXPECT_EQ(mirror->entities(), copies);
  EXPECT_EQ(copy(), before);
  // Every copy still follows its publisher.
  source->status(10)->intfIs(IntfId("Ethernet9"), record("Ethernet9"));
  source->statusIs(30)->intfIs(IntfId("Ethernet8"), record("Ethernet8"));
  sourceState->idleIs(false);
  ASSERT_TRUE(settle());
  EXPECT_EQ(copy(), original());
  EXPECT_EQ(errors, expected);
}

INSTANTIATE_TEST_SUITE_P(ReplicationWire, ReplicationWireOrphanId, ::testing::ValuesIn(orphanUnderIdCases),
                         [](::testing::TestParamInfo<OrphanUnderId> const& i) { return std::string(i.param.name); });

// VLANs that come and go while the publisher's entity ids run past the end
// of their range: no id comes round to the log's own or to a live entity's
// (the directory's among them), and the mirror stays equal throughout.
TEST_F(ReplicationWire, EntityIdsThatComeRoundSkipTheLiveOnes) {
  Mox::StreamDemux* demux = publisher->streamDemuxer();
  demux->nextEntityIdIs({0xFFFFFFFFu - 2 * 20, 0xFFFFFFFFu});
  for (int i = 0; i < 60; ++i) {
    auto const vlan = static_cast<std::uint16_t>(100 + i);
    source->statusIs(vlan)->intfIs(IntfId("Ethernet1"), record("Ethernet1"));
    if (i % 3 != 0) source->statusDel(static_cast<std::uint16_t>(vlan - 1));
    ASSERT_TRUE(settle());
    ASSERT_EQ(copy(), original()) << "after VLAN " << vlan;
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(publisherErrors.empty()) << publisherErrors.front();
  EXPECT_EQ(entityIdIn(source.ptr(), publisher.ptr()), ids.dir);
  EXPECT_EQ(entityIdIn(sourceState.ptr(), publisher.ptr()), ids.state);
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  bool cameRound = false;
  for (auto st = source->statusIteratorConst(); st; ++st) {
    EntityId const id = entityIdIn(st.ptr(), publisher.ptr());
    ASSERT_TRUE(id.valid());
    EXPECT_FALSE(id == EntityId::log());
    EXPECT_TRUE(seen.insert({id.first, id.second}).second);
    cameRound = cameRound || id.second == 0;
    ASSERT_NE(demux->reactor(id), nullptr);
    EXPECT_EQ(demux->reactor(id)->moxNotifierEntity(), st.ptr());
  }
  EXPECT_TRUE(cameRound);
  EXPECT_EQ(demux->reactor(ids.dir)->moxNotifierEntity(), source.ptr());
}

// Sync-mode changes from the publisher, which writes the mirror's copies: a
// change to full opens a resynchronisation of the collection (everything is
// marked), a change to any other mode closes it (what is still marked goes),
// as the transaction markers do; a close with nothing open deletes nothing.
struct SyncModeChange {
  char const* name;
  Bytes (*frames)(Ids const&);
  void (*expect)(Snapshot&);
  EntityId Ids::*addressed;  // the adapter whose mode is checked
  Mox::SyncMode mode;
};
void PrintTo(SyncModeChange const& c, std::ostream* os) { *os << c.name; }

SyncModeChange const syncModeCases[] = {
    {"EntryAloneChangesNothing", [](Ids const& i) { return syncMode(i.dir, 1) + syncMode(i.vlan10, 0); },
     [](Snapshot&) {}, &Ids::dir, Mox::SyncMode::entry},
    {"FullResendAndCloseKeepsWhatCameAgain",
     [](Ids const& i) { return syncMode(i.dir, 2) + announce(i.dir, 10, i.vlan10) + marker(i.dir, status, 2); },
     [](Snapshot& s) { s.statuses.erase(20); }, &Ids::dir, Mox::SyncMode::full},
    {"FullThenNoneEmptiesTheDirectory", [](Ids const& i) { return syncMode(i.dir, 2) + syncMode(i.dir, 0); },
     [](Snapshot& s) { s.statuses.clear(); }, &Ids::dir, Mox::SyncMode::none},
    {"FullThenEntryOnAStatusKeepsWhatCameAgain",
     [](Ids const& i) {
       return syncMode(i.vlan10, 2) + entrySet(i.vlan10, "Ethernet1", record("Ethernet1")) + syncMode(i.vlan10, 1);
     },
     [](Snapshot& s) { s.statuses[10].erase("Ethernet2"); }, &Ids::vlan10, Mox::SyncMode::entry},
    {"StateTakesItsMode", [](Ids const& i) { return syncMode(i.state, 2); }, [](Snapshot&) {}, &Ids::state,
     Mox::SyncMode::full},
};

class ReplicationWireSyncMode : public ReplicationWire, public ::testing::WithParamInterface<SyncModeChange> {};

TEST_P(ReplicationWireSyncMode, AppliedAsAResynchronisationOfThePublisher) {
  SyncModeChange const& c = GetParam();
  toMirror(c.frames(ids));
  EXPECT_TRUE(errors.empty()) << errors.front();
  Snapshot expected = before;
  c.expect(expected);
  EXPECT_EQ(copy(), expected);
  auto const* sa = log()->streamDemuxer()->reactor(ids.*c.addressed);
  ASSERT_NE(sa, nullptr);
  EXPECT_EQ(sa->syncMode(), c.mode);
  EXPECT_TRUE(publisherErrors.empty());
  // The mirror goes on following its publisher.
  source->statusIs(30)->intfIs(IntfId("Ethernet8"), record("Ethernet8"));
  ASSERT_TRUE(settle());
  expected.statuses[30]["Ethernet8"] = record("Ethernet8");
  EXPECT_EQ(copy(), expected);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(ReplicationWire, ReplicationWireSyncMode, ::testing::ValuesIn(syncModeCases),
                         [](::testing::TestParamInfo<SyncModeChange> const& i) { return std::string(i.param.name); });

// A peer that would make the mirror hold more than its log's limits allow:
// the message that goes past is refused with the reason and the connection
// ends; the copies keep what came before it.
struct PastALimit {
  char const* name;
  void (*limit)(NboAttrLog::Limits&);  // none: the defaults
  Bytes (*frames)(Ids const&);
  char const* error;
  std::size_t statuses, entries, copies;  // what the mirror holds then
};
void PrintTo(PastALimit const& c, std::ostream* os) { *os << c.name; }

Bytes newEntries(EntityId element, int from, int count) {
  Bytes b;
  for (int n = from; n < from + count; ++n) {
    std::string const name = "Ethernet" + std::to_string(n);
    b = b + entrySet(element, name.c_str(), record(name.c_str()));
  }
  return b;
}

PastALimit const pastALimitCases[] = {
    {"EntriesOfOneStatus", nullptr, [](Ids const& i) { return newEntries(i.vlan10, 3, 4100); },
     "attribute log input: vlanPhyIntfStatus/10 holds 4096 elements, the limit of one collection", 2, 4096 + 1, 2},
    {"StatusesOfOneDirectory", [](NboAttrLog::Limits& l) { l.elementsPerCollection = 3; },
     [](Ids const& i) {
       return announce(i.dir, 30, {1001, 0}) + announce(i.dir, 40, {1003, 0});
     },
     "attribute log input: vlanPhyIntfStatus holds 3 elements, the limit of one collection", 3, 3, 2},
    {"ElementsOfTheConnection", [](NboAttrLog::Limits& l) { l.elements = 10; },
     [](Ids const& i) { return newEntries(i.vlan10, 3, 3) + newEntries(i.vlan20, 10, 10); },
     "attribute log input: the copies hold 10 elements, the limit of one connection", 2, 8, 2},
    {"AnEndlessResynchronisation", [](NboAttrLog::Limits& l) { l.elements = 10; },
     [](Ids const& i) { return marker(i.vlan20, intf, 0) + newEntries(i.vlan20, 10, 100); },
     "attribute log input: the copies hold 10 elements, the limit of one connection", 2, 8, 2},
    {"EntitiesOfTheConnection", [](NboAttrLog::Limits& l) { l.entities = 6; },
     [](Ids const& i) {
       return announce(i.dir, 30, {1001, 0}) + announce(i.dir, 40, {1003, 0}) + announce(i.dir, 50, {1005, 0});
     },
     "attribute log input: the copies are 6 entities, the limit of one connection", 4, 3, 2},
    {"OrphansUnderNewNames", nullptr,
     [](Ids const&) {
       Bytes b;
       for (std::uint32_t n = 0; n < 100; ++n)
         b = b + orphan("Durmel::VlanPhyIntfStatusDir", "other" + std::to_string(n), {2001 + 2 * n, 0});
       return b;
     },
     "attribute log input: 64 orphans announced, the limit of one connection", 2, 3, 64},
};

class ReplicationWireLimit : public ReplicationWire, public ::testing::WithParamInterface<PastALimit> {
 protected:
  // The case's bytes handed to the mirror's log by `feed`, under its limits.
  void refusedAndTheConnectionEnds(std::function<void(Bytes const&)> const& feed) {
    PastALimit const& c = GetParam();
    NboAttrLog::Limits limits;
    if (c.limit) c.limit(limits);
    log()->limitsIs(limits);
    feed(c.frames(ids));
    ASSERT_TRUE(settle());
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
    EXPECT_EQ(closed, std::vector<std::string>{std::string("the peer went past a limit: ") + c.error});
    EXPECT_FALSE(log()->isOpen());
    EXPECT_FALSE(publisher->isOpen());
    std::size_t entries = 0;
    for (auto st = dir->statusIteratorConst(); st; ++st) entries += st->intfs();
    EXPECT_EQ(dir->statuses(), c.statuses);
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(mirror->entities(), c.copies);
  }
};

TEST_P(ReplicationWireLimit, RefusedAndTheConnectionEnds) {
  refusedAndTheConnectionEnds([this](Bytes const& b) { log()->received(b.data(), b.size()); });
}

// The same messages packed into frames of several, as a writer packs them:
// the entries of one status follow each other under one header and are
// applied as a run, which may or may not reach the limit within its frame.
TEST_P(ReplicationWireLimit, RefusedAndTheConnectionEndsInFramesOfSeveral) {
  refusedAndTheConnectionEnds([this](Bytes const& b) {
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at + 4 <= b.size();) {
      std::size_t const length =
          (std::size_t{b[at]} << 24) | (std::size_t{b[at + 1]} << 16) | (std::size_t{b[at + 2]} << 8) | b[at + 3];
      frames.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at),
                          b.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
      at += 4 + length;
    }
    // Frames of 700 messages: one of them straddles each limit above 700.
    for (std::size_t at = 0; at < frames.size() && log()->isOpen(); at += 700) {
      auto const from = frames.begin() + static_cast<std::ptrdiff_t>(at);
      Bytes const packed =
          Mox::framedTogether(std::vector<Bytes>(from, from + std::min<std::ptrdiff_t>(700, frames.end() - from)));
      log()->received(packed.data(), packed.size());
    }
  });
}

INSTANTIATE_TEST_SUITE_P(ReplicationWire, ReplicationWireLimit, ::testing::ValuesIn(pastALimitCases),
                         [](::testing::TestParamInfo<PastALimit> const& i) { return std::string(i.param.name); });

// Copies outlive their connection: a server that comes back under new names
// again and again meets the mirror's limit on copies, which the mirror gives
// to each connection it makes.
TEST_F(ReplicationWire, CopiesKeptAcrossReconnectsCountAgainstTheMirrorsLimit) {
  NboAttrLog::Limits limits;
  limits.orphans = 3;
  mirror->limitsIs(limits);
  ASSERT_EQ(log()->limits().orphans, 3u);
  for (char const* name : {"other", "third"}) {
    publisher->close("next server");
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    publisher = NboAttrLog::NboAttrLogIs(fds[0], "publisher");
    mirror->connectFd(fds[1]);
    EXPECT_EQ(log()->limits().orphans, 3u);
    Mox::Ptr<VlanPhyIntfStatusDir> other = VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs(name);
    other->statusIs(30)->intfIs(IntfId("Ethernet3"), record("Ethernet3"));
    publisher->mountIs(other, Mox::serveBitSet);
    ASSERT_TRUE(settle());
  }
  EXPECT_NE(mirror->entity("Durmel::VlanPhyIntfStatusDir", "other"), nullptr);
  EXPECT_EQ(mirror->entity("Durmel::VlanPhyIntfStatusDir", "third"), nullptr);
  EXPECT_EQ(mirror->entities(), 3u);
  EXPECT_EQ(errors, std::vector<std::string>{"attribute log input: the mirror holds 3 copies, its limit"});
  EXPECT_FALSE(log()->isOpen());
  EXPECT_EQ(copy(), before);
}

// Tells whether the status it watches still exists.
class StatusWatcher : public Durmel::VlanPhyIntfStatus::NotifieeConst {};

// A peer that announces a VLAN, makes its copy non-destructing and deletes
// it, again and again: each copy goes once the mirror no longer holds it.
TEST_F(ReplicationWire, ACopyMadeNonDestructingGoesWithItsLastReference) {
  std::vector<Mox::Ptr<StatusWatcher>> watchers;
  for (std::uint32_t n = 0; n < 50; ++n) {
    EntityId const element{1001 + 2 * n, 0};
    Bytes const made = announce(ids.dir, 30, element) + byteValue(element, isNondestructing, 1);
    log()->received(made.data(), made.size());
    ASSERT_NE(dir->status(30), nullptr);
    ASSERT_TRUE(dir->status(30)->isNondestructing());
    Mox::Ptr<StatusWatcher> w(new StatusWatcher());
    w->isWeakReferenceIs(true);
    w->notifierIs(Mox::Ptr<Mox::PtrInterface const>(dir->status(30)));
    watchers.push_back(w);
    Bytes const gone = vlanDel(ids.dir, 30);
    log()->received(gone.data(), gone.size());
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
  for (auto const& w : watchers) EXPECT_EQ(w->moxNotifier(), nullptr);
  EXPECT_EQ(log()->streamDemuxer()->reactors(), 4u);
  EXPECT_EQ(copy(), before);
}

// Thousands of elements that come and go: the mirror's table of adapters
// grows with them and shrinks again once they have gone.
TEST_F(ReplicationWire, TheTableOfAdaptersShrinksAgainWhenElementsGo) {
  Mox::StreamDemux const* demux = log()->streamDemuxer();
  std::size_t const idleBuckets = demux->reactorBuckets();
  std::vector<Bytes> made, gone;
  for (std::uint16_t v = 100; v < 3100; ++v) {
    made.push_back(announce(ids.dir, v, {5001 + 2u * v, 0}));
    gone.push_back(vlanDel(ids.dir, v));
  }
  for (auto const* frames : {&made, &gone}) {
    for (std::size_t at = 0; at < frames->size(); at += 1000) {
      Bytes const b = Mox::framedTogether(std::vector<Bytes>(frames->begin() + static_cast<std::ptrdiff_t>(at),
                                                             frames->begin() + static_cast<std::ptrdiff_t>(at + 1000)));
      log()->received(b.data(), b.size());
    }
    if (frames == &made) {
      EXPECT_EQ(dir->statuses(), 3002u);
      EXPECT_GT(demux->reactorBuckets(), 3000u);
    }
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(copy(), before);
  EXPECT_EQ(demux->reactors(), 4u);
  EXPECT_LE(demux->reactorBuckets(), std::max<std::size_t>(idleBuckets, 64) * 2);
}

// Frames of valid lengths and random bodies, biased towards the ids, attribute
// ids and flags the adapters act on. Whatever they do, the copy holds only
// values the models allow and the log keeps working.
TEST_F(ReplicationWire, RandomFramesLeaveAUsableLogAndValidValues) {
  std::mt19937 gen(20240611u);
  auto rng = [&gen] { return static_cast<std::uint32_t>(gen()); };
  auto pick = [&rng](std::uint32_t n) { return rng() % n; };
  EntityId const knownIds[] = {ids.dir, ids.state, ids.vlan10, ids.vlan20, EntityId::log()};
  Mox::AttributeId const knownAttrs[] = {6, 258, -258, 259, -259, 135, 144, -144, 136};
  std::uint8_t const flags[] = {0, 1, NboAttrLog::controlFlag};

  Bytes batch;
  Mox::NboOut frameBody(new NboAttrLog::Out());
  for (int n = 0; n < 4000; ++n) {
    Mox::NboOut const body(new NboAttrLog::Out());
    // Mostly every header field; now and then some of them, or bit 7.
    std::uint8_t const fields = pick(8) ? 0x7f : static_cast<std::uint8_t>(rng());
    body->u8(fields);
    EntityId const eid = pick(4) ? knownIds[pick(5)] : EntityId{rng() | (pick(2) ? 1u : 0u), rng()};
    if (fields & 0x01) body->varint(eid.first);
    if (fields & 0x02) body->varint(eid.second);
    Mox::AttributeId const attr = pick(8) ? knownAttrs[pick(9)] : static_cast<std::int32_t>(rng());
    if (fields & 0x04) body->svarint(attr);
    if (fields & 0x08) body->u8(pick(8) ? flags[pick(3)] : static_cast<std::uint8_t>(rng()));
    if (fields & 0x10) body->varint(pick(4) ? pick(3) : rng());
    if (fields & 0x20) body->varint(pick(2) ? 151 : rng());
    if (fields & 0x40) body->u8(static_cast<std::uint8_t>(rng()));
    body->u8(pick(16) ? 1 : static_cast<std::uint8_t>(rng()));
    // A copy made non-destructing outlives its removal, by design: the
    // frames here never ask for it, so that nothing is left at the end.
    if (attr == 6 || !(fields & 0x04)) body->u8(pick(2) ? 0 : 2);
    if (pick(2)) {
      // Often a plausible start: a VLAN id in or just outside its range.
      body->u16(static_cast<std::uint16_t>(pick(2) ? pick(4097) : rng()));
    }
    for (std::uint32_t k = pick(40); k; --k) body->u8(static_cast<std::uint8_t>(pick(4) ? pick(4) : rng()));
    body->u8(pick(16) ? 3 : static_cast<std::uint8_t>(rng()));
    // Now and then a length that does not fit the message.
    frameBody->varint(pick(32) ? body->size() : body->size() + pick(3));
    frameBody->append(body->bytes().data(), body->size());
    // One to three messages a frame.
    if (pick(3) && n != 3999) continue;
    Mox::NboOut const frame(new NboAttrLog::Out());
    frame->u32(static_cast<std::uint32_t>(frameBody->size()));
    frame->append(frameBody->bytes().data(), frameBody->size());
    frameBody = new NboAttrLog::Out();
    batch = batch + frame->bytes();
    if (pick(4) == 0 || n == 3999) {
      // Delivered in two pieces cut anywhere.
      std::size_t const cut = pick(static_cast<std::uint32_t>(batch.size() + 1));
      log()->received(batch.data(), cut);
      log()->received(batch.data() + cut, batch.size() - cut);
      batch.clear();
    }
  }
  ASSERT_TRUE(log()->isOpen());
  EXPECT_TRUE(closed.empty());
  EXPECT_EQ(log()->rejected(), errors.size());
  EXPECT_LT(log()->rejected(), 4000u) << "no frame got through to an adapter";

  for (auto st = dir->statusIteratorConst(); st; ++st) {
    EXPECT_EQ(st->vlanId(), st.key());
    for (auto e = st->intfIteratorConst(); e; ++e) {
      EXPECT_NO_THROW(IntfId::fromValue(e.key().value()));
      EXPECT_NO_THROW(IntfId::fromValue(e.value().bridgingIntf().value()));
      EXPECT_LE(static_cast<std::uint32_t>(e.value().tagOnEgress()), 2u);
      EXPECT_LE(static_cast<std::uint32_t>(e.value().allowedTrafficDirection()), 3u);
    }
  }

  // The log still applies valid messages: a new element and an entry in it.
  EntityId const fresh{100001, 5};
  errors.clear();
  toMirror(announce(ids.dir, 4000, fresh) + entrySet(fresh, "Ethernet7", record("Ethernet7")));
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_NE(dir->status(4000), nullptr);
  EXPECT_EQ(dir->status(4000)->intf(IntfId("Ethernet7")), record("Ethernet7"));
}

}  // namespace
