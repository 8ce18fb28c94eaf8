// Generic access read from a type's description (mox/Description.h): an
// adapter states its framework base and nothing else,
//
//   MOX_DESCRIBED_ADAPTER(Shelf);
//
// and answers each described attribute that has an accessor with the op
// helper of its kind (scalar, call, single, keyed), the collection
// iterators of its keyed ones, and every other id through the base. The
// target of an accessor is the held value (value types) or the object.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "mox/Description.h"
#include "mox/GenericIf.h"
#include "mox/GenericIfNotifying.h"

namespace Mox {

namespace detail {
template <class... Ts, std::size_t... I>
std::tuple<Ts...> readDescribedArgs(ArgReader& reader, Args<Ts...> const& args, std::index_sequence<I...>) {
  return reader.read<Ts...>(args.items[I].name...);
}
// Reads a description's typed arguments in order, then calls fn(target, args...).
template <class ArgList, class Fn, class Target>
decltype(auto) callWithArgs(ArgReader& reader, ArgList const& args, Fn const& fn, Target& target) {
  auto values = readDescribedArgs(reader, args, std::make_index_sequence<ArgList::size>());
  return std::apply([&](auto&... v) -> decltype(auto) { return fn(target, v...); }, values);
}
template <class F>
inline constexpr bool given = !std::is_same_v<F, None>;
template <class A>
struct IsKeyed : std::false_type {};
template <class... Fs>
struct IsKeyed<KeyedAccess<Fs...>> : std::true_type {};
template <class A>
struct IsCall : std::false_type {};
template <class Fn>
struct IsCall<CallAccess<Fn>> : std::true_type {};
template <class A>
struct IsSingle : std::false_type {};
template <class... Fs>
struct IsSingle<SingleAccess<Fs...>> : std::true_type {};
}  // namespace detail

template <class T, class Base>
class DescribedGenericIf : public Base {
 public:
  using Base::Base;

  Ptr<GenericIf> attributeOp(GenericIf::AttributeOp const& op, Ptr<GenericIf const> const& argument,
                             Ptr<GenericIf> const& value) override {
    GenericIf::Request const r(op, argument, value);
    Ptr<GenericIf> result;
    bool answered = false;
    description<T>.forEach([&](auto const& a) {
      if constexpr (!std::is_same_v<std::decay_t<decltype(a.access)>, NoAccess>) {
        if (answered || a.framework || a.id == 0 || a.id != op.attrId) return;
        answered = true;
        result = answer(r, a);
      }
    });
    if (answered) return result;
    return Base::attributeOp(op, argument, value);
  }

  Ptr<GenericIterRecord> collectionIterator(AttributeId id, GenericIf::IterStart const& at) const override {
    Ptr<GenericIterRecord> result;
    bool answered = false;
    description<T>.forEach([&](auto const& a) {
      using Access = std::decay_t<decltype(a.access)>;
      if constexpr (detail::IsKeyed<Access>::value) {
        if (answered || a.id == 0 || a.id != id) return;
        answered = true;
        result = iterate(id, at, a.access);
      }
    });
    if (answered) return result;
    return Base::collectionIterator(id, at);
  }

 private:
  static constexpr bool isValue = description<T>.kind == TypeKind::value;
  // What getters and setters see: the held value or the object.
  decltype(auto) readTarget() const {
    if constexpr (isValue) return this->value();
    else return this->object();
  }
  decltype(auto) writeTarget() {
    if constexpr (isValue) return this->heldValue();
    else return this->object();
  }

  template <class A>
  Ptr<GenericIf> answer(GenericIf::Request const& r, A const& a) {
    auto const& acc = a.access;
    using Access = std::decay_t<decltype(acc)>;
    std::string_view const name = a.name;
    if constexpr (detail::IsKeyed<Access>::value) {
      return this->keyedOp(r, name, keyed<typename A::KeyType>(a));
    } else if constexpr (detail::IsCall<Access>::value) {
      return this->callOp(r, name, [&](ArgReader& args) -> decltype(auto) {
        return detail::callWithArgs(args, a.arguments, acc.fn, readTarget());
      });
    } else if constexpr (detail::IsSingle<Access>::value) {
      using Value = std::decay_t<decltype(acc.get(readTarget()))>;
      GenericIf::Single<Value> single{[&] { return acc.get(readTarget()); }};
      if constexpr (detail::given<decltype(acc.create)>)
        single.create = [&](ArgReader& args) {
          return detail::callWithArgs(args, a.arguments, acc.create, writeTarget());
        };
      if constexpr (detail::given<decltype(acc.del)>) single.del = [&] { return acc.del(writeTarget()); };
      return this->singleOp(r, name, single);
    } else if constexpr (detail::given<decltype(acc.set)>) {
      return this->scalarOp(
          r, name, [&] { return acc.get(readTarget()); }, [&](auto const& v) { acc.set(writeTarget(), v); });
    } else {
      return this->scalarOp(r, name, [&] { return acc.get(readTarget()); });
    }
  }

  template <class Key, class A>
  auto keyed(A const& a) {
    auto const& acc = a.access;
    using Value = std::decay_t<decltype(acc.get(readTarget(), std::declval<Key const&>()))>;
    GenericIf::Keyed<Key, Value> k{[&](Key const& key) { return acc.get(readTarget(), key); }};
    k.members = [&] { return membersOf(acc.begin(readTarget())); };
    if constexpr (detail::given<decltype(acc.set)>)
      k.set = [&](Key const& key, Value const& v) { acc.set(writeTarget(), key, v); };
    if constexpr (detail::given<decltype(acc.insert)>) k.insert = [&](Value const& v) { acc.insert(writeTarget(), v); };
    if constexpr (detail::given<decltype(acc.create)>)
      k.create = [&](ArgReader& args) -> Value {
        return detail::callWithArgs(args, a.arguments, acc.create, writeTarget());
      };
    if constexpr (detail::given<decltype(acc.del)>)
      k.del = [&](Key const& key) -> Value { return acc.del(writeTarget(), key); };
    return k;
  }

  template <class Access>
  Ptr<GenericIterRecord> iterate(AttributeId id, GenericIf::IterStart const& at, Access const& acc) const {
    auto const begin = [&] { return acc.begin(readTarget()); };
    if constexpr (detail::given<decltype(acc.objOf)>) {
      using It = std::decay_t<decltype(begin())>;
      return this->iterFrom(id, at, acc.iterKey, begin,
                            [&acc](It const& it, bool isConst) { return toGeneric(acc.objOf(it), isConst); });
    } else {
      return this->iterFrom(id, at, acc.iterKey, begin);
    }
  }
};

// The base of T::GenericIf_ as T's description says: a copy of the value
// for a value type, a counted reference to the object for any other.
template <class T>
using DescribedAdapter = DescribedGenericIf<
    T, std::conditional_t<description<T>.kind == TypeKind::value, GenericIfValue<typename T::GenericIf_, T>,
                          GenericIfObject<typename T::GenericIf_, T>>>;
// The base of a notifying entity type's T::GenericIf_, which also owns the
// forwarder T::GenericIf_::GenericIf_Adapter_.
template <class T>
using DescribedNotifyingAdapter = DescribedGenericIf<T, GenericIfNotifyingEntity<typename T::GenericIf_, T>>;

}  // namespace Mox

// The adapter class `Owner::GenericIf_`, answering as Owner's description
// says. A nested class of each owner cannot come from a template, so its
// definition is written once here.
#define MOX_DESCRIBED_ADAPTER(Owner)                                \
  /* Owner::GenericIf_ */                                           \
  class Owner::GenericIf_ : public ::Mox::DescribedAdapter<Owner> { \
   public:                                                          \
    using DescribedGenericIf::DescribedGenericIf;                   \
  }

// The adapter class `Owner::GenericIf_` of a notifying entity, with its
// forwarder `GenericIf_Adapter_`, whose callbacks are what follows the
// owner: any of the MOX_FORWARD_* below.
#define MOX_NOTIFYING_ADAPTER(Owner, ...)                                          \
  /* Owner::GenericIf_, Owner::GenericIf_::GenericIf_Adapter_ and its callbacks */ \
  class Owner::GenericIf_ : public ::Mox::DescribedNotifyingAdapter<Owner> {       \
   public:                                                                         \
    using DescribedGenericIf::DescribedGenericIf;                                  \
    class GenericIf_Adapter_ : public ::Mox::GenericIfForwarder<Owner::Notifiee> { \
     public:                                                                       \
      __VA_ARGS__                                                                  \
    };                                                                             \
  }
// A change of the owner's attribute `Name` (id attrIdName): forwarded as it
// comes.
#define MOX_FORWARD(Name) \
  /* on##Name() */        \
  void on##Name() override { forward(attrId##Name); }
// A change of one key of the owner's keyed collection `Name`, forwarded
// with the key, and of the whole collection, forwarded at once.
#define MOX_FORWARD_KEYED(Name, Key)                              \
  /* on##Name(key), on##Name() */                                 \
  void on##Name(Key key) override { forward(attrId##Name, key); } \
  void on##Name() override { forwardWhole(attrId##Name); }
