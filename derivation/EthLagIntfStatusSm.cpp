#include "derivation/EthLagIntfStatusSm.h"

#include <iostream>

#include "derivation/LibSm.h"
#include "model/Trace.h"

namespace Durmel {

EthLagIntfStatusSm::EthLagIntfStatusSm(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Kavro::IntfId lagId,
                                       Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus, LibSm* libSm)
    : HashMapLink(lagId), moxFwkActivity_(moxFwkActivity), libSm_(libSm) {
  intfStatus_.make(moxFwkActivity_, intfStatus.ptr(), this);
  handleInitialized();
}

Mox::Ptr<EthLagIntfStatusSm> EthLagIntfStatusSm::EthLagIntfStatusSmIs(
    Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Kavro::IntfId lagId,
    Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus, LibSm* libSm) {
  Mox::Ptr<EthLagIntfStatusSm> sm(new EthLagIntfStatusSm(moxFwkActivity, lagId, intfStatus, libSm));
  if (!sm) Mox::throwRangeException("null ValidPtr");
  sm->hasNotificationActiveIs(true);
  return sm;
}

EthLagIntfStatusSm::~EthLagIntfStatusSm() {
  moxDoZombieReactors(true);
  intfStatus_.drop();
  moxFwkActivity_ = nullptr;
}

Interface::EthLagIntfStatus const* EthLagIntfStatusSm::intfStatus() const noexcept { return intfStatus_.notifier(); }

void EthLagIntfStatusSm::moxFwkActivityIs(Mox::Ptr<Mox::ActivityConfig> const& activity) {
  if (activity == moxFwkActivity_) return;
  moxFwkActivity_ = activity;
  intfStatus_.activityIs(activity);
}

void EthLagIntfStatusSm::hasNotificationActiveIs(bool active) {
  if (notificationActive_ == active) return;
  notificationActive_ = active;
  intfStatus_.notificationActiveIs(active);
}

void EthLagIntfStatusSm::moxDoZombieReactors(bool on) {
  if (moxMarkedForDeletion() == on) return;
  intfStatus_.zombieIs(on);
  moxMarkedForDeletionIs(on);
}

void EthLagIntfStatusSm::intfStatusIs(Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus) {
  intfStatus_.is(intfStatus.ptr(), this, moxFwkActivity_, notificationActive_, moxMarkedForDeletion());
}

void EthLagIntfStatusSm::intfStatusDel() { intfStatus_.drop(); }

void EthLagIntfStatusSm::handleInitialized() {
  DURMEL_TRACE(8, "handleInitialized", "void Durmel::EthLagIntfStatusSm::handleInitialized()");
  initialized_ = true;
  handleMember();
}

void EthLagIntfStatusSm::handleMember() {
  DURMEL_TRACE(8, "handleMember", "void Durmel::EthLagIntfStatusSm::handleMember()");
  if (!initialized_) return;
  Interface::EthLagIntfStatus const* status = intfStatus();
  if (!status) return;
  for (auto m = status->memberIteratorConst(); m; ++m) handleMember(m->intfId());
}

void EthLagIntfStatusSm::handleMember(Kavro::IntfId member) {
  DURMEL_TRACE(8, "handleMember", "void Durmel::EthLagIntfStatusSm::handleMember(Kavro::IntfId)" << " intf " << member);
  if (!initialized_ || !libSm_) return;
  // The current membership decides, whatever the notification was about.
  Interface::EthLagIntfStatus const* status = intfStatus();
  libSm_->doOnLagMember(lagId(), member, status && status->member(member));
}


// Stage `distance` of the requests for a record that many records ahead:
// each stage reads only what the stage before loaded and requests the next
// link of the chain (state machine, its reactor, the VLAN status, its entry;
// internal and published status, their entries).
void LibSm::doPrefetchLagMember(LagVidIntf const& record, Kavro::IntfId member, unsigned distance) const {
  Bridging::VlanId const v = record.vlanId();
  VlanPhyIntfStatusDir const* in = vlanPhyIntfStatusDirIn_.ptr();
  VlanPhyIntfStatusDir const* out = vlanPhyIntfStatusDirOut_.ptr();
  switch (distance) {
    case 4:
      vlanStatusSm_.prefetch(v, [](VlanStatusSm const* sm) { sm->moxPrefetch(); });
      if (in) in->statusPrefetch(v);
      if (out) out->statusPrefetch(v);
      if (VlanPhyIntfCodef const* codef = vlanPhyIntfCodef_.ptr()) codef->moxPrefetch(v, member);
      return;
    case 3:
      if (VlanStatusSm const* sm = vlanStatusSm(v)) sm->moxPrefetchReactor();
      if (VlanPhyIntfStatus const* s = in ? in->status(v) : nullptr) s->intfPrefetch(member);
      if (VlanPhyIntfStatus const* s = out ? out->status(v) : nullptr) s->intfPrefetch(member);
      return;
    case 2:
      if (VlanStatusSm const* sm = vlanStatusSm(v))
        if (Bridging::VlanStatus const* status = sm->status()) status->moxPrefetch();
      return;
    case 1:
      if (VlanStatusSm const* sm = vlanStatusSm(v))
        if (Bridging::VlanStatus const* status = sm->status()) status->vlanPortStatusPrefetch(record.intfId());
      return;
    default:
      return;
  }
}

void LibSm::doOnLagMember(Kavro::IntfId lag, Kavro::IntfId member, bool add) {
  DURMEL_TRACE(8, "doOnLagMember",
               "void Durmel::LibSm::doOnLagMember(Kavro::IntfId, Kavro::IntfId, bool)"
                   << " LAG " << lag << " member " << member << (add ? " add " : " delete "));
  LagVlanStatus* records = lagVlanStatus(lag);
  if (!records) {
    DURMEL_TRACE(8, "doOnLagMember", " Lag intf " << lag << " is not member of any vlan.");
    return;
  }
  // A LAG status removed or replaced in the input (its retirement waits for
  // deferred delivery) gains no member entries; losing them is always safe.
  if (add && lagStatusPending(lag)) {
    DURMEL_TRACE(8, "doOnLagMember", " Lag intf " << lag << " is being replaced; member " << member << " waits.");
    return;
  }
  Mox::Ptr<LagVlanStatus> keep(records);
  // Each record may queue one pair for the copier.
  if (VlanPhyIntfCodef* codef = vlanPhyIntfCodef_.ptr()) codef->backlogReserve(records->lagToVlanMaps());
  // Every record reaches another VLAN's objects, so the loop waits on
  // memory: the records ahead are read from a second iterator and their
  // lines requested in stages, so that the misses of successive VLANs
  // overlap. The keys ahead are hints only; the walk itself is `it`.
  Mox::KeysAhead<LagVlanStatus::LagToVlanMapIteratorConst, 5> ahead;
  auto const at = [records](LagVidIntf const& k) { return records->lagToVlanMapIteratorConst(k); };
  for (auto it = records->lagToVlanMapIteratorConst(); it; ++it) {
    ahead.from(it.key(), at);
    for (unsigned d = 1; d < ahead.count(); ++d) doPrefetchLagMember(ahead.at(d), member, d);
    Bridging::VlanId const v = it.key().vlanId();
    Kavro::IntfId const i = it.key().intfId();
    Bridging::VlanPortStatus const status = vlanPortStatus(v, i);
    if (status.isDefault()) {
      DURMEL_TRACE(8, "doOnLagMember", " Default port status found for intf " << i << " vlan " << v);
      continue;
    }
    // Records are made only for the LAG or its subinterfaces; one that is
    // not is reported and skipped rather than taken as the LAG's.
    bool const sub = Kavro::SubIntfId::isSubIntfId(i);
    if (!sub && i != lag) {
      std::cerr << "Failed(intfId == lagIntf) " << " intf " << i << ", lagIntf: " << lag << std::endl;
      continue;
    }
    if (sub && Kavro::SubIntfId::parentIntfId(i) != lag) {
      std::cerr << "Failed(Kavro::SubIntfId::parentIntfId( intfId ) == lagIntf) " << " intf: " << i
                << " parentIntf: " << lag << std::endl;
      continue;
    }
    doUpdateVlanPhyIntfStatus(v, member, lag, status, add);
  }
}

}  // namespace Durmel
