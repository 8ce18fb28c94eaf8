// The VLAN status model's values as generic values.
#include "bridging/VlanId.h"
#include "bridging/VlanPortStatus.h"
#include "mox/DescribedGenericIf.h"
#include "mox/GenericIfOps.h"
#include "mox/GenericIfValue.h"

namespace Bridging {

namespace {

// One wrapper serves the three values that are handed over whole. The base takes the wrapper
// itself as its first argument, and the constructors are inherited, so nothing is written per
// type.
template <class T>
class Plain : public Mox::GenericIfValue<Plain<T>, T> {
 public:
  using Mox::GenericIfValue<Plain<T>, T>::GenericIfValue;
};

// Layers DescribedGenericIf over the same kind of value holder, because a port status has fields
// to reach by attribute; they come from its moxDescription.
class VlanPortStatusGenericIf
    : public Mox::DescribedGenericIf<VlanPortStatus, Mox::GenericIfValue<VlanPortStatusGenericIf, VlanPortStatus>> {
 public:
  using DescribedGenericIf::DescribedGenericIf;
};

}  // namespace

Mox::Ptr<Mox::GenericIf> genericValue(VlanId const& v, bool isConst) { return new Plain<VlanId>(v, isConst); }
Mox::Ptr<Mox::GenericIf> genericValue(TagOnEgress const& v, bool isConst) { return new Plain<TagOnEgress>(v, isConst); }
Mox::Ptr<Mox::GenericIf> genericValue(AllowedTrafficDirection const& v, bool isConst) {
  return new Plain<AllowedTrafficDirection>(v, isConst);
}
Mox::Ptr<Mox::GenericIf> genericValue(VlanPortStatus const& v, bool isConst) {
  return new VlanPortStatusGenericIf(v, isConst);
}

}  // namespace Bridging
