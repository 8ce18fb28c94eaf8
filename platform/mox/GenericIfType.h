// Type objects of types with adapters: they wrap values, objects and
// references read from text in the type's adapter, and make new values or
// objects from a List_ of constructor arguments:
//
//   MOX_TYPE_OBJECT(Shelf, MOX_MADE_FROM_ARGUMENTS);
//
//   Ptr<GenericIf> Shelf::_Type::made(GenericIf const* arguments) {
//     return Mox::genericIfFromArgs(arguments, "Shelf",
//                                   Mox::withArgs([](Mox::Name const& n) { return shelfFactory(n); }, "name"));
//   }
#pragma once

#include <string_view>
#include <type_traits>

#include "mox/Description.h"
#include "mox/GenericConvert.h"
#include "mox/GenericIfArgs.h"
#include "mox/GenericIfCore.h"
#include "mox/Ptr.h"
#include "mox/Registry.h"
#include "mox/Strep.h"
#include "mox/Text.h"

namespace Mox {

// A value type T with its adapter T::GenericIf_.
template <class T>
class GenericIfValueType : public MoxType {
 public:
  using MoxType::genericIf;
  using MoxType::MoxType;
  Ptr<GenericIf> genericIf(void const* value, bool isConst) const override {
    if (!value) throwRangeException("null ValidPtr");
    return toGeneric(*static_cast<T const*>(value), isConst);
  }
  Ptr<GenericIf> genericIfFromStrep(String8 const& text, bool isConst) const override {
    return toGeneric(strepToValue<T>(text), isConst);
  }
};

// An object type T with its adapter T::GenericIf_: wraps objects of the
// type, and references read from their text form (null ones included).
template <class T>
class GenericIfObjectType : public MoxType {
 public:
  using MoxType::MoxType;
  Ptr<GenericIf> genericIfFromStrep(String8 const& text, bool isConst) const override {
    return Ptr<GenericIf>(new typename T::GenericIf_(strepToValue<Ptr<T>>(text), isConst));
  }
  Ptr<GenericIf> genericIf_(PtrInterface* object, bool isConst) const override {
    return Ptr<GenericIf>(new typename T::GenericIf_(Ptr<T>(dynamic_cast<T*>(object)), isConst));
  }
};

// The type object of T as T's description says: a value or an object type,
// named and based as described. T::_Type derives from it and states only
// what it makes on its own (from constructor arguments, from an
// announcement).
template <class T>
using DescribedTypeObjectBase =
    std::conditional_t<description<T>.kind == TypeKind::value, GenericIfValueType<T>, GenericIfObjectType<T>>;
template <class T>
class DescribedTypeObject : public DescribedTypeObjectBase<T> {
  using Base = DescribedTypeObjectBase<T>;

 public:
  DescribedTypeObject() : Base(String8(description<T>.name()), nullptr, description<T>.baseType(), MoxTypeFlags()) {}

  using Base::genericIf;
  // A new value or object from a List_ of constructor arguments, for a type
  // whose type object says how with a static made(arguments).
  Ptr<GenericIf> genericIf(GenericIf const* arguments, bool isConst) const override {
    if constexpr (requires { T::_Type::made(arguments); }) return T::_Type::made(arguments);
    else return Base::genericIf(arguments, isConst);
  }
};

// For type objects' genericIf(arguments, isConst): what `make` (normally
// withArgs) makes of the List_ of constructor arguments, as a non-const
// generic value. `typeName` names the type in the leftover error.
template <class Make>
Ptr<GenericIf> genericIfFromArgs(GenericIf const* arguments, std::string_view typeName, Make&& make) {
  ArgReader args(arguments, typeName);
  return toGeneric(make(args), false);
}

}  // namespace Mox

// The type object class `Owner::_Type`: a DescribedTypeObject<Owner> that
// also declares what follows the owner, any of the MOX_MADE_FROM_* below.
// A nested class of each owner cannot come from a template, so its
// definition is written once here.
#define MOX_TYPE_OBJECT(Owner, ...)                               \
  /* Owner::_Type, and whatever members follow the owner */       \
  class Owner::_Type : public ::Mox::DescribedTypeObject<Owner> { \
   public:                                                        \
    __VA_ARGS__                                                   \
  }
// `static made(arguments)`: a new value or object from a List_ of the
// registered constructor arguments, defined by the type's own module.
#define MOX_MADE_FROM_ARGUMENTS \
  /* made */                    \
  static ::Mox::Ptr<::Mox::GenericIf> made(::Mox::GenericIf const* arguments);
// `newEntity(in)`: the entity an orphan announcement on an attribute log
// makes, from the constructor argument the publisher's adapter wrote.
#define MOX_MADE_FROM_ANNOUNCEMENT \
  /* newEntity */                  \
  ::Mox::Ptr<::Mox::Entity> newEntity(::Mox::NboAttrLog::In* in) const override;
