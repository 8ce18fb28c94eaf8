#include "model/VlanPhyIntfStatusDir.h"

namespace Durmel {

// ---- VlanPhyIntfStatus

VlanPhyIntfStatus::VlanPhyIntfStatus(Bridging::VlanId vlanId)
    : NotifyingEntity(Mox::Name()), HashMapLink(vlanId) {}

VlanPhyIntfStatus::~VlanPhyIntfStatus() {
  // Nothing is delivered on the way out.
  moxNotifiees().unlinkAll();
  intf_.clear();
}

Mox::String8 VlanPhyIntfStatus::attributeString(Mox::AttributeId id) const {
  return Mox::describedAttributeString<VlanPhyIntfStatus>(
      id, [this](Mox::AttributeId a) { return Entity::attributeString(a); });
}

void VlanPhyIntfStatus::intfIs(Kavro::IntfId intf, VlanPhyIntf const& value) {
  if (!intf_.set(intf, value)) return;
  intfNotify(intf);
}

VlanPhyIntf VlanPhyIntfStatus::intfDel(Kavro::IntfId intf) {
  std::optional<VlanPhyIntf> removed = intf_.remove(intf);
  if (!removed) return VlanPhyIntf();
  intfNotify(intf);
  return *removed;
}

VlanPhyIntf VlanPhyIntfStatus::intfDel(IntfIterator& it) {
  if (!it || it.owner() != this) return VlanPhyIntf();
  return intfDel(it.key());
}

void VlanPhyIntfStatus::intfDelAll() {
  for (IntfIterator it = intfIterator(); it; ++it) intfDel(it);
}

void VlanPhyIntfStatus::intfNotify(Kavro::IntfId intf) const {
  moxDeliver<NotifieeConst>(attrIdIntf, [intf](NotifieeConst& n) { n.onIntf(intf); });
}

// ---- VlanPhyIntfStatusDir

Mox::Ptr<VlanPhyIntfStatusDir> VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs(Mox::Name const& name) {
  Mox::Ptr<VlanPhyIntfStatusDir> dir(new VlanPhyIntfStatusDir(name));
  if (!dir) Mox::throwRangeException("null ValidPtr");
  return dir;
}

Mox::Ptr<VlanPhyIntfStatusDir> vlanPhyIntfStatusDirFactory(Mox::Name const& name) {
  return VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs(name);
}

VlanPhyIntfStatusDir::~VlanPhyIntfStatusDir() {
  // Every status loses its parent, and the notifiees still registered hear
  // of each one; then they are let go without a word.
  statusDelAll();
  moxNotifiees().unlinkAll();
  status_.clear();
}

Mox::String8 VlanPhyIntfStatusDir::attributeString(Mox::AttributeId id) const {
  return Mox::describedAttributeString<VlanPhyIntfStatusDir>(
      id, [this](Mox::AttributeId a) { return Entity::attributeString(a); });
}

Mox::Ptr<VlanPhyIntfStatus> VlanPhyIntfStatusDir::statusIs(Bridging::VlanId vlanId) {
  if (VlanPhyIntfStatus* existing = status_.get(vlanId)) return existing;
  Mox::Ptr<VlanPhyIntfStatus> created = newStatus(vlanId);
  if (!created) Mox::throwRangeException("null ValidPtr");
  statusNotify(vlanId);
  return created;
}

Mox::Ptr<VlanPhyIntfStatus> VlanPhyIntfStatusDir::newStatus(Bridging::VlanId vlanId) {
  Mox::Ptr<VlanPhyIntfStatus> status(new VlanPhyIntfStatus(vlanId));
  // A VLAN that has a status already keeps it; nothing new is made.
  if (!status_.adopt(this, attrIdStatus, status.ptr())) return nullptr;
  return status;
}

Mox::Ptr<VlanPhyIntfStatus> VlanPhyIntfStatusDir::unlinkStatus(VlanPhyIntfStatus* status) {
  Mox::Ptr<VlanPhyIntfStatus> removed = status_.disown(status);
  if (!removed) return nullptr;
  statusNotify(removed->vlanId());
  return removed;
}

Mox::Ptr<VlanPhyIntfStatus> VlanPhyIntfStatusDir::statusDel(Bridging::VlanId vlanId) {
  VlanPhyIntfStatus* status = status_.get(vlanId);
  return status ? unlinkStatus(status) : nullptr;
}

Mox::Ptr<VlanPhyIntfStatus> VlanPhyIntfStatusDir::statusDel(StatusIterator& it) {
  if (!it || it.owner() != this) return nullptr;
  return unlinkStatus(it.ptr());
}

void VlanPhyIntfStatusDir::statusDelAll() {
  // The iterator keeps no reference to the directory: this also runs from
  // the destructor.
  for (StatusIteratorConst it = statusIteratorConst(); it; ++it) unlinkStatus(it.ptr());
}

void VlanPhyIntfStatusDir::statusNotify(Bridging::VlanId vlanId) const {
  moxDeliver<NotifieeConst>(attrIdStatus, [vlanId](NotifieeConst& n) { n.onStatus(vlanId); });
}

}  // namespace Durmel
