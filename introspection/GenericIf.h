// Generic access to the library's twelve types: one adapter class per type,
// Durmel::<Type>::GenericIf_, which answers the type's own attribute ids as
// the type's description says (mox/DescribedGenericIf.h) and passes every
// other id to the framework's base. The three notifying entities' adapters also own a
// GenericIf_Adapter_ that turns the entity's notifications into generic
// attribute notifications of the adapter.
//
// Made through the type objects (TypeRegistry.h) or Mox::toGeneric, which
// picks the adapter of an object's own type.
#pragma once

#include "codef/VlanPhyIntfCodef.h"
#include "derivation/EthLagIntfStatusSm.h"
#include "derivation/LibSm.h"
#include "derivation/Root.h"
#include "derivation/VlanStatusSm.h"
#include "model/LagVidIntf.h"
#include "model/LagVlanStatus.h"
#include "model/VlanPhyIntf.h"
#include "model/VlanPhyIntfCodefState.h"
#include "model/VlanPhyIntfStatus.h"
#include "model/VlanPhyIntfStatusDir.h"
#include "model/VlanPort.h"
#include "mox/DescribedGenericIf.h"
#include "mox/GenericConvert.h"
#include "mox/GenericIfNotifying.h"
#include "mox/GenericIfObject.h"
#include "mox/GenericIfOps.h"
#include "mox/GenericIfValue.h"
#include "mox/GenericIterRecord.h"

namespace Durmel {

// ---- values: a copy of the value

MOX_DESCRIBED_ADAPTER(VlanPhyIntf);
MOX_DESCRIBED_ADAPTER(VlanPort);
MOX_DESCRIBED_ADAPTER(LagVidIntf);

// ---- notifying entities, each with the forwarder of its own changes

// Each interface's record, and the whole collection.
MOX_NOTIFYING_ADAPTER(VlanPhyIntfStatus, MOX_FORWARD_KEYED(Intf, Kavro::IntfId));
// Each VLAN's status, and the whole collection.
MOX_NOTIFYING_ADAPTER(VlanPhyIntfStatusDir, MOX_FORWARD_KEYED(Status, Bridging::VlanId));
// Idle or not.
MOX_NOTIFYING_ADAPTER(VlanPhyIntfCodefState, MOX_FORWARD(Idle));

// ---- other objects: a counted reference

MOX_DESCRIBED_ADAPTER(Root);
MOX_DESCRIBED_ADAPTER(LagVlanStatus);
MOX_DESCRIBED_ADAPTER(VlanPhyIntfCodef);
MOX_DESCRIBED_ADAPTER(VlanStatusSm);
MOX_DESCRIBED_ADAPTER(EthLagIntfStatusSm);
MOX_DESCRIBED_ADAPTER(LibSm);

}  // namespace Durmel
