// What the adapter sources share: the adapters, the type objects and the
// framework names their op tables use. Private to introspection/.
#pragma once

#include "introspection/GenericIf.h"
#include "introspection/TypeRegistry.h"
#include "mox/GenericIfArgs.h"
#include "mox/GenericIterRecord.h"

namespace Durmel {

using Bridging::VlanId;
using Bridging::VlanPortStatus;
using Kavro::IntfId;
using Mox::AttributeId;
using Mox::GenericIf;
using Mox::GenericIterRecord;
using Mox::Ptr;
using Mox::withArgs;

}  // namespace Durmel
