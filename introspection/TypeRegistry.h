// The library's type objects and their registration with the framework's
// introspection registry, under the namespace "Durmel".
//
// Each of the twelve types has one type object, made by its _fwkType() on
// first use and never freed. The first _fwkType() (normally from the static
// initializer when the library loads) registers all twelve types, their
// constructor arguments and attributes; if the registry is not ready then,
// registration waits for a later registerModuleTypes() or for the first
// _fwkType() of a type that has no object yet.
#pragma once

#include <string_view>
#include <vector>

#include "codef/VlanPhyIntfCodef.h"
#include "derivation/EthLagIntfStatusSm.h"
#include "derivation/LibSm.h"
#include "derivation/Root.h"
#include "derivation/VlanStatusSm.h"
#include "introspection/GenericIf.h"
#include "model/LagVidIntf.h"
#include "model/LagVlanStatus.h"
#include "model/VlanPhyIntf.h"
#include "model/VlanPhyIntfCodefState.h"
#include "model/VlanPhyIntfStatus.h"
#include "model/VlanPhyIntfStatusDir.h"
#include "model/VlanPort.h"
#include "mox/GenericIfArgs.h"
#include "mox/GenericIfType.h"
#include "mox/Registry.h"

namespace Durmel {

// The twelve types in registration order, one X(Type) each: the list the
// module's type objects, their registration and their making are read from.
#define DURMEL_MODULE_TYPES(X) \
  X(VlanPhyIntf)               \
  X(VlanPhyIntfStatus)         \
  X(VlanPhyIntfStatusDir)      \
  X(VlanPort)                  \
  X(LagVidIntf)                \
  X(LagVlanStatus)             \
  X(VlanPhyIntfCodefState)     \
  X(VlanPhyIntfCodef)          \
  X(VlanStatusSm)              \
  X(EthLagIntfStatusSm)        \
  X(LibSm)                     \
  X(Root)

// The type objects' classes, with the factories of generic access: values
// and objects wrapped in their adapters (introspection/GenericIf.h), read
// from their text forms, and, for the types that have a factory or a
// constructor to call, made from a GenericIf::List_ of the registered
// constructor arguments.
// Made from constructor arguments (introspection/GenericIf*.cpp).
MOX_TYPE_OBJECT(VlanPhyIntf, MOX_MADE_FROM_ARGUMENTS);
MOX_TYPE_OBJECT(VlanPort, MOX_MADE_FROM_ARGUMENTS);
MOX_TYPE_OBJECT(LagVidIntf, MOX_MADE_FROM_ARGUMENTS);
MOX_TYPE_OBJECT(LagVlanStatus, MOX_MADE_FROM_ARGUMENTS);
MOX_TYPE_OBJECT(VlanPhyIntfCodef, MOX_MADE_FROM_ARGUMENTS);
MOX_TYPE_OBJECT(Root, MOX_MADE_FROM_ARGUMENTS);
// Made from an orphan announcement on an attribute log (replication/).
MOX_TYPE_OBJECT(VlanPhyIntfStatus, MOX_MADE_FROM_ANNOUNCEMENT);
MOX_TYPE_OBJECT(VlanPhyIntfCodefState, MOX_MADE_FROM_ANNOUNCEMENT);
// Made either way.
MOX_TYPE_OBJECT(VlanPhyIntfStatusDir, MOX_MADE_FROM_ARGUMENTS MOX_MADE_FROM_ANNOUNCEMENT);
// Made by their owners only.
MOX_TYPE_OBJECT(VlanStatusSm);
MOX_TYPE_OBJECT(EthLagIntfStatusSm);
MOX_TYPE_OBJECT(LibSm);

// Registers the twelve types once the registry is ready; does nothing
// after the first call that found it ready. Errors of the registry
// propagate, and registration is not tried again after one.
void registerModuleTypes();

// Attribute descriptors looked up once, when the library loaded, right
// after each type was bound to its qualified name. A descriptor stays null
// if the attribute was not registered by then.
struct CachedAttrDescriptor {
  Mox::String8 type;  // short name, "VlanPhyIntfStatus"
  Mox::String8 attr;
  Mox::MoxAttr const* descriptor;
};
std::vector<CachedAttrDescriptor> const& cachedAttrDescriptors();
// Null also for a pair that is not cached.
Mox::MoxAttr const* cachedAttrDescriptor(std::string_view type, std::string_view attr);

}  // namespace Durmel
