// What the generic-access tests share: the framework exception a call
// raises, values to and from generic ones, one attribute operation, and
// the exception ids they expect.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "mox/GenericIf.h"

namespace TestSupport::Generic {

using Mox::AttributeId;
using Mox::GenericIf;
using Mox::Ptr;
using List = Mox::GenericIf::List_;
using Op = Mox::GenericIf::AttributeOp;

// The framework exception `f` raises (id none if it raises none).
struct Raised {
  Mox::ExceptionId id = Mox::ExceptionId::none;
  std::string message;
  friend bool operator==(Raised const&, Raised const&) = default;
};
inline Raised raised(std::function<void()> const& f) {
  try {
    f();
  } catch (Mox::Exception const& e) {
    return {e.id(), e.message()};
  }
  return {};
}
inline std::ostream& operator<<(std::ostream& os, Raised const& r) {
  return os << static_cast<int>(r.id) << " \"" << r.message << "\"";
}

template <class T>
Ptr<GenericIf> g(T const& v) {
  return Mox::toGeneric(v);
}
inline Ptr<GenericIf> op(Ptr<GenericIf> const& on, AttributeId id, std::int32_t opId,
                         Ptr<GenericIf const> const& arg = {}, Ptr<GenericIf> const& value = {}) {
  return on->attributeOp(Op{id, opId}, arg, value);
}
template <class T>
T as(Ptr<GenericIf> const& v) {
  EXPECT_TRUE(v);
  return v ? Mox::fromGeneric<T>(*v) : T();
}

constexpr auto typeError = Mox::ExceptionId::type;
constexpr auto constError = Mox::ExceptionId::constness;
constexpr auto badIndex = Mox::ExceptionId::badIndex;
constexpr auto notSupported = Mox::ExceptionId::opNotSupported;
constexpr auto unknownArg = Mox::ExceptionId::unknownArgument;
constexpr auto rangeError = Mox::ExceptionId::range;
constexpr auto conversion = Mox::ExceptionId::conversion;
inline char const* const constText = "attempting to modify a const instance";

}  // namespace TestSupport::Generic
