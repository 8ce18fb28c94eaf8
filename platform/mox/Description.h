// One description per type: its qualified name, kind, base, constructor
// arguments and, per attribute, the id, name, value and key types, flags
// and the accessor generic access calls. The registry rows, the entities'
// attribute names and the generic-access dispatch are read from it, so an
// attribute is stated once, in its type's own header. Sketch:
//
//   constexpr auto moxDescription(Mox::DescriptionOf<Shelf>) {
//     using namespace Mox::Describe;
//     return type("Store::Shelf", TypeKind::entity, &Mox::Entity::_fwkType, args(arg<Mox::Name>("name", "Mox::Name")),
//                 attr<Builtin<Mox::String8>>(258, "label", declared, intro::data, AttrFlag::data)
//                     .readWrite([](auto const& s) { return s.label(); }, [](auto& s, auto v) { s.labelIs(v); }),
//                 attr<Builtin<void*>>(259, "doSort", built, intro::function, AttrFlag::operation)
//                     .args(arg<bool>("up", "bool"))
//                     .call([](auto& s, bool up) { s.doSort(up); }));
//   }
//
// The function is found by argument-dependent lookup in the type's own
// namespace, after the class is complete. Accessors are generic lambdas,
// so a description may name types its header only declares: nothing in it
// is instantiated before generic access or the registry reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "mox/Registry.h"

namespace Mox {

// ---- attribute flag pairs (word 0, word 1), named by the attributes that
// carry them; their bit meanings are the registry's.
namespace AttrFlag {
using Flags = MoxAttr::AttrFlags;
// Fields of value types: constructor arguments, and plain fields.
inline constexpr Flags constructorField{0x0022010F, 0x00000400};
inline constexpr Flags field{0x00220107, 0x00000400};
// Data given at construction that keys its holder.
inline constexpr Flags keyData{0x00220109, 0x40000400};
inline constexpr Flags data{0x00220103, 0x00000400};
inline constexpr Flags readOnlyData{0x00200001, 0x00000400};
inline constexpr Flags derivedData{0x00220001, 0x00000400};
inline constexpr Flags counter{0x00220101, 0x00000400};
inline constexpr Flags notifyingData{0x00220143, 0x01000400};
inline constexpr Flags startupData{0x00222103, 0x00000400};
// Operations of the type, and the framework's own functions.
inline constexpr Flags operation{0x00020001, 0x00000400};
inline constexpr Flags function{0x00000001, 0x00000400};
inline constexpr Flags attrLogFunction{0x00022001, 0x00000400};
inline constexpr Flags isNondestructing{0x00002043, 0x01000000};
inline constexpr Flags isNondestructingUnheard{0x00002003, 0x01000000};
// References to other objects.
inline constexpr Flags reference{0x08200001, 0x00000400};
inline constexpr Flags activity{0x0800210F, 0x00000400};
inline constexpr Flags constructorReference{0x08220109, 0x00000400};
inline constexpr Flags keyReference{0x08220109, 0x40000400};
inline constexpr Flags inputReference{0x08222109, 0x00000400};
inline constexpr Flags ownerReference{0x0820010D, 0x00000400};
inline constexpr Flags internalReference{0x08222103, 0x00000400};
// Instantiating single attributes.
inline constexpr Flags ownedObject{0x08220103, 0x10000400};
inline constexpr Flags internalOwnedObject{0x08222103, 0x10000400};
// Collections.
inline constexpr Flags notifyingValues{0x01A20143, 0x01000400};
inline constexpr Flags set{0x01A20103, 0x00000400};
inline constexpr Flags notifyingEntities{0x09A20143, 0x11000400};
inline constexpr Flags references{0x09A20103, 0x00000400};
inline constexpr Flags internalReferences{0x09A22103, 0x00000400};
inline constexpr Flags internalOwnedObjects{0x09A22103, 0x10000400};
}  // namespace AttrFlag

// Introspection flag values the descriptions use.
namespace intro {
inline constexpr std::uint32_t none = 0;
inline constexpr std::uint32_t data = MoxAttrIntrospectionFlags::isIndependentDomainAttr_;
inline constexpr std::uint32_t function = MoxAttrIntrospectionFlags::isFunction_;
inline constexpr std::uint32_t indexed = MoxAttrIntrospectionFlags::hasInternalIndex_ | data;
}  // namespace intro

// The tag a type's description function is looked up by.
template <class T>
struct DescriptionOf {};

enum class TypeKind : std::uint8_t { value, entity, object };
// Declared: one definition through the reactor; built: made by the module
// (arguments, index, key position).
enum class AttrForm : std::uint8_t { declared, built };

// A registered argument: its name and type text; `T` is what generic access
// converts it to.
struct ArgText {
  std::string_view name;
  std::string_view type;
};
template <class T>
struct Arg : ArgText {};
template <class... Ts>
struct Args {
  std::array<ArgText, sizeof...(Ts)> items;
  static constexpr std::size_t size = sizeof...(Ts);
};

// Accessors, as generic access calls them: on the object (or the held
// value), `get(o)`, `set(o, v)`, `fn(o, args...)`.
struct NoAccess {};
struct None {};
template <class Get, class Set = None>
struct ScalarAccess {
  Get get;
  Set set = {};
};
template <class Fn>
struct CallAccess {
  Fn fn;
};
template <class Get, class Create = None, class Del = None>
struct SingleAccess {
  Get get;
  Create create = {};
  Del del = {};
};
// A keyed collection: `get(o, key)`, `begin(o)` (a const iterator at the
// first element, also what the members are read from), `iterKey` the text
// of a wrong iterator key's type error; any of set(o, key, v), insert(o, v),
// create(o, args...) and del(o, key); `objOf(it, isConst)` what an iterator
// yields when it is not the element.
template <class Get, class Begin, class Set = None, class Insert = None, class Create = None, class Del = None,
          class ObjOf = None>
struct KeyedAccess {
  Get get;
  Begin begin;
  std::string_view iterKey;
  Set set = {};
  Insert insert = {};
  Create create = {};
  Del del = {};
  ObjOf objOf = {};

  constexpr auto withSet(auto f) const { return with<0>(f); }
  constexpr auto withInsert(auto f) const { return with<1>(f); }
  constexpr auto withCreate(auto f) const { return with<2>(f); }
  constexpr auto withDel(auto f) const { return with<3>(f); }
  constexpr auto withObjOf(auto f) const { return with<4>(f); }

 private:
  // This access with optional part I (in the order set, insert, create,
  // del, objOf) replaced by f.
  template <std::size_t I, class F>
  constexpr auto with(F f) const {
    auto const parts = std::tuple(set, insert, create, del, objOf);
    auto const part = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
      if constexpr (I == J) return f;
      else return std::get<J>(parts);
    };
    auto const build = [&]<std::size_t... J>(std::index_sequence<J...>) {
      return KeyedAccess<Get, Begin, decltype(part(std::integral_constant<std::size_t, J>()))...>{
          get, begin, iterKey, part(std::integral_constant<std::size_t, J>())...};
    };
    return build(std::make_index_sequence<5>());
  }
};

// One attribute. `Value` and `Key` are the registered value and key types
// (Builtin<X> for a built-in one, None for no key); `ArgList` the Args of a
// function or of the elements an instantiating attribute creates.
template <class Value, class Key, class ArgList, class Access>
struct Attr {
  using ValueType = Value;
  using KeyType = Key;
  using ArgsType = ArgList;
  AttributeId id;
  std::string_view name;
  AttrForm form;
  std::uint32_t introspection;
  MoxAttr::AttrFlags flags;
  // A framework attribute the type declares again: registered, never
  // answered by the type's own name lookup or generic access.
  bool framework = false;
  // Registered and accessed, but the entity does not name it (its
  // attributeString gives the base's text for the id).
  bool unnamed = false;
  ArgList arguments = {};
  // The element attribute an indexed collection is keyed by.
  std::string_view indexAttr = {};
  int keyPosition = MoxAttr::noKeyPosition;
  Access access = {};

  template <class... Ts>
  constexpr auto args(Arg<Ts>... a) const {
    return Attr<Value, Key, Args<Ts...>, Access>{
        id, name, form, introspection, flags, framework, unnamed, Args<Ts...>{{a...}}, indexAttr, keyPosition, access};
  }
  constexpr Attr unnamedByEntity() const {
    Attr a = *this;
    a.unnamed = true;
    return a;
  }
  constexpr Attr indexedBy(std::string_view attr, int position = MoxAttr::noKeyPosition) const {
    Attr a = *this;
    a.indexAttr = attr;
    a.keyPosition = position;
    return a;
  }
  template <class A>
  constexpr auto accessed(A a) const {
    return Attr<Value, Key, ArgList, A>{id,      name,      form,      introspection, flags, framework,
                                        unnamed, arguments, indexAttr, keyPosition,   a};
  }
  template <class Get>
  constexpr auto read(Get get) const {
    return accessed(ScalarAccess<Get>{get});
  }
  template <class Get, class Set>
  constexpr auto readWrite(Get get, Set set) const {
    return accessed(ScalarAccess<Get, Set>{get, set});
  }
  template <class Fn>
  constexpr auto call(Fn fn) const {
    return accessed(CallAccess<Fn>{fn});
  }
  template <class Get, class Create, class Del>
  constexpr auto single(Get get, Create create, Del del) const {
    return accessed(SingleAccess<Get, Create, Del>{get, create, del});
  }
};

template <class T>
struct IsAttr : std::false_type {};
template <class V, class K, class A, class X>
struct IsAttr<Attr<V, K, A, X>> : std::true_type {};

// A type's description.
template <std::size_t NArgs, class... Attrs>
struct TypeDescription {
  std::string_view qualifiedName;  // "<namespace>::<name>"
  TypeKind kind;
  MoxType const* (*base)();  // null for none
  std::array<ArgText, NArgs> constructorArgs;
  std::tuple<Attrs...> attributes;
  // Replicated on attribute logs: its attribute-log function is cached too.
  bool replicated = false;

  MoxType const* baseType() const { return base ? base() : nullptr; }
  constexpr std::string_view name() const {
    std::size_t const at = qualifiedName.rfind("::");
    return at == std::string_view::npos ? qualifiedName : qualifiedName.substr(at + 2);
  }
  constexpr std::string_view nameSpace() const {
    std::size_t const at = qualifiedName.rfind("::");
    return at == std::string_view::npos ? std::string_view() : qualifiedName.substr(0, at);
  }
  constexpr TypeDescription replicatedIs(bool r) const {
    TypeDescription d = *this;
    d.replicated = r;
    return d;
  }
  // Calls `f(attr)` on every attribute, in order.
  template <class F>
  constexpr void forEach(F&& f) const {
    std::apply([&](auto const&... a) { (f(a), ...); }, attributes);
  }
  // The type's own attribute of that id (framework attributes and id 0
  // excepted), or nothing.
  constexpr std::optional<std::string_view> nameOf(AttributeId id) const {
    std::optional<std::string_view> found;
    forEach([&](auto const& a) {
      if (!found && !a.framework && !a.unnamed && a.id != 0 && a.id == id) found = a.name;
    });
    return found;
  }
  constexpr AttributeId idOf(std::string_view attr) const {
    AttributeId found = 0;
    forEach([&](auto const& a) {
      if (a.name == attr) found = a.id;
    });
    return found;
  }
};

// What descriptions are written with.
namespace Describe {
using Mox::Builtin;
using Mox::None;
using Mox::TypeKind;
using Mox::AttrFlag::Flags;
namespace AttrFlag = Mox::AttrFlag;
namespace intro = Mox::intro;
inline constexpr AttrForm declared = AttrForm::declared;
inline constexpr AttrForm built = AttrForm::built;

template <class T>
constexpr Arg<T> arg(std::string_view name, std::string_view type) {
  return Arg<T>{{name, type}};
}
// An argument only registered (a constructor argument's name and type text).
constexpr Arg<None> text(std::string_view name, std::string_view type) { return Arg<None>{{name, type}}; }
template <class... Ts>
constexpr Args<Ts...> args(Arg<Ts>... a) {
  return Args<Ts...>{{a...}};
}

template <class Value, class Key = None>
constexpr Attr<Value, Key, Args<>, NoAccess> attr(AttributeId id, std::string_view name, AttrForm form,
                                                  std::uint32_t introspection, Flags flags) {
  return {id, name, form, introspection, flags};
}

template <class Get, class Begin>
constexpr KeyedAccess<Get, Begin> keyed(Get get, Begin begin, std::string_view iterKey) {
  return {get, begin, iterKey};
}

template <class... Ts, class... Attrs>
constexpr auto type(std::string_view qualifiedName, TypeKind kind, MoxType const* (*base)(),
                    Args<Ts...> constructorArgs, Attrs... attributes) {
  static_assert((IsAttr<Attrs>::value && ...), "a type's description lists attributes");
  return TypeDescription<sizeof...(Ts), Attrs...>{qualifiedName, kind, base, constructorArgs.items,
                                                  std::tuple<Attrs...>{attributes...}};
}

// Framework attributes several types declare again, alike.
inline constexpr auto isNondestructing = [] {
  auto a = attr<Builtin<bool>>(6, "isNondestructing", declared, intro::none, AttrFlag::isNondestructing);
  a.framework = true;
  return a;
}();
inline constexpr auto moxHasAttrLogInterface = [] {
  auto a = attr<Builtin<bool>>(154, "moxHasAttrLogInterface", declared, intro::function, AttrFlag::attrLogFunction);
  a.framework = true;
  return a;
}();
inline constexpr auto moxFwkActivity = [] {
  auto a = attr<ActivityConfig>(0, "moxFwkActivity", declared, intro::data, AttrFlag::activity);
  a.framework = true;
  return a;
}();
inline constexpr auto hasNotificationActiveIs = [] {
  auto a = attr<Builtin<void*>>(0, "hasNotificationActiveIs", built, intro::function, AttrFlag::function)
               .args(arg<bool>("hasNotificationActiveIs", "bool"));
  a.framework = true;
  return a;
}();
inline constexpr auto moxDoZombieReactors = [] {
  auto a = attr<Builtin<void*>>(0, "moxDoZombieReactors", built, intro::function, AttrFlag::function)
               .args(arg<bool>("on", "bool"));
  a.framework = true;
  return a;
}();
// The key of an element in its container.
template <class Key>
inline constexpr auto fwkKey = attr<Key>(0, "fwkKey", declared, intro::none, AttrFlag::readOnlyData);
}  // namespace Describe

// The description of T, made once.
template <class T>
inline constexpr auto description = moxDescription(DescriptionOf<T>{});

template <class T>
concept Described = requires {
  moxDescription(DescriptionOf<T>{});
};

// The registered type object of a description's type parameter.
template <class T>
struct DescribedType {
  static MoxType const* get() { return fwkTypeOf<T>(); }
};
template <class T>
struct DescribedType<Builtin<T>> {
  static MoxType const* get() { return Builtin<T>::_fwkType(); }
};
template <>
struct DescribedType<None> {
  static MoxType const* get() { return nullptr; }
};

// An entity's name of an attribute id: its description's, else the one
// `inherited` gives (normally the base's attributeString).
template <class T, class Inherited>
String8 describedAttributeString(AttributeId id, Inherited&& inherited) {
  if (auto const name = description<T>.nameOf(id)) return String8(*name);
  return inherited(id);
}

// The attributes of a platform type object, from T's description, queued
// in order (see platformAttrIs).
template <class T>
void platformAttrsIs(MoxType* owner) {
  description<T>.forEach([owner](auto const& a) {
    using A = std::decay_t<decltype(a)>;
    MoxAttr* made = platformAttrIs(owner, String8(a.name), DescribedType<typename A::ValueType>::get(),
                                   DescribedType<typename A::KeyType>::get(), a.flags, a.introspection, a.id);
    for (ArgText const& arg : a.arguments.items) made->argQEnq(String8(arg.name), String8(arg.type));
    if (!a.indexAttr.empty()) made->indexAttrNameIs(String8(a.indexAttr));
    if (a.keyPosition != MoxAttr::noKeyPosition) made->keyPositionIs(a.keyPosition);
  });
}

// A platform type object made as T's description says (see
// newPlatformType): name, base, kind, constructor arguments, attributes.
template <class T>
MoxType* newDescribedPlatformType() {
  constexpr auto const& d = description<T>;
  std::uint32_t const kind = d.kind == TypeKind::value    ? MoxTypeFlags::isValue_
                             : d.kind == TypeKind::entity ? MoxTypeFlags::isEntity_
                                                          : 0;
  MoxType* type = newPlatformType(Name(d.nameSpace()), String8(d.name()), d.baseType(), sizeof(T), MoxTypeFlags(kind));
  for (ArgText const& arg : d.constructorArgs) {
    type->constructorArgNameQEnq(String8(arg.name));
    type->constructorArgTypeQEnq(String8(arg.type));
  }
  platformAttrsIs<T>(type);
  return type;
}

}  // namespace Mox
