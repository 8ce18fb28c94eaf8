// Generic access to the library's twelve types: one adapter class per type,
// Durmel::<Type>::GenericIf_, which answers the type's own attribute ids with
// the operations each supports and passes every other id to the framework's
// base. The three notifying entities' adapters also own a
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
#include "mox/GenericConvert.h"
#include "mox/GenericIfNotifying.h"
#include "mox/GenericIfObject.h"
#include "mox/GenericIfOps.h"
#include "mox/GenericIfValue.h"
#include "mox/GenericIterRecord.h"

namespace Durmel {

// ---- values: a copy of the value

class VlanPhyIntf::GenericIf_ : public Mox::GenericIfValue<VlanPhyIntf::GenericIf_, VlanPhyIntf> {
 public:
  using GenericIfValue::GenericIfValue;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
};

class VlanPort::GenericIf_ : public Mox::GenericIfValue<VlanPort::GenericIf_, VlanPort> {
 public:
  using GenericIfValue::GenericIfValue;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
};

class LagVidIntf::GenericIf_ : public Mox::GenericIfValue<LagVidIntf::GenericIf_, LagVidIntf> {
 public:
  using GenericIfValue::GenericIfValue;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
};

// ---- notifying entities

class VlanPhyIntfStatus::GenericIf_
    : public Mox::GenericIfNotifyingEntity<VlanPhyIntfStatus::GenericIf_, VlanPhyIntfStatus> {
 public:
  class GenericIf_Adapter_;
  using GenericIfNotifyingEntity::GenericIfNotifyingEntity;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
  Mox::Ptr<Mox::GenericIterRecord> collectionIterator(Mox::AttributeId id, IterStart const& at) const override;
};

class VlanPhyIntfStatus::GenericIf_::GenericIf_Adapter_
    : public Mox::GenericIfForwarder<VlanPhyIntfStatus::Notifiee> {
 public:
  using GenericIfForwarder::GenericIfForwarder;
  void onIsNondestructing() override;
  void onIntf(Kavro::IntfId intf) override;
  void onIntf() override;
};

class VlanPhyIntfStatusDir::GenericIf_
    : public Mox::GenericIfNotifyingEntity<VlanPhyIntfStatusDir::GenericIf_, VlanPhyIntfStatusDir> {
 public:
  class GenericIf_Adapter_;
  using GenericIfNotifyingEntity::GenericIfNotifyingEntity;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
  Mox::Ptr<Mox::GenericIterRecord> collectionIterator(Mox::AttributeId id, IterStart const& at) const override;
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
    : public Mox::GenericIfNotifyingEntity<VlanPhyIntfCodefState::GenericIf_, VlanPhyIntfCodefState> {
 public:
  class GenericIf_Adapter_;
  using GenericIfNotifyingEntity::GenericIfNotifyingEntity;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
};

class VlanPhyIntfCodefState::GenericIf_::GenericIf_Adapter_
    : public Mox::GenericIfForwarder<VlanPhyIntfCodefState::Notifiee> {
 public:
  using GenericIfForwarder::GenericIfForwarder;
  void onIsNondestructing() override;
  void onIdle() override;
};

// ---- other objects: a counted reference

class Root::GenericIf_ : public Mox::GenericIfObject<Root::GenericIf_, Root> {
 public:
  using GenericIfObject::GenericIfObject;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
};

class LagVlanStatus::GenericIf_ : public Mox::GenericIfObject<LagVlanStatus::GenericIf_, LagVlanStatus> {
 public:
  using GenericIfObject::GenericIfObject;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
  Mox::Ptr<Mox::GenericIterRecord> collectionIterator(Mox::AttributeId id, IterStart const& at) const override;
};

class VlanPhyIntfCodef::GenericIf_ : public Mox::GenericIfObject<VlanPhyIntfCodef::GenericIf_, VlanPhyIntfCodef> {
 public:
  using GenericIfObject::GenericIfObject;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
  Mox::Ptr<Mox::GenericIterRecord> collectionIterator(Mox::AttributeId id, IterStart const& at) const override;
};

class VlanStatusSm::GenericIf_ : public Mox::GenericIfObject<VlanStatusSm::GenericIf_, VlanStatusSm> {
 public:
  using GenericIfObject::GenericIfObject;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
};

class EthLagIntfStatusSm::GenericIf_
    : public Mox::GenericIfObject<EthLagIntfStatusSm::GenericIf_, EthLagIntfStatusSm> {
 public:
  using GenericIfObject::GenericIfObject;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
};

class LibSm::GenericIf_ : public Mox::GenericIfObject<LibSm::GenericIf_, LibSm> {
 public:
  using GenericIfObject::GenericIfObject;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override;
  Mox::Ptr<Mox::GenericIterRecord> collectionIterator(Mox::AttributeId id, IterStart const& at) const override;
};

}  // namespace Durmel
