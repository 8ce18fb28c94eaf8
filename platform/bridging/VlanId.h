// A VLAN id, 1..4094; 0 and 4095 are reserved on the wire, so no VlanId
// holds them. The default is VLAN 1.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <ostream>
#include <type_traits>

#include "mox/Base.h"
#include "mox/Nbo.h"
#include "mox/Ptr.h"
#include "mox/Text.h"

namespace Mox {
// A declaration is enough, since the class is only named inside a Ptr return type below.
class GenericIf;
}

namespace Bridging {

// Each constructor that takes a number goes through checked() and there is no setter, so a VlanId
// stays within 1..4094 for life.
class VlanId {
 public:
  static constexpr std::uint16_t minValue = 1;
  static constexpr std::uint16_t maxValue = 4094;

  VlanId() noexcept = default;
  // Not explicit, so a plain number converts wherever a VlanId is expected, and that conversion
  // can throw.
  VlanId(std::uint16_t v) : value_(checked(v)) {}
  // Wider integers are checked before narrowing, so 65537 fails instead of
  // wrapping to 1.
  template <std::integral T>
  requires(!std::same_as<T, std::uint16_t>) VlanId(T v) : value_(checked(v)) {}
  // The second parameter only selects this constructor. A number out of range on the wire throws
  // after its 16 bits have been read.
  VlanId(Mox::NboAttrLog::In* in, Mox::StreamBogon) : value_(checked(in->u16())) {}
  static Mox::MoxType const* _fwkType();

  std::uint16_t value() const noexcept { return value_; }
  std::uint32_t hash() const noexcept { return value_; }

  // Comparing with a plain number converts it first, so `id == 0` throws instead of yielding
  // false.
  friend bool operator==(VlanId a, VlanId b) noexcept { return a.value_ == b.value_; }
  friend bool operator!=(VlanId a, VlanId b) noexcept { return a.value_ != b.value_; }
  friend bool operator<(VlanId a, VlanId b) noexcept { return a.value_ < b.value_; }
  friend bool operator<=(VlanId a, VlanId b) noexcept { return a.value_ <= b.value_; }
  friend bool operator>(VlanId a, VlanId b) noexcept { return a.value_ > b.value_; }
  friend bool operator>=(VlanId a, VlanId b) noexcept { return a.value_ >= b.value_; }

  template <std::integral T>
  static std::uint16_t checked(T v) {
    bool bad;
    // Each signedness is widened to its own widest type, so no value changes before the test: -1
    // fails the lower bound, 65537 the upper.
    if constexpr (std::is_signed_v<T>)
      bad = static_cast<long long>(v) < minValue || static_cast<long long>(v) > maxValue;
    else bad = static_cast<unsigned long long>(v) < minValue || static_cast<unsigned long long>(v) > maxValue;
    if (bad) Mox::throwRangeException("VlanId::value < 1 or > 4094 not allowed");
    return static_cast<std::uint16_t>(v);
  }

 private:
  // A default-constructed id is a real VLAN and cannot serve as a mark for "none".
  std::uint16_t value_ = 1;
};

inline std::ostream& operator<<(std::ostream& os, VlanId v) { return os << v.value(); }

// Text form: the decimal number.
inline Mox::String8 valueToStrep(VlanId v) { return Mox::valueToStrep(v.value()); }
// Reads 64 bits so that a text such as 65537 reaches the range check whole. `out` is assigned only
// after that check, so a refused number leaves it as it was.
inline void sequenceToValue(Mox::TextIt& it, Mox::TextIt const& end, VlanId& out) {
  std::uint64_t v = 0;
  Mox::sequenceToValue(it, end, v);
  out = VlanId(v);
}

// A generic value holding a copy (what Mox::toGeneric makes of a VLAN id).
Mox::Ptr<Mox::GenericIf> genericValue(VlanId const& v, bool isConst);

// Sixteen bits, the width the stream constructor reads back.
inline Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, VlanId v) {
  out->u16(v.value());
  return out;
}

}  // namespace Bridging

template <>
struct std::hash<Bridging::VlanId> {
  std::size_t operator()(Bridging::VlanId v) const noexcept { return v.hash(); }
};
