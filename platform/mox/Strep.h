// Text forms of object references, and reading them back.
//
// A reference never travels as an address. Writing one gives the object a
// handle in a process-wide table: a 64-bit number, never reused, that the
// table maps back to the object for as long as the object lives. The table
// holds no counted reference; an object leaves it when it is destroyed. The
// text carries the handle and, for people, the object's type and place:
//
//   Entity('Durmel::VlanPhyIntfStatus', '/out/status/10', #12)   an entity
//   Ptr('Durmel::LibSm', #7)                                     any other object
//   None                                                         null
//
// Reading looks the handle up. A handle that names no live object (destroyed
// since, or never handed out) is a range error; a type the object does not
// have is a conversion error. Neither ever yields a pointer. The path is only
// for reading by people: entities move, and their handle still finds them.
#pragma once

#include <concepts>
#include <cstdint>

#include "mox/Base.h"
#include "mox/Entity.h"
#include "mox/Ptr.h"
#include "mox/Registry.h"
#include "mox/Text.h"

namespace Mox {

class ConversionException : public Exception {
 public:
  explicit ConversionException(std::string message) : Exception(ExceptionId::conversion, std::move(message)) {}
};

// `type` is the type the reference is written as (null: the object's own).
String8 valueToStrepOfRawPtr(Entity const* entity, MoxType const* type);
String8 valueToStrepOfRawPtr(PtrInterface const* object, MoxType const* type);

// Read one reference at the cursor and leave the cursor after it; null for
// "None". The entity overload takes only the entity form, the other one
// either form. On an error the cursor does not move.
Ptr<Entity> sequenceToValueOfPtr(TextIt& it, TextIt const& end, Entity*);
Ptr<PtrInterface> sequenceToValueOfPtr(TextIt& it, TextIt const& end, PtrInterface*);

// The conversion error for a reference read at the cursor that is not a
// `type`.
[[noreturn]] void cannotConvert(TextIt const& it, TextIt const& end, MoxType const* type);

// Objects that hold a handle now (for diagnostics and tests).
std::size_t referenceHandleCount();

// ---- Typed forms, built on the above

template <class T>
concept CountedObject = std::derived_from<T, PtrInterface>;

template <CountedObject T>
String8 valueToStrep(T const* p) {
  if constexpr (std::derived_from<T, Entity>)
    return valueToStrepOfRawPtr(static_cast<Entity const*>(p), fwkTypeOf<T>());
  else return valueToStrepOfRawPtr(static_cast<PtrInterface const*>(p), fwkTypeOf<T>());
}
template <CountedObject T>
String8 valueToStrep(Ptr<T> const& p) {
  return valueToStrep(static_cast<T const*>(p.ptr()));
}

// Reads a reference to a T: the entity form for entities, the plain form
// otherwise; a reference to another type is the conversion error.
template <CountedObject T>
Ptr<T> sequenceToValueOfPtrAs(TextIt& it, TextIt const& end) {
  using Plain = std::remove_const_t<T>;
  TextIt start = it;
  Ptr<PtrInterface> any;
  if constexpr (std::derived_from<Plain, Entity>) any = sequenceToValueOfPtr(it, end, static_cast<Entity*>(nullptr));
  else any = sequenceToValueOfPtr(it, end, static_cast<PtrInterface*>(nullptr));
  if (!any) return nullptr;
  auto* typed = dynamic_cast<Plain*>(any.ptr());
  if (!typed) {
    it = start;
    cannotConvert(it, end, fwkTypeOf<Plain>());
  }
  return Ptr<T>(typed);
}

// The reader Text.h's readValue finds, so that strepToValue<Ptr<T>> and
// deserializeAttr work on references as on any value.
template <CountedObject T>
void sequenceToValue(TextIt& it, TextIt const& end, Ptr<T>& out) {
  out = sequenceToValueOfPtrAs<T>(it, end);
}

// A whole text as one reference; trailing characters are the junk error.
template <CountedObject T>
Ptr<T> strepToValueOfPtr(String8 const& text) {
  return strepToValue<Ptr<T>>(text);
}

}  // namespace Mox
