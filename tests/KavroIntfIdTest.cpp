/*
 * Checks that an interface id is one 64-bit value that stands for exactly one name. Names are
 * parsed into values and written back, and values are decoded from the wire and turned into names,
 * so each direction checks the other. Fixed tables cover limits, refusals, ordering and the bit
 * layout, while seeded random runs cover the space between them. The tests share no state and can
 * run in any order; two helpers supply the wire buffers and the decode check.
 */
#include "kavro/IntfId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

using Kavro::EthernetIntfId;
using Kavro::IntfId;
using Kavro::PortChannelIntfId;
using Kavro::SubIntfId;

namespace {

Mox::Ptr<Mox::NboAttrLog::Out> newOut() { return Mox::Ptr<Mox::NboAttrLog::Out>(new Mox::NboAttrLog::Out()); }

// Either decodes `value` to an id that round-trips through its name, or
// rejects it with a range error; anything else fails the test.
bool decodesConsistently(std::uint64_t value) {
  auto out = newOut();
  out->u64(value);
  // The reader works on the bytes held by out, which stays in scope until decoding is done.
  Mox::NboAttrLog::In in(out->bytes());
  IntfId id;
  try {
    id = IntfId(&in, Mox::StreamBogon{});
  } catch (Mox::RangeException const& e) {
    EXPECT_EQ(e.id(), Mox::ExceptionId::range);
    EXPECT_NE(e.message().find("invalid IntfId value 0x"), std::string::npos) << e.message();
    return false;
  }
  // Decoding must not normalise: the bits come back as they went in. With the name check below,
  // this also shows that no second accepted value shares the name.
  EXPECT_EQ(id.value(), value);
  EXPECT_EQ(IntfId(id.name()), id) << std::hex << value << " " << id.name();
  EXPECT_EQ(id.isEmpty(), id.name().empty());
  return true;
}

}  // namespace

TEST(KavroIntfId, EmptyIdIsZero) {
  IntfId const none;
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(none.value(), 0u);
  EXPECT_EQ(none.name(), "");
  EXPECT_EQ(IntfId(""), none);
  EXPECT_EQ(IntfId(Mox::String8()), none);
  // The cast selects the constructor for C strings; a null pointer counts as the empty name.
  EXPECT_EQ(IntfId(static_cast<char const*>(nullptr)), none);
  // Number 0 is a real port. Its kind and component count are non-zero bits, giving
  // 0x1000'0000'0040'0000, so it cannot be confused with the empty id.
  EXPECT_FALSE(IntfId("Ethernet0").isEmpty());
}

TEST(KavroIntfId, AcceptedNamesRoundTrip) {
  // clang-format off
  std::vector<std::string> const names = {
      "Ethernet0",          "Ethernet1",          "Ethernet65535",        "Ethernet3/1",
      "Ethernet1/0",        "Ethernet0/0/0",      "Ethernet65535/1023/1023", "Ethernet10.1",
      "Ethernet1/2/3.4194303", "Ethernet7/1023.77", "Port-Channel1",        "Port-Channel65535",
      "Port-Channel5.100",  "Port-Channel65535.4194303",
  };
  // clang-format on
  std::unordered_set<std::uint64_t> values;
  for (auto const& name : names) {
    IntfId const id(name);
    EXPECT_EQ(id.name(), name);
    EXPECT_FALSE(id.isEmpty()) << name;
    EXPECT_EQ(IntfId(Mox::String8(name)), id) << name;
    // Names that differ only by a zero component, such as Ethernet1 and Ethernet1/0, must still
    // get different values; the component count in the value separates them.
    EXPECT_TRUE(values.insert(id.value()).second) << "value shared by " << name;
  }
}

// Random names built as text from random numbers; parsing and naming must
// give the text back, and distinct texts distinct ids.
TEST(KavroIntfId, RandomValidNamesRoundTrip) {
  // The fixed seed repeats the same engine sequence on each run, so a failure can be reproduced.
  std::mt19937_64 rng(20240611);
  auto pick = [&rng](std::uint32_t lo, std::uint32_t hi) {
    return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
  };
  std::unordered_set<std::string> seen;
  std::unordered_set<std::uint64_t> values;
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    // About one name in four is a port channel. Its numbers start at 1 because Port-Channel0 is
    // refused, while Ethernet numbers start at 0.
    if (pick(0, 3) == 0) {
      name = "Port-Channel" + std::to_string(pick(1, 65535));
    } else {
      name = "Ethernet" + std::to_string(pick(0, 65535));
      std::uint32_t const extra = pick(0, 2);
      for (std::uint32_t k = 0; k < extra; ++k) name += "/" + std::to_string(pick(0, 1023));
    }
    // Half of the names get a subinterface number, from 1 up since ".0" is not a valid name.
    if (pick(0, 1)) name += "." + std::to_string(pick(1, SubIntfId::maxNumber));
    IntfId const id(name);
    ASSERT_EQ(id.name(), name);
    // The generator may repeat a name, and a repeat rightly gives the same value, so only the
    // first occurrence has to bring a new one.
    if (seen.insert(name).second) {
      EXPECT_TRUE(values.insert(id.value()).second) << name;
    }
  }
}

TEST(KavroIntfId, RejectedNames) {
  // clang-format off
  char const* const names[] = {
      "Ethernet03",     "Ethernet00",       "Ethernet1/01",      "Ethernet1.01",      "Port-Channel01",
      "Ethernet",       "Ethernet/1",       "Ethernet1/",        "Ethernet1//2",      "Ethernet1.",
      "ethernet1",      "Eth1",             "Foo1",              "port-channel1",     "PortChannel1",
      "Ethernet65536",  "Ethernet1/1024",   "Ethernet1/1/1024",  "Ethernet1/2/3/4",   "Ethernet1.4194304",
      "Ethernet99999999999999999999999",    "Ethernet1.0",       "Port-Channel1.0",   "Port-Channel0",
      "Port-Channel",   "Port-Channel65536", "Port-Channel1/2",  "Ethernet1x",        "Ethernet1 ",
      " Ethernet1",     "Ethernet-1",       "Ethernet+1",        "Ethernet1.1.1",     "Ethernet1.2/3",
      "Ethernet1\n",    "Ethernet\xc2\xb9",
  };
  // clang-format on
  for (char const* name : names) {
    // The table holds numbers one past each limit (65536, 1024, 4194304), a number too long for 64
    // bits, and stray characters before and after a valid name. A parser that wrapped around or
    // stopped at the first odd character would accept some of them.
    try {
      IntfId const id(name);
      ADD_FAILURE() << "accepted '" << name << "' as " << std::hex << id.value();
    } catch (Mox::RangeException const& e) {
      // Finding the prefix with rfind from position 0 gives 0 only if the message starts with it;
      // the reason after the colon is left open here.
      EXPECT_EQ(e.message().rfind("invalid interface name " + Mox::valueToStrep(Mox::String8(name)) + ": ", 0), 0u)
          << e.message();
    }
  }
}

TEST(KavroIntfId, RejectionSaysWhy) {
  try {
    IntfId("Foo1");
    FAIL();
  } catch (Mox::RangeException const& e) {
    EXPECT_EQ(e.message(), "invalid interface name 'Foo1': unknown interface kind (expected Ethernet or Port-Channel)");
  }
  // The inner handler checks the text and rethrows, so the outer check still sees the exception
  // and its type. Without the rethrow it would report that nothing was thrown.
  EXPECT_THROW(
      {
        try {
          IntfId("Ethernet03");
        } catch (Mox::RangeException const& e) {
          EXPECT_NE(e.message().find("leading zero"), std::string::npos) << e.message();
          throw;
        }
      },
      Mox::RangeException);
}

TEST(KavroIntfId, Recognition) {
  struct Case {
    char const* name;
    bool ethernet, portChannel, sub;
    char const* parent;
  };
  // At most one of the three kinds applies: a subinterface is neither Ethernet nor a port channel,
  // whatever its parent is. An id that is not a subinterface is its own parent, the empty id
  // included.
  Case const cases[] = {
      {"", false, false, false, ""},
      {"Ethernet1", true, false, false, "Ethernet1"},
      {"Ethernet0/0/0", true, false, false, "Ethernet0/0/0"},
      {"Ethernet1/2.3", false, false, true, "Ethernet1/2"},
      {"Ethernet4/5/6.4194303", false, false, true, "Ethernet4/5/6"},
      {"Port-Channel1", false, true, false, "Port-Channel1"},
      {"Port-Channel65535", false, true, false, "Port-Channel65535"},
      {"Port-Channel10.20", false, false, true, "Port-Channel10"},
  };
  for (auto const& c : cases) {
    IntfId const id(c.name);
    EXPECT_EQ(EthernetIntfId::isEthernetIntfId(id), c.ethernet) << c.name;
    EXPECT_EQ(PortChannelIntfId::isPortChannelIntfId(id), c.portChannel) << c.name;
    EXPECT_EQ(SubIntfId::isSubIntfId(id), c.sub) << c.name;
    EXPECT_EQ(SubIntfId::parentIntfId(id).name(), c.parent) << c.name;
  }
}

TEST(KavroIntfId, BuildSubinterface) {
  struct Case {
    char const* parent;
    std::uint32_t number;
  };
  Case const good[] = {{"Ethernet1", 1}, {"Ethernet1/2/3", 4194303}, {"Port-Channel9", 100}};
  for (auto const& c : good) {
    IntfId const sub = SubIntfId::subIntfId(IntfId(c.parent), c.number);
    // Building from parts must give the same id as parsing the joined text.
    EXPECT_EQ(sub, IntfId(std::string(c.parent) + "." + std::to_string(c.number)));
    EXPECT_EQ(SubIntfId::parentIntfId(sub), IntfId(c.parent));
    EXPECT_EQ(sub.subIntfNumber(), c.number);
  }
  // Refused are an empty parent, a parent that is itself a subinterface, and numbers outside 1 to
  // 4194303. 4194304 is 2 to the power 22 and would spill from the 22-bit subinterface field into
  // the component count above it.
  Case const bad[] = {{"", 1},          {"Ethernet1.2", 3},     {"Port-Channel1.1", 1},
                      {"Ethernet1", 0}, {"Ethernet1", 4194304}, {"Port-Channel1", 0xffffffffu}};
  for (auto const& c : bad)
    EXPECT_THROW(SubIntfId::subIntfId(IntfId(c.parent), c.number), Mox::RangeException) << c.parent << " " << c.number;
}

TEST(KavroIntfId, OrderIsNatural) {
  // Numbers compare as numbers, so Ethernet1.2 comes before Ethernet1.10. A port's subinterfaces
  // come before its deeper components: Ethernet1.10 is less than Ethernet1/0.
  std::vector<std::string> const ordered = {
      "",
      "Ethernet0",
      "Ethernet1",
      "Ethernet1.1",
      "Ethernet1.2",
      "Ethernet1.10",
      "Ethernet1/0",
      "Ethernet1/1",
      "Ethernet1/1/1",
      "Ethernet1/1/2",
      "Ethernet1/2",
      "Ethernet1/10",
      "Ethernet2",
      "Ethernet10",
      "Ethernet10/1",
      "Ethernet65535/1023/1023.4194303",
      "Port-Channel1",
      "Port-Channel1.5",
      "Port-Channel2",
      "Port-Channel10",
  };
  std::vector<IntfId> ids;
  for (auto const& n : ordered) ids.push_back(IntfId(n));
  std::vector<IntfId> shuffled = ids;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, ids);
  // Each neighbouring pair must be strictly ordered in one direction only. Comparing the sorted
  // list alone would not test the two directions separately.
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
    EXPECT_TRUE(ids[i] < ids[i + 1]) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_TRUE(ids[i] != ids[i + 1]);
    EXPECT_FALSE(ids[i + 1] < ids[i]);
  }
}

// The value crosses process boundaries, so its layout is pinned here.
TEST(KavroIntfId, ValueLayoutIsStable) {
  struct Case {
    char const* name;
    std::uint64_t value;
  };
  // From the top: 4 bits of kind, 16 bits of first component, 10 each of second and third, 2 of
  // component count and 22 of subinterface. In Ethernet2/3/4.5 the 0xc of 200c is 3 shifted left
  // by two, the 04 after it is the third component, c0 holds count 3 and the last digit is 5. With
  // this field order, comparing values as integers gives the natural order of names.
  Case const cases[] = {
      {"", 0},
      {"Ethernet1", 0x1000'1000'0040'0000ull},
      {"Ethernet3/1", 0x1000'3004'0080'0000ull},
      {"Ethernet2/3/4.5", 0x1000'200c'04c0'0005ull},
      {"Port-Channel7.9", 0x2000'7000'0040'0009ull},
  };
  for (auto const& c : cases) {
    IntfId const id(c.name);
    EXPECT_EQ(id.value(), c.value) << c.name;
    std::uint8_t bytes[8];
    id.storedBytes(bytes);
    // The stored bytes run from least to most significant, whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], static_cast<std::uint8_t>(c.value >> (8 * i))) << c.name << i;
    EXPECT_EQ(IntfId::fromValue(c.value), id);
  }
}

TEST(KavroIntfId, HashSpreadsLowBits) {
  // Ids of one chassis differ in a few middle bits; their hashes must still
  // fill the low-bit buckets evenly.
  constexpr int buckets = 256;
  std::vector<int> count(buckets);
  std::unordered_set<std::uint32_t> hashes;
  int n = 0;
  // 16 slots, 64 ports and 4 subinterface choices make 4096 ids, where 0 stands for no
  // subinterface.
  for (int slot = 1; slot <= 16; ++slot)
    for (int port = 1; port <= 64; ++port)
      for (int sub : {0, 1, 2, 100}) {
        std::string name = "Ethernet" + std::to_string(slot) + "/" + std::to_string(port);
        if (sub) name += "." + std::to_string(sub);
        std::uint32_t const h = IntfId(name).hash();
        ++count[h % buckets];
        hashes.insert(h);
        ++n;
      }
  // No two of these ids may share even the full 32-bit hash.
  EXPECT_EQ(static_cast<int>(hashes.size()), n);
  int const expected = n / buckets;
  // 4096 ids over 256 buckets average 16, so no bucket may hold more than 32 and none may stay
  // empty.
  EXPECT_LE(*std::max_element(count.begin(), count.end()), 2 * expected);
  EXPECT_GE(*std::min_element(count.begin(), count.end()), 1);
  EXPECT_EQ(std::hash<IntfId>()(IntfId("Ethernet1")), IntfId("Ethernet1").hash());
}

TEST(KavroIntfId, StreamWritesName) {
  std::ostringstream os;
  os << IntfId("Port-Channel4.2") << "|" << IntfId();
  EXPECT_EQ(os.str(), "Port-Channel4.2|");
}

TEST(KavroIntfId, TextRoundTrip) {
  for (char const* name : {"", "Ethernet3", "Ethernet1/2/3.4", "Port-Channel12.1"}) {
    IntfId const id(name);
    Mox::String8 const text = valueToStrep(id);
    // The text form puts the name in single quotes, so even the empty id has a visible form, two
    // quotes with nothing between them.
    EXPECT_EQ(text, "'" + std::string(name) + "'");
    EXPECT_EQ(Mox::strepToValue<IntfId>(text), id) << text;
  }
  // Reading is more lenient than writing: leading spaces and double quotes are accepted. Missing
  // or unclosed quotes, an invalid name inside them and text after the closing quote are not.
  EXPECT_EQ(Mox::strepToValue<IntfId>("  \"Ethernet3\""), IntfId("Ethernet3"));
  for (char const* bad : {"'Foo1'", "Ethernet3", "'Ethernet3", "'Ethernet03'", "'Ethernet3' x"})
    EXPECT_THROW(Mox::strepToValue<IntfId>(bad), Mox::RangeException) << bad;
}

TEST(KavroIntfId, WireRoundTrip) {
  std::vector<IntfId> const ids = {IntfId(), IntfId("Ethernet1"), IntfId("Ethernet65535/1023/1023.4194303"),
                                   IntfId("Port-Channel3"), IntfId("Port-Channel3.3")};
  auto out = newOut();
  for (auto const& id : ids) out << id;
  // Each id takes exactly 8 bytes, the empty one too, with no length or separator between them, so
  // the reader has to take them in the order written.
  ASSERT_EQ(out->size(), 8 * ids.size());
  Mox::NboAttrLog::In in(out->bytes());
  for (auto const& id : ids) EXPECT_EQ(IntfId(&in, Mox::StreamBogon{}), id);
  EXPECT_TRUE(in.atEnd());
}

TEST(KavroIntfId, TruncatedWireInput) {
  auto out = newOut();
  out << IntfId("Ethernet5/6");
  // Tries each proper prefix of the 8 bytes, from nothing to 7; a short read must throw and not
  // yield an id from partial data.
  for (std::size_t n = 0; n < out->size(); ++n) {
    Mox::NboAttrLog::In in(out->bytes().data(), n);
    EXPECT_THROW(IntfId(&in, Mox::StreamBogon{}), Mox::RangeException) << n;
  }
}

TEST(KavroIntfId, ForgedValuesRejected) {
  std::uint64_t const forged[] = {
      0x3000'1000'0040'0000ull,  // unknown kind
      0xf000'0000'0000'0000ull,  // unknown kind
      0x0000'0000'0000'0001ull,  // no kind, subinterface set
      0x0000'1000'0040'0000ull,  // no kind, components set
      0x1000'1000'0000'0000ull,  // Ethernet without components
      0x1000'1004'0040'0000ull,  // second component beyond count 1
      0x1000'1004'0180'0000ull,  // third component beyond count 2 (count 2, c3 set)
      0x2000'1000'0080'0000ull,  // Port-Channel with two components
      0x2000'0000'0040'0000ull,  // Port-Channel 0
      0x2000'1004'0040'0000ull,  // Port-Channel with a second component
  };
  // The stream constructor and fromValue must refuse the same values. In 0x2000'1000'0080'0000,
  // for example, the count field holds 2, which only an Ethernet id may have.
  for (std::uint64_t v : forged) {
    EXPECT_FALSE(decodesConsistently(v)) << std::hex << v;
    EXPECT_THROW(IntfId::fromValue(v), Mox::RangeException) << std::hex << v;
  }
}

TEST(KavroIntfId, FuzzedWireValues) {
  std::mt19937_64 rng(4242);
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    std::uint64_t v = rng();
    // Half with a known kind and a small count so valid ids come up often.
    if (i % 2) {
      // Replaces the top four bits with kind 0, 1 or 2. Among the rounds that also lose their
      // second and third components, i = 1 gives Ethernet, 5 a port channel and 9 no kind at all.
      v = (v & ~(0xfull << 60)) | (std::uint64_t(i % 3) << 60);
      if (i % 4 == 1) v &= ~(0xfffffull << 24);  // no second or third component
    }
    accepted += decodesConsistently(v);
  }
  // Guards the test itself: if nearly all values were refused, the round trip of accepted ones
  // would hardly be exercised.
  EXPECT_GT(accepted, 100);
}
