// Attribute-log adapter of VlanPhyIntfCodefState: replicates `idle`.
#pragma once

#include "model/VlanPhyIntfCodefState.h"
#include "mox/AttrLogListener.h"
#include "mox/EntityAttrLogSa.h"

namespace Durmel {

class VlanPhyIntfCodefState::MoxNboAttrLogSa
    : public Mox::EntityAttrLogSa<VlanPhyIntfCodefState, VlanPhyIntfCodefState::attrIdIdle, false> {
 public:
  // The idle flag: onIdle(), moxIsIdleDirtyIs.
  MOX_ATTR_LOG_SA_CLASSES(Idle);

  // The value sender of `idle`.
  virtual void onIdle();

  // ---- what the shared adapter asks of this type
  void writeConstructorArg();
  bool sendOwnAttribute() {
    onIdle();
    return true;
  }
  bool applyOwn(Mox::AttributeId id, Mox::NboAttrLog::In* in, bool explicitIn);
  void notifyOwn(void const*) { onIdle(); }

 private:
  friend EntityAttrLogSa;
  using EntityAttrLogSa::EntityAttrLogSa;
};

}  // namespace Durmel
