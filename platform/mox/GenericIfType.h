// Type objects of types with adapters: they wrap values, objects and
// references read from text in the type's adapter, and make new values or
// objects from a List_ of constructor arguments:
//
//   class Shelf::_Type : public Mox::DescribedTypeObject<Shelf> {
//    public:
//     static Ptr<GenericIf> made(GenericIf const* arguments) {
//       return Mox::genericIfFromArgs(arguments, "Shelf",
//                                     Mox::withArgs([](Mox::Name const& n) { return shelfFactory(n); }, "name"));
//     }
//   };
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
