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

class VlanPhyIntf::GenericIf_
    : public Mox::DescribedGenericIf<VlanPhyIntf, Mox::GenericIfValue<VlanPhyIntf::GenericIf_, VlanPhyIntf>> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class VlanPort::GenericIf_
    : public Mox::DescribedGenericIf<VlanPort, Mox::GenericIfValue<VlanPort::GenericIf_, VlanPort>> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class LagVidIntf::GenericIf_
    : public Mox::DescribedGenericIf<LagVidIntf, Mox::GenericIfValue<LagVidIntf::GenericIf_, LagVidIntf>> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

// ---- notifying entities

class VlanPhyIntfStatus::GenericIf_
    : public Mox::DescribedGenericIf<VlanPhyIntfStatus,
                                     Mox::GenericIfNotifyingEntity<VlanPhyIntfStatus::GenericIf_, VlanPhyIntfStatus>> {
 public:
  class GenericIf_Adapter_;
  using DescribedGenericIf::DescribedGenericIf;
};

class VlanPhyIntfStatus::GenericIf_::GenericIf_Adapter_ : public Mox::GenericIfForwarder<VlanPhyIntfStatus::Notifiee> {
 public:
  using GenericIfForwarder::GenericIfForwarder;
  void onIsNondestructing() override;
  void onIntf(Kavro::IntfId intf) override;
  void onIntf() override;
};

class VlanPhyIntfStatusDir::GenericIf_
    : public Mox::DescribedGenericIf<
          VlanPhyIntfStatusDir, Mox::GenericIfNotifyingEntity<VlanPhyIntfStatusDir::GenericIf_, VlanPhyIntfStatusDir>> {
 public:
  class GenericIf_Adapter_;
  using DescribedGenericIf::DescribedGenericIf;
};

class VlanPhyIntfStatusDir::GenericIf_::GenericIf_Adapter_
    : public Mox::GenericIfForwarder<VlanPhyIntfStatusDir::Notifiee> {
 public:
  using GenericIfForwarder::GenericIfForwarder;
  void onIsNondestructing() override;
  void onStatus(Bridging::VlanId vlanId) override;
  void onStatus() override;
};

class VlanPhyIntfCodefState::GenericIf_
    : public Mox::DescribedGenericIf<
          VlanPhyIntfCodefState,
          Mox::GenericIfNotifyingEntity<VlanPhyIntfCodefState::GenericIf_, VlanPhyIntfCodefState>> {
 public:
  class GenericIf_Adapter_;
  using DescribedGenericIf::DescribedGenericIf;
};

class VlanPhyIntfCodefState::GenericIf_::GenericIf_Adapter_
    : public Mox::GenericIfForwarder<VlanPhyIntfCodefState::Notifiee> {
 public:
  using GenericIfForwarder::GenericIfForwarder;
  void onIsNondestructing() override;
  void onIdle() override;
};

// ---- other objects: a counted reference

class Root::GenericIf_ : public Mox::DescribedGenericIf<Root, Mox::GenericIfObject<Root::GenericIf_, Root>> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class LagVlanStatus::GenericIf_
    : public Mox::DescribedGenericIf<LagVlanStatus, Mox::GenericIfObject<LagVlanStatus::GenericIf_, LagVlanStatus>> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class VlanPhyIntfCodef::GenericIf_
    : public Mox::DescribedGenericIf<VlanPhyIntfCodef,
                                     Mox::GenericIfObject<VlanPhyIntfCodef::GenericIf_, VlanPhyIntfCodef>> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class VlanStatusSm::GenericIf_
    : public Mox::DescribedGenericIf<VlanStatusSm, Mox::GenericIfObject<VlanStatusSm::GenericIf_, VlanStatusSm>> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class EthLagIntfStatusSm::GenericIf_
    : public Mox::DescribedGenericIf<EthLagIntfStatusSm,
                                     Mox::GenericIfObject<EthLagIntfStatusSm::GenericIf_, EthLagIntfStatusSm>> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

class LibSm::GenericIf_ : public Mox::DescribedGenericIf<LibSm, Mox::GenericIfObject<LibSm::GenericIf_, LibSm>> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

}  // namespace Durmel
