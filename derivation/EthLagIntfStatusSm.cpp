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


// The lines a run of records will read, requested for all of them at once,
// link by link of each chain (state machine, the VLAN status it watches,
// its entry; internal and published status, their entries; the copier's
// reactor and backlog slot): each link's misses for the whole run overlap,
// instead of one record's chain waiting on each in turn. Reads only; the
// objects seen are all alive, since nothing changes until the run's work.
void LibSm::doPrefetchLagMembers(LagVidIntf const* records, unsigned count, Kavro::IntfId member) const {
  VlanPhyIntfStatusDir const* in = vlanPhyIntfStatusDirIn_.ptr();
  VlanPhyIntfStatusDir const* out = vlanPhyIntfStatusDirOut_.ptr();
  VlanPhyIntfCodef const* codef = vlanPhyIntfCodef_.ptr();
  Bridging::VlanStatus const* statuses[lagMemberRun];
  for (unsigned k = 0; k < count; ++k) {
    Bridging::VlanId const v = records[k].vlanId();
    vlanStatusSm_.prefetch(v, [](VlanStatusSm const* sm) { sm->moxPrefetch(); });
    if (in) in->statusPrefetch(v);
    if (out) out->statusPrefetch(v);
    // The copier's reactor is reached through the internal status's
    // notifiee list (below), not through the copier's own table.
    if (codef) codef->moxPrefetchBacklog(v, member);
  }
  for (unsigned k = 0; k < count; ++k) {
    Bridging::VlanId const v = records[k].vlanId();
    VlanStatusSm const* sm = vlanStatusSm(v);
    statuses[k] = sm ? sm->status() : nullptr;
    if (statuses[k]) statuses[k]->moxPrefetch();
    if (VlanPhyIntfStatus const* s = in ? in->status(v) : nullptr) {
      s->intfPrefetch(member);
      // The notifiee its change is delivered to (the copier's reactor, as
      // a rule): the lines a delivery and the copier's handler read.
      if (Mox::PtrInterface::NotifieeConst const* n = s->moxNotifiees().firstLinked()) {
        char const* const p = reinterpret_cast<char const*>(n);
        for (std::size_t at = 0; at < sizeof(VlanPhyIntfCodef::MoxVlanPhyIntfStatus); at += 64)
          Mox::prefetchLine(p + at);
      }
    }
    if (VlanPhyIntfStatus const* s = out ? out->status(v) : nullptr) s->intfPrefetch(member);
  }
  for (unsigned k = 0; k < count; ++k)
    if (statuses[k]) statuses[k]->vlanPortStatusPrefetch(records[k].intfId());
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
  // memory: the records ahead are read in runs from a second iterator and
  // their lines requested together before the run's work. The keys ahead
  // are hints only; the walk itself is `it`.
  // The runs' requests cover what each record's update would make.
  LagMembersPrefetched const prefetched(lagMembersPrefetched_);
  LagVidIntf run[lagMemberRun];
  unsigned left = 0;
  for (auto it = records->lagToVlanMapIteratorConst(); it; ++it) {
    if (left == 0 || !(run[lagMemberRun - left] == it.key())) {
      unsigned n = 0;
      for (auto ahead = records->lagToVlanMapIteratorConst(it.key()); ahead && n < lagMemberRun; ++ahead)
        run[n++] = ahead.key();
      doPrefetchLagMembers(run, n, member);
      // A short run at the end is looked at as if the rest followed.
      left = lagMemberRun;
    }
    --left;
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
