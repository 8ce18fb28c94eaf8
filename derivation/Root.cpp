/*
 * Creates the Root entity and manages the single LibSm it holds in libSm_. libSmIs keeps or
 * replaces that LibSm, going through newLibSm for a replacement, while libSmDel empties the slot.
 * The destructor takes the same way out, so a LibSm that others still hold stops being notified
 * once its Root is gone.
 */
#include "derivation/Root.h"

#include "derivation/LibSm.h"

namespace Durmel {

// Here, where LibSm is complete: a constructor may destroy its members.
Root::Root(Mox::Name const& name) : Entity(name) {}

Mox::Ptr<Root> Root::RootIs(Mox::Name const& name) {
  Mox::Ptr<Root> root(new Root(name));
  return root;
}

Mox::Ptr<Root> rootFactory(Mox::Name const& name) { return Root::RootIs(name); }

Root::~Root() { libSmDel(); }

Mox::String8 Root::attributeString(Mox::AttributeId id) const {
  return Mox::describedAttributeString<Root>(id, [this](Mox::AttributeId a) { return Entity::attributeString(a); });
}

Mox::Ptr<LibSm> Root::libSmIs(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Mox::String8 const& name,
                              Mox::Ptr<Bridging::VlanStatusDir const> const& vlanStatusDir,
                              Mox::Ptr<Interface::EthLagIntfStatusDir const> const& lagIntfStatusDir,
                              Mox::Ptr<VlanPhyIntfStatusDir> const& vlanPhyIntfStatusDirOut) {
  if (libSm_) {
    // Handed over before the comparison, so a LibSm about to be replaced gets the new activity
    // too, even if building its successor then throws.
    libSm_->moxFwkActivityIs(moxFwkActivity);
    // The directories are compared by address: another directory object with equal contents still
    // leads to a new LibSm.
    if (libSm_->name() == name && libSm_->vlanStatusDir() == vlanStatusDir.ptr() &&
        libSm_->lagIntfStatusDir() == lagIntfStatusDir.ptr() &&
        libSm_->vlanPhyIntfStatusDirOut() == vlanPhyIntfStatusDirOut.ptr())
      return libSm_;
  }
  // The new LibSm is built, start-up included, while the old one still runs;
  // the old one is only released.
  libSm_ = newLibSm(moxFwkActivity, name, vlanStatusDir, lagIntfStatusDir, vlanPhyIntfStatusDirOut);
  libSm_->hasNotificationActiveIs(true);
  return libSm_;
}

// A null output throws before anything is built, so libSmIs leaves libSm_ as it was.
Mox::Ptr<LibSm> Root::newLibSm(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Mox::String8 const& name,
                               Mox::Ptr<Bridging::VlanStatusDir const> const& vlanStatusDir,
                               Mox::Ptr<Interface::EthLagIntfStatusDir const> const& lagIntfStatusDir,
                               Mox::Ptr<VlanPhyIntfStatusDir> const& vlanPhyIntfStatusDirOut) {
  // Start-up reads the published directory: there must be one.
  if (!vlanPhyIntfStatusDirOut)
    Mox::throwRangeException("null vlanPhyIntfStatusDirOut parameter to Durmel::Root::libSmIs not allowed");
  return LibSm::moxStarted(new LibSm(moxFwkActivity, name, vlanStatusDir, lagIntfStatusDir, vlanPhyIntfStatusDirOut));
}

Mox::Ptr<LibSm> Root::libSmDel() {
  // The slot is emptied first, so code run by the switch-off below no longer finds this LibSm
  // through libSm(). With none held, the result is null.
  Mox::Ptr<LibSm> removed = std::move(libSm_);
  if (removed) removed->hasNotificationActiveIs(false);
  return removed;
}

}  // namespace Durmel
