#include "model/VlanPhyIntfStatusDir.h"

namespace Durmel {

// ---- VlanPhyIntfStatus

VlanPhyIntfStatus::VlanPhyIntfStatus(Bridging::VlanId vlanId) : NotifyingEntity(Mox::Name()), HashMapLink(vlanId) {}

VlanPhyIntfStatus::~VlanPhyIntfStatus() {
  // Nothing is delivered on the way out.
  moxNotifiees().unlinkAll();
  intf_.clear();
}

Mox::String8 VlanPhyIntfStatus::attributeString(Mox::AttributeId id) const {
  return Mox::describedAttributeString<VlanPhyIntfStatus>(
      id, [this](Mox::AttributeId a) { return Entity::attributeString(a); });
}

void VlanPhyIntfStatus::intfIs(Kavro::IntfId intf, VlanPhyIntf const& value) { intf_.is(*this, intf, value); }

VlanPhyIntf VlanPhyIntfStatus::intfDel(Kavro::IntfId intf) { return intf_.del(*this, intf); }

VlanPhyIntf VlanPhyIntfStatus::intfDel(IntfIterator& it) { return intf_.del(*this, it); }

void VlanPhyIntfStatus::intfDelAll() { intf_.delAll(*this); }

void VlanPhyIntfStatus::intfNotify(Kavro::IntfId intf) const {
  moxDeliver<NotifieeConst>(attrIdIntf, [intf](NotifieeConst& n) { n.onIntf(intf); });
}

// ---- VlanPhyIntfStatusDir

Mox::Ptr<VlanPhyIntfStatusDir> VlanPhyIntfStatusDir::VlanPhyIntfStatusDirIs(Mox::Name const& name) {
  return Mox::validPtr<VlanPhyIntfStatusDir>(name);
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
  return status_.is(*this, vlanId);
}

Mox::Ptr<VlanPhyIntfStatus> VlanPhyIntfStatusDir::newStatus(Bridging::VlanId vlanId) {
  return status_.make(*this, vlanId);
}

Mox::Ptr<VlanPhyIntfStatus> VlanPhyIntfStatusDir::statusDel(Bridging::VlanId vlanId) {
  return status_.del(*this, vlanId);
}

Mox::Ptr<VlanPhyIntfStatus> VlanPhyIntfStatusDir::statusDel(StatusIterator& it) { return status_.del(*this, it); }

// The directory is not held: this also runs from the destructor.
void VlanPhyIntfStatusDir::statusDelAll() { status_.delAllUnheld(*this); }

void VlanPhyIntfStatusDir::statusNotify(Bridging::VlanId vlanId) const {
  moxDeliver<NotifieeConst>(attrIdStatus, [vlanId](NotifieeConst& n) { n.onStatus(vlanId); });
}

}  // namespace Durmel
