#include "introspection/TypeRegistry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <type_traits>

namespace Durmel {

namespace {

using Mox::MoxType;
using TypeFn = MoxType const* (*)();

// ---- type objects

bool registrationDone = false;

template <class T>
typename T::_Type* typeObject = nullptr;

// Made once, named and based as T's description says. When the registry is
// ready, the first call registers the whole module, which makes this
// type's object on the way.
template <class T>
MoxType const* makeTypeObject() {
  if (typeObject<T>) return typeObject<T>;
  registerModuleTypes();
  if (typeObject<T>) return typeObject<T>;
  auto* type = new typename T::_Type();
  typeObject<T> = type;
  type->isNondestructingIs(true);
  if (MoxType const* b = type->base()) b->derivedTypeQEnq(type);
  return type;
}

// The module's own, writable view of a type object.
template <class T>
MoxType* ownType() {
  T::_fwkType();
  return typeObject<T>;
}

}  // namespace

// Each type's _fwkType(): its object, made on first use.
#define DURMEL_FWK_TYPE(T) \
  MoxType const* T::_fwkType() { return makeTypeObject<T>(); }
DURMEL_MODULE_TYPES(DURMEL_FWK_TYPE)
#undef DURMEL_FWK_TYPE

MoxType const* LagVlanStatus::fwkType() const { return _fwkType(); }
MoxType const* VlanPhyIntfCodef::fwkType() const { return _fwkType(); }
MoxType const* VlanStatusSm::fwkType() const { return _fwkType(); }
MoxType const* EthLagIntfStatusSm::fwkType() const { return _fwkType(); }
MoxType const* LibSm::fwkType() const { return _fwkType(); }
MoxType const* Root::fwkType() const { return _fwkType(); }

// The entities an orphan announcement on an attribute log makes, from the
// constructor argument the publisher's adapter wrote (replication/).
Mox::Ptr<Mox::Entity> VlanPhyIntfStatus::_Type::newEntity(Mox::NboAttrLog::In* in) const {
  Bridging::VlanId const vlanId(in, Mox::StreamBogon());
  return Mox::Ptr<Mox::Entity>(new VlanPhyIntfStatus(vlanId));
}
Mox::Ptr<Mox::Entity> VlanPhyIntfStatusDir::_Type::newEntity(Mox::NboAttrLog::In* in) const {
  return VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs(in->text());
}
Mox::Ptr<Mox::Entity> VlanPhyIntfCodefState::_Type::newEntity(Mox::NboAttrLog::In* in) const {
  return Mox::Ptr<Mox::Entity>(new VlanPhyIntfCodefState(in->text()));
}

namespace {

// ---- the registration table, read from the types' descriptions

enum class Kind { value, entity, object };
using Form = Mox::AttrForm;

struct Arg {
  Mox::String8 name;
  Mox::String8 type;
};

struct AttrRow {
  Mox::AttributeId id;
  Mox::String8 name;
  TypeFn valueType;
  TypeFn keyType;
  Form form;
  std::uint32_t intro;
  Mox::MoxAttr::AttrFlags flags;
  // Function arguments, or constructor arguments of the elements an
  // instantiating attribute creates.
  std::vector<Arg> args;
  // The element attribute an indexed collection is keyed by.
  Mox::String8 indexAttr;
  int keyPosition;
};

struct TypeRow {
  MoxType* (*type)();
  Mox::String8 qualifiedName;
  Kind kind;
  std::size_t size;
  std::vector<Arg> constructorArgs;
  std::vector<AttrRow> attrs;
  // Which attributes the static initializer caches descriptors for.
  std::vector<Mox::String8> cached;
};

template <std::size_t N>
std::vector<Arg> argsOf(std::array<Mox::ArgText, N> const& items) {
  std::vector<Arg> out;
  out.reserve(N);
  for (Mox::ArgText const& a : items) out.push_back({Mox::String8(a.name), Mox::String8(a.type)});
  return out;
}

template <class T>
constexpr TypeFn typeFn() {
  if constexpr (std::is_same_v<T, Mox::None>) return nullptr;
  else return &Mox::DescribedType<T>::get;
}

template <class T>
TypeRow row() {
  constexpr auto const& d = Mox::description<T>;
  constexpr Kind kind = d.kind == Mox::TypeKind::value    ? Kind::value
                        : d.kind == Mox::TypeKind::entity ? Kind::entity
                                                          : Kind::object;
  TypeRow r{&ownType<T>, Mox::String8(d.qualifiedName), kind, sizeof(T), argsOf(d.constructorArgs), {}, {}};
  d.forEach([&r](auto const& a) {
    using A = std::decay_t<decltype(a)>;
    r.attrs.push_back(AttrRow{a.id, Mox::String8(a.name), typeFn<typename A::ValueType>(),
                              typeFn<typename A::KeyType>(), a.form, a.introspection, a.flags,
                              argsOf(a.arguments.items), Mox::String8(a.indexAttr), a.keyPosition});
  });
  // Values cache nothing; every other type caches each of its attributes,
  // a replicated entity its attribute-log function right after the first.
  if (kind != Kind::value) {
    for (AttrRow const& a : r.attrs) {
      r.cached.push_back(a.name);
      if (d.replicated && r.cached.size() == 1) r.cached.push_back("moxNboAttrLogSaForMsgChannel");
    }
  }
  return r;
}

// Registration order. Ids, flag words and introspection flags are the
// published ones: notifications, generic access and attribute logs address
// attributes by these ids.
std::vector<TypeRow> const& typeTable() {
  // Built on first use, so a _fwkType() from another library's static
  // initializer finds it complete.
#define DURMEL_TYPE_ROW(T) row<T>(),
  static std::vector<TypeRow> const table = {DURMEL_MODULE_TYPES(DURMEL_TYPE_ROW)};
#undef DURMEL_TYPE_ROW
  return table;
}

// Type objects are made in the order of their qualified names, whatever
// the registration order.
struct Making {
  std::string_view name;
  TypeFn fwkType;
};
#define DURMEL_MAKING(T) Making{Mox::description<T>.qualifiedName, &T::_fwkType},
constexpr auto alphabetical = [] {
  std::array making = {DURMEL_MODULE_TYPES(DURMEL_MAKING)};
  std::sort(making.begin(), making.end(), [](Making const& a, Making const& b) { return a.name < b.name; });
  return making;
}();
#undef DURMEL_MAKING

// ---- registration

void registerDeclared(Mox::IntrospectionReactor& reactor, MoxType* owner, AttrRow const& a) {
  if (!a.args.empty() || !a.indexAttr.empty() || a.keyPosition != Mox::MoxAttr::noKeyPosition)
    Mox::throwInternalException(
        Mox::format("%s::%s: a declared attribute takes no arguments, index or key position", owner->name(), a.name));
  reactor.defNoninstantiatingAttr(owner, a.name, a.valueType(), a.keyType ? a.keyType() : nullptr, a.flags, a.intro,
                                  a.id);
}

void registerBuilt(Mox::IntrospectionReactor& reactor, MoxType* owner, AttrRow const& a) {
  Mox::MoxAttr* node = owner->attrNode();
  node->attrDel(a.name);
  Mox::MoxAttr const* index = a.indexAttr.empty() ? nullptr : node->attr(a.indexAttr);
  Mox::Ptr<Mox::MoxAttr> attr = node->attrIs(a.name, a.valueType(), index, nullptr, a.flags, a.id);
  if (a.keyType) attr->keyTypeIs(a.keyType());
  for (Arg const& arg : a.args) attr->argQEnq(arg.name, arg.type);
  if (!a.indexAttr.empty()) attr->indexAttrNameIs(a.indexAttr);
  if (a.keyPosition != Mox::MoxAttr::noKeyPosition) attr->keyPositionIs(a.keyPosition);
  attr->introspectionFlagsIs(a.intro);
  owner->attributeQEnq(attr.ptr());
  reactor.handleAttr(attr.ptr());
  reactor.handleAttrContextExit();
}

void registerType(Mox::IntrospectionReactor& reactor, TypeRow const& r) {
  MoxType* type = r.type();
  MoxType const* base = type->base();
  reactor.handleType(type, base);
  type->sizeIs(r.size);
  if (r.kind == Kind::value) type->isValueIs(true);
  if (r.kind == Kind::entity) type->isEntityIs(true);
  type->hasGenericIfSupportIs(true);
  for (Arg const& arg : r.constructorArgs) {
    type->constructorArgNameQEnq(arg.name);
    type->constructorArgTypeQEnq(arg.type);
  }
  // Inherited attributes come first and keep the base's ids.
  if (base) {
    for (auto const& inherited : base->attributeQ()) {
      Mox::Ptr<Mox::MoxAttr> copy = inherited->copyFor(type);
      type->attributeQEnq(copy.ptr());
      reactor.handleAttr(copy.ptr());
      reactor.handleAttrContextExit();
    }
  }
  for (AttrRow const& a : r.attrs) {
    if (a.form == Form::declared) registerDeclared(reactor, type, a);
    else registerBuilt(reactor, type, a);
  }
  reactor.handleScopeExit();
}

// ---- descriptor cache and static initialization

std::vector<CachedAttrDescriptor>& cache() {
  static std::vector<CachedAttrDescriptor> entries;
  return entries;
}

void initializeModule() {
  for (TypeRow const& r : typeTable()) {
    MoxType* type = r.type();
    MoxType::typeNodeIs(type, r.qualifiedName);
    for (Mox::String8 const& name : r.cached) cache().push_back({type->name(), name, type->attrNode()->attr(name)});
  }
  registerModuleTypes();
}

struct ModuleInitializer {
  ModuleInitializer() {
    // Nobody can catch what escapes a load-time initializer: say what went
    // wrong instead of ending the loading process.
    try {
      initializeModule();
    } catch (std::exception const& e) {
      std::cerr << "Durmel: type registration failed: " << e.what() << '\n';
    }
  }
};
ModuleInitializer const moduleInitializer;

}  // namespace

void registerModuleTypes() {
  if (registrationDone) return;
  Mox::Ptr<Mox::IntrospectionReactor> reactor = Mox::IntrospectionReactor::global();
  if (!reactor->targetReady()) return;
  registrationDone = true;
  Mox::Entity::_fwkType();
  Mox::PtrInterface::_fwkType();
  for (Making const& m : alphabetical) m.fwkType();
  reactor->handleNameSpace("Durmel");
  for (TypeRow const& r : typeTable()) registerType(*reactor, r);
  reactor->handleScopeExit();
}

std::vector<CachedAttrDescriptor> const& cachedAttrDescriptors() { return cache(); }

Mox::MoxAttr const* cachedAttrDescriptor(std::string_view type, std::string_view attr) {
  for (CachedAttrDescriptor const& c : cache())
    if (c.type == type && c.attr == attr) return c.descriptor;
  return nullptr;
}

}  // namespace Durmel
