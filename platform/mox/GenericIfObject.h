// Adapters of objects: a counted reference to any object or to an entity,
// answering the attributes the framework gives every object and entity,
// and the base of an object type's adapter, which states only which
// attribute ids it answers and with which operations:
//
//   class Shelf::GenericIf_ : public Mox::GenericIfObject<Shelf::GenericIf_, Shelf> {
//    public:
//     using GenericIfObject::GenericIfObject;
//     Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
//                                Ptr<GenericIf> const& value) override {
//       Request const r(op, argument, value);
//       switch (op.attrId) {
//         case 258: return scalarOp(r, "label", [&] { return object().label(); },
//                                   [&](String8 const& v) { object().labelIs(v); });
//         case 259: return keyedOp(r, "item", Keyed<std::uint32_t, String8>{ ... });
//         case 260: return callOp(r, "doSort", withArgs([&](bool up) { object().doSort(up); }, "up"));
//       }
//       return GenericIfObject::attributeOp(op, argument, value);
//     }
//     Ptr<GenericIterRecord> collectionIterator(AttributeId id, IterStart const& at) const override {
//       if (id == 259) return iterFrom(id, at, "item", [&] { return object().itemIteratorConst(); });
//       return nullptr;
//     }
//   };
//
// The helpers (scalarOp, keyedOp, ...) are those of mox/GenericIfOps.h,
// which adapters include.
#pragma once

#include <concepts>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mox/Entity.h"
#include "mox/GenericIfCore.h"
#include "mox/GenericIterRecord.h"
#include "mox/Ptr.h"
#include "mox/Registry.h"
#include "mox/Strep.h"
#include "mox/Text.h"

namespace Mox {

// A counted reference to any object, possibly null.
class GenericIfPtrInterface : public GenericIf {
 public:
  explicit GenericIfPtrInterface(Ptr<PtrInterface> const& object = nullptr, bool isConst = false)
      : GenericIf(isConst), ptr_(object) {}

  PtrInterface* ptr() const noexcept { return ptr_.ptr(); }
  // Takes the new reference before dropping the old; the same object
  // changes nothing. An object of the wrong kind is the type error.
  virtual void ptrIs(Ptr<PtrInterface> const& object);

  MoxType const* wrappedType() const override { return PtrInterface::_fwkType(); }
  // Also Mox::PtrInterface, and the held object's own type and its bases,
  // which may be more derived than the wrapped type.
  void* valuePtr(MoxType const* type) const override;
  String8 strRep() const override;
  Ptr<GenericIf> clone() const override;
  // Answers the framework's attribute references (4).
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                             Ptr<GenericIf> const& value) override;

 protected:
  void* heldPtr() const override { return ptr_.ptr(); }
  // The object, or the range error "null ValidPtr".
  PtrInterface& heldObject() const;
  // A record over `it` that keeps the held object alive.
  template <class It, class KeyOf = detail::IterKey, class ObjOf = detail::IterObj>
  Ptr<GenericIterRecord> iterRecord(AttributeId id, It it, KeyOf keyOf = {}, ObjOf objOf = {}) const {
    return makeIterRecord(id, isConst(), Ptr<PtrInterface const>(ptr_.ptr()), std::move(it), keyOf, objOf);
  }
  // The record of one collection for collectionIterator. `begin()` makes a
  // const iterator at its first element; a keyed start converts the key
  // (null: the type error "mox_index"; of the wrong type: the type error
  // `keyName`) and stands at it, else at the next element.
  template <class Begin, class ObjOf = detail::IterObj>
  Ptr<GenericIterRecord> iterFrom(AttributeId id, IterStart const& at, std::string_view keyName, Begin&& begin,
                                  ObjOf objOf = {}) const {
    using It = std::decay_t<std::invoke_result_t<Begin&>>;
    using Key = std::decay_t<decltype(std::declval<It const&>().key())>;
    if (!at.keyed) return iterRecord(id, begin(), detail::IterKey{}, objOf);
    Key const key = keyArg<Key>(at.key, keyName);
    It const first = begin();
    return iterRecord(id, first.map() ? It(*first.map(), key) : It(), detail::IterKey{}, objOf);
  }

 private:
  Ptr<PtrInterface> ptr_;
};

// A counted reference to an entity. Answers the framework's entity
// attributes: name (1), parent (2), fullName (3), isNondestructing (6,
// get and set).
class GenericIfEntity : public GenericIfPtrInterface {
 public:
  explicit GenericIfEntity(Ptr<Entity> const& entity = nullptr, bool isConst = false)
      : GenericIfPtrInterface(entity, isConst) {}

  Entity* entity() const noexcept { return static_cast<Entity*>(ptr()); }
  void ptrIs(Ptr<PtrInterface> const& object) override;

  MoxType const* wrappedType() const override { return Entity::_fwkType(); }
  String8 strRep() const override;
  Ptr<GenericIf> clone() const override;
  AttributeId attributeId(String8 const& name) const override;
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                             Ptr<GenericIf> const& value) override;

 protected:
  String8 attributeName(AttributeId id) const override;
  // The entity, or the range error "null ValidPtr".
  Entity& heldEntity() const { return static_cast<Entity&>(heldObject()); }
};

template <class T>
using GenericIfObjectBase = std::conditional_t<std::derived_from<T, Entity>, GenericIfEntity, GenericIfPtrInterface>;

// The adapter base of an object type T: typed access, its type object, and
// clone. `Self` is the adapter class, constructible from (Ptr<T>, bool).
template <class Self, class T, class Base = GenericIfObjectBase<T>>
class GenericIfObject : public Base {
 public:
  explicit GenericIfObject(Ptr<T> const& object = nullptr, bool isConst = false) : Base(object, isConst) {}

  T* ptr() const noexcept { return static_cast<T*>(Base::ptr()); }
  // The object, or the range error "null ValidPtr".
  T& object() const { return static_cast<T&>(this->heldObject()); }
  void ptrIs(Ptr<PtrInterface> const& object) override {
    if (object && !dynamic_cast<T*>(object.ptr())) GenericIf::throwTypeException(wrappedType()->name());
    Base::ptrIs(object);
  }

  MoxType const* wrappedType() const override { return fwkTypeOf<T>(); }
  String8 strRep() const override { return valueToStrep(static_cast<T const*>(ptr())); }
  Ptr<GenericIf> clone() const override { return Ptr<GenericIf>(new Self(Ptr<T>(ptr()), this->isConst())); }
};

}  // namespace Mox
