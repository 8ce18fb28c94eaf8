// Type objects of the framework's own classes, registered under "Mox".
//
// Attributes every counted object has: references (4). Every entity adds
// name (1), parent (2) and the attribute-log function
// moxNboAttrLogSaForMsgChannel (0: not reachable by generic access). Ids 5,
// 6 and 154 are left to the types that declare those framework attributes
// themselves, and 130 and 258 up to the types' own attributes.
#include "mox/Activity.h"
#include "mox/Description.h"
#include "mox/Entity.h"
#include "mox/Registry.h"

namespace Mox {

namespace {
using AttrFlag::function;
using AttrFlag::keyData;
using AttrFlag::readOnlyData;
using AttrFlag::reference;
constexpr std::uint32_t data = intro::data;
constexpr std::uint32_t isFunction = intro::function;

MoxType* ptrInterfaceType = nullptr;
MoxType* entityType = nullptr;
}  // namespace

MoxType const* PtrInterface::_fwkType() {
  if (ptrInterfaceType) return ptrInterfaceType;
  ptrInterfaceType = newPlatformType("Mox", "PtrInterface", nullptr, sizeof(PtrInterface), MoxTypeFlags());
  platformAttrIs(ptrInterfaceType, "references", Builtin<unsigned int>::_fwkType(), nullptr, readOnlyData, 0, 4);
  return ptrInterfaceType;
}

MoxType const* PtrInterface::fwkType() const { return PtrInterface::_fwkType(); }

MoxType const* Entity::_fwkType() {
  if (entityType) return entityType;
  // Stored before its attributes are made: `parent` refers to the type itself.
  entityType =
      newPlatformType("Mox", "Entity", PtrInterface::_fwkType(), sizeof(Entity), MoxTypeFlags(MoxTypeFlags::isEntity_));
  platformAttrIs(entityType, "name", Builtin<String8>::_fwkType(), nullptr, keyData, data, 1);
  platformAttrIs(entityType, "parent", entityType, nullptr, reference, 0, 2);
  platformAttrIs(entityType, "moxNboAttrLogSaForMsgChannel", Builtin<void*>::_fwkType(), nullptr, function, isFunction,
                 0)
      ->argQEnq("sa", "Mox::Entity::MoxNboAttrLogSa");
  return entityType;
}

MoxType const* Entity::fwkType() const { return Entity::_fwkType(); }

MoxType const* ActivityConfig::_fwkType() {
  static MoxType const* const type =
      newPlatformType("Mox", "ActivityConfig", PtrInterface::_fwkType(), sizeof(ActivityConfig), MoxTypeFlags());
  return type;
}

MoxType const* ActivityConfig::fwkType() const { return ActivityConfig::_fwkType(); }

MoxType const* Clock::_fwkType() {
  static MoxType const* const type = [] {
    MoxType* t =
        newPlatformType("Mox", "Clock", Entity::_fwkType(), sizeof(Clock), MoxTypeFlags(MoxTypeFlags::isEntity_));
    platformAttrIs(t, "time", Builtin<double>::_fwkType(), nullptr, readOnlyData, data, attrIdTime);
    return t;
  }();
  return type;
}

MoxType const* Clock::fwkType() const { return Clock::_fwkType(); }

namespace {
ModuleTypes const moxTypes("Mox", {
                                      &PtrInterface::_fwkType,
                                      &Entity::_fwkType,
                                      &ActivityConfig::_fwkType,
                                      &Clock::_fwkType,
                                      &Builtin<bool>::_fwkType,
                                      &Builtin<int>::_fwkType,
                                      &Builtin<unsigned int>::_fwkType,
                                      &Builtin<long long>::_fwkType,
                                      &Builtin<unsigned long long>::_fwkType,
                                      &Builtin<double>::_fwkType,
                                      &Builtin<void*>::_fwkType,
                                      &Builtin<String8>::_fwkType,
                                  });
}  // namespace

}  // namespace Mox
