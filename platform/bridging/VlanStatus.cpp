/*
 * Stores port statuses in a VLAN's status and delivers the change notices of both the status and
 * its directory. Both ways of storing run the same check first, so a refused value leaves the
 * collection unchanged; they differ in how they treat the default value.
 */
#include "bridging/VlanStatus.h"

namespace Bridging {

namespace {

// A value that only a cast can make would print and travel as garbage: refuse
// it here, where the caller still knows which interface it meant.
void checkVlanPortStatus(VlanId vlanId, Kavro::IntfId intf, VlanPortStatus const& value) {
  // Comes first because the error below quotes the interface's name.
  if (intf.isEmpty())
    Mox::throwRangeException(
        Mox::format("vlanPortStatus of VLAN %u: the empty interface id names no interface", unsigned{vlanId.value()}));
  // The conversions are called only for their range error, which is thrown again with the
  // interface and VLAN in front.
  try {
    (void)TagOnEgressInstance(static_cast<std::uint32_t>(value.tagOnEgress));
    (void)AllowedTrafficDirectionInstance(static_cast<std::uint32_t>(value.allowedTrafficDirection));
  } catch (Mox::RangeException const& e) {
    Mox::throwRangeException(
        Mox::format("vlanPortStatus of '%s' in VLAN %u: %s", intf.name(), unsigned{vlanId.value()}, e.message()));
  }
}

}  // namespace

// ---- VlanStatus

void VlanStatus::vlanPortStatusIs(Kavro::IntfId intf, VlanPortStatus const& value) {
  checkVlanPortStatus(vlanId(), intf, value);
  // Setting the default means leaving the VLAN, so it deletes. A status with just one field unset
  // is not default and is stored.
  if (value.isDefault()) {
    vlanPortStatusDel(intf);
    return;
  }
  vlanPortStatus_.is(*this, intf, value);
}

VlanStatus::MoxVlanPortStatus const* VlanStatus::newVlanPortStatus(Kavro::IntfId intf, VlanPortStatus const& value) {
  checkVlanPortStatus(vlanId(), intf, value);
  // Must return the entry it made, so the default value is an error here rather than a deletion.
  if (value.isDefault())
    Mox::throwRangeException(Mox::format("vlanPortStatus of '%s' in VLAN %u: the default status is not stored",
                                         intf.name(), unsigned{vlanId().value()}));
  return vlanPortStatus_.make(*this, intf, value);
}

// Only the key is delivered, not the value.
void VlanStatus::vlanPortStatusNotify(Kavro::IntfId intf) const {
  moxDeliverKeyed<NotifieeConst, Kavro::IntfId, &NotifieeConst::onVlanPortStatus>(attrIdVlanPortStatus, intf);
}

// ---- VlanStatusDir

void VlanStatusDir::vlanStatusNotify(VlanId vlanId) const {
  moxDeliverKeyed<NotifieeConst, VlanId, &NotifieeConst::onVlanStatus>(attrIdVlanStatus, vlanId);
}

}  // namespace Bridging
