// Attribute-log adapter of VlanPhyIntfCodefState: replicates `idle`.
#pragma once

#include "model/VlanPhyIntfCodefState.h"
#include "mox/EntityAttrLogSa.h"

namespace Durmel {

class VlanPhyIntfCodefState::MoxNboAttrLogSa : public Mox::EntityAttrLogSa<VlanPhyIntfCodefState, attrIdIdle, false> {
 public:
  // The idle flag: onIdle(), moxIsIdleDirtyIs, notifyOwn.
  MOX_ATTR_LOG_SA_NAMED(Idle);

  // The value sender of `idle`.
  virtual void onIdle();

  // ---- what the shared adapter asks of this type
  void writeConstructorArg();
  bool sendOwnAttribute() {
    onIdle();
    return true;
  }
  bool applyOwn(Mox::AttributeId id, Mox::NboAttrLog::In* in, bool explicitIn);

 private:
  friend EntityAttrLogSa;
  using EntityAttrLogSa::EntityAttrLogSa;
};

}  // namespace Durmel
