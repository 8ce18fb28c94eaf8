// Type objects of types with adapters: they wrap values, objects and
// references read from text in the type's adapter, and make new values or
// objects from a List_ of constructor arguments:
//
//   class Shelf::_Type : public Mox::GenericIfObjectType<Shelf> {
//    public:
//     using GenericIfObjectType::GenericIfObjectType;
//     using GenericIfObjectType::genericIf;
//     Ptr<GenericIf> genericIf(GenericIf const* arguments, bool) const override {
//       return Mox::genericIfFromArgs(arguments, "Shelf",
//                                     Mox::withArgs([](Mox::Name const& n) { return shelfFactory(n); }, "name"));
//     }
//   };
#pragma once

#include <string_view>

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

// For type objects' genericIf(arguments, isConst): what `make` (normally
// withArgs) makes of the List_ of constructor arguments, as a non-const
// generic value. `typeName` names the type in the leftover error.
template <class Make>
Ptr<GenericIf> genericIfFromArgs(GenericIf const* arguments, std::string_view typeName, Make&& make) {
  ArgReader args(arguments, typeName);
  return toGeneric(make(args), false);
}

}  // namespace Mox
