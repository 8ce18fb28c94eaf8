// The VLAN status model's values as generic values.
#include "bridging/VlanId.h"
#include "bridging/VlanPortStatus.h"
#include "mox/GenericIfOps.h"
#include "mox/GenericIfValue.h"

namespace Bridging {

namespace {

template <class T>
class Plain : public Mox::GenericIfValue<Plain<T>, T> {
 public:
  using Mox::GenericIfValue<Plain<T>, T>::GenericIfValue;
};

class VlanPortStatusGenericIf : public Mox::GenericIfValue<VlanPortStatusGenericIf, VlanPortStatus> {
 public:
  using GenericIfValue::GenericIfValue;
  Mox::Ptr<GenericIf> attributeOp(AttributeOp const& op, Mox::Ptr<GenericIf const> const& argument,
                                  Mox::Ptr<GenericIf> const& value) override {
    Request const r(op, argument, value);
    switch (op.attrId) {
      case 2:
        return scalarOp(
            r, "tagOnEgress", [&] { return this->value().tagOnEgress; },
            [&](TagOnEgress v) { heldValue().tagOnEgress = v; });
      case 3:
        return scalarOp(
            r, "allowedTrafficDirection", [&] { return this->value().allowedTrafficDirection; },
            [&](AllowedTrafficDirection v) { heldValue().allowedTrafficDirection = v; });
    }
    return GenericIfValue::attributeOp(op, argument, value);
  }
};

}  // namespace

Mox::Ptr<Mox::GenericIf> genericValue(VlanId const& v, bool isConst) { return new Plain<VlanId>(v, isConst); }
Mox::Ptr<Mox::GenericIf> genericValue(TagOnEgress const& v, bool isConst) {
  return new Plain<TagOnEgress>(v, isConst);
}
Mox::Ptr<Mox::GenericIf> genericValue(AllowedTrafficDirection const& v, bool isConst) {
  return new Plain<AllowedTrafficDirection>(v, isConst);
}
Mox::Ptr<Mox::GenericIf> genericValue(VlanPortStatus const& v, bool isConst) {
  return new VlanPortStatusGenericIf(v, isConst);
}

}  // namespace Bridging
