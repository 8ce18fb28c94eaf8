#include "introspection/TypeRegistry.h"

#include <cstdint>
#include <iostream>

namespace Durmel {

namespace {

using Mox::MoxType;
using TypeFn = MoxType const* (*)();

// ---- type objects

bool registrationDone = false;

template <class T>
typename T::_Type* typeObject = nullptr;

// Made once. When the registry is ready, the first call registers the whole
// module, which makes this type's object on the way.
template <class T>
MoxType const* makeTypeObject(char const* name, TypeFn base) {
  if (typeObject<T>) return typeObject<T>;
  registerModuleTypes();
  if (typeObject<T>) return typeObject<T>;
  auto* type = new typename T::_Type(name, nullptr, base ? base() : nullptr, Mox::MoxTypeFlags());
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

MoxType const* VlanPhyIntf::_fwkType() { return makeTypeObject<VlanPhyIntf>("VlanPhyIntf", nullptr); }
MoxType const* VlanPhyIntfStatus::_fwkType() {
  return makeTypeObject<VlanPhyIntfStatus>("VlanPhyIntfStatus", &Mox::Entity::_fwkType);
}
MoxType const* VlanPhyIntfStatusDir::_fwkType() {
  return makeTypeObject<VlanPhyIntfStatusDir>("VlanPhyIntfStatusDir", &Mox::Entity::_fwkType);
}
MoxType const* VlanPort::_fwkType() { return makeTypeObject<VlanPort>("VlanPort", nullptr); }
MoxType const* LagVidIntf::_fwkType() { return makeTypeObject<LagVidIntf>("LagVidIntf", nullptr); }
MoxType const* LagVlanStatus::_fwkType() {
  return makeTypeObject<LagVlanStatus>("LagVlanStatus", &Mox::PtrInterface::_fwkType);
}
MoxType const* VlanPhyIntfCodefState::_fwkType() {
  return makeTypeObject<VlanPhyIntfCodefState>("VlanPhyIntfCodefState", &Mox::Entity::_fwkType);
}
MoxType const* VlanPhyIntfCodef::_fwkType() { return makeTypeObject<VlanPhyIntfCodef>("VlanPhyIntfCodef", nullptr); }
MoxType const* VlanStatusSm::_fwkType() { return makeTypeObject<VlanStatusSm>("VlanStatusSm", nullptr); }
MoxType const* EthLagIntfStatusSm::_fwkType() {
  return makeTypeObject<EthLagIntfStatusSm>("EthLagIntfStatusSm", nullptr);
}
MoxType const* LibSm::_fwkType() { return makeTypeObject<LibSm>("LibSm", nullptr); }
MoxType const* Root::_fwkType() { return makeTypeObject<Root>("Root", &Mox::Entity::_fwkType); }

MoxType const* VlanPhyIntfStatus::fwkType() const { return _fwkType(); }
MoxType const* VlanPhyIntfStatusDir::fwkType() const { return _fwkType(); }
MoxType const* LagVlanStatus::fwkType() const { return _fwkType(); }
MoxType const* VlanPhyIntfCodefState::fwkType() const { return _fwkType(); }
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

// ---- the registration table

enum class Kind { value, entity, object };
enum class Form { declared, built };

struct Arg {
  char const* name;
  char const* type;
};

struct AttrRow {
  Mox::AttributeId id;
  char const* name;
  TypeFn valueType;
  TypeFn keyType;
  Form form;
  std::uint32_t intro;
  std::uint32_t word0;
  std::uint32_t word1;
  // Function arguments, or constructor arguments of the elements an
  // instantiating attribute creates.
  std::vector<Arg> args = {};
  // The element attribute an indexed collection is keyed by.
  char const* indexAttr = nullptr;
  int keyPosition = Mox::MoxAttr::noKeyPosition;
};

// Which attributes the static initializer caches descriptors for.
struct Cache {
  bool allOwn = false;  // every attribute of the type's own table
  std::vector<char const*> names = {};
};

struct TypeRow {
  MoxType* (*type)();
  Kind kind;
  std::size_t size;
  std::vector<Arg> constructorArgs;
  std::vector<AttrRow> attrs;
  Cache cache;
};

template <class T>
TypeRow row(Kind kind, std::vector<Arg> constructorArgs, std::vector<AttrRow> attrs, Cache cache = {}) {
  return TypeRow{&ownType<T>, kind, sizeof(T), std::move(constructorArgs), std::move(attrs), std::move(cache)};
}

template <class T>
constexpr TypeFn t = &Mox::fwkTypeOf<T>;
constexpr TypeFn none = nullptr;
constexpr TypeFn builtinBool = &Mox::Builtin<bool>::_fwkType;
constexpr TypeFn builtinUnsigned = &Mox::Builtin<unsigned int>::_fwkType;
constexpr TypeFn builtinUnsignedLongLong = &Mox::Builtin<unsigned long long>::_fwkType;
constexpr TypeFn builtinDouble = &Mox::Builtin<double>::_fwkType;
constexpr TypeFn builtinString = &Mox::Builtin<Mox::String8>::_fwkType;
constexpr TypeFn function = &Mox::Builtin<void*>::_fwkType;
constexpr Form declared = Form::declared;
constexpr Form built = Form::built;

// Registration order. Ids, flag words and introspection flags are the
// published ones: notifications, generic access and attribute logs address
// attributes by these ids.
std::vector<TypeRow> const& typeTable() {
  // Built on first use, so a _fwkType() from another library's static
  // initializer finds it complete.
  // Attributes several types declare alike.
  AttrRow const isNondestructing{6, "isNondestructing", builtinBool, none, declared, 0, 0x00002043, 0x01000000};
  AttrRow const moxHasAttrLogInterface{154, "moxHasAttrLogInterface", builtinBool, none, declared, 8, 0x00022001,
                                       0x00000400};
  AttrRow const moxFwkActivity{0, "moxFwkActivity", t<Mox::ActivityConfig>, none, declared, 2, 0x0800210F, 0x00000400};
  AttrRow const hasNotificationActiveIs{0,          "hasNotificationActiveIs", function, none, built, 8, 0x00000001,
                                        0x00000400, {{"hasNotificationActiveIs", "bool"}}};
  AttrRow const moxDoZombieReactors{0,          "moxDoZombieReactors", function, none, built, 8, 0x00000001,
                                    0x00000400, {{"on", "bool"}}};

  std::vector<Arg> const codefArgs{{"moxFwkActivity", "Mox::ActivityConfig"},
                                   {"vlanPhyIntfStatusDirIn", "Durmel::VlanPhyIntfStatusDir"},
                                   {"vlanPhyIntfStatusDirOut", "Durmel::VlanPhyIntfStatusDir"},
                                   {"clock", "Mox::Clock"}};
  std::vector<Arg> const libSmArgs{{"moxFwkActivity", "Mox::ActivityConfig"},
                                   {"name", "Mox::String"},
                                   {"vlanStatusDir", "Bridging::VlanStatusDir"},
                                   {"lagIntfStatusDir", "Interface::EthLagIntfStatusDir"},
                                   {"vlanPhyIntfStatusDirOut", "Durmel::VlanPhyIntfStatusDir"}};
  std::vector<Arg> const nameArg{{"name", "Mox::Name"}};

  static std::vector<TypeRow> const table = {
      row<VlanPhyIntf>(Kind::value,
                       {{"bridgingIntf", "Kavro::IntfId"},
                        {"tagOnEgress", "Bridging::TagOnEgress"},
                        {"allowedTrafficDirection", "Bridging::AllowedTrafficDirection"}},
                       {
                           {2, "bridgingIntf", t<Kavro::IntfId>, none, declared, 2, 0x0022010F, 0x00000400},
                           {3, "tagOnEgress", t<Bridging::TagOnEgress>, none, declared, 2, 0x0022010F, 0x00000400},
                           {4, "allowedTrafficDirection", t<Bridging::AllowedTrafficDirection>, none, declared, 2,
                            0x0022010F, 0x00000400},
                       }),
      row<VlanPhyIntfStatus>(
          Kind::entity, {{"vlanId", "Bridging::VlanId"}},
          {
              isNondestructing,
              moxHasAttrLogInterface,
              {258, "vlanId", t<Bridging::VlanId>, none, declared, 2, 0x00220109, 0x40000400},
              {259, "intf", t<VlanPhyIntf>, t<Kavro::IntfId>, declared, 2, 0x01A20143, 0x01000400},
              {0, "fwkKey", t<Bridging::VlanId>, none, declared, 0, 0x00200001, 0x00000400},
          },
          {false,
           {"isNondestructing", "moxNboAttrLogSaForMsgChannel", "moxHasAttrLogInterface", "vlanId", "intf", "fwkKey"}}),
      row<VlanPhyIntfStatusDir>(Kind::entity, nameArg,
                                {
                                    isNondestructing,
                                    moxHasAttrLogInterface,
                                    {258, "status", t<VlanPhyIntfStatus>, t<Bridging::VlanId>, built, 0x22, 0x09A20143,
                                     0x11000400, {{"vlanId", "Bridging::VlanId"}}, "vlanId", 0},
                                },
                                {false, {"isNondestructing", "moxNboAttrLogSaForMsgChannel", "moxHasAttrLogInterface",
                                         "status"}}),
      row<VlanPort>(Kind::value, {},
                    {
                        {2, "vlanId", t<Bridging::VlanId>, none, declared, 2, 0x00220107, 0x00000400},
                        {3, "intf", t<Kavro::IntfId>, none, declared, 2, 0x00220107, 0x00000400},
                        {4, "hash", builtinUnsigned, none, declared, 8, 0x00020001, 0x00000400},
                    }),
      row<LagVidIntf>(Kind::value, {{"vlanId", "Bridging::VlanId"}, {"intfId", "Kavro::IntfId"}},
                      {
                          {2, "vlanId", t<Bridging::VlanId>, none, declared, 2, 0x00220109, 0x40000400},
                          {3, "intfId", t<Kavro::IntfId>, none, declared, 2, 0x00220109, 0x40000400},
                          {4, "hash", builtinUnsigned, none, declared, 8, 0x00020001, 0x00000400},
                      }),
      row<LagVlanStatus>(Kind::object, {{"intfId", "Kavro::IntfId"}},
                         {
                             {130, "intfId", t<Kavro::IntfId>, none, declared, 2, 0x00220109, 0x40000400},
                             {131, "lagToVlanMap", builtinBool, t<LagVidIntf>, declared, 2, 0x01A20103, 0x00000400},
                         },
                         {false, {"intfId", "lagToVlanMap"}}),
      row<VlanPhyIntfCodefState>(Kind::entity, nameArg,
                                 {
                                     isNondestructing,
                                     moxHasAttrLogInterface,
                                     {258, "idle", builtinBool, none, declared, 2, 0x00220143, 0x01000400},
                                 },
                                 {false, {"isNondestructing", "moxNboAttrLogSaForMsgChannel",
                                          "moxHasAttrLogInterface", "idle"}}),
      row<VlanPhyIntfCodef>(
          Kind::object, codefArgs,
          {
              moxFwkActivity,
              {130, "vlanPhyIntfStatusDirIn", t<VlanPhyIntfStatusDir>, none, declared, 2, 0x08220109, 0x00000400},
              {131, "vlanPhyIntfStatusDirOut", t<VlanPhyIntfStatusDir>, none, declared, 2, 0x08220109, 0x40000400},
              {132, "clock", t<Mox::Clock>, none, declared, 2, 0x08220109, 0x00000400},
              {133, "backlogQuantum", builtinDouble, none, declared, 2, 0x00220103, 0x00000400},
              {134, "updatesSeen", builtinUnsignedLongLong, none, declared, 2, 0x00220101, 0x00000400},
              {135, "updatesProcessed", builtinUnsignedLongLong, none, declared, 2, 0x00220101, 0x00000400},
              {136, "timeUsed", builtinDouble, none, declared, 2, 0x00220101, 0x00000400},
              {137, "dispatchCount", builtinUnsignedLongLong, none, declared, 2, 0x00220101, 0x00000400},
              {138, "yieldBeforeFinishingCount", builtinUnsignedLongLong, none, declared, 2, 0x00220101, 0x00000400},
              {139, "backlog", builtinBool, t<VlanPort>, declared, 2, 0x01A20103, 0x00000400},
              {140, "bookmark", t<VlanPort>, none, declared, 2, 0x00220103, 0x00000400},
              {141, "vlanPhyIntfStatus", t<VlanPhyIntfStatus>, t<Bridging::VlanId>, built, 0x22, 0x09A20103,
               0x00000400, {}, "vlanId"},
              {142, "doProcessBacklog", function, none, declared, 8, 0x00020001, 0x00000400},
              {143, "doAddToBacklog", function, none, built, 8, 0x00020001, 0x00000400,
               {{"vlanPort", "Durmel::VlanPort"}}},
              {144, "codefState", t<VlanPhyIntfCodefState>, none, built, 2, 0x08220103, 0x10000400, nameArg},
              {145, "initialized", builtinBool, none, declared, 2, 0x00220103, 0x00000400},
              {146, "handleInitialized", function, none, declared, 8, 0x00020001, 0x00000400},
              hasNotificationActiveIs,
              moxDoZombieReactors,
          },
          {true}),
      row<VlanStatusSm>(
          Kind::object,
          {{"moxFwkActivity", "Mox::ActivityConfig"}, {"status", "Bridging::VlanStatus"}, {"libSm", "Durmel::LibSm"}},
          {
              moxFwkActivity,
              {130, "status", t<Bridging::VlanStatus>, none, declared, 2, 0x08220109, 0x00000400},
              {131, "vlanId", t<Bridging::VlanId>, none, declared, 0, 0x00220001, 0x00000400},
              {132, "handleVlanPortStatus", function, none, built, 8, 0x00020001, 0x00000400,
               {{"intfId", "Kavro::IntfId"}}},
              {134, "doPrepareToDie", function, none, declared, 8, 0x00020001, 0x00000400},
              {135, "initialized", builtinBool, none, declared, 2, 0x00220103, 0x00000400},
              {136, "handleInitialized", function, none, declared, 8, 0x00020001, 0x00000400},
              {0, "libSm", t<LibSm>, none, declared, 2, 0x0820010D, 0x00000400},
              {0, "fwkKey", t<Bridging::VlanId>, none, declared, 0, 0x00200001, 0x00000400},
              hasNotificationActiveIs,
              moxDoZombieReactors,
          },
          {true}),
      row<EthLagIntfStatusSm>(Kind::object,
                              {{"moxFwkActivity", "Mox::ActivityConfig"},
                               {"lagId", "Kavro::IntfId"},
                               {"intfStatus", "Interface::EthLagIntfStatus"},
                               {"libSm", "Durmel::LibSm"}},
                              {
                                  moxFwkActivity,
                                  {130, "lagId", t<Kavro::IntfId>, none, declared, 2, 0x00220109, 0x40000400},
                                  {131, "intfStatus", t<Interface::EthLagIntfStatus>, none, declared, 2, 0x08220109,
                                   0x00000400},
                                  {132, "handleMember", function, none, built, 8, 0x00020001, 0x00000400,
                                   {{"member", "Kavro::IntfId"}}},
                                  {134, "initialized", builtinBool, none, declared, 2, 0x00220103, 0x00000400},
                                  {135, "handleInitialized", function, none, declared, 8, 0x00020001, 0x00000400},
                                  {0, "libSm", t<LibSm>, none, declared, 2, 0x0820010D, 0x00000400},
                                  {0, "fwkKey", t<Kavro::IntfId>, none, declared, 0, 0x00200001, 0x00000400},
                                  hasNotificationActiveIs,
                                  moxDoZombieReactors,
                              },
                              {true}),
      row<LibSm>(
          Kind::object, libSmArgs,
          {
              moxFwkActivity,
              {130, "name", builtinString, none, declared, 2, 0x00220109, 0x40000400},
              {131, "vlanStatusDir", t<Bridging::VlanStatusDir>, none, declared, 2, 0x08222109, 0x00000400},
              {132, "lagIntfStatusDir", t<Interface::EthLagIntfStatusDir>, none, declared, 2, 0x08222109, 0x00000400},
              {133, "vlanPhyIntfStatusDirOut", t<VlanPhyIntfStatusDir>, none, declared, 2, 0x08220109, 0x40000400},
              {134, "vlanPhyIntfStatusDirIn", t<VlanPhyIntfStatusDir>, none, declared, 2, 0x08222103, 0x00000400},
              {135, "lagVlanStatus", t<LagVlanStatus>, t<Kavro::IntfId>, declared, 2, 0x09A22103, 0x00000400},
              {136, "vlanPhyIntfCodef", t<VlanPhyIntfCodef>, none, built, 2, 0x08222103, 0x10000400, codefArgs},
              {137, "vlanStatusSm", t<VlanStatusSm>, t<Bridging::VlanId>, built, 0x22, 0x09A22103, 0x10000400,
               {{"moxFwkActivity", "Mox::ActivityConfig"}, {"status", "Bridging::VlanStatus"}}, "vlanId"},
              {138, "handleVlanStatus", function, none, built, 8, 0x00020001, 0x00000400,
               {{"vlanId", "Bridging::VlanId"}}},
              {140, "lagIntfStatusSm", t<EthLagIntfStatusSm>, t<Kavro::IntfId>, built, 0x22, 0x09A22103, 0x10000400,
               {{"moxFwkActivity", "Mox::ActivityConfig"},
                {"lagId", "Kavro::IntfId"},
                {"intfStatus", "Interface::EthLagIntfStatus"}},
               "lagId", 1},
              {141, "handleEthLagIntfStatus", function, none, built, 8, 0x00020001, 0x00000400,
               {{"lagId", "Kavro::IntfId"}}},
              {143, "doOnLagMember", function, none, built, 8, 0x00020001, 0x00000400,
               {{"lag", "Kavro::IntfId"}, {"member", "Kavro::IntfId"}, {"add", "bool"}}},
              {144, "doOnVlanPortStatus", function, none, built, 8, 0x00020001, 0x00000400,
               {{"vlanId", "Bridging::VlanId"},
                {"intf", "Kavro::IntfId"},
                {"status", "Bridging::VlanPortStatus"},
                {"add", "bool"}}},
              {145, "doUpdateVlanPhyIntfStatus", function, none, built, 8, 0x00020001, 0x00000400,
               {{"vlanId", "Bridging::VlanId"},
                {"intf", "Kavro::IntfId"},
                {"bridgingIntf", "Kavro::IntfId"},
                {"status", "Bridging::VlanPortStatus"},
                {"add", "bool"}}},
              {146, "initialized", builtinBool, none, declared, 2, 0x00222103, 0x00000400},
              {147, "handleInitialized", function, none, declared, 8, 0x00020001, 0x00000400},
              hasNotificationActiveIs,
              moxDoZombieReactors,
          },
          {true}),
      row<Root>(Kind::entity, nameArg,
                {
                    {6, "isNondestructing", builtinBool, none, declared, 0, 0x00002003, 0x01000000},
                    {258, "libSm", t<LibSm>, none, built, 2, 0x08220103, 0x10000400, libSmArgs},
                },
                {false, {"isNondestructing", "libSm"}}),
  };
  return table;
}

// Type objects are made in this order, whatever the registration order.
constexpr TypeFn alphabetical[] = {
    &EthLagIntfStatusSm::_fwkType, &LagVidIntf::_fwkType,           &LagVlanStatus::_fwkType,
    &LibSm::_fwkType,              &Root::_fwkType,                 &VlanPhyIntf::_fwkType,
    &VlanPhyIntfCodef::_fwkType,   &VlanPhyIntfCodefState::_fwkType, &VlanPhyIntfStatus::_fwkType,
    &VlanPhyIntfStatusDir::_fwkType, &VlanPort::_fwkType,           &VlanStatusSm::_fwkType,
};

// ---- registration

void registerDeclared(Mox::IntrospectionReactor& reactor, MoxType* owner, AttrRow const& a) {
  if (!a.args.empty() || a.indexAttr || a.keyPosition != Mox::MoxAttr::noKeyPosition)
    Mox::throwInternalException(Mox::format("%s::%s: a declared attribute takes no arguments, index or key position",
                                            owner->name(), a.name));
  reactor.defNoninstantiatingAttr(owner, a.name, a.valueType(), a.keyType ? a.keyType() : nullptr,
                                  Mox::MoxAttr::AttrFlags{a.word0, a.word1}, a.intro, a.id);
}

void registerBuilt(Mox::IntrospectionReactor& reactor, MoxType* owner, AttrRow const& a) {
  Mox::MoxAttr* node = owner->attrNode();
  node->attrDel(a.name);
  Mox::MoxAttr const* index = a.indexAttr ? node->attr(a.indexAttr) : nullptr;
  Mox::Ptr<Mox::MoxAttr> attr =
      node->attrIs(a.name, a.valueType(), index, nullptr, Mox::MoxAttr::AttrFlags{a.word0, a.word1}, a.id);
  if (a.keyType) attr->keyTypeIs(a.keyType());
  for (Arg const& arg : a.args) attr->argQEnq(arg.name, arg.type);
  if (a.indexAttr) attr->indexAttrNameIs(a.indexAttr);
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
    MoxType::typeNodeIs(type, "Durmel::" + type->name());
    MoxType const* bound = type;
    auto lookUp = [&](char const* name) { cache().push_back({bound->name(), name, bound->attrNode()->attr(name)}); };
    if (r.cache.allOwn) {
      for (AttrRow const& a : r.attrs) lookUp(a.name);
    } else {
      for (char const* name : r.cache.names) lookUp(name);
    }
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
  for (TypeFn fn : alphabetical) fn();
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
