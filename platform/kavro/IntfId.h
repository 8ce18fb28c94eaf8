// Interface ids: an interface name packed into 64 bits, reversible to that
// name and identical in every process, so ids cross process boundaries as
// they are. Port channels, subinterfaces and their parents are recognised
// from the bits alone, without any table.
//
// Accepted names (case-sensitive; numbers are decimal without sign or
// leading zeros, so that name -> id -> name is the identity):
//   Ethernet<a>, Ethernet<a>/<b>, Ethernet<a>/<b>/<c>   a 0..65535, b and c 0..1023
//   Port-Channel<n>                                     n 1..65535
//   any of these followed by .<s>, a subinterface       s 1..4194303
// The empty name is the zero id, which stands for no interface.
//
// Packing of value(), most significant bits first, so comparing values sorts
// names naturally (Ethernet2 < Ethernet10 < Ethernet10.1 < Ethernet10/1 <
// Port-Channel1):
//   kind 4 bits (0 none, 1 Ethernet, 2 Port-Channel) | c1 16 | c2 10 | c3 10 |
//   component count 2 | subinterface number 22 (0 when not a subinterface)
// Unused components are zero; a Port-Channel has exactly one component.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>

#include "mox/Base.h"
#include "mox/Nbo.h"
#include "mox/Ptr.h"
#include "mox/Text.h"

namespace Mox {
class GenericIf;
}

namespace Kavro {

class IntfId {
 public:
  IntfId() noexcept = default;
  // Range error for a name outside the accepted forms.
  explicit IntfId(Mox::String8 const& name);
  explicit IntfId(char const* name);
  // Reads the u64 written by operator<< and validates it.
  IntfId(Mox::NboAttrLog::In* in, Mox::StreamBogon) : IntfId(fromValue(in->u64())) {}

  // The id whose value() is `value`; range error when no accepted name has
  // it. Inline for the ports and port channels every replicated entry
  // decodes; anything else takes the full check, which also says why.
  static IntfId fromValue(std::uint64_t value) {
    return isPlainlyAccepted(value) ? IntfId(value) : checkedFromValue(value);
  }
  static Mox::MoxType const* _fwkType();

  std::uint64_t value() const noexcept { return (std::uint64_t{word_[1]} << 32) | word_[0]; }
  // The stored words in memory order, word 0 (the low half of value()) first,
  // each least significant byte first; hashes elsewhere feed these bytes.
  void storedBytes(std::uint8_t out[8]) const noexcept;
  bool isEmpty() const noexcept { return word_[0] == 0 && word_[1] == 0; }

  Mox::String8 name() const;
  // Low bits are well mixed: collections bucket on the bit-reversed hash.
  // Inline: every keyed lookup of an interface computes it.
  std::uint32_t hash() const noexcept {
    // A 64-bit finaliser spreads every input bit over all output bits;
    // folding the halves keeps that in the low 32.
    std::uint64_t x = value();
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return static_cast<std::uint32_t>(x ^ (x >> 32));
  }

  friend bool operator==(IntfId const& a, IntfId const& b) noexcept { return a.value() == b.value(); }
  friend bool operator!=(IntfId const& a, IntfId const& b) noexcept { return a.value() != b.value(); }
  friend bool operator<(IntfId const& a, IntfId const& b) noexcept { return a.value() < b.value(); }
  friend bool operator<=(IntfId const& a, IntfId const& b) noexcept { return a.value() <= b.value(); }
  friend bool operator>(IntfId const& a, IntfId const& b) noexcept { return a.value() > b.value(); }
  friend bool operator>=(IntfId const& a, IntfId const& b) noexcept { return a.value() >= b.value(); }

  // Field layout; see the packing above.
  enum Kind : std::uint32_t { kindNone = 0, kindEthernet = 1, kindPortChannel = 2 };
  static constexpr unsigned kindShift = 60;
  static constexpr unsigned c1Shift = 44;
  static constexpr unsigned c2Shift = 34;
  static constexpr unsigned c3Shift = 24;
  static constexpr unsigned countShift = 22;
  static constexpr std::uint32_t kindMax = 0xf;
  static constexpr std::uint32_t c1Max = 0xffff;
  static constexpr std::uint32_t c2Max = 0x3ff;
  static constexpr std::uint32_t c3Max = 0x3ff;
  static constexpr std::uint32_t countMax = 0x3;
  static constexpr std::uint32_t subMax = (1u << 22) - 1;

  Kind kind() const noexcept { return static_cast<Kind>(field(kindShift, kindMax)); }
  std::uint32_t subIntfNumber() const noexcept { return field(0, subMax); }

 private:
  explicit IntfId(std::uint64_t v) noexcept
      : word_{static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)} {}
  std::uint32_t field(unsigned shift, std::uint32_t mask) const noexcept {
    return static_cast<std::uint32_t>(value() >> shift) & mask;
  }
  friend struct SubIntfId;
  static IntfId checkedFromValue(std::uint64_t value);
  // An Ethernet port (one to three components) or a port channel (one
  // non-zero component), unused components clear: names that exist.
  static constexpr bool isPlainlyAccepted(std::uint64_t v) noexcept {
    auto const at = [v](unsigned shift, std::uint32_t mask) { return static_cast<std::uint32_t>(v >> shift) & mask; };
    std::uint32_t const kind = at(kindShift, kindMax);
    std::uint32_t const count = at(countShift, countMax);
    bool const c2 = at(c2Shift, c2Max) != 0;
    bool const c3 = at(c3Shift, c3Max) != 0;
    if (kind == kindEthernet) return count >= 1 && (count >= 2 || !c2) && (count >= 3 || !c3);
    if (kind == kindPortChannel) return count == 1 && at(c1Shift, c1Max) != 0 && !c2 && !c3;
    return false;
  }

  std::uint32_t word_[2] = {0, 0};
};

std::ostream& operator<<(std::ostream& os, IntfId const& id);

// Text form: the quoted name, '' for the zero id.
Mox::String8 valueToStrep(IntfId const& id);
void sequenceToValue(Mox::TextIt& it, Mox::TextIt const& end, IntfId& out);

// A generic value holding a copy (what Mox::toGeneric makes of an id).
Mox::Ptr<Mox::GenericIf> genericValue(IntfId const& id, bool isConst);

// Inline: the encoder runs once per replicated entry.
inline Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, IntfId const& id) {
  out->u64(id.value());
  return out;
}

// A plain Ethernet port, not a subinterface.
struct EthernetIntfId {
  static bool isEthernetIntfId(IntfId id) noexcept;
};

// A port channel (LAG) itself, not one of its subinterfaces.
struct PortChannelIntfId {
  static bool isPortChannelIntfId(IntfId id) noexcept;
};

struct SubIntfId {
  static constexpr std::uint32_t maxNumber = IntfId::subMax;
  static bool isSubIntfId(IntfId id) noexcept;
  // The port or port channel of a subinterface; any other id unchanged.
  static IntfId parentIntfId(IntfId id) noexcept;
  // Subinterface `number` (1..maxNumber) of an Ethernet port or port channel.
  static IntfId subIntfId(IntfId parent, std::uint32_t number);
};

}  // namespace Kavro

template <>
struct std::hash<Kavro::IntfId> {
  std::size_t operator()(Kavro::IntfId const& id) const noexcept { return id.hash(); }
};
