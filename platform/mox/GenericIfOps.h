// The helpers of adapters' attributeOp: each makes the const check first,
// then the op check, then the argument checks, converts, and only then
// calls the library; and the descriptions of a keyed collection (Keyed)
// and of an instantiating single attribute (Single) they take:
//
//   case 259:
//     return keyedOp(r, "item", Keyed<std::uint32_t, String8>{
//         .get = [&](std::uint32_t k) { return object().item(k); },
//         .members = [&] { return membersOf(object().itemIteratorConst()); },
//         .set = [&](std::uint32_t k, String8 const& v) { object().itemIs(k, v); },
//         .del = [&](std::uint32_t k) { return object().itemDel(k); }});
//   case 260:
//     return singleOp(r, "lid", Single<Ptr<Lid>>{
//         .get = [&] { return Ptr<Lid>(object().lid()); },
//         .create = withArgs([&](Name const& n) { return object().lidIs(n); }, "name"),
//         .del = [&] { return object().lidDel(); }});
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mox/GenericConvert.h"
#include "mox/GenericIfArgs.h"
#include "mox/GenericIfCore.h"
#include "mox/GenericIfErrors.h"
#include "mox/Ptr.h"

namespace Mox {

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
  return GenericIf::Members<Key>{[map](Key const& k) { return map && map->find(k) != nullptr; }, map ? map->size() : 0u,
                                 map ? static_cast<std::uint32_t>(map->modifications()) : 0u};
}

// Access to an instantiating single attribute for singleOp.
template <class Value>
struct GenericIf::Single {
  std::function<Value()> get;
  std::function<Value(ArgReader&)> create = {};
  std::function<Value()> del = {};
};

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
    case opGet: need(bool(a.get)); return toGeneric(a.get(keyArg<Key>(r.argument)), isConst());
    case opCount: need(a.count || a.members); return toGeneric(a.count ? a.count() : a.members().count, isConst());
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
    case opDel: need(bool(a.del)); return toGeneric(a.del(keyArg<Key>(r.argument)), isConst());
  }
  throwOpNotSupportedException(name, r.op.opId, false);
}

template <class Value>
Ptr<GenericIf> GenericIf::singleOp(Request const& r, std::string_view name, Single<Value> const& a) const {
  refuseIfConst(r.op);
  bool const supported =
      (r.op.opId == opGet && a.get) || (r.op.opId == opSet && a.create) || (r.op.opId == opDel && a.del);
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

}  // namespace Mox
