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

class VlanPhyIntf::GenericIf_ : public Mox::DescribedAdapter<VlanPhyIntf> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class VlanPort::GenericIf_ : public Mox::DescribedAdapter<VlanPort> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class LagVidIntf::GenericIf_ : public Mox::DescribedAdapter<LagVidIntf> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

// ---- notifying entities, each with the forwarder of its own changes

class VlanPhyIntfStatus::GenericIf_ : public Mox::DescribedNotifyingAdapter<VlanPhyIntfStatus> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
  class GenericIf_Adapter_ : public Mox::GenericIfForwarder<VlanPhyIntfStatus::Notifiee> {
   public:
    void onIntf(Kavro::IntfId intf) override { forward(attrIdIntf, intf); }
    void onIntf() override { forwardWhole(attrIdIntf); }
  };
};

class VlanPhyIntfStatusDir::GenericIf_ : public Mox::DescribedNotifyingAdapter<VlanPhyIntfStatusDir> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
  class GenericIf_Adapter_ : public Mox::GenericIfForwarder<VlanPhyIntfStatusDir::Notifiee> {
   public:
    void onStatus(Bridging::VlanId vlanId) override { forward(attrIdStatus, vlanId); }
    void onStatus() override { forwardWhole(attrIdStatus); }
  };
};

class VlanPhyIntfCodefState::GenericIf_ : public Mox::DescribedNotifyingAdapter<VlanPhyIntfCodefState> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
  class GenericIf_Adapter_ : public Mox::GenericIfForwarder<VlanPhyIntfCodefState::Notifiee> {
   public:
    void onIdle() override { forward(attrIdIdle); }
  };
};

// ---- other objects: a counted reference

class Root::GenericIf_ : public Mox::DescribedAdapter<Root> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class LagVlanStatus::GenericIf_ : public Mox::DescribedAdapter<LagVlanStatus> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class VlanPhyIntfCodef::GenericIf_ : public Mox::DescribedAdapter<VlanPhyIntfCodef> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class VlanStatusSm::GenericIf_ : public Mox::DescribedAdapter<VlanStatusSm> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class EthLagIntfStatusSm::GenericIf_ : public Mox::DescribedAdapter<EthLagIntfStatusSm> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class LibSm::GenericIf_ : public Mox::DescribedAdapter<LibSm> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

}  // namespace Durmel
