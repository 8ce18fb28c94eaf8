// Generic access: a type-erased, counted wrapper (GenericIf) around any
// registered object or value, through which a client that knows nothing of
// a type reads, writes, iterates and calls its attributes by attribute id,
// passing other GenericIf values in and getting them back.
//
// One adapter class per type derives from the bases here and states only
// what is its own: which attribute ids it answers and with which operations.
// The bases do the rest: checks and errors every adapter makes the same way,
// conversions between C++ values and generic values, argument lists,
// iterator records and the attributes the framework itself gives every
// object and entity. Sketch of an object adapter:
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
//   };
//
// Conversions (toGeneric, fromGeneric) know built-in scalars, counted
// objects and value types. A value type T takes part by either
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
//
// Notifying entities' adapters derive from GenericIfNotifyingEntity and own
// a GenericIfForwarder; type objects of types with adapters derive from
// GenericIfValueType or GenericIfObjectType.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "mox/Activity.h"
#include "mox/Base.h"
#include "mox/Entity.h"
#include "mox/Notifiee.h"
#include "mox/OwnedNotifiee.h"
#include "mox/Ptr.h"
#include "mox/Registry.h"
#include "mox/Strep.h"
#include "mox/Text.h"

namespace Mox {

// ---- Errors of generic access; the message is the text the raiser got.

class TypeException : public Exception {
 public:
  explicit TypeException(std::string message) : Exception(ExceptionId::type, std::move(message)) {}
};
class ConstnessException : public Exception {
 public:
  explicit ConstnessException(std::string message) : Exception(ExceptionId::constness, std::move(message)) {}
};
class BadIndexException : public Exception {
 public:
  explicit BadIndexException(std::string message) : Exception(ExceptionId::badIndex, std::move(message)) {}
};
class UnknownArgumentException : public Exception {
 public:
  explicit UnknownArgumentException(std::string message)
      : Exception(ExceptionId::unknownArgument, std::move(message)) {}
};
class OpNotSupportedException : public Exception {
 public:
  OpNotSupportedException(std::string attribute, std::int32_t opId, bool iteratorOp);
  String8 const& attribute() const noexcept { return attribute_; }
  std::int32_t opId() const noexcept { return opId_; }
  bool iteratorOp() const noexcept { return iteratorOp_; }

 private:
  String8 attribute_;
  std::int32_t opId_;
  bool iteratorOp_;
};

class GenericIf;
class GenericIterRecord;
class ArgReader;

// ---- Built-in scalars and how they travel

namespace detail {
// The built-in type a C++ scalar travels as (void: not a built-in). Integers
// of the same width share one; a Name travels as text.
template <class T>
struct BuiltinCanon {
  using type = void;
};
template <> struct BuiltinCanon<bool> { using type = bool; };
template <> struct BuiltinCanon<int> { using type = int; };
template <> struct BuiltinCanon<unsigned int> { using type = unsigned int; };
template <> struct BuiltinCanon<long long> { using type = long long; };
template <> struct BuiltinCanon<unsigned long long> { using type = unsigned long long; };
template <> struct BuiltinCanon<long> {
  using type = std::conditional_t<sizeof(long) == sizeof(long long), long long, int>;
};
template <> struct BuiltinCanon<unsigned long> {
  using type = std::conditional_t<sizeof(long) == sizeof(long long), unsigned long long, unsigned int>;
};
template <> struct BuiltinCanon<double> { using type = double; };
template <> struct BuiltinCanon<String8> { using type = String8; };
template <> struct BuiltinCanon<Name> { using type = String8; };
}  // namespace detail

template <class T>
using BuiltinOf = typename detail::BuiltinCanon<std::remove_cv_t<T>>::type;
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

  static constexpr std::int32_t opGet = 0;
  static constexpr std::int32_t opCount = 1;
  static constexpr std::int32_t opModificationCount = 2;
  static constexpr std::int32_t opContains = 3;
  static constexpr std::int32_t opSet = 128;
  static constexpr std::int32_t opDel = 129;
  static constexpr std::int32_t opEq = 256;
  static constexpr std::int32_t opNe = 257;
  static constexpr std::int32_t opGt = 258;
  static constexpr std::int32_t opLt = 259;
  static constexpr std::int32_t opGe = 260;
  static constexpr std::int32_t opLe = 261;
  static constexpr std::int32_t opNot = 262;
  // Ops in this range change something; a const wrapper refuses them all.
  static constexpr bool isModifyingOp(std::int32_t opId) noexcept { return opId >= 128 && opId <= 255; }

  // ---- Raisers
  [[noreturn]] static void throwTypeException(std::string_view text);
  [[noreturn]] static void throwBadIndexException(std::string_view attribute);
  [[noreturn]] static void throwConstException();
  [[noreturn]] static void throwOpNotSupportedException(std::string_view attribute, std::int32_t opId,
                                                        bool iteratorOp);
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

// What keyedOp reads of a whole collection besides its elements, taken
// from the map behind any of its iterators (see membersOf).
template <class Key>
struct GenericIf::Members {
  std::function<bool(Key const&)> contains;
  std::uint32_t count = 0;
  std::uint32_t modCount = 0;
};

// Access to one keyed collection for keyedOp. Fill what the collection
// supports, in this order (designated initializers):
//   get       op 0     the element under the key (default or null if absent)
//   members   ops 1-3  contains, count and modCount at once, where the
//                      three below are not given
//   contains  op 3
//   count     op 1
//   modCount  op 2     the counter its iterators use to notice changes
//   set       op 128   store under an explicit key: key argument and value
//   insert    op 128   store an element that carries its key: value only
//   create    op 128   make the element from the value, a List_ of its
//                      constructor arguments; returns it
//   del       op 129   remove under the key; returns what was removed
template <class Key, class Value>
struct GenericIf::Keyed {
  std::function<Value(Key const&)> get;
  std::function<Members<Key>()> members = {};
  std::function<bool(Key const&)> contains = {};
  std::function<std::uint32_t()> count = {};
  std::function<std::uint32_t()> modCount = {};
  std::function<void(Key const&, Value const&)> set = {};
  std::function<void(Value const&)> insert = {};
  std::function<Value(ArgReader&)> create = {};
  std::function<Value(Key const&)> del = {};
};

// The Members of the collection that `it`, any of the collection
// iterators, walks.
template <class It>
auto membersOf(It const& it) {
  using Key = std::decay_t<decltype(it.key())>;
  auto const* map = it.map();
  return GenericIf::Members<Key>{[map](Key const& k) { return map && map->find(k) != nullptr; },
                                 map ? map->size() : 0u, map ? map->modifications() : 0u};
}

// Access to an instantiating single attribute for singleOp.
template <class Value>
struct GenericIf::Single {
  std::function<Value()> get;
  std::function<Value(ArgReader&)> create = {};
  std::function<Value()> del = {};
};

// ---- Argument lists

// An ordered list of generic values: the arguments of a call or of a
// creation. A null list (isNull) stands for a list that is not there.
class GenericIf::List_ : public GenericIf {
 public:
  static constexpr std::string_view typeName = "Mox::GenericIf::List_";
  static MoxType const* _fwkType();

  explicit List_(std::vector<Ptr<GenericIf>> items = {}, bool isConst = false);
  static Ptr<List_> nullList();
  // A list of toGeneric of each value (a Ptr<GenericIf> is taken as it is).
  template <class... Ts>
  static Ptr<List_> of(Ts const&... values);

  bool isNull() const noexcept { return isNull_; }
  std::size_t size() const noexcept { return items_.size(); }
  Ptr<GenericIf> const& at(std::size_t i) const { return items_.at(i); }
  void itemEnq(Ptr<GenericIf> item) { items_.push_back(std::move(item)); }

  MoxType const* wrappedType() const override { return _fwkType(); }
  String8 strRep() const override;
  Ptr<GenericIf> clone() const override;
  // Id 0: op 1 the number of items, op 0 the item at the index argument.
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& argument,
                             Ptr<GenericIf> const& value) override;

 protected:
  void* heldPtr() const override { return const_cast<List_*>(this); }

 private:
  std::vector<Ptr<GenericIf>> items_;
  bool isNull_ = false;
};

// Reads the arguments of a call or creation in their registered order.
// Argument not a List_ (or null): the type error "Mox::GenericIf::List_";
// a null list: the type error "List"; a missing (or null) argument: the type
// error with its name; an argument of the wrong type: that value's own type
// error; arguments left over at finish: the unknown-argument error with the
// function's or type's name. Read everything before acting on any of it.
class ArgReader {
 public:
  ArgReader(GenericIf const* arguments, std::string_view what);

  template <class T>
  T next(std::string_view name);
  void finish() const;
  // Every argument, then finish.
  template <class... Ts, class... Names>
  std::tuple<Ts...> read(Names const&... names) {
    static_assert(sizeof...(Ts) == sizeof...(Names), "one name per argument");
    std::tuple<Ts...> values{next<Ts>(std::string_view(names))...};  // braces: left to right
    finish();
    return values;
  }

  std::size_t size() const noexcept { return list_->size(); }
  std::size_t position() const noexcept { return next_; }

 private:
  GenericIf::List_ const* list_;
  std::size_t next_ = 0;
  String8 what_;
};

namespace detail {
template <class F>
struct CallableArgs : CallableArgs<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct CallableArgs<R (C::*)(A...) const> {
  using Args = std::tuple<std::decay_t<A>...>;
  static constexpr std::size_t count = sizeof...(A);
};
template <class C, class R, class... A>
struct CallableArgs<R (C::*)(A...)> : CallableArgs<R (C::*)(A...) const> {};
template <class R, class... A>
struct CallableArgs<R (*)(A...)> {
  using Args = std::tuple<std::decay_t<A>...>;
  static constexpr std::size_t count = sizeof...(A);
};

template <class Tuple>
struct ReadAll;
template <class... Ts>
struct ReadAll<std::tuple<Ts...>> {
  template <std::size_t N, std::size_t... I>
  static std::tuple<Ts...> read(ArgReader& args, std::array<std::string_view, N> const& names,
                                std::index_sequence<I...>) {
    return args.read<Ts...>(names[I]...);
  }
};
}  // namespace detail

// Turns `fn(T1 a1, T2 a2, ...)` into a reader of a List_ that converts each
// argument under its name, checks that none is left over, and only then
// calls fn with them.
template <class Fn, class... Names>
auto withArgs(Fn fn, Names const&... names) {
  using Traits = detail::CallableArgs<Fn>;
  static_assert(Traits::count == sizeof...(Names), "one name per parameter");
  std::array<std::string_view, sizeof...(Names)> list{std::string_view(names)...};
  return [fn = std::move(fn), list](ArgReader& args) mutable -> decltype(auto) {
    return std::apply(fn, detail::ReadAll<typename Traits::Args>::read(args, list,
                                                                      std::make_index_sequence<sizeof...(Names)>()));
  };
}

// ---- Iterator records

// A position in one collection, carrying the attribute id. It keeps what it
// iterates alive (the collection's owner and the element it stands on), so
// it never dangles: removing its element, or every other reference to the
// owner going, leaves it usable.
class GenericIterRecord : public PtrInterface {
 public:
  AttributeId attrId() const noexcept { return attrId_; }
  bool isConst() const noexcept { return isConst_; }

  // On an element (false at the end and after del).
  virtual bool nonNull() const noexcept = 0;
  virtual void inc() = 0;
  // The current key and element as generic values; null at the end.
  virtual Ptr<GenericIf> key(bool isConst) const = 0;
  virtual Ptr<GenericIf> obj(bool isConst) const = 0;
  virtual Ptr<GenericIterRecord> clone() const = 0;
  // Drops the collection iterator and what it kept alive.
  virtual void del() noexcept = 0;

 protected:
  GenericIterRecord(AttributeId id, bool isConst) noexcept : attrId_(id), isConst_(isConst) {}
  GenericIterRecord(GenericIterRecord const&) = default;

 private:
  AttributeId attrId_;
  bool isConst_;
};

namespace detail {
struct IterKey {
  template <class It>
  Ptr<GenericIf> operator()(It const& it, bool isConst) const {
    return toGeneric(it.key(), isConst);
  }
};
// Value iterators yield value(), member iterators ptr().
struct IterObj {
  template <class It>
  Ptr<GenericIf> operator()(It const& it, bool isConst) const {
    if constexpr (requires { it.value(); }) return toGeneric(it.value(), isConst);
    else return toGeneric(it.ptr(), isConst);
  }
};
}  // namespace detail

// A record over any of the collection iterators (explicit operator bool,
// ++); keyOf and objOf turn the current position into generic values.
template <class It, class KeyOf = detail::IterKey, class ObjOf = detail::IterObj>
class GenericIterRecordOf final : public GenericIterRecord {
 public:
  GenericIterRecordOf(AttributeId id, bool isConst, Ptr<PtrInterface const> owner, It it, KeyOf keyOf = {},
                      ObjOf objOf = {})
      : GenericIterRecord(id, isConst),
        owner_(std::move(owner)),
        it_(std::move(it)),
        keyOf_(std::move(keyOf)),
        objOf_(std::move(objOf)) {}

  bool nonNull() const noexcept override { return it_ && static_cast<bool>(*it_); }
  void inc() override {
    if (nonNull()) ++*it_;
  }
  Ptr<GenericIf> key(bool isConst) const override { return nonNull() ? keyOf_(*it_, isConst) : nullptr; }
  Ptr<GenericIf> obj(bool isConst) const override { return nonNull() ? objOf_(*it_, isConst) : nullptr; }
  Ptr<GenericIterRecord> clone() const override { return Ptr<GenericIterRecord>(new GenericIterRecordOf(*this)); }
  void del() noexcept override {
    it_.reset();  // the element first, then its collection
    owner_ = nullptr;
  }

 private:
  GenericIterRecordOf(GenericIterRecordOf const&) = default;

  Ptr<PtrInterface const> owner_;
  std::optional<It> it_;
  KeyOf keyOf_;
  ObjOf objOf_;
};

template <class It, class KeyOf = detail::IterKey, class ObjOf = detail::IterObj>
Ptr<GenericIterRecord> makeIterRecord(AttributeId id, bool isConst, Ptr<PtrInterface const> owner, It it,
                                      KeyOf keyOf = {}, ObjOf objOf = {}) {
  return Ptr<GenericIterRecord>(
      new GenericIterRecordOf<It, KeyOf, ObjOf>(id, isConst, std::move(owner), std::move(it), keyOf, objOf));
}

// ---- Values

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

// ---- Objects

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

// ---- Notifying entities

// The notifiee a notifying entity's adapter owns (its GenericIf_Adapter_):
// it watches the held entity and turns the entity's changes into generic
// notifications of the adapter. `Notifiee` is the entity's notifiee class;
// each entity type's forwarder derives from this and states its callbacks
// with forward(). It holds no counted reference to the entity, which the
// adapter holds, and only a raw one to the adapter, which owns it.
template <class Notifiee>
class GenericIfForwarder : public OwnedNotifiee<Notifiee, GenericIf> {
  using Base = OwnedNotifiee<Notifiee, GenericIf>;

 public:
  explicit GenericIfForwarder(GenericIf* owner) : Base(owner) { this->isWeakReferenceIs(true); }

  // Marked: stops listening; unmarked: listens again if the owner does.
  // The owner, which marks it, is not told back.
  void moxMarkedForDeletionIs(bool marked) const {
    if (marked == this->moxMarkedForDeletion()) return;
    auto* self = const_cast<GenericIfForwarder*>(this);
    GenericIf const* owner = this->owner();
    if (this->moxNotifier()) self->ownNotificationActiveIs(!marked && (!owner || owner->hasNotificationActive()));
    PtrInterface::moxMarkedForDeletionIs(marked);
  }

 protected:
  // Offers the change for deferred delivery, else delivers it now.
  void forward(AttributeId id) const {
    if (GenericIf* o = this->owner())
      if (!o->moxOnAttribute(id)) o->onAttribute(id);
  }
  // The same with the element's key, as a generic value as const as the
  // owner.
  template <class Key>
  void forward(AttributeId id, Key const& key) const {
    if (GenericIf* o = this->owner()) {
      Ptr<GenericIf const> const k = toGeneric(key, o->isConst());
      if (!o->moxOnAttribute(id, k)) o->onAttribute(id, k);
    }
  }
  // A change of the whole collection: delivered now.
  void forwardWhole(AttributeId id) const {
    if (GenericIf* o = this->owner()) o->onAttribute(id);
  }
};

// The adapter base of a notifying entity type T: an object adapter that
// owns a Self::GenericIf_Adapter_ (a GenericIfForwarder over T's notifiee
// class), made with it, registered on the held entity and kept on it, and
// switched and marked with it.
template <class Self, class T>
class GenericIfNotifyingEntity : public GenericIfObject<Self, T> {
  using Base = GenericIfObject<Self, T>;

 public:
  explicit GenericIfNotifyingEntity(Ptr<T> const& entity = nullptr, bool isConst = false)
      : Base(entity, isConst), forwarder_(new typename Self::GenericIf_Adapter_(this)) {
    forwarder_->notifierIs(Ptr<PtrInterface const>(entity.ptr()));
    forwarder_->isRegisteredNotifieeIs(true);
  }
  ~GenericIfNotifyingEntity() override {
    genericIf_Adapter_()->ownerIs(nullptr);
    forwarder_->notifierIs(nullptr);
  }

  auto* genericIf_Adapter_() const noexcept {
    return static_cast<typename Self::GenericIf_Adapter_*>(forwarder_.ptr());
  }

  void ptrIs(Ptr<PtrInterface> const& object) override {
    Base::ptrIs(object);
    forwarder_->notifierIs(object);
  }
  void notifierIs(Ptr<PtrInterface const> const& notifier) override { forwarder_->notifierIs(notifier); }
  void hasNotificationActiveIs(bool active) override {
    if (active == this->hasNotificationActive()) return;
    Base::hasNotificationActiveIs(active);
    forwarder_->hasNotificationActiveIs(active);
  }
  void moxMarkedForDeletionIs(bool marked) const override {
    if (marked == this->moxMarkedForDeletion()) return;
    genericIf_Adapter_()->moxMarkedForDeletionIs(marked);
    Base::moxMarkedForDeletionIs(marked);
  }

 private:
  Ptr<PtrInterface::NotifieeConst> forwarder_;
};

// ---- Type objects of types with adapters

// A value type T with its adapter T::GenericIf_.
template <class T>
class GenericIfValueType : public MoxType {
 public:
  using MoxType::MoxType;
  using MoxType::genericIf;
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

// ======== Implementation of the templates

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
concept HasObjectAdapter = requires { sizeof(typename U::GenericIf_); } &&
                           std::is_constructible_v<typename U::GenericIf_, Ptr<U>, bool>;
template <class T>
concept HasValueAdapter = requires { typename T::GenericIf_; } &&
                          std::is_constructible_v<typename T::GenericIf_, T const&, bool>;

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
  else
    return Ptr<GenericIf>(new GenericIfPtrInterface(Ptr<PtrInterface>(object), isConst));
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

template <class T>
bool compareOp(T const& a, T const& b, std::int32_t op);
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

template <class T>
T ArgReader::next(std::string_view name) {
  if (next_ >= list_->size() || !list_->at(next_)) GenericIf::throwTypeException(name);
  return fromGeneric<T>(*list_->at(next_++));
}

namespace detail {
template <class T>
Ptr<GenericIf> listItem(T const& v) {
  if constexpr (std::is_convertible_v<T const&, Ptr<GenericIf>>) return Ptr<GenericIf>(v);
  else return toGeneric(v);
}
}  // namespace detail

template <class... Ts>
Ptr<GenericIf::List_> GenericIf::List_::of(Ts const&... values) {
  return Ptr<List_>(new List_(std::vector<Ptr<GenericIf>>{detail::listItem(values)...}));
}

template <class Key>
Key GenericIf::keyArg(GenericIf const* key, std::string_view wrongTypeText) {
  if (!key) throwTypeException("mox_index");
  if (wrongTypeText.empty()) return fromGeneric<Key>(*key);
  try {
    return fromGeneric<Key>(*key);
  } catch (TypeException const&) {
    throwTypeException(wrongTypeText);
  }
}

namespace detail {
struct NoSetter {};
}  // namespace detail

template <class Get>
Ptr<GenericIf> GenericIf::scalarOp(Request const& r, std::string_view name, Get&& get) const {
  return scalarOp(r, name, std::forward<Get>(get), detail::NoSetter{});
}

template <class Get, class Set>
Ptr<GenericIf> GenericIf::scalarOp(Request const& r, std::string_view name, Get&& get, Set&& set) const {
  using T = std::decay_t<std::invoke_result_t<Get&>>;
  constexpr bool writable = !std::is_same_v<std::decay_t<Set>, detail::NoSetter>;
  refuseIfConst(r.op);
  if (r.op.opId != opGet && !(writable && r.op.opId == opSet)) throwOpNotSupportedException(name, r.op.opId, false);
  if (r.argument) throwBadIndexException(name);
  if (r.op.opId == opGet) return toGeneric(get(), isConst());
  if constexpr (writable) {
    if (!r.value) throwTypeException(name);
    set(fromGeneric<T>(*r.value));
  }
  return nullptr;
}

template <class Key, class Value>
Ptr<GenericIf> GenericIf::keyedOp(Request const& r, std::string_view name, Keyed<Key, Value> const& a) const {
  refuseIfConst(r.op);
  auto const need = [&](bool present) {
    if (!present) throwOpNotSupportedException(name, r.op.opId, false);
  };
  switch (r.op.opId) {
    case opGet:
      need(bool(a.get));
      return toGeneric(a.get(keyArg<Key>(r.argument)), isConst());
    case opCount:
      need(a.count || a.members);
      return toGeneric(a.count ? a.count() : a.members().count, isConst());
    case opModificationCount:
      need(a.modCount || a.members);
      return toGeneric(a.modCount ? a.modCount() : a.members().modCount, isConst());
    case opContains: {
      need(a.contains || a.members);
      Key const key = keyArg<Key>(r.argument);
      return toGeneric(a.contains ? a.contains(key) : a.members().contains(key), isConst());
    }
    case opSet:
      need(a.set || a.insert || a.create);
      if (a.set) {
        Key const key = keyArg<Key>(r.argument);
        if (!r.value) throwTypeException(name);
        a.set(key, fromGeneric<Value>(*r.value));
        return nullptr;
      }
      if (r.argument) throwBadIndexException(name);
      if (a.insert) {
        if (!r.value) throwTypeException(name);
        Value const v = fromGeneric<Value>(*r.value);
        a.insert(v);
        return toGeneric(v, isConst());
      } else {
        ArgReader args(r.value, name);
        return toGeneric(a.create(args), isConst());
      }
    case opDel:
      need(bool(a.del));
      return toGeneric(a.del(keyArg<Key>(r.argument)), isConst());
  }
  throwOpNotSupportedException(name, r.op.opId, false);
}

template <class Value>
Ptr<GenericIf> GenericIf::singleOp(Request const& r, std::string_view name, Single<Value> const& a) const {
  refuseIfConst(r.op);
  bool const supported = (r.op.opId == opGet && a.get) || (r.op.opId == opSet && a.create) ||
                         (r.op.opId == opDel && a.del);
  if (!supported) throwOpNotSupportedException(name, r.op.opId, false);
  if (r.argument) throwBadIndexException(name);
  if (r.op.opId == opGet) return toGeneric(a.get(), isConst());
  if (r.op.opId == opDel) return toGeneric(a.del(), isConst());
  ArgReader args(r.value, name);
  return toGeneric(a.create(args), isConst());
}

template <class Fn>
Ptr<GenericIf> GenericIf::callOp(Request const& r, std::string_view name, Fn&& fn) const {
  refuseIfConst(r.op);
  if (r.op.opId != opGet) throwOpNotSupportedException(name, r.op.opId, false);
  ArgReader args(r.argument, name);
  if constexpr (std::is_void_v<std::invoke_result_t<Fn&, ArgReader&>>) {
    fn(args);
    return nullptr;
  } else {
    return toGeneric(fn(args), isConst());
  }
}

namespace detail {
template <class T>
concept HasEq = requires(T const& a) { { a == a } -> std::convertible_to<bool>; };
template <class T>
concept HasNe = requires(T const& a) { { a != a } -> std::convertible_to<bool>; };
template <class T>
concept HasGt = requires(T const& a) { { a > a } -> std::convertible_to<bool>; };
template <class T>
concept HasLt = requires(T const& a) { { a < a } -> std::convertible_to<bool>; };
template <class T>
concept HasGe = requires(T const& a) { { a >= a } -> std::convertible_to<bool>; };
template <class T>
concept HasLe = requires(T const& a) { { a <= a } -> std::convertible_to<bool>; };
template <class T>
concept HasNot = requires(T const& a) { { !a } -> std::convertible_to<bool>; };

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
    case GenericIf::opEq: if constexpr (HasEq<T>) return a == b; break;
    case GenericIf::opNe: if constexpr (HasNe<T>) return a != b; break;
    case GenericIf::opGt: if constexpr (HasGt<T>) return a > b; break;
    case GenericIf::opLt: if constexpr (HasLt<T>) return a < b; break;
    case GenericIf::opGe: if constexpr (HasGe<T>) return a >= b; break;
    case GenericIf::opLe: if constexpr (HasLe<T>) return a <= b; break;
  }
  return false;
}

template <class T>
String8 strepOfValue(T const& v) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> || std::is_base_of_v<String8, T>)
    return valueToStrep(v);
  else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
    return valueToStrep(static_cast<std::int64_t>(v));
  else if constexpr (std::is_integral_v<T>)
    return valueToStrep(static_cast<std::uint64_t>(v));
  else
    return valueToStrep(v);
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
Ptr<GenericIf> GenericIfBuiltin<T>::attributeOp(GenericIf::AttributeOp const& op,
                                                Ptr<GenericIf const> const& argument, Ptr<GenericIf> const& value) {
  if (op.attrId == 0 && (op.opId == GenericIf::opGet || op.opId == GenericIf::opSet)) {
    GenericIf::Request const r(op, argument, value);
    return this->scalarOp(
        r, "value", [this] { return this->value(); }, [this](T const& v) { this->valueIs(v); });
  }
  return Base::attributeOp(op, argument, value);
}

}  // namespace Mox
