// Attribute-log adapter of VlanPhyIntfCodefState: replicates `idle`.
#pragma once

#include "model/VlanPhyIntfCodefState.h"
#include "mox/AttrLogListener.h"
#include "mox/EntityAttrLogSa.h"

namespace Durmel {

class VlanPhyIntfCodefState::MoxNboAttrLogSa
    : public Mox::EntityAttrLogSa<VlanPhyIntfCodefState, VlanPhyIntfCodefState::MoxNboAttrLogSa> {
 public:
  class MoxNboAttrLogSaAdapter_ : public Mox::AttrLogListener<VlanPhyIntfCodefState, MoxNboAttrLogSa> {
   public:
    void onIdle() override {
      if (MoxNboAttrLogSa* sa = moxReactorAdapter()) sa->onIdle();
    }
  };
  class FlowOut : public Mox::AttrLogFlowOut {
   public:
    using AttrLogFlowOut::AttrLogFlowOut;
    void moxIsIdleDirtyIs(bool b) { dirtyIs(attributeDirty, b); }
  };

  static constexpr Mox::AttributeId attrIdOwn = VlanPhyIntfCodefState::attrIdIdle;
  static constexpr bool isCollection = false;

  ~MoxNboAttrLogSa() override = default;

  // The value sender of `idle`.
  virtual void onIdle();

  // ---- what the shared adapter asks of this type
  Mox::String8 moxTypeName() const { return Mox::String8(Mox::description<VlanPhyIntfCodefState>.qualifiedName); }
  void writeConstructorArg();
  bool sendOwnAttribute() {
    onIdle();
    return true;
  }
  bool applyOwn(Mox::AttributeId id, Mox::NboAttrLog::In* in, bool explicitIn);
  void notifyOwn(void const*) { onIdle(); }

 private:
  friend class Mox::EntityAttrLogSa<VlanPhyIntfCodefState, MoxNboAttrLogSa>;
  using EntityAttrLogSa::EntityAttrLogSa;
};

}  // namespace Durmel
