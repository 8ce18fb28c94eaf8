// The update core: a VLAN port status of one bridging interface becomes,
// changes or removes the entries of the physical interfaces it stands for,
// and a LAG member that joins or leaves gains or loses an entry in every
// VLAN its LAG is in. An entry belongs to the bridging interface recorded
// in it: an addition replaces whatever the interface had, a removal deletes
// only its own.

#include "derivation/LibSm.h"
#include "model/Trace.h"
#include "mox/Invariant.h"

// The trace points of one entry's update, shared by a single update and a
// LAG's run of removals.
#define DURMEL_TRACE_UPDATE(vlanId, intf, bridgingIntf, add)                                                    \
  DURMEL_TRACE(8, "doUpdateVlanPhyIntfStatus",                                                                  \
               "void Durmel::LibSm::doUpdateVlanPhyIntfStatus(Bridging::VlanId, Kavro::IntfId, Kavro::IntfId, " \
               "const Bridging::VlanPortStatus&, bool)"                                                         \
                   << " VLAN " << (vlanId) << " intf " << (intf) << " bridgingIntf " << (bridgingIntf)          \
                   << ((add) ? " add " : " delete "))
#define DURMEL_TRACE_ENTRY_DEL(vlanId, intf, bridgingIntf) \
  DURMEL_TRACE(1, "doUpdateVlanPhyIntfStatus",             \
               "Deleting VlanPhyIntf for " << (vlanId) << "," << (intf) << " bridgingIntf " << (bridgingIntf))
#define DURMEL_TRACE_STATUS_DEL(vlanId) \
  DURMEL_TRACE(1, "doUpdateVlanPhyIntfStatus", "Deleting VlanPhyIntfStatus for " << (vlanId))

namespace Durmel {

// Read through the VLAN's state machine: a VLAN status that has not reached
// LibSm yet (its notification is deferred) contributes when its state
// machine is built, and one that is on its way out is wiped with it.
Bridging::VlanPortStatus LibSm::vlanPortStatus(Bridging::VlanId vlanId, Kavro::IntfId intf) const {
  VlanStatusSm const* sm = vlanStatusSm(vlanId);
  Bridging::VlanStatus const* status = sm ? sm->status() : nullptr;
  return status ? status->vlanPortStatus(intf) : Bridging::VlanPortStatus();
}

// A LAG stands for its members as LibSm's state machine for it sees them:
// that machine is told of every change of the status it watches, and its
// retirement deletes what that status's members were given. An addition
// replaces whatever entry a member has, so it is made only while that status
// is still the input's: one that has been removed or replaced, or a new one,
// whose notification waits for deferred delivery, adds nothing now, and the
// state machine built on delivery adds the members. A removal deletes only
// the LAG's own entries and goes by the status the machine watches, current
// or not. The start-up scan of the VLANs runs before the LAG scan has built
// the machines, with nothing deferred, and goes by the input's status.
Interface::EthLagIntfStatus const* LibSm::lagMembers(Kavro::IntfId lagId, bool add) const {
  EthLagIntfStatusSm const* sm = lagIntfStatusSm(lagId);
  // A removal goes by the machine alone: the input is not looked up.
  if (sm && !add) return sm->intfStatus();
  Interface::EthLagIntfStatusDir const* dir = lagIntfStatusDir();
  Interface::EthLagIntfStatus const* current = dir ? dir->intfStatus(lagId) : nullptr;
  if (!sm) return startUpScan_ ? current : nullptr;
  Interface::EthLagIntfStatus const* watched = sm->intfStatus();
  return watched == current ? watched : nullptr;
}

bool LibSm::lagStatusPending(Kavro::IntfId lagId) const {
  Interface::EthLagIntfStatusDir const* dir = lagIntfStatusDir();
  Interface::EthLagIntfStatus const* current = dir ? dir->intfStatus(lagId) : nullptr;
  if (!current) return true;
  EthLagIntfStatusSm const* sm = lagIntfStatusSm(lagId);
  // No state machine yet: the one being built is the LAG's current one.
  return sm && sm->intfStatus() != current;
}

// A single change reaches, one after another, the internal status of the
// VLAN and its entry, the copier's reactor and backlog slot, and the
// published status and its entry: each is a lookup whose lines depend on
// the one before. Requested in stages, each stage's misses overlap.
void LibSm::doPrefetchPortStatus(Bridging::VlanId vlanId, Kavro::IntfId intf, unsigned stage) const {
  doPrefetchPortStatus(vlanId, VlanPhyIntfStatusDir::statusOrder(vlanId), intf, stage);
}

void LibSm::doPrefetchPortStatus(Bridging::VlanId vlanId, std::uint32_t vlanOrder, Kavro::IntfId intf,
                                 unsigned stage) const {
  VlanPhyIntfStatusDir const* in = vlanPhyIntfStatusDirIn_.ptr();
  VlanPhyIntfStatusDir const* out = vlanPhyIntfStatusDirOut_.ptr();
  VlanPhyIntfCodef const* codef = vlanPhyIntfCodef_.ptr();
  // In a run of one VLAN's entries (a VLAN's scan) the VLAN's own lines are
  // at hand after its first entry: only the entry's are requested.
  VlanPhyIntfStatus const* last = lastStatusIn_.ptr();
  bool const inRun = last && last->vlanId() == vlanId && last->moxLinked();
  // The last stage: every line of the pair's update has been asked for,
  // and the interface's order found serves the update.
  if (stage == 1) {
    std::uint32_t const order = VlanPhyIntfStatus::intfOrder(intf);
    portStatusPrefetchedVlan_ = vlanId;
    portStatusPrefetchedIntf_ = intf;
    portStatusPrefetchedOrder_ = order;
    if (VlanPhyIntfStatus const* s = inRun ? last : in ? in->status(vlanId, vlanOrder) : nullptr)
      s->intfPrefetchOrder(order);
    if (VlanPhyIntfStatus const* s = out ? out->status(vlanId, vlanOrder) : nullptr) s->intfPrefetchOrder(order);
    return;
  }
  if (inRun) {
    if (stage == 2 && codef) codef->moxPrefetchBacklog(vlanId, intf);
    return;
  }
  switch (stage) {
    case 3:
      if (in) in->statusPrefetchBucketOrder(vlanOrder);
      if (out) out->statusPrefetchBucketOrder(vlanOrder);
      if (codef) codef->moxPrefetchBucketOrder(vlanOrder);
      return;
    case 2:
      if (in) in->statusPrefetchOrder(vlanOrder);
      if (out) out->statusPrefetchOrder(vlanOrder);
      if (codef) codef->moxPrefetch(vlanId, vlanOrder, intf);
      return;
    default: return;
  }
}

void LibSm::doOnVlanPortStatus(Bridging::VlanId vlanId, Kavro::IntfId intf, Bridging::VlanPortStatus const& status,
                               bool add) {
  DURMEL_TRACE(8, "doOnVlanPortStatus",
               "void Durmel::LibSm::doOnVlanPortStatus(Bridging::VlanId, Kavro::IntfId, const "
               "Bridging::VlanPortStatus&, bool)"
                   << " vlan " << vlanId << " intf " << intf);
  if (!Kavro::PortChannelIntfId::isPortChannelIntfId(intf)) {
    doUpdateVlanPhyIntfStatus(vlanId, intf, intf, status, add);
    return;
  }
  Interface::EthLagIntfStatus const* lag = lagMembers(intf, add);
  if (!lag) {
    Interface::EthLagIntfStatusDir const* dir = lagIntfStatusDir();
    if (!dir || !dir->intfStatus(intf)) {
      DURMEL_TRACE(1, "doOnVlanPortStatus", "EthLagIntfStatus doesn't exist. Return.");
    } else {
      DURMEL_TRACE(8, "doOnVlanPortStatus", " Lag intf " << intf << " waits for its state machine.");
    }
    return;
  }
  LagChangeUnderway const underway(*this, {intf, vlanId, Kavro::IntfId(), add, nullptr});
  if (!add) {
    doDelLagEntries(vlanId, intf, *lag, underway);
    return;
  }
  // A LAG status that its members' notifiees retire is held for the walk.
  Mox::Ptr<Interface::EthLagIntfStatus const> const keepLag(lag);
  for (auto m = lag->memberIteratorConst(); m && !underway.overtaken(); ++m)
    doUpdateVlanPhyIntfStatus(vlanId, m->intfId(), intf, status, add);
}

LibSm::LagChangeUnderway::LagChangeUnderway(LibSm& sm, LagChange const& change) noexcept
    : list_(sm.lagChanges_), change_(change) {
  sm.doOvertake(change_);
  change_.outer = list_;
  list_ = &change_;
}

void LibSm::doOvertake(LagChange const& change) noexcept {
  for (LagChange* c = lagChanges_; c; c = c->outer)
    if (c->sameAs(change)) c->overtaken = true;
}

// The lines a run of records will read, requested for all of them at once,
// link by link of each chain (state machine, the VLAN status it watches,
// its entry; internal status and its entry; the copier's reactor and
// backlog slot): each link's misses for the whole run overlap, instead of
// one record's chain waiting on each in turn. Reads only; the objects seen
// are all alive, since nothing changes until the run's work. The published
// status is left out: the copier's handler reads it only for a pair already
// pending, and the batch that copies the pairs comes after every VLAN's
// update, so lines requested now would only crowd out the ones the run
// reads.
void LibSm::doPrefetchLagMembers(LagVidIntf const* records, unsigned count, Kavro::IntfId member) const {
  VlanPhyIntfStatusDir const* in = vlanPhyIntfStatusDirIn_.ptr();
  VlanPhyIntfCodef const* codef = vlanPhyIntfCodef_.ptr();
  Bridging::VlanStatus const* statuses[lagMemberRun];
  for (unsigned k = 0; k < count; ++k) {
    Bridging::VlanId const v = records[k].vlanId();
    vlanStatusSm_.prefetch(v, [](VlanStatusSm const* sm) { sm->moxPrefetch(); });
    if (in) in->statusPrefetch(v);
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
  }
  for (unsigned k = 0; k < count; ++k)
    if (statuses[k]) statuses[k]->vlanPortStatusPrefetch(records[k].intfId());
}

void LibSm::doOnLagMember(Kavro::IntfId lag, Kavro::IntfId member, bool add) {
  DURMEL_TRACE(8, "doOnLagMember",
               "void Durmel::LibSm::doOnLagMember(Kavro::IntfId, Kavro::IntfId, bool)"
                   << " LAG " << lag << " member " << member << (add ? " add " : " delete "));
  if (!add)
    for (LagChange const* c = lagChanges_; c; c = c->outer)
      if (!c->add && c->lagId == lag && c->member == Kavro::IntfId() && !c->overtaken)
        doUpdateVlanPhyIntfStatus(c->vlanId, member, lag, Bridging::VlanPortStatus(), false);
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
  LagChangeUnderway const underway(*this, {lag, Bridging::VlanId(), member, add, nullptr});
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
    // not is never taken as the LAG's.
    if (!Kavro::SubIntfId::isSubIntfId(i)) {
      if (!MOX_INVARIANT(i == lag, "intfId == lagIntf", " intf " << i << ", lagIntf: " << lag)) continue;
    } else if (!MOX_INVARIANT(Kavro::SubIntfId::parentIntfId(i) == lag,
                              "Kavro::SubIntfId::parentIntfId( intfId ) == lagIntf",
                              " intf: " << i << " parentIntf: " << lag)) {
      continue;
    }
    doUpdateVlanPhyIntfStatus(v, member, lag, status, add);
    if (underway.overtaken()) return;
  }
}

namespace {
// The member after `id` in collection order, whether `id` is still one.
Interface::EthLagIntfStatus::Member const* memberAfter(Interface::EthLagIntfStatus::MemberIteratorConst::Map const& map,
                                                       Kavro::IntfId id) {
  Interface::EthLagIntfStatus::Member const* m = map.lowerBound(id);
  return m && m->intfId() == id ? map.next(m) : m;
}
}  // namespace

// A LAG leaving a VLAN: each member's entry is removed as
// doUpdateVlanPhyIntfStatus removes it, with its own traces and
// notification, but what stays the same from one member to the next is done
// once: the VLAN's internal status is found once and held while it stays in
// the internal directory, and the members' slots are requested together.
// The members are walked as an iterator would walk them: when a notifiee
// changes the membership, the walk goes on after the member just handled.
void LibSm::doDelLagEntries(Bridging::VlanId vlanId, Kavro::IntfId lagId, Interface::EthLagIntfStatus const& lag,
                            LagChangeUnderway const& underway) {
  using Member = Interface::EthLagIntfStatus::Member;
  // A notifiee may retire the LAG's state machine and with it the last
  // reference to the status whose members are walked.
  Mox::Ptr<Interface::EthLagIntfStatus const> const keepLag(&lag);
  Interface::EthLagIntfStatus::MemberIteratorConst::Map const* members;
  Member const* next;
  {
    // The map holds its members: the raw walk needs no reference of its own.
    Interface::EthLagIntfStatus::MemberIteratorConst const first = lag.memberIteratorConst();
    members = first.map();
    next = first.ptr();
  }
  if (!next) return;
  if (VlanPhyIntfStatus const* last = lastStatusIn_.ptr(); !last || last->vlanId() != vlanId) {
    if (VlanPhyIntfCodef const* codef = vlanPhyIntfCodef_.ptr()) codef->moxPrefetch(vlanId, next->intfId());
    if (VlanPhyIntfStatusDir const* out = vlanPhyIntfStatusDirOut_.ptr()) out->statusPrefetch(vlanId);
  }
  Mox::Ptr<VlanPhyIntfStatus> held;
  VlanPhyIntfStatusDir const* heldIn = nullptr;
  Kavro::IntfId ids[lagMemberRun];
  std::uint32_t orders[lagMemberRun];
  while (next) {
    unsigned n = 0;
    for (; next && n < lagMemberRun; next = members->next(next), ++n) {
      ids[n] = next->intfId();
      orders[n] = next->moxOrder();  // intfOrder(ids[n]), kept by the member
    }
    if (VlanPhyIntfStatus const* vlan = held ? held.ptr() : lastStatusIn_.ptr(); vlan && vlan->vlanId() == vlanId)
      for (unsigned k = 0; k < n; ++k) vlan->intfPrefetchOrder(orders[k]);
    std::uint32_t const changes = members->modifications();
    if (Kavro::IntfId const last = ids[n - 1]; doDelLagRun(vlanId, lagId, ids, orders, n, held, heldIn)) {
      // The internal directory's notifiees may have heard its status go.
      if (underway.overtaken()) return;
      if (members->modifications() != changes) next = memberAfter(*members, last);
      continue;
    }
    for (unsigned k = 0; k < n; ++k) {
      DURMEL_TRACE_UPDATE(vlanId, ids[k], lagId, false);
      if (VlanPhyIntfStatusDir* dir = vlanPhyIntfStatusDirIn_.ptr()) {
        VlanPhyIntfStatus* vlan = held.ptr();
        if (!vlan || heldIn != dir || !vlan->moxLinked()) {
          vlan = internalStatus(dir, vlanId);
          held = vlan;
          heldIn = dir;
        }
        if (vlan) {
          vlan->intfDelOwned(ids[k], orders[k], lagId, [&] { DURMEL_TRACE_ENTRY_DEL(vlanId, ids[k], lagId); });
          if (vlan->intfs() == 0) {
            DURMEL_TRACE_STATUS_DEL(vlanId);
            if (lastStatusIn_ == vlan) lastStatusIn_ = nullptr;
            dir->statusDel(vlanId);
            held = nullptr;
          }
        }
      }
      if (underway.overtaken()) return;
      if (members->modifications() != changes) {
        next = memberAfter(*members, ids[k]);
        break;
      }
    }
  }
}

// The same for a run of the LAG's members, removed together and delivered
// as one run, where that is indistinguishable from the loop above: no trace
// point would record anything and every notifiee of the VLAN's internal
// status takes the run. False (nothing done) otherwise. `ids` is
// overwritten.
bool LibSm::doDelLagRun(Bridging::VlanId vlanId, Kavro::IntfId lagId, Kavro::IntfId* ids, std::uint32_t const* orders,
                        unsigned count, Mox::Ptr<VlanPhyIntfStatus>& held, VlanPhyIntfStatusDir const*& heldIn) {
  Mox::TraceHandle const& trace = traceHandle();
  if (Mox::coverageStream_ || trace.enabled(1) || trace.enabled(8)) return false;
  VlanPhyIntfStatusDir* dir = vlanPhyIntfStatusDirIn_.ptr();
  if (!dir) return true;
  VlanPhyIntfStatus* vlan = held.ptr();
  if (!vlan || heldIn != dir || !vlan->moxLinked()) {
    vlan = internalStatus(dir, vlanId);
    held = vlan;
    heldIn = dir;
  }
  if (!vlan) return true;
  if (!vlan->intfTakesRun()) return false;
  vlan->intfDelOwnedRun(ids, orders, count, lagId);
  if (vlan->intfs() == 0) {
    if (lastStatusIn_ == vlan) lastStatusIn_ = nullptr;
    dir->statusDel(vlanId);
    held = nullptr;
  }
  return true;
}

VlanPhyIntfStatus* LibSm::internalStatus(VlanPhyIntfStatusDir* dir, Bridging::VlanId vlanId) {
  VlanPhyIntfStatus* last = lastStatusIn_.ptr();
  // Still linked, it is still this directory's: a status is made by its
  // directory and never joins another, and a new internal directory drops
  // the one kept.
  if (last && last->vlanId() == vlanId && last->moxLinked()) return last;
  VlanPhyIntfStatus* found = dir->status(vlanId);
  lastStatusIn_ = found;
  return found;
}

void LibSm::doUpdateVlanPhyIntfStatus(Bridging::VlanId vlanId, Kavro::IntfId intf, Kavro::IntfId bridgingIntf,
                                      Bridging::VlanPortStatus const& status, bool add) {
  DURMEL_TRACE_UPDATE(vlanId, intf, bridgingIntf, add);
  // A replacement of this entry under way waits on its deletion's
  // notifiees: this later update overtakes it.
  if (lagChanges_) doOvertake({Kavro::IntfId(), vlanId, intf, add, nullptr});
  VlanPhyIntfStatusDir* dir = vlanPhyIntfStatusDirIn_.ptr();
  if (!dir) return;
  // The copier reads the published status, its reactor for the VLAN and
  // the pair's backlog slot once the internal entry has changed: asked for
  // now, those misses overlap the internal directory's. A run of entries of
  // one VLAN (a LAG's members, a VLAN's ports) has them at hand after its
  // first. The LAG scan of start-up mostly writes what is there already,
  // which the copier never hears of.
  VlanPhyIntfStatus const* last = lastStatusIn_.ptr();
  bool const prefetched = portStatusPrefetchedVlan_ == vlanId && portStatusPrefetchedIntf_ == intf;
  portStatusPrefetchedIntf_ = Kavro::IntfId();
  if (!prefetched && (!last || last->vlanId() != vlanId) && !startUpLagScan_ && !lagMembersPrefetched_) {
    if (VlanPhyIntfCodef const* codef = vlanPhyIntfCodef_.ptr()) codef->moxPrefetch(vlanId, intf);
    if (VlanPhyIntfStatusDir const* out = vlanPhyIntfStatusDirOut_.ptr()) out->statusPrefetch(vlanId);
  }
  std::uint32_t const order = prefetched ? portStatusPrefetchedOrder_ : VlanPhyIntfStatus::intfOrder(intf);
  VlanPhyIntfStatus* vlan = internalStatus(dir, vlanId);
  if (add) {
    Mox::Ptr<VlanPhyIntfStatus> created;
    if (!vlan) {
      DURMEL_TRACE(1, "doUpdateVlanPhyIntfStatus", "Creating VlanPhyIntfStatus for " << vlanId);
      created = dir->statusIs(vlanId);
      vlan = created.ptr();
      // The start-up scan fills the whole VLAN now: room for its entries is
      // made at once.
      if (std::uint32_t const entries = startUpScan_ ? startUpEntries(vlanId) : 0) vlan->intfReserve(entries);
      lastStatusIn_ = created;
    }
    DURMEL_TRACE(1, "doUpdateVlanPhyIntfStatus",
                 "Creating VlanPhyIntf for " << vlanId << "," << intf << " bridgingIntf " << bridgingIntf
                                             << " tagOnEgress " << status.tagOnEgress << " allowedTrafficDirection"
                                             << status.allowedTrafficDirection);
    VlanPhyIntf const wanted(bridgingIntf, status.tagOnEgress, status.allowedTrafficDirection);
    // The record is read and, if it goes, removed at the slot found once.
    std::size_t const slot = vlan->moxIntfSlot(intf, order);
    VlanPhyIntf const current = slot == VlanPhyIntfStatus::moxIntfNone ? VlanPhyIntf() : vlan->moxIntfAtSlot(slot);
    // The start-up scans write a LAG's members twice, from the input and
    // from the LAG's state machine, mostly with the same value: that second
    // write stores and announces nothing.
    if (startUpScan_ && current == wanted) return;
    if (!!current) {
      DURMEL_TRACE(1, "doUpdateVlanPhyIntfStatus",
                   "Deleting existing VlanPhyIntf for " << vlanId << "," << intf << " bridgingIntf "
                                                        << current.bridgingIntf() << " first");
      // The deletion's notifiees may update the entry again, which then
      // stands, or retire the status (its last other entries gone): the
      // record then goes to the VLAN's new one.
      Mox::Ptr<VlanPhyIntfStatus> const keep(vlan);
      LagChangeUnderway const replacing(*this, {Kavro::IntfId(), vlanId, intf, add, nullptr});
      vlan->moxIntfDelAtSlot(intf, slot);
      if (replacing.overtaken()) return;
      if (!vlan->moxLinked()) {
        doUpdateVlanPhyIntfStatus(vlanId, intf, bridgingIntf, status, add);
        return;
      }
    }
    vlan->intfIs(intf, wanted, order);
    return;
  }
  if (!vlan) return;
  Mox::Ptr<VlanPhyIntfStatus> keep(vlan);
  vlan->intfDelOwned(intf, order, bridgingIntf, [&] { DURMEL_TRACE_ENTRY_DEL(vlanId, intf, bridgingIntf); });
  if (vlan->intfs() == 0) {
    DURMEL_TRACE_STATUS_DEL(vlanId);
    if (lastStatusIn_ == vlan) lastStatusIn_ = nullptr;
    dir->statusDel(vlanId);
  }
}

}  // namespace Durmel
