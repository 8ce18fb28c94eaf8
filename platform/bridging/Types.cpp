// Type objects of the VLAN status model, registered under "Bridging".
#include "bridging/VlanId.h"
#include "bridging/VlanPortStatus.h"
#include "bridging/VlanStatus.h"
#include "mox/Registry.h"

namespace {
using Mox::MoxType;
using Mox::MoxTypeFlags;
// Passed for the three types that are registered by hand below; the described ones pass no flags.
constexpr MoxTypeFlags valueKind{MoxTypeFlags::isValue_};
}  // namespace

// Stands outside namespace Bridging because a member of a Mox template's specialization can only
// be defined in a namespace that encloses Mox.
Mox::MoxType const* Mox::FwkTypeOf<Bridging::TagOnEgress>::_fwkType() {
  // A function-local static is built on the first call, once even when threads race, so callers
  // get the same pointer whatever order static objects are initialized in.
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

// VlanId has no moxDescription, so its name, size and kind are spelled out here.
Mox::MoxType const* VlanId::_fwkType() {
  static MoxType const* const type = Mox::newPlatformType("Bridging", "VlanId", nullptr, sizeof(VlanId), valueKind);
  return type;
}

Mox::MoxType const* VlanPortStatus::_fwkType() {
  // No name or size is passed: the name and the attributes stand in the type's moxDescription.
  static MoxType const* const type = Mox::newDescribedPlatformType<VlanPortStatus>();
  return type;
}

Mox::MoxType const* VlanStatus::_fwkType() {
  static MoxType const* const type = Mox::newDescribedPlatformType<VlanStatus>();
  return type;
}

Mox::MoxType const* VlanStatusDir::_fwkType() {
  static MoxType const* const type = Mox::newDescribedPlatformType<VlanStatusDir>();
  return type;
}

namespace {
// Holds functions rather than type objects, so no type has to exist when the list is written. The
// enumerations go through fwkTypeOf, as they have no static member to point to.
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
