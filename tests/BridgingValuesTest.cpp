/*
 * Checks that VlanId, two enumerations and the VlanPortStatus made of them keep their value
 * through text and a wire buffer, and that bad input is refused with a RangeException. Wire checks
 * write into a fresh Out and read its bytes back through an In, which also lets a test feed in raw
 * numbers or a cut-off buffer. The two case tables drive both the checks of each enumerator and
 * the round trip of all status values. Where the wording of a refusal matters, rangeError turns
 * the exception into its message; elsewhere the exception type is enough.
 */
#include "bridging/VlanId.h"
#include "bridging/VlanPortStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "RangeError.h"

using Bridging::AllowedTrafficDirection;
using Bridging::TagOnEgress;
using Bridging::VlanId;
using Bridging::VlanPortStatus;

namespace {

// The whole message is compared, so construction, text and wire must all refuse with this same
// wording.
constexpr char vlanRangeText[] = "VlanId::value < 1 or > 4094 not allowed";

Mox::Ptr<Mox::NboAttrLog::Out> newOut() { return Mox::Ptr<Mox::NboAttrLog::Out>(new Mox::NboAttrLog::Out()); }

using TestSupport::rangeError;

// An enumerator in each of its forms: the value, its number and its name.
template <class E>
struct EnumCase {
  E value;
  std::uint32_t number;
  char const* name;
};
// AllValuesRoundTrip runs over these rows too, so an enumerator without a row here is missed by
// both tests.
EnumCase<TagOnEgress> const tagCases[] = {
    {Bridging::tagOnEgressUnset, 0, "tagOnEgressUnset"},
    {Bridging::tagOnEgressUntagged, 1, "tagOnEgressUntagged"},
    {Bridging::tagOnEgressTagged, 2, "tagOnEgressTagged"},
};
EnumCase<AllowedTrafficDirection> const directionCases[] = {
    {Bridging::allowedTrafficDirectionUnset, 0, "allowedTrafficDirectionUnset"},
    {Bridging::allowedTrafficDirectionBoth, 1, "allowedTrafficDirectionBoth"},
    {Bridging::allowedTrafficDirectionIngress, 2, "allowedTrafficDirectionIngress"},
    {Bridging::allowedTrafficDirectionEgress, 3, "allowedTrafficDirectionEgress"},
};

// Each case's value from its number, to and from its text, on a stream and
// on the wire as a 32-bit number, read back by `decode`.
template <class E, std::size_t N, class Instance, class Decode>
void expectForms(EnumCase<E> const (&cases)[N], Instance instance, Decode decode) {
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<std::uint32_t>(c.value), c.number);
    EXPECT_EQ(instance(c.number), c.value);
    EXPECT_EQ(valueToStrep(c.value), c.name);
    EXPECT_EQ(Mox::strepToValue<E>(c.name), c.value);
    std::ostringstream os;
    os << c.value;
    EXPECT_EQ(os.str(), c.name);
    auto out = newOut();
    out << c.value;
    ASSERT_EQ(out->size(), 4u);
    Mox::NboAttrLog::In in(out->bytes());
    EXPECT_EQ(in.u32(), c.number);
    // Reading uses up the bytes, so the decoder gets a reader of its own over the same buffer.
    Mox::NboAttrLog::In again(out->bytes());
    EXPECT_EQ(decode(&again), c.value);
  }
}

}  // namespace

TEST(BridgingVlanId, DefaultIsOne) {
  EXPECT_EQ(VlanId().value(), 1u);
  EXPECT_EQ(VlanId(), VlanId(1));
}

TEST(BridgingVlanId, RangeEverywhere) {
  struct Case {
    std::uint16_t number;
    bool valid;
  };
  // Both sides of each limit, 0 and 1, 4094 and 4095, and the largest 16-bit number.
  Case const cases[] = {{0, false}, {1, true}, {2, true}, {4093, true}, {4094, true}, {4095, false}, {65535, false}};
  for (auto const& c : cases) {
    // An empty string stands for no exception. The comparison inside each lambda below is reached
    // only if the number was accepted.
    std::string const expected = c.valid ? "" : vlanRangeText;
    // Construction.
    EXPECT_EQ(rangeError([&] { EXPECT_EQ(VlanId(c.number).value(), c.number); }), expected) << c.number;
    // Text.
    std::string const text = std::to_string(c.number);
    EXPECT_EQ(rangeError([&] { EXPECT_EQ(Mox::strepToValue<VlanId>(text).value(), c.number); }), expected) << text;
    // Wire.
    auto out = newOut();
    // Written as a plain number, since a VlanId of 0 or 4095 cannot be built to be streamed.
    out->u16(c.number);
    Mox::NboAttrLog::In in(out->bytes());
    EXPECT_EQ(rangeError([&] { EXPECT_EQ(VlanId(&in, Mox::StreamBogon{}).value(), c.number); }), expected) << c.number;
  }
  // Wider numbers are checked before narrowing, not wrapped.
  EXPECT_EQ(rangeError([] { VlanId(65537); }), vlanRangeText);
  EXPECT_EQ(rangeError([] { VlanId(-1); }), vlanRangeText);
  // The number is 4294967301; cut to 16 or 32 bits it would be 5, a valid id.
  EXPECT_EQ(rangeError([] { VlanId(std::uint64_t{1} << 32 | 5); }), vlanRangeText);
  EXPECT_EQ(rangeError([] { Mox::strepToValue<VlanId>("70000"); }), vlanRangeText);
  EXPECT_EQ(VlanId(4094u).value(), 4094u);
}

TEST(BridgingVlanId, BadText) {
  // Text is not read just up to the first odd character: "10 x" would then have given a valid 10.
  // Leading blanks, though, are skipped.
  for (char const* bad : {"", "-1", "ten", "0x10", "10 x", "'10'"})
    EXPECT_THROW(Mox::strepToValue<VlanId>(bad), Mox::RangeException) << bad;
  EXPECT_EQ(Mox::strepToValue<VlanId>("  42"), VlanId(42));
}

TEST(BridgingVlanId, ComparisonHashAndStream) {
  std::vector<VlanId> v = {VlanId(4094), VlanId(10), VlanId(1), VlanId(100)};
  std::sort(v.begin(), v.end());
  // The plain ints in the braces convert to VlanId, so the constructor from a number has to stay
  // implicit.
  EXPECT_EQ(v, (std::vector<VlanId>{1, 10, 100, 4094}));
  VlanId const a(10), b(20);
  EXPECT_TRUE(a < b && a <= b && b > a && b >= a && a != b && a <= a && a >= a && a == VlanId(10));
  EXPECT_FALSE(a > b || a >= b || b < a || b <= a || a == b);
  EXPECT_EQ(VlanId(300).hash(), 300u);
  EXPECT_EQ(std::hash<VlanId>()(VlanId(300)), 300u);
  std::ostringstream os;
  os << VlanId(77);
  EXPECT_EQ(os.str(), "77");
}

TEST(BridgingVlanId, TextAndWireRoundTrip) {
  auto out = newOut();
  for (std::uint16_t n : {1, 10, 4094}) {
    EXPECT_EQ(valueToStrep(VlanId(n)), std::to_string(n));
    EXPECT_EQ(Mox::strepToValue<VlanId>(valueToStrep(VlanId(n))), VlanId(n));
    out << VlanId(n);
  }
  // Three ids of two bytes each.
  ASSERT_EQ(out->size(), 6u);
  Mox::NboAttrLog::In in(out->bytes());
  for (std::uint16_t n : {1, 10, 4094}) EXPECT_EQ(VlanId(&in, Mox::StreamBogon{}), VlanId(n));
  // Shows that the three reads together took exactly the bytes written.
  EXPECT_TRUE(in.atEnd());
  // Half of the first id: running out of bytes must raise the same exception type as a number out
  // of range.
  Mox::NboAttrLog::In truncated(out->bytes().data(), 1);
  EXPECT_THROW(VlanId(&truncated, Mox::StreamBogon{}), Mox::RangeException);
}

TEST(BridgingEnums, TagOnEgressForms) {
  expectForms(
      tagCases, [](std::uint32_t n) { return Bridging::TagOnEgressInstance(n); },
      [](Mox::NboAttrLog::In* in) { return Bridging::decodeTagOnEgress(in); });
}

TEST(BridgingEnums, AllowedTrafficDirectionForms) {
  expectForms(
      directionCases, [](std::uint32_t n) { return Bridging::AllowedTrafficDirectionInstance(n); },
      [](Mox::NboAttrLog::In* in) { return Bridging::decodeAllowedTrafficDirection(in); });
}

TEST(BridgingEnums, BadNumbers) {
  struct Case {
    std::uint32_t number;
    char const* tagText;
    // Null where the number is a valid direction, as 3 is; the check below then expects no
    // exception.
    char const* directionText;
  };
  Case const cases[] = {
      {3, "invalid Bridging::TagOnEgress value 3", nullptr},
      {4, "invalid Bridging::TagOnEgress value 4", "invalid Bridging::AllowedTrafficDirection value 4"},
      {7, "invalid Bridging::TagOnEgress value 7", "invalid Bridging::AllowedTrafficDirection value 7"},
      {0xffffffffu, "invalid Bridging::TagOnEgress value 4294967295",
       "invalid Bridging::AllowedTrafficDirection value 4294967295"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(rangeError([&] { Bridging::TagOnEgressInstance(c.number); }), c.tagText);
    EXPECT_EQ(rangeError([&] { Bridging::AllowedTrafficDirectionInstance(c.number); }),
              c.directionText ? c.directionText : "");
    auto out = newOut();
    // The bad number goes in raw, and the decoder must refuse it with the same message as the
    // conversion from a number.
    out->u32(c.number);
    Mox::NboAttrLog::In in(out->bytes());
    EXPECT_EQ(rangeError([&] { Bridging::decodeTagOnEgress(&in); }), c.tagText);
  }
  Mox::NboAttrLog::In empty;
  EXPECT_THROW(Bridging::decodeAllowedTrafficDirection(&empty), Mox::RangeException);
}

TEST(BridgingEnums, BadText) {
  // Names must match exactly, case included, and belong to this enumeration; the message has to
  // quote the refused word.
  for (char const* bad : {"tagged", "TagOnEgressTagged", "tagOnEgressTaggedX", "allowedTrafficDirectionBoth"}) {
    std::string const message = rangeError([&] { Mox::strepToValue<TagOnEgress>(bad); });
    EXPECT_NE(message.find(bad), std::string::npos) << message;
  }
  // Here just the exception type is checked. A number is refused as text even where it is valid on
  // the wire, as 2 is.
  for (char const* bad : {"'tagOnEgressTagged'", "2", "", "tagOnEgressTagged junk"})
    EXPECT_THROW(Mox::strepToValue<TagOnEgress>(bad), Mox::RangeException) << bad;
  for (char const* bad : {"both", "tagOnEgressUnset", "1"})
    EXPECT_THROW(Mox::strepToValue<AllowedTrafficDirection>(bad), Mox::RangeException) << bad;
}

TEST(BridgingVlanPortStatus, DefaultMeansNotInVlan) {
  VlanPortStatus const none;
  EXPECT_TRUE(none.isDefault());
  EXPECT_TRUE(!none);
  EXPECT_EQ(none, VlanPortStatus(Bridging::tagOnEgressUnset, Bridging::allowedTrafficDirectionUnset));
  // One part set is enough to make the status count as not default.
  for (VlanPortStatus const s : {VlanPortStatus(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionUnset),
                                 VlanPortStatus(Bridging::tagOnEgressUnset, Bridging::allowedTrafficDirectionEgress)}) {
    EXPECT_FALSE(s.isDefault());
    EXPECT_FALSE(!s);
    EXPECT_NE(s, none);
  }
}

TEST(BridgingVlanPortStatus, TextForm) {
  VlanPortStatus const s(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionIngress);
  // Attribute names are quoted and enumerators are not, with tagOnEgress first; reading, checked
  // below, is laxer about order and spacing.
  char const* const text =
      "Value('Bridging::VlanPortStatus', ** {'tagOnEgress': tagOnEgressTagged, "
      "'allowedTrafficDirection': allowedTrafficDirectionIngress})";
  EXPECT_EQ(valueToStrep(s), text);
  std::ostringstream os;
  os << s;
  EXPECT_EQ(os.str(), text);
  // Any order, any subset, free spacing; a missing attribute stays unset.
  EXPECT_EQ(
      Mox::strepToValue<VlanPortStatus>(
          " Value ( 'Bridging::VlanPortStatus' , ** { 'allowedTrafficDirection' : allowedTrafficDirectionIngress ,"
          " 'tagOnEgress' : tagOnEgressTagged } ) "),
      s);
  EXPECT_EQ(
      Mox::strepToValue<VlanPortStatus>("Value('Bridging::VlanPortStatus', ** {'tagOnEgress': tagOnEgressUntagged})"),
      VlanPortStatus(Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionUnset));
  EXPECT_EQ(Mox::strepToValue<VlanPortStatus>("Value('Bridging::VlanPortStatus', ** {})"), VlanPortStatus());
}

TEST(BridgingVlanPortStatus, AllValuesRoundTrip) {
  auto out = newOut();
  std::vector<VlanPortStatus> all;
  // Three tags by four directions give 12 values, so the buffer below ends up with 12 * 8 = 96
  // bytes, two 32-bit numbers for each value.
  for (auto const& t : tagCases)
    for (auto const& d : directionCases) all.emplace_back(t.value, d.value);
  for (auto const& s : all) {
    EXPECT_EQ(Mox::strepToValue<VlanPortStatus>(valueToStrep(s)), s) << s;
    out << s;
  }
  ASSERT_EQ(out->size(), 8 * all.size());
  Mox::NboAttrLog::In in(out->bytes());
  for (auto const& s : all) EXPECT_EQ(VlanPortStatus(&in, Mox::StreamBogon{}), s);
  EXPECT_TRUE(in.atEnd());
}

TEST(BridgingVlanPortStatus, BadText) {
  EXPECT_EQ(rangeError([] { Mox::strepToValue<VlanPortStatus>("Value('Bridging::VlanPortStatus', ** {"); }),
            "premature end of value type VlanPortStatus");
  EXPECT_EQ(rangeError([] {
              Mox::strepToValue<VlanPortStatus>("Value('Bridging::VlanPortStatus', ** {'vlan': tagOnEgressTagged})");
            }),
            "VlanPortStatus has no such attribute: vlan");
  // The message must name both the refused word and the attribute it was given for.
  std::string const badField = rangeError(
      [] { Mox::strepToValue<VlanPortStatus>("Value('Bridging::VlanPortStatus', ** {'tagOnEgress': sideways})"); });
  EXPECT_NE(badField.find("sideways"), std::string::npos) << badField;
  EXPECT_NE(badField.find("tagOnEgress"), std::string::npos) << badField;
  // The type name must match in full, nothing may follow the closing bracket, and an enumerator
  // must be given by name, not by number.
  for (char const* bad : {"Value('Bridging::VlanPort', ** {})", "Value('Bridging::VlanPortStatus', ** {}) x", "",
                          "Value('Bridging::VlanPortStatus', ** {'tagOnEgress': 1})"})
    EXPECT_THROW(Mox::strepToValue<VlanPortStatus>(bad), Mox::RangeException) << bad;
}

TEST(BridgingVlanPortStatus, BadWire) {
  struct Case {
    std::uint32_t tag, direction;
  };
  // One bad half each, so both are checked: 3 is a direction but no tag, and 4 is one past the
  // last direction.
  for (Case const c : {Case{3, 1}, Case{1, 4}}) {
    auto out = newOut();
    out->u32(c.tag);
    out->u32(c.direction);
    Mox::NboAttrLog::In in(out->bytes());
    EXPECT_THROW(VlanPortStatus(&in, Mox::StreamBogon{}), Mox::RangeException) << c.tag << " " << c.direction;
  }
  auto out = newOut();
  out << VlanPortStatus(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth);
  // Tries each cut from 0 to 7 of the 8 bytes. With n = 4 the tag is complete and the direction is
  // missing, which must still fail.
  for (std::size_t n = 0; n < out->size(); ++n) {
    Mox::NboAttrLog::In in(out->bytes().data(), n);
    EXPECT_THROW(VlanPortStatus(&in, Mox::StreamBogon{}), Mox::RangeException) << n;
  }
}
