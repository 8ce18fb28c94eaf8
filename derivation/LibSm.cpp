// LibSm's structure: construction and destruction, its collections, its
// input reactors, and the notification switch it hands on beyond them.
#include "derivation/LibSm.h"

#include "model/Trace.h"
#include "mox/Strep.h"

namespace Durmel {

LibSm::LibSm(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Mox::String8 const& name,
             Mox::Ptr<Bridging::VlanStatusDir const> const& vlanStatusDir,
             Mox::Ptr<Interface::EthLagIntfStatusDir const> const& lagIntfStatusDir,
             Mox::Ptr<VlanPhyIntfStatusDir> const& vlanPhyIntfStatusDirOut)
    : StateMachine(moxFwkActivity), name_(name) {
  moxInputMake(vlanStatusDir_, vlanStatusDir.ptr());
  moxInputMake(lagIntfStatusDir_, lagIntfStatusDir.ptr());
  vlanPhyIntfStatusDirOut_ = vlanPhyIntfStatusDirOut;
  // Comes last, so that whatever it sets off finds both inputs and the output directory in place.
  handleInitialized();
}

LibSm::~LibSm() {
  // The reactors go first, so that no input change starts work on a half-dismantled object. The
  // copier and the sub-state-machines follow while the records and directories still exist.
  // Further down, lastLagVlanStatus_ and lastStatusIn_ are nulled before the collection or
  // directory each goes with is released.
  moxRetireReactors();
  vlanPhyIntfCodefDel();
  vlanStatusSmDelAll();
  lagIntfStatusSmDelAll();
  lagIntfStatusSm_.clear();
  vlanStatusSm_.clear();
  lastLagVlanStatus_ = nullptr;
  lagVlanStatus_.clear();
  lastStatusIn_ = nullptr;
  vlanPhyIntfStatusDirIn_ = nullptr;
  vlanPhyIntfStatusDirOut_ = nullptr;
  vlanStatusDir_.drop();
  lagIntfStatusDir_.drop();
}

Bridging::VlanStatusDir const* LibSm::vlanStatusDir() const noexcept { return vlanStatusDir_.notifier(); }

Interface::EthLagIntfStatusDir const* LibSm::lagIntfStatusDir() const noexcept { return lagIntfStatusDir_.notifier(); }

// Remembers a hit in lastLagId_ and lastLagVlanStatus_, even though the method is const. A miss
// returns null and leaves the earlier pair as it was. The result is a borrowed pointer; the entry
// in lagVlanStatus_ keeps the reference.
LagVlanStatus* LibSm::lagVlanStatusFind(Kavro::IntfId intfId) const noexcept {
  MoxLagVlanStatus const* entry = lagVlanStatus_.entry(intfId);
  if (!entry) return nullptr;
  lastLagId_ = intfId;
  lastLagVlanStatus_ = entry->value().ptr();
  return lastLagVlanStatus_;
}

// ---- notifications

void LibSm::moxNotificationActiveChanged(bool active) {
  if (vlanPhyIntfCodef_) vlanPhyIntfCodef_->hasNotificationActiveIs(active);
  for (auto it = vlanStatusSmIteratorConst(); it; ++it) it->hasNotificationActiveIs(active);
  for (auto it = lagIntfStatusSmIteratorConst(); it; ++it) it->hasNotificationActiveIs(active);
}

// ---- input reactors

void LibSm::vlanStatusDirIs(Mox::Ptr<Bridging::VlanStatusDir const> const& dir) {
  moxInputIs(vlanStatusDir_, dir.ptr());
}

void LibSm::vlanStatusDirDel() { vlanStatusDir_.drop(); }

void LibSm::lagIntfStatusDirIs(Mox::Ptr<Interface::EthLagIntfStatusDir const> const& dir) {
  moxInputIs(lagIntfStatusDir_, dir.ptr());
}

void LibSm::lagIntfStatusDirDel() { lagIntfStatusDir_.drop(); }

// ---- the internal directory and the copier

void LibSm::vlanPhyIntfStatusDirInIs(Mox::Ptr<VlanPhyIntfStatusDir> const& dir) {
  vlanPhyIntfStatusDirIn_ = dir;
  // The remembered status goes with the directory just replaced, so it is forgotten here, even if
  // the same directory is set again.
  lastStatusIn_ = nullptr;
}

Mox::Ptr<VlanPhyIntfCodef> LibSm::vlanPhyIntfCodefIs(Mox::Ptr<Mox::ActivityConfig> const& activity,
                                                     Mox::Ptr<VlanPhyIntfStatusDir const> const& dirIn,
                                                     Mox::Ptr<VlanPhyIntfStatusDir> const& dirOut,
                                                     Mox::Ptr<Mox::Clock const> const& clock) {
  // The present copier is reused only if both directories and the clock are the very same objects,
  // compared by address. The activity takes no part in that test and is simply updated in place.
  if (vlanPhyIntfCodef_) {
    vlanPhyIntfCodef_->moxFwkActivityIs(activity);
    if (vlanPhyIntfCodef_->vlanPhyIntfStatusDirIn() == dirIn.ptr() &&
        vlanPhyIntfCodef_->vlanPhyIntfStatusDirOut() == dirOut.ptr() && vlanPhyIntfCodef_->clock() == clock.ptr())
      return vlanPhyIntfCodef_;
  }
  vlanPhyIntfCodef_ = vlanPhyIntfCodefFactory(activity, dirIn, dirOut, clock);
  // A new copier is switched on here, once the factory has given it its directories; the reuse
  // path above leaves the switch alone.
  vlanPhyIntfCodef_->hasNotificationActiveIs(true);
  return vlanPhyIntfCodef_;
}

Mox::Ptr<VlanPhyIntfCodef> LibSm::vlanPhyIntfCodefDel() {
  // LibSm gives up its reference before the copier is stopped. With no copier the result is null,
  // which lets the destructor call this unconditionally.
  Mox::Ptr<VlanPhyIntfCodef> removed = std::move(vlanPhyIntfCodef_);
  if (!removed) return removed;
  removed->hasNotificationActiveIs(false);
  // Whoever still holds it must not have it wake and write the published
  // directory from an internal one nobody keeps current.
  removed->moxDoZombieReactors(true);
  return removed;
}

// ---- sub-state-machines

namespace {
// Because this cannot return, the conflict branch of its callers never falls through to creating a
// second machine under the same key.
template <class T>
[[noreturn]] void throwReinstantiating(char const* attribute, T const* given, T const* current) {
  Mox::throwNameInUseException(
      Mox::format("Reinstantiating the pointer interface where constructor parameter "
                  "attribute %s has a different value of %s than the current value of %s "
                  "not allowed",
                  attribute, Mox::valueToStrep(given), Mox::valueToStrep(current)));
}
}  // namespace

// Finds or creates the machine for the VLAN id read from the status. If VLAN 10 already has one,
// passing the same status object returns it, while a different object that also reports 10 throws;
// an existing machine is never re-pointed here.
Mox::Ptr<VlanStatusSm> LibSm::vlanStatusSmIs(Mox::Ptr<Mox::ActivityConfig> const& activity,
                                             Mox::Ptr<Bridging::VlanStatus const> const& status) {
  // A null status takes the default VlanId as its key, so requests with null share one slot.
  Bridging::VlanId const vlanId = status ? status->vlanId() : Bridging::VlanId();
  if (VlanStatusSm* existing = vlanStatusSm_.get(vlanId)) {
    existing->moxFwkActivityIs(activity);
    if (existing->status() == status.ptr()) return existing;
    throwReinstantiating("_status", status.ptr(), existing->status());
  }
  Mox::Ptr<VlanStatusSm> sm = VlanStatusSm::VlanStatusSmIs(activity, status, this);
  vlanStatusSm_.insert(sm.ptr());
  return sm;
}

Mox::Ptr<EthLagIntfStatusSm> LibSm::lagIntfStatusSmIs(Mox::Ptr<Mox::ActivityConfig> const& activity,
                                                      Kavro::IntfId lagId,
                                                      Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus) {
  // The key arrives separately from the status, so a LAG can have a machine while its status is
  // null. Null then matches null in the comparison below.
  if (EthLagIntfStatusSm* existing = lagIntfStatusSm_.get(lagId)) {
    existing->moxFwkActivityIs(activity);
    if (existing->intfStatus() == intfStatus.ptr()) return existing;
    throwReinstantiating("_intfStatus", intfStatus.ptr(), existing->intfStatus());
  }
  // The constructor already replays the LAG's members into this LibSm, before the insert below.
  // Code reached from that replay does not find the new machine in lagIntfStatusSm_.
  Mox::Ptr<EthLagIntfStatusSm> sm = EthLagIntfStatusSm::EthLagIntfStatusSmIs(activity, lagId, intfStatus, this);
  lagIntfStatusSm_.insert(sm.ptr());
  return sm;
}

Mox::Ptr<VlanStatusSm> LibSm::vlanStatusSmDel(Bridging::VlanId vlanId) { return vlanStatusSm_.del(*this, vlanId); }

Mox::Ptr<VlanStatusSm> LibSm::vlanStatusSmDel(VlanStatusSmIterator& it) { return vlanStatusSm_.del(*this, it); }

// LibSm is not held: this also runs from the destructor.
void LibSm::vlanStatusSmDelAll() { vlanStatusSm_.delAllUnheld(*this); }

// The returned reference keeps a removed machine alive for as long as the caller holds it.
Mox::Ptr<EthLagIntfStatusSm> LibSm::lagIntfStatusSmDel(Kavro::IntfId lagId) {
  return lagIntfStatusSm_.del(*this, lagId);
}

Mox::Ptr<EthLagIntfStatusSm> LibSm::lagIntfStatusSmDel(LagIntfStatusSmIterator& it) {
  return lagIntfStatusSm_.del(*this, it);
}

void LibSm::lagIntfStatusSmDelAll() { lagIntfStatusSm_.delAllUnheld(*this); }

// ---- LAG records

void LibSm::lagVlanStatusIs(Kavro::IntfId intfId, Mox::Ptr<LagVlanStatus> const& status) {
  // Cleared before the map changes, since replacing or removing an entry can free the record this
  // plain pointer refers to. It is cleared for any intfId: with LAG 7 remembered, setting LAG 9
  // forgets 7 too, and the next successful find fills it again.
  lastLagVlanStatus_ = nullptr;
  // Null means removal, so this setter never stores an empty record.
  if (status) lagVlanStatus_.set(intfId, status);
  else lagVlanStatus_.remove(intfId);
}

Mox::Ptr<LagVlanStatus> LibSm::lagVlanStatusDel(Kavro::IntfId intfId) {
  lastLagVlanStatus_ = nullptr;
  return lagVlanStatus_.del(*this, intfId);
}

Mox::Ptr<LagVlanStatus> LibSm::lagVlanStatusDel(LagVlanStatusIterator& it) {
  lastLagVlanStatus_ = nullptr;
  return lagVlanStatus_.del(*this, it);
}

// Drops the remembered pointer before the records, as the single deletions do. The destructor does
// not come through here; it nulls the pointer and clears the collection itself.
void LibSm::lagVlanStatusDelAll() {
  lastLagVlanStatus_ = nullptr;
  lagVlanStatus_.delAllUnheld(*this);
}

}  // namespace Durmel
