#include "bridging/VlanStatus.h"

namespace Bridging {

namespace {

// A value that only a cast can make would print and travel as garbage: refuse
// it here, where the caller still knows which interface it meant.
void checkVlanPortStatus(VlanId vlanId, Kavro::IntfId intf, VlanPortStatus const& value) {
  if (intf.isEmpty())
    Mox::throwRangeException(Mox::format("vlanPortStatus of VLAN %u: the empty interface id names no interface",
                                         unsigned{vlanId.value()}));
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
  if (!vlanPortStatus_.set(intf, value)) return;
  vlanPortStatusNotify(intf);
}

VlanPortStatus VlanStatus::vlanPortStatusDel(Kavro::IntfId intf) {
  std::optional<VlanPortStatus> removed = vlanPortStatus_.remove(intf);
  if (!removed) return VlanPortStatus();
  vlanPortStatusNotify(intf);
  return *removed;
}

VlanPortStatus VlanStatus::vlanPortStatusDel(VlanPortStatusIterator& it) {
  if (!it || it.owner() != this) return VlanPortStatus();
  return vlanPortStatusDel(it.key());
}

void VlanStatus::vlanPortStatusDelAll() {
  for (VlanPortStatusIterator it = vlanPortStatusIterator(); it; ++it) vlanPortStatusDel(it);
}

VlanStatus::MoxVlanPortStatus const* VlanStatus::newVlanPortStatus(Kavro::IntfId intf, VlanPortStatus const& value) {
  checkVlanPortStatus(vlanId(), intf, value);
  if (value.isDefault())
    Mox::throwRangeException(Mox::format("vlanPortStatus of '%s' in VLAN %u: the default status is not stored",
                                          intf.name(), unsigned{vlanId().value()}));
  if (vlanPortStatus_.entry(intf))
    Mox::throwNameInUseException(Mox::format("vlanPortStatus of '%s' in VLAN %u exists already", intf.name(),
                                             unsigned{vlanId().value()}));
  return vlanPortStatus_.insertNew(intf, value);
}

void VlanStatus::vlanPortStatusNotify(Kavro::IntfId intf) const {
  moxDeliver<NotifieeConst>(attrIdVlanPortStatus, [intf](NotifieeConst& n) { n.onVlanPortStatus(intf); });
}

// ---- VlanStatusDir

Mox::Ptr<VlanStatusDir> VlanStatusDir::VlanStatusDirIs(Mox::Name const& name) {
  Mox::Ptr<VlanStatusDir> dir(new VlanStatusDir(name));
  if (!dir) Mox::throwRangeException("null ValidPtr");
  return dir;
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

Mox::Ptr<VlanStatus> VlanStatusDir::vlanStatusIs(VlanId vlanId) {
  if (VlanStatus* existing = vlanStatus_.get(vlanId)) return existing;
  Mox::Ptr<VlanStatus> created = newVlanStatus(vlanId);
  if (!created) Mox::throwRangeException("null ValidPtr");
  vlanStatusNotify(vlanId);
  return created;
}

Mox::Ptr<VlanStatus> VlanStatusDir::newVlanStatus(VlanId vlanId) {
  if (vlanStatus_.get(vlanId))
    Mox::throwNameInUseException(Mox::format("vlanStatus %u exists already", unsigned{vlanId.value()}));
  Mox::Ptr<VlanStatus> status(new VlanStatus(vlanId));
  vlanStatus_.adopt(this, attrIdVlanStatus, status.ptr());
  return status;
}

Mox::Ptr<VlanStatus> VlanStatusDir::unlinkVlanStatus(VlanStatus* status) {
  Mox::Ptr<VlanStatus> removed = vlanStatus_.disown(status);
  if (!removed) return nullptr;
  vlanStatusNotify(removed->vlanId());
  return removed;
}

Mox::Ptr<VlanStatus> VlanStatusDir::vlanStatusDel(VlanId vlanId) {
  VlanStatus* status = vlanStatus_.get(vlanId);
  return status ? unlinkVlanStatus(status) : nullptr;
}

Mox::Ptr<VlanStatus> VlanStatusDir::vlanStatusDel(VlanStatusIterator& it) {
  if (!it || it.owner() != this) return nullptr;
  return unlinkVlanStatus(it.ptr());
}

void VlanStatusDir::vlanStatusDelAll() {
  // The iterator keeps no reference to the directory: this also runs from
  // the destructor.
  for (VlanStatusIteratorConst it = vlanStatusIteratorConst(); it; ++it) unlinkVlanStatus(it.ptr());
}

void VlanStatusDir::vlanStatusNotify(VlanId vlanId) const {
  moxDeliver<NotifieeConst>(attrIdVlanStatus, [vlanId](NotifieeConst& n) { n.onVlanStatus(vlanId); });
}

}  // namespace Bridging
