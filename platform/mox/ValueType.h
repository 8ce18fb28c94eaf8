// The comparisons of value types, written once over each type's fields.
// A value type derives from ValueEquality<Self> (or OrderedValue<Self>
// when it serves as an ordered key) and names its fields, in the order
// they compare, in `moxFields()`:
//
//   class Pair : public Mox::OrderedValue<Pair> {
//    public:
//     auto moxFields() const noexcept { return std::tie(vlanId_, intf_); }
//   };
#pragma once

#include <ostream>
#include <tuple>

namespace Mox {

// Equal when every field is; `!v` is true for the default value. A stream
// shows the text form (the type's valueToStrep).
template <class Self>
class ValueEquality {
 public:
  friend bool operator==(Self const& a, Self const& b) noexcept { return a.moxFields() == b.moxFields(); }
  friend bool operator!=(Self const& a, Self const& b) noexcept { return !(a == b); }
  bool operator!() const noexcept { return static_cast<Self const&>(*this) == Self(); }
  friend std::ostream& operator<<(std::ostream& os, Self const& v) { return os << valueToStrep(v); }
};

// Ordered field by field, the first field first.
template <class Self>
class OrderedValue : public ValueEquality<Self> {
 public:
  friend bool operator<(Self const& a, Self const& b) noexcept { return a.moxFields() < b.moxFields(); }
  friend bool operator<=(Self const& a, Self const& b) noexcept { return !(b < a); }
  friend bool operator>(Self const& a, Self const& b) noexcept { return b < a; }
  friend bool operator>=(Self const& a, Self const& b) noexcept { return !(a < b); }
};

}  // namespace Mox
