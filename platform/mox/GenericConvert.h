// Conversions between C++ values and generic values: toGeneric wraps a
// built-in scalar, a counted object or a value type in its adapter, and
// fromGeneric reads one back, the type error when it holds something else:
//
//   Mox::Ptr<Mox::GenericIf> const g = Mox::toGeneric(Point{3, 4}, true);  // a const Point::GenericIf_
//   Point const p = Mox::fromGeneric<Point>(*g);
//   unsigned const n = Mox::fromGeneric<unsigned>(*Mox::toGeneric(7u));  // Builtin<unsigned int>
//   Mox::Ptr<Shelf> const s = Mox::fromGeneric<Mox::Ptr<Shelf>>(*Mox::toGeneric(shelf));
//
// A value type T takes part by either
//   - a nested adapter T::GenericIf_ constructible from (T const&, bool isConst), or
//   - a function genericValue(T const&, bool isConst) returning Ptr<GenericIf>
//     in T's namespace (found by argument-dependent lookup),
// and by a type object (T::_fwkType(), or FwkTypeOf<T> made to answer); its
// adapter's valuePtr yields a T*. For an object of static type U, toGeneric
// uses the adapter its own type object makes (MoxType::genericIf_, so a
// derived object gets its derived adapter), else U::GenericIf_ when it is
// constructible from (Ptr<U>, bool), else the plain entity or object
// adapter; valuePtr of an object adapter yields the object's PtrInterface*,
// which fromGeneric<Ptr<U>> checks with a dynamic cast.
#pragma once

#include <concepts>
#include <type_traits>

#include "mox/Entity.h"
#include "mox/GenericIfArgs.h"
#include "mox/GenericIfCore.h"
#include "mox/GenericIfObject.h"
#include "mox/GenericIfValue.h"
#include "mox/Ptr.h"
#include "mox/Registry.h"
#include "mox/Text.h"

namespace Mox {

namespace detail {
template <class T>
struct IsPtr : std::false_type {};
template <class U>
struct IsPtr<Ptr<U>> : std::true_type {
  using Object = U;
};

// Only a complete adapter class counts: a type may declare its GenericIf_
// in its own header and define it elsewhere (its type object then makes it).
template <class U>
concept HasObjectAdapter = requires {
  sizeof(typename U::GenericIf_);
}
&&std::is_constructible_v<typename U::GenericIf_, Ptr<U>, bool>;
template <class T>
concept HasValueAdapter = requires {
  typename T::GenericIf_;
}
&&std::is_constructible_v<typename T::GenericIf_, T const&, bool>;

template <class U>
Ptr<GenericIf> genericObject(U* p, bool isConst) {
  using Plain = std::remove_const_t<U>;
  if (!p) return nullptr;
  auto* object = const_cast<Plain*>(p);
  isConst = isConst || std::is_const_v<U>;
  // The adapter of the object's own type, which may be more derived than U.
  // A generic value names the type it wraps as its own, so it is wrapped as
  // the plain object it is.
  if (!dynamic_cast<GenericIf const*>(object))
    if (MoxType const* own = static_cast<PtrInterface const*>(object)->fwkType())
      if (Ptr<GenericIf> adapter = own->genericIf_(object, isConst)) return adapter;
  if constexpr (HasObjectAdapter<Plain>)
    return Ptr<GenericIf>(new typename Plain::GenericIf_(Ptr<Plain>(object), isConst));
  else if constexpr (std::derived_from<Plain, Entity>)
    return Ptr<GenericIf>(new GenericIfEntity(Ptr<Entity>(object), isConst));
  else return Ptr<GenericIf>(new GenericIfPtrInterface(Ptr<PtrInterface>(object), isConst));
}

template <class U>
U* objectFrom(GenericIf const& g) {
  using Plain = std::remove_const_t<U>;
  auto* p = static_cast<PtrInterface*>(g.valuePtr(genericTypeOf<Plain>()));
  if (!p) return nullptr;
  auto* typed = dynamic_cast<Plain*>(p);
  if (!typed) GenericIf::throwTypeException(g.wrappedType()->name());
  return typed;
}

template <class T>
concept HasGenericValue = requires(T const& v, bool c) {
  { genericValue(v, c) } -> std::convertible_to<Ptr<GenericIf>>;
};

}  // namespace detail

template <class T>
Ptr<GenericIf> toGeneric(T const& v, bool isConst) {
  if constexpr (detail::IsPtr<T>::value) {
    return detail::genericObject(v.ptr(), isConst);
  } else if constexpr (std::is_pointer_v<T>) {
    static_assert(CountedObject<std::remove_cv_t<std::remove_pointer_t<T>>>, "only counted objects by pointer");
    return detail::genericObject(v, isConst);
  } else if constexpr (std::is_same_v<T, Name>) {
    return Ptr<GenericIf>(new GenericIfBuiltin<Name>(v, isConst));
  } else if constexpr (BuiltinScalar<T>) {
    return Ptr<GenericIf>(new GenericIfBuiltin<BuiltinOf<T>>(static_cast<BuiltinOf<T>>(v), isConst));
  } else if constexpr (detail::HasGenericValue<T>) {
    return genericValue(v, isConst);
  } else if constexpr (detail::HasValueAdapter<T>) {
    return Ptr<GenericIf>(new typename T::GenericIf_(v, isConst));
  } else {
    static_assert(sizeof(T) == 0, "no generic value for this type: give it a GenericIf_ or a genericValue()");
  }
}

template <class T>
T fromGeneric(GenericIf const& g) {
  if constexpr (detail::IsPtr<T>::value) {
    return T(detail::objectFrom<typename detail::IsPtr<T>::Object>(g));
  } else if constexpr (std::is_pointer_v<T>) {
    return detail::objectFrom<std::remove_pointer_t<T>>(g);
  } else if constexpr (BuiltinScalar<T>) {
    using C = BuiltinOf<T>;
    auto const* p = static_cast<C const*>(g.valuePtr(Builtin<C>::_fwkType()));
    if (!p) GenericIf::throwTypeException(g.wrappedType()->name());
    return T(*p);
  } else {
    auto const* p = static_cast<T const*>(g.valuePtr(genericTypeOf<T>()));
    if (!p) GenericIf::throwTypeException(g.wrappedType()->name());
    return *p;
  }
}

}  // namespace Mox

// The built-in scalars' adapters answer their op with the helpers, which
// convert: the two come together, whichever is included first.
#include "mox/GenericIfOps.h"
