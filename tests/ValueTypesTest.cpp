// Text, order, hash and wire forms of the library's value types.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RangeError.h"
#include "model/LagVidIntf.h"
#include "model/VlanPhyIntf.h"
#include "model/VlanPort.h"

using namespace Durmel;
using Bridging::VlanId;
using Kavro::IntfId;

namespace {

// Starts from a default VlanPort and sets both fields through the setters. An empty intf gives the
// same value as leaving the interface at its default, which the parser cases below depend on.
VlanPort vlanPort(std::uint16_t vlan, char const* intf) {
  VlanPort p;
  p.vlanIdIs(VlanId(vlan));
  p.intfIs(IntfId(intf));
  return p;
}

using TestSupport::rangeError;

// Builds T with its decoding constructor, the one taking an input stream and a StreamBogon tag.
// The atEnd check catches a decoder that reads fewer bytes than the encoder wrote, even where the
// resulting value would compare equal.
template <class T>
T decode(Mox::Ptr<Mox::NboAttrLog::Out> const& out) {
  Mox::NboAttrLog::In in(out->bytes());
  T v(&in, Mox::StreamBogon());
  EXPECT_TRUE(in.atEnd());
  return v;
}

// T needs ==, operator<<, the strep functions and a decoding constructor. The text is parsed back
// and must also match what operator<< prints, so the two text paths cannot drift apart.
template <class T>
void expectTextAndWireRoundTrip(T const& v) {
  Mox::String8 text = valueToStrep(v);
  EXPECT_EQ(Mox::strepToValue<T>(text), v) << text;
  std::ostringstream os;
  os << v;
  EXPECT_EQ(os.str(), text);
  Mox::Ptr<Mox::NboAttrLog::Out> out(new Mox::NboAttrLog::Out);
  out << v;
  EXPECT_EQ(decode<T>(out), v) << text;
  // Every shorter prefix is truncated input.
  for (std::size_t n = 0; n < out->size(); ++n) {
    // A fresh reader for each length, since decoding consumes it. The loop stops one short of the
    // full size, so an encoding of 10 bytes would be tried at lengths 0 to 9, and none of them may
    // yield a value.
    Mox::NboAttrLog::In in(out->bytes().data(), n);
    EXPECT_THROW(T(&in, Mox::StreamBogon()), Mox::RangeException) << text << " cut at " << n;
  }
}

}  // namespace

TEST(ValueTypes, TextForms) {
  // The default VLAN id is 1 rather than 0, because 0 lies outside the accepted range of 1 to
  // 4094.
  EXPECT_EQ(valueToStrep(VlanPort()), "Value('Durmel::VlanPort', ** {'vlanId': 1, 'intf': ''})");
  EXPECT_EQ(valueToStrep(vlanPort(10, "Ethernet3")),
            "Value('Durmel::VlanPort', ** {'vlanId': 10, 'intf': 'Ethernet3'})");
  // The interface key is intfId here but intf in VlanPort; the parser refuses the other spelling,
  // as ParseErrors checks.
  EXPECT_EQ(valueToStrep(LagVidIntf(VlanId(4094), IntfId("Port-Channel7.20"))),
            "Value('Durmel::LagVidIntf', ** {'vlanId': 4094, 'intfId': 'Port-Channel7.20'})");
  // Enumeration values are written as bare words, while interface names are quoted.
  EXPECT_EQ(valueToStrep(VlanPhyIntf(IntfId("Port-Channel2"), Bridging::tagOnEgressTagged,
                                     Bridging::allowedTrafficDirectionBoth)),
            "Value('Durmel::VlanPhyIntf', ** {'bridgingIntf': 'Port-Channel2', 'tagOnEgress': tagOnEgressTagged, "
            "'allowedTrafficDirection': allowedTrafficDirectionBoth})");
}

TEST(ValueTypes, RoundTripsIncludingDefaults) {
  for (auto const& v :
       {VlanPort(), vlanPort(1, "Ethernet1"), vlanPort(4094, "Ethernet48/4"), vlanPort(7, "Port-Channel1.3")})
    expectTextAndWireRoundTrip(v);
  for (auto const& v : {LagVidIntf(), LagVidIntf(VlanId(4094), IntfId("Port-Channel9")),
                        LagVidIntf(VlanId(2), IntfId("Port-Channel9.100"))})
    expectTextAndWireRoundTrip(v);
  for (auto const& v :
       {VlanPhyIntf(),
        VlanPhyIntf(IntfId("Ethernet5"), Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionIngress),
        VlanPhyIntf(IntfId(), Bridging::tagOnEgressUnset, Bridging::allowedTrafficDirectionEgress)})
    expectTextAndWireRoundTrip(v);
}

TEST(ValueTypes, ParserAcceptsAnyWhiteSpaceOrderAndSubset) {
  struct Case {
    char const* text;
    VlanPort expected;
  };
  // Attributes are matched by name, and one that is absent keeps its default, so a text with only
  // intf yields VLAN 1. A repeated key is no error: the later value wins, so 3 followed by 9 gives
  // 9.
  for (Case const& c : std::vector<Case>{
           {"Value('Durmel::VlanPort', ** {})", VlanPort()},
           {"Value('Durmel::VlanPort',**{'vlanId':5,'intf':'Ethernet2'})", vlanPort(5, "Ethernet2")},
           {"  Value ( 'Durmel::VlanPort' ,\n ** {  'intf' : 'Ethernet2' , 'vlanId' : 5 } ) ",
            vlanPort(5, "Ethernet2")},
           {"Value('Durmel::VlanPort', ** {'intf': 'Ethernet2'})", vlanPort(1, "Ethernet2")},
           {"Value('Durmel::VlanPort', ** {'vlanId': 3, 'vlanId': 9})", vlanPort(9, "")},
       }) {
    EXPECT_EQ(Mox::strepToValue<VlanPort>(c.text), c.expected) << c.text;
  }
}

TEST(ValueTypes, ParseErrors) {
  // This text is 65 characters long, so the x appended in the first case stands at column 65:
  // columns count from zero.
  std::string const full = valueToStrep(vlanPort(10, "Ethernet3"));
  struct Case {
    std::function<void()> parse;
    std::string error;
  };
  std::vector<Case> cases{
      {[&] { Mox::strepToValue<VlanPort>(full + "x"); },
       "junk at column " + std::to_string(full.size()) + " deserializing " + full + "x"},
      {[] { Mox::strepToValue<VlanPort>("Value('Durmel::VlanPort', ** {"); }, "premature end of value type VlanPort"},
      {[] { Mox::strepToValue<LagVidIntf>("Value('Durmel::LagVidIntf', ** {"); },
       "premature end of value type LagVidIntf"},
      {[] { Mox::strepToValue<VlanPhyIntf>("Value('Durmel::VlanPhyIntf', ** { "); },
       "premature end of value type VlanPhyIntf"},
      {[] { Mox::strepToValue<LagVidIntf>("Value('Durmel::LagVidIntf', ** {'intf': 'Ethernet1'})"); },
       "LagVidIntf has no such attribute: intf"},
      {[] { Mox::strepToValue<VlanPort>("Value('Durmel::VlanPort', ** {'vlan': 1})"); },
       "VlanPort has no such attribute: vlan"},
      {[] { Mox::strepToValue<VlanPhyIntf>("Value('Durmel::VlanPhyIntf', ** {'hash': 1})"); },
       "VlanPhyIntf has no such attribute: hash"},
  };
  for (auto const& c : cases) {
    // A try block instead of EXPECT_THROW, because the whole message is compared. Changing the
    // wording of one of these errors therefore breaks the test.
    try {
      c.parse();
      ADD_FAILURE() << "no error, expected " << c.error;
    } catch (Mox::RangeException const& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  // Errors whose wording belongs to the readers: only that they are range errors.
  for (char const* bad :
       {"Value('Durmel::VlanPort', ** {'vlanId': 1,})", "Value('Durmel::LagVidIntf', ** {'vlanId': 1})",
        "Value('Durmel::VlanPort' ** {})", "Value('Durmel::VlanPort', ** {'vlanId': 0})",
        "Value('Durmel::VlanPort', ** {'intf': 'Bogus1'})", "Value('Durmel::VlanPort', ** {'vlanId': 1}",
        "Value('Durmel::VlanPhyIntf', ** {'tagOnEgress': sometimes})", ""}) {
    // Everything is parsed as a VlanPort, so a text naming LagVidIntf must fail even though vlanId
    // is an attribute both types have.
    EXPECT_THROW(Mox::strepToValue<VlanPort>(bad), Mox::RangeException) << bad;
  }
  // A bad field value names the attribute it was reading.
  std::string const error =
      rangeError([] { return Mox::strepToValue<VlanPort>("Value('Durmel::VlanPort', ** {'vlanId': 4095})"); });
  // Searches for the two parts instead of comparing the whole text, so the wording around them may
  // change. 4095 is the first id above the range.
  EXPECT_NE(error.find("VlanId::value < 1 or > 4094 not allowed"), std::string::npos) << error;
  EXPECT_NE(error.find("vlanId"), std::string::npos) << error;
}

TEST(ValueTypes, PairsOrderByVlanThenInterface) {
  IntfId const a("Ethernet1"), b("Ethernet2");
  // The LagVidIntf checks below use a and b as a known smaller and larger interface, so the test
  // stops here if that does not hold.
  ASSERT_TRUE(a < b);
  EXPECT_LT(vlanPort(1, "Port-Channel9"), vlanPort(2, "Ethernet1"));
  EXPECT_LT(vlanPort(5, "Ethernet1"), vlanPort(5, "Ethernet2"));
  EXPECT_FALSE(vlanPort(5, "Ethernet2") < vlanPort(5, "Ethernet1"));
  // The interfaces are in the opposite order to the VLANs, so comparing the interface first would
  // fail here.
  EXPECT_LT(LagVidIntf(VlanId(1), b), LagVidIntf(VlanId(2), a));
  EXPECT_LT(LagVidIntf(VlanId(5), a), LagVidIntf(VlanId(5), b));
  // The derived comparisons follow from < alone.
  std::vector<VlanPort> ps{vlanPort(5, "Ethernet1"), vlanPort(5, "Ethernet2"), vlanPort(6, "Ethernet1")};
  // All nine ordered pairs are compared, including each value with itself, which covers the equal
  // case of <= and >=.
  for (auto const& x : ps)
    for (auto const& y : ps) {
      EXPECT_EQ(x <= y, !(y < x));
      EXPECT_EQ(x > y, y < x);
      EXPECT_EQ(x >= y, !(x < y));
      EXPECT_EQ(x == y, !(x < y) && !(y < x));
    }
}

TEST(ValueTypes, Hashes) {
  // VlanPort's hash is just the interface's hash plus the VLAN id, cut to 32 bits, unlike the
  // byte-wise mixing LagVidIntf uses.
  for (auto const& p : {VlanPort(), vlanPort(4094, "Ethernet48"), vlanPort(17, "Port-Channel3.4")})
    EXPECT_EQ(p.hash(), static_cast<std::uint32_t>(p.intf().hash() + p.vlanId().value()));

  // One-at-a-time over the VLAN id (low byte first) and the id's stored bytes.
  auto reference = [](LagVidIntf const& p) {
    // Split by shifts, so the result does not depend on the host's byte order: 300 gives 44, then
    // 1.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(p.vlanId().value() & 0xff),
                                    static_cast<std::uint8_t>(p.vlanId().value() >> 8)};
    std::uint8_t stored[8];
    p.intfId().storedBytes(stored);
    bytes.insert(bytes.end(), stored, stored + 8);
    std::uint32_t h = 0;
    // The arithmetic is unsigned and wraps at 32 bits. For a first byte of 1, h becomes 1, then
    // 1025, then 1041.
    for (auto b : bytes) {
      h += b;
      h += h << 10;
      h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
  };
  for (auto const& p : {LagVidIntf(), LagVidIntf(VlanId(300), IntfId("Port-Channel12")),
                        LagVidIntf(VlanId(4094), IntfId("Port-Channel12.9"))})
    EXPECT_EQ(p.hash(), reference(p));
  // A default pair hashes its ten bytes 1, 0, then eight zeros.
  EXPECT_EQ(LagVidIntf().hash(), reference(LagVidIntf()));
  // Ten zero bytes would leave h at 0 throughout; the default VLAN id of 1 is what moves it.
  EXPECT_NE(LagVidIntf().hash(), 0u);
}

TEST(ValueTypes, DecodingChecksTheVlanBeforeTheInterface) {
  // The ids just outside each end of the range, and the largest that 16 bits can hold.
  for (std::uint16_t vlan : {std::uint16_t{0}, std::uint16_t{4095}, std::uint16_t{65535}}) {
    // Only the VLAN id is there: the range error comes first.
    Mox::NboAttrLog::Out out;
    // With nothing after the id, a decoder that read both fields before checking would report
    // truncated input instead of the range error expected below.
    out.u16(vlan);
    for (int which = 0; which < 2; ++which) {
      // Each type gets its own reader over the same two bytes.
      Mox::NboAttrLog::In in(out.bytes());
      try {
        if (which == 0) VlanPort(&in, Mox::StreamBogon());
        else LagVidIntf(&in, Mox::StreamBogon());
        ADD_FAILURE() << vlan << " decoded";
      } catch (Mox::RangeException const& e) {
        EXPECT_STREQ(e.what(), "VlanId::value < 1 or > 4094 not allowed");
      }
    }
  }
  Mox::Ptr<Mox::NboAttrLog::Out> out(new Mox::NboAttrLog::Out);
  out << vlanPort(4094, "Ethernet1");
  // The highest valid id must still decode.
  EXPECT_EQ(decode<VlanPort>(out).vlanId().value(), 4094);
}

TEST(ValueTypes, BadEnumerationNumbersAreRejected) {
  Mox::Ptr<Mox::NboAttrLog::Out> out(new Mox::NboAttrLog::Out);
  out << IntfId("Ethernet1");
  // 99 stands where tagOnEgress is read. Another number follows it, so the input is not cut short
  // after the bad value.
  out->u32(99);
  out->u32(1);
  Mox::NboAttrLog::In in(out->bytes());
  EXPECT_THROW(VlanPhyIntf(&in, Mox::StreamBogon()), Mox::RangeException);
}

TEST(ValueTypes, DefaultTest) {
  // Operator ! is true for a default value; the cases below show that one field differing from its
  // default is enough to make it false.
  EXPECT_TRUE(!VlanPhyIntf());
  EXPECT_FALSE(!VlanPhyIntf(IntfId(), Bridging::tagOnEgressUnset, Bridging::allowedTrafficDirectionEgress));
  EXPECT_FALSE(!VlanPhyIntf(IntfId(), Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionUnset));
  EXPECT_NE(VlanPhyIntf(IntfId("Ethernet1"), Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth),
            VlanPhyIntf(IntfId("Ethernet1"), Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionEgress));
  EXPECT_TRUE(!VlanPort());
  EXPECT_FALSE(!vlanPort(2, ""));
  EXPECT_TRUE(!LagVidIntf());
  // VLAN 1 is the default, so here the interface alone makes the pair non-default.
  EXPECT_FALSE(!LagVidIntf(VlanId(1), IntfId("Port-Channel1")));
}
