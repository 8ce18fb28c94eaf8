// Generic access: a type-erased, counted wrapper (GenericIf) around any
// registered object or value, through which a client that knows nothing of
// a type reads, writes, iterates and calls its attributes by attribute id,
// passing other GenericIf values in and getting them back:
//
//   Mox::Ptr<Mox::GenericIf> const g = Mox::toGeneric(shelf);  // the shelf's own adapter
//   Mox::AttributeId const label = g->attributeId("label");
//   g->attributeOp({label, Mox::GenericIf::opSet}, nullptr, Mox::toGeneric(Mox::String8("top")));
//   Mox::Ptr<Mox::GenericIf> const got = g->attributeOp({label, Mox::GenericIf::opGet}, nullptr, nullptr);
//   Mox::String8 const text = Mox::fromGeneric<Mox::String8>(*got);  // "top"
//
// Here: the interface every adapter implements, the op ids, the raisers,
// the entry points of iteration and notification, and the built-in
// scalars' travel types. The adapters' bases and helpers, the conversions,
// argument lists and iterator records have headers of their own
// (mox/GenericIf.h includes them all).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "mox/Activity.h"
#include "mox/Base.h"
#include "mox/Notifiee.h"
#include "mox/Ptr.h"
#include "mox/Registry.h"
#include "mox/Text.h"

namespace Mox {

class GenericIf;
class GenericIterRecord;
class ArgReader;

// ---- Built-in scalars and how they travel

namespace detail {
template <class T, class... Ts>
inline constexpr bool isOneOf = (std::is_same_v<T, Ts> || ...);
// The built-in type a C++ scalar travels as (void: not a built-in). Integers
// of the same width share one; a Name travels as text.
template <class T>
constexpr auto builtinCanon() {
  constexpr bool sameWidth = sizeof(long) == sizeof(long long);
  if constexpr (std::is_same_v<T, long>) return std::type_identity<std::conditional_t<sameWidth, long long, int>>();
  else if constexpr (std::is_same_v<T, unsigned long>)
    return std::type_identity<std::conditional_t<sameWidth, unsigned long long, unsigned int>>();
  else if constexpr (std::is_same_v<T, Name>) return std::type_identity<String8>();
  else if constexpr (isOneOf<T, bool, int, unsigned int, long long, unsigned long long, double, String8>)
    return std::type_identity<T>();
  else return std::type_identity<void>();
}
}  // namespace detail

template <class T>
using BuiltinOf = typename decltype(detail::builtinCanon<std::remove_cv_t<T>>())::type;
template <class T>
concept BuiltinScalar = !std::is_void_v<BuiltinOf<T>>;

// The type object a generic value of T carries.
template <class T>
MoxType const* genericTypeOf() {
  if constexpr (BuiltinScalar<T>) return Builtin<BuiltinOf<T>>::_fwkType();
  else return fwkTypeOf<std::remove_cv_t<T>>();
}

template <class T>
Ptr<GenericIf> toGeneric(T const& v, bool isConst = false);
template <class T>
T fromGeneric(GenericIf const& g);

// ---- The generic interface

class GenericIf : public PtrInterface::NotifieeConst {
 public:
  struct AttributeOp {
    AttributeId attrId = 0;
    std::int32_t opId = 0;
  };
  class List_;
  struct Request;
  struct IterStart;
  template <class Key>
  struct Members;
  template <class Key, class Value>
  struct Keyed;
  template <class Value>
  struct Single;

  // Op ids.
  enum : std::int32_t {
    opGet = 0,
    opCount = 1,
    opModificationCount = 2,
    opContains = 3,
    opSet = 128,
    opDel = 129,
    opEq = 256,
    opNe = 257,
    opGt = 258,
    opLt = 259,
    opGe = 260,
    opLe = 261,
    opNot = 262,
  };
  // Ops in this range change something; a const wrapper refuses them all.
  static constexpr bool isModifyingOp(std::int32_t opId) noexcept { return opId >= 128 && opId <= 255; }

  // ---- Raisers
  [[noreturn]] static void throwTypeException(std::string_view text);
  [[noreturn]] static void throwBadIndexException(std::string_view attribute);
  [[noreturn]] static void throwConstException();
  [[noreturn]] static void throwOpNotSupportedException(std::string_view attribute, std::int32_t opId, bool iteratorOp);
  [[noreturn]] static void throwUnknownArgException(std::string_view name);

  explicit GenericIf(bool isConst = false) noexcept : isConst_(isConst) {}
  ~GenericIf() override;

  // A const wrapper refuses every modifying op; what it hands out is const
  // too.
  virtual bool isConst() const { return isConst_; }
  virtual MoxType const* wrappedType() const = 0;
  // An adapter reports the type it wraps, not its own class.
  MoxType const* fwkType() const override { return wrappedType(); }
  // The held value (a T* for a value type T) or object (its PtrInterface*)
  // when `type` is the wrapped type or one of its bases; else the type error
  // with the wrapped type's short name.
  virtual void* valuePtr(MoxType const* type) const;
  // The id of the attribute of that name on the wrapped type or its bases;
  // attributeIdNone when there is none.
  virtual AttributeId attributeId(String8 const& name) const;
  // The result is null when the op yields nothing. The base raises the
  // const error for modifying ops on a const wrapper and op-not-supported
  // for everything else.
  virtual Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                                     Ptr<GenericIf> const& value);
  virtual String8 strRep() const;
  virtual Ptr<GenericIf> clone() const = 0;
  // Applies the flag when it changes; adapters that own a notifiee pass it
  // on first.
  virtual void moxMarkedForDeletionIs(bool marked) const;

  // ---- Iteration. Adapters create records for their collections; stepping
  // and reading a record is the record's own business, so the base does it
  // for every adapter.
  virtual Ptr<GenericIterRecord> attributeIteratorConst(AttributeId id) const;
  virtual Ptr<GenericIterRecord> attributeIteratorKeyConst(AttributeId id, Ptr<GenericIf const> const& key) const;
  virtual Ptr<GenericIf> attributeIterator_iterObj(GenericIterRecord& record);
  virtual Ptr<GenericIf const> attributeIterator_iterObj(GenericIterRecord const& record) const;
  virtual Ptr<GenericIf> attributeIterator_iterInc(GenericIterRecord& record) const;
  virtual Ptr<GenericIf> attributeIterator_iterKey(GenericIterRecord const& record) const;
  virtual Ptr<GenericIterRecord> attributeIterator_iterClone(GenericIterRecord const& record) const;
  virtual bool attributeIterator_nonNull(GenericIterRecord const& record) const;
  virtual Ptr<GenericIf> attributeIterator_iterDel(GenericIterRecord& record) const;
  // Where adapters make the records of their collections, for both
  // attributeIterator*Const: null for an id that is not theirs, which the
  // base then refuses.
  virtual Ptr<GenericIterRecord> collectionIterator(AttributeId id, IterStart const& at) const;

  // ---- Notification. Adapters of notifying entities turn the entity's
  // changes into these calls; generic clients observe them.
  //
  // Offers a change for deferred delivery in this wrapper's activity (see
  // activityIs). True: it will arrive later through handleNotification;
  // false: the caller delivers it now with onAttribute. A keyed change keeps
  // its key while it is the only one pending.
  bool moxOnAttribute(AttributeId id);
  bool moxOnAttribute(AttributeId id, Ptr<GenericIf const> const& key);
  // Delivers a change to the observers.
  void onAttribute(AttributeId id) override;
  virtual void onAttribute(AttributeId id, Ptr<GenericIf const> const& key);
  void handleNotification(ActivityConfig* activity) override;

  using Observer = std::function<void(AttributeId id, Ptr<GenericIf const> const& key)>;
  // Observers are called in the order they came, with a null key for
  // whole-attribute changes; one that throws is reported to
  // onNotificationException(id) and the others still run. The ticket
  // removes it again.
  std::uint64_t observerIs(Observer observer);
  void observerDel(std::uint64_t ticket);
  std::size_t observers() const noexcept { return observers_.size(); }

  // Null or the empty configuration: changes are delivered at once.
  // A change still waiting moves to the new activity (or is delivered now).
  void activityIs(Ptr<ActivityConfig> const& activity) {
    Ptr<ActivityConfig> const old = activity_;
    activity_ = activity;
    moxActivityChanged();
  }
  ActivityConfig* moxFwkActivity() override { return activity_.ptr(); }
  ActivityConfig const* moxFwkActivity() const override { return activity_.ptr(); }

 protected:
  // The held value or object for valuePtr, once the type has been checked.
  virtual void* heldPtr() const { return nullptr; }
  // The attribute's name for error texts.
  virtual String8 attributeName(AttributeId id) const;
  void refuseIfConst(AttributeOp const& op) const {
    if (isModifyingOp(op.opId) && isConst()) throwConstException();
  }

  // ---- Helpers for adapters' attributeOp. Each makes the const check
  // first, then the op check (op-not-supported with `name`), then the
  // argument checks, converts, and only then calls the library.
  //
  // A scalar: op 0 returns get(); with a setter, op 128 converts the value
  // to get()'s type and calls set(value). No argument allowed.
  template <class Get>
  Ptr<GenericIf> scalarOp(Request const& r, std::string_view name, Get&& get) const;
  template <class Get, class Set>
  Ptr<GenericIf> scalarOp(Request const& r, std::string_view name, Get&& get, Set&& set) const;
  // A keyed collection; ops whose function is left empty are not supported.
  template <class Key, class Value>
  Ptr<GenericIf> keyedOp(Request const& r, std::string_view name, Keyed<Key, Value> const& access) const;
  // An instantiating single attribute: get, create from a constructor
  // argument list, delete.
  template <class Value>
  Ptr<GenericIf> singleOp(Request const& r, std::string_view name, Single<Value> const& access) const;
  // A function: op 0 only; the argument must be a List_, read by `fn`
  // (normally made with withArgs). A non-void result is returned.
  template <class Fn>
  Ptr<GenericIf> callOp(Request const& r, std::string_view name, Fn&& fn) const;
  // The key argument: null is the type error "mox_index"; a key of the
  // wrong type is its own type error, or `wrongTypeText` when given.
  template <class Key>
  static Key keyArg(GenericIf const* key, std::string_view wrongTypeText = {});

 private:
  void deliver(AttributeId id, Ptr<GenericIf const> const& key);

  bool const isConst_;
  std::uint8_t pending_ = 0;
  Ptr<GenericIf const> pendingKey_;
  bool pendingKeyed_ = false;
  Ptr<ActivityConfig> activity_;
  std::uint64_t nextTicket_ = 1;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> observers_;
};

// One attributeOp request as the helpers take it. The caller's Ptrs keep
// argument and value alive for the call.
struct GenericIf::Request {
  Request(AttributeOp const& o, Ptr<GenericIf const> const& a, Ptr<GenericIf> const& v) noexcept
      : op(o), argument(a.ptr()), value(v.ptr()) {}
  AttributeOp op;
  GenericIf const* argument;
  GenericIf* value;
};

// Where a collection iterator starts: at the first element, or (keyed) at
// the element with `key`, else the next one in collection order.
struct GenericIf::IterStart {
  bool keyed = false;
  GenericIf const* key = nullptr;
};

}  // namespace Mox
