// Type objects of the VLAN status model, registered under "Bridging".
#include "bridging/VlanId.h"
#include "bridging/VlanPortStatus.h"
#include "bridging/VlanStatus.h"
#include "mox/Registry.h"

namespace {
using Mox::MoxType;
using Mox::MoxTypeFlags;
using Flags = Mox::MoxAttr::AttrFlags;
constexpr std::uint32_t data = Mox::MoxAttrIntrospectionFlags::isIndependentDomainAttr_;
constexpr std::uint32_t indexed = data | Mox::MoxAttrIntrospectionFlags::hasInternalIndex_;
constexpr MoxTypeFlags valueKind{MoxTypeFlags::isValue_};
constexpr MoxTypeFlags entityKind{MoxTypeFlags::isEntity_};

void constructorArgIs(MoxType* type, char const* name, char const* typeText) {
  type->constructorArgNameQEnq(name);
  type->constructorArgTypeQEnq(typeText);
}
}  // namespace

Mox::MoxType const* Mox::FwkTypeOf<Bridging::TagOnEgress>::_fwkType() {
  static MoxType const* const type =
      newPlatformType("Bridging", "TagOnEgress", nullptr, sizeof(Bridging::TagOnEgress), valueKind);
  return type;
}

Mox::MoxType const* Mox::FwkTypeOf<Bridging::AllowedTrafficDirection>::_fwkType() {
  static MoxType const* const type = newPlatformType("Bridging", "AllowedTrafficDirection", nullptr,
                                                     sizeof(Bridging::AllowedTrafficDirection), valueKind);
  return type;
}

namespace Bridging {

Mox::MoxType const* VlanId::_fwkType() {
  static MoxType const* const type = Mox::newPlatformType("Bridging", "VlanId", nullptr, sizeof(VlanId), valueKind);
  return type;
}

Mox::MoxType const* VlanPortStatus::_fwkType() {
  static MoxType const* const type = [] {
    MoxType* t = Mox::newPlatformType("Bridging", "VlanPortStatus", nullptr, sizeof(VlanPortStatus), valueKind);
    constructorArgIs(t, "tagOnEgress", "Bridging::TagOnEgress");
    constructorArgIs(t, "allowedTrafficDirection", "Bridging::AllowedTrafficDirection");
    constexpr Flags field{0x0022010F, 0x00000400};
    Mox::platformAttrIs(t, "tagOnEgress", Mox::fwkTypeOf<TagOnEgress>(), nullptr, field, data, 2);
    Mox::platformAttrIs(t, "allowedTrafficDirection", Mox::fwkTypeOf<AllowedTrafficDirection>(), nullptr, field,
                        data, 3);
    return t;
  }();
  return type;
}

Mox::MoxType const* VlanStatus::_fwkType() {
  static MoxType const* const type = [] {
    MoxType* t =
        Mox::newPlatformType("Bridging", "VlanStatus", Mox::Entity::_fwkType(), sizeof(VlanStatus), entityKind);
    constructorArgIs(t, "vlanId", "Bridging::VlanId");
    Mox::platformAttrIs(t, "vlanId", VlanId::_fwkType(), nullptr, Flags{0x00220109, 0x40000400}, data, attrIdVlanId);
    Mox::platformAttrIs(t, "vlanPortStatus", VlanPortStatus::_fwkType(), Kavro::IntfId::_fwkType(),
                        Flags{0x01A20143, 0x01000400}, data, attrIdVlanPortStatus);
    return t;
  }();
  return type;
}

Mox::MoxType const* VlanStatus::fwkType() const { return _fwkType(); }

Mox::MoxType const* VlanStatusDir::_fwkType() {
  static MoxType const* const type = [] {
    MoxType* t =
        Mox::newPlatformType("Bridging", "VlanStatusDir", Mox::Entity::_fwkType(), sizeof(VlanStatusDir), entityKind);
    constructorArgIs(t, "name", "Mox::Name");
    Mox::MoxAttr* a = Mox::platformAttrIs(t, "vlanStatus", VlanStatus::_fwkType(), VlanId::_fwkType(),
                                          Flags{0x09A20143, 0x11000400}, indexed, attrIdVlanStatus);
    a->argQEnq("vlanId", "Bridging::VlanId");
    a->indexAttrNameIs("vlanId");
    a->keyPositionIs(0);
    return t;
  }();
  return type;
}

Mox::MoxType const* VlanStatusDir::fwkType() const { return _fwkType(); }

namespace {
Mox::ModuleTypes const bridgingTypes("Bridging", {
                                                     &VlanId::_fwkType,
                                                     &Mox::fwkTypeOf<TagOnEgress>,
                                                     &Mox::fwkTypeOf<AllowedTrafficDirection>,
                                                     &VlanPortStatus::_fwkType,
                                                     &VlanStatus::_fwkType,
                                                     &VlanStatusDir::_fwkType,
                                                 });
}  // namespace

}  // namespace Bridging
