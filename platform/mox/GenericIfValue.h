// Adapters of values: a held copy of a value of type T, which answers the
// comparison operators T has, and the adapters of the built-in scalars.
// A value type's adapter states the fields it answers:
//
//   class Point::GenericIf_ : public Mox::GenericIfValue<Point::GenericIf_, Point> {
//    public:
//     using GenericIfValue::GenericIfValue;
//     Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
//                                Ptr<GenericIf> const& value) override {
//       Request const r(op, argument, value);
//       if (op.attrId == 2)
//         return scalarOp(r, "x", [&] { return this->value().x; }, [&](int x) { heldValue().x = x; });
//       return GenericIfValue::attributeOp(op, argument, value);
//     }
//   };
//
// Their members convert with mox/GenericConvert.h and answer with the
// helpers of mox/GenericIfOps.h, which adapters include.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "mox/GenericIfCore.h"
#include "mox/Ptr.h"
#include "mox/Registry.h"
#include "mox/Strep.h"
#include "mox/Text.h"

namespace Mox {

// A held copy of a value of type T. Operators (ops 256 to 262 on id 0) are
// answered for those T has; everything else goes to GenericIf. `Self` is
// the adapter class, constructible from (T const&, bool isConst).
template <class Self, class T>
class GenericIfValue : public GenericIf {
 public:
  explicit GenericIfValue(T const& value = T(), bool isConst = false) : GenericIf(isConst), value_(value) {}

  T const& value() const noexcept { return value_; }
  void valueIs(T const& value) { value_ = value; }

  MoxType const* wrappedType() const override { return genericTypeOf<T>(); }
  String8 strRep() const override;
  Ptr<GenericIf> clone() const override { return Ptr<GenericIf>(new Self(value_, isConst())); }
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                             Ptr<GenericIf> const& value) override;

 protected:
  void* heldPtr() const override;
  // The held copy, for field setters.
  T& heldValue() noexcept { return value_; }

 private:
  T value_;
};

// Generic values of the built-in scalars: bool, int, unsigned int, long
// long, unsigned long long, double, String8 and Name (which travels as
// Builtin<Mox::String8>). Op 0 on id 0 gets a copy, op 128 replaces it.
template <class T>
class GenericIfBuiltin : public GenericIfValue<GenericIfBuiltin<T>, T> {
  static_assert(std::is_same_v<T, BuiltinOf<T>> || std::is_same_v<T, Name>,
                "GenericIfBuiltin holds the built-in type a scalar travels as");

 public:
  using Base = GenericIfValue<GenericIfBuiltin<T>, T>;
  using Base::Base;
  Ptr<GenericIf> attributeOp(GenericIf::AttributeOp const& op, Ptr<GenericIf const> const& argument,
                             Ptr<GenericIf> const& value) override;
};

namespace detail {
template <class T>
concept HasEq = requires(T const& a) {
  { a == a } -> std::convertible_to<bool>;
};
template <class T>
concept HasNe = requires(T const& a) {
  { a != a } -> std::convertible_to<bool>;
};
template <class T>
concept HasGt = requires(T const& a) {
  { a > a } -> std::convertible_to<bool>;
};
template <class T>
concept HasLt = requires(T const& a) {
  { a < a } -> std::convertible_to<bool>;
};
template <class T>
concept HasGe = requires(T const& a) {
  { a >= a } -> std::convertible_to<bool>;
};
template <class T>
concept HasLe = requires(T const& a) {
  { a <= a } -> std::convertible_to<bool>;
};
template <class T>
concept HasNot = requires(T const& a) {
  { !a } -> std::convertible_to<bool>;
};

template <class T>
bool hasOperator(std::int32_t op) {
  switch (op) {
    case GenericIf::opEq: return HasEq<T>;
    case GenericIf::opNe: return HasNe<T>;
    case GenericIf::opGt: return HasGt<T>;
    case GenericIf::opLt: return HasLt<T>;
    case GenericIf::opGe: return HasGe<T>;
    case GenericIf::opLe: return HasLe<T>;
    case GenericIf::opNot: return HasNot<T>;
  }
  return false;
}

template <class T>
bool compareOp(T const& a, T const& b, std::int32_t op) {
  switch (op) {
    case GenericIf::opEq:
      if constexpr (HasEq<T>) return a == b;
      break;
    case GenericIf::opNe:
      if constexpr (HasNe<T>) return a != b;
      break;
    case GenericIf::opGt:
      if constexpr (HasGt<T>) return a > b;
      break;
    case GenericIf::opLt:
      if constexpr (HasLt<T>) return a < b;
      break;
    case GenericIf::opGe:
      if constexpr (HasGe<T>) return a >= b;
      break;
    case GenericIf::opLe:
      if constexpr (HasLe<T>) return a <= b;
      break;
  }
  return false;
}

template <class T>
String8 strepOfValue(T const& v) {
  // bool is integral too, but has a text of its own.
  constexpr bool widened = std::is_integral_v<T> && !std::is_same_v<T, bool>;
  if constexpr (widened && std::is_signed_v<T>) return valueToStrep(static_cast<std::int64_t>(v));
  else if constexpr (widened) return valueToStrep(static_cast<std::uint64_t>(v));
  else return valueToStrep(v);
}
}  // namespace detail

template <class Self, class T>
String8 GenericIfValue<Self, T>::strRep() const {
  return detail::strepOfValue(value_);
}

template <class Self, class T>
void* GenericIfValue<Self, T>::heldPtr() const {
  // Name travels as its String8 base.
  if constexpr (BuiltinScalar<T>) return static_cast<BuiltinOf<T>*>(const_cast<T*>(&value_));
  else return const_cast<T*>(&value_);
}

template <class Self, class T>
Ptr<GenericIf> GenericIfValue<Self, T>::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                                    Ptr<GenericIf> const& value) {
  if (op.attrId == 0 && op.opId >= opEq && op.opId <= opNot && detail::hasOperator<T>(op.opId)) {
    if (op.opId == opNot) {
      if constexpr (detail::HasNot<T>) return toGeneric(static_cast<bool>(!value_), isConst());
    }
    if (!argument) throwTypeException("moxOpArg");
    return toGeneric(detail::compareOp(value_, fromGeneric<T>(*argument), op.opId), isConst());
  }
  return GenericIf::attributeOp(op, argument, value);
}

template <class T>
Ptr<GenericIf> GenericIfBuiltin<T>::attributeOp(GenericIf::AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                                Ptr<GenericIf> const& value) {
  if (op.attrId == 0 && (op.opId == GenericIf::opGet || op.opId == GenericIf::opSet)) {
    GenericIf::Request const r(op, argument, value);
    return this->scalarOp(
        r, "value", [this] { return this->value(); }, [this](T const& v) { this->valueIs(v); });
  }
  return Base::attributeOp(op, argument, value);
}

}  // namespace Mox
