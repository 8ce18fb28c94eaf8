#include "bridging/VlanStatus.h"

namespace Bridging {

namespace {

// A value that only a cast can make would print and travel as garbage: refuse
// it here, where the caller still knows which interface it meant.
void checkVlanPortStatus(VlanId vlanId, Kavro::IntfId intf, VlanPortStatus const& value) {
  if (intf.isEmpty())
    Mox::throwRangeException(
        Mox::format("vlanPortStatus of VLAN %u: the empty interface id names no interface", unsigned{vlanId.value()}));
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

VlanStatus::VlanStatus(VlanId vlanId) : NotifyingEntity(Mox::Name()), HashMapLink(vlanId) {}

VlanStatus::~VlanStatus() {
  // Nothing is delivered on the way out.
  moxNotifiees().unlinkAll();
  vlanPortStatus_.clear();
}

Mox::String8 VlanStatus::attributeString(Mox::AttributeId id) const {
  return Mox::describedAttributeString<VlanStatus>(id,
                                                   [this](Mox::AttributeId a) { return Entity::attributeString(a); });
}

void VlanStatus::vlanPortStatusIs(Kavro::IntfId intf, VlanPortStatus const& value) {
  checkVlanPortStatus(vlanId(), intf, value);
  if (value.isDefault()) {
    vlanPortStatusDel(intf);
    return;
  }
  vlanPortStatus_.is(*this, intf, value);
}

VlanPortStatus VlanStatus::vlanPortStatusDel(Kavro::IntfId intf) { return vlanPortStatus_.del(*this, intf); }

VlanPortStatus VlanStatus::vlanPortStatusDel(VlanPortStatusIterator& it) { return vlanPortStatus_.del(*this, it); }

void VlanStatus::vlanPortStatusDelAll() { vlanPortStatus_.delAll(*this); }

VlanStatus::MoxVlanPortStatus const* VlanStatus::newVlanPortStatus(Kavro::IntfId intf, VlanPortStatus const& value) {
  checkVlanPortStatus(vlanId(), intf, value);
  if (value.isDefault())
    Mox::throwRangeException(Mox::format("vlanPortStatus of '%s' in VLAN %u: the default status is not stored",
                                         intf.name(), unsigned{vlanId().value()}));
  return vlanPortStatus_.make(*this, intf, value);
}

void VlanStatus::vlanPortStatusNotify(Kavro::IntfId intf) const {
  moxDeliver<NotifieeConst>(attrIdVlanPortStatus, [intf](NotifieeConst& n) { n.onVlanPortStatus(intf); });
}

// ---- VlanStatusDir

Mox::Ptr<VlanStatusDir> VlanStatusDir::VlanStatusDirIs(Mox::Name const& name) {
  return Mox::validPtr<VlanStatusDir>(name);
}

Mox::Ptr<VlanStatusDir> vlanStatusDirFactory(Mox::Name const& name) { return VlanStatusDir::VlanStatusDirIs(name); }

VlanStatusDir::~VlanStatusDir() {
  // Every status loses its parent, and the notifiees still registered hear
  // of each one; then they are let go without a word.
  vlanStatusDelAll();
  moxNotifiees().unlinkAll();
  vlanStatus_.clear();
}

Mox::String8 VlanStatusDir::attributeString(Mox::AttributeId id) const {
  return Mox::describedAttributeString<VlanStatusDir>(
      id, [this](Mox::AttributeId a) { return Entity::attributeString(a); });
}

Mox::Ptr<VlanStatus> VlanStatusDir::vlanStatusIs(VlanId vlanId) { return vlanStatus_.is(*this, vlanId); }

Mox::Ptr<VlanStatus> VlanStatusDir::newVlanStatus(VlanId vlanId) { return vlanStatus_.make(*this, vlanId); }

Mox::Ptr<VlanStatus> VlanStatusDir::vlanStatusDel(VlanId vlanId) { return vlanStatus_.del(*this, vlanId); }

Mox::Ptr<VlanStatus> VlanStatusDir::vlanStatusDel(VlanStatusIterator& it) { return vlanStatus_.del(*this, it); }

// The directory is not held: this also runs from the destructor.
void VlanStatusDir::vlanStatusDelAll() { vlanStatus_.delAllUnheld(*this); }

void VlanStatusDir::vlanStatusNotify(VlanId vlanId) const {
  moxDeliver<NotifieeConst>(attrIdVlanStatus, [vlanId](NotifieeConst& n) { n.onVlanStatus(vlanId); });
}

}  // namespace Bridging
