// The copier: construction and destruction, its reactors, change detection
// and entry into the backlog, and the batches that empty it.
#include "codef/VlanPhyIntfCodef.h"

#include <limits>

#include "model/Trace.h"
#include "mox/Invariant.h"

namespace Durmel {

namespace {
VlanPort vlanPortOf(Bridging::VlanId vlanId, Kavro::IntfId intf) noexcept {
  VlanPort vp;
  vp.vlanIdIs(vlanId);
  vp.intfIs(intf);
  return vp;
}

// Stage 2 of the requests for a pair two ahead in a batch: the lines of its
// two statuses. Stage 1, a pair ahead, looks them up and requests their
// entries (doProcessBacklog).
void prefetchStatuses(VlanPhyIntfStatusDir const* in, VlanPhyIntfStatusDir const* out, VlanPort const& vp) noexcept {
  std::uint32_t const order = VlanPhyIntfStatusDir::statusOrder(vp.vlanId());
  if (in) in->statusPrefetchOrder(order);
  if (out) out->statusPrefetchOrder(order);
}
}  // namespace

// ---- construction and destruction

// The copier's reactors are switched on at creation, so its switch starts
// on.
VlanPhyIntfCodef::VlanPhyIntfCodef(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity,
                                   Mox::Ptr<VlanPhyIntfStatusDir const> const& vlanPhyIntfStatusDirIn,
                                   Mox::Ptr<VlanPhyIntfStatusDir> const& vlanPhyIntfStatusDirOut,
                                   Mox::Ptr<Mox::Clock const> const& clock)
    : StateMachine(moxFwkActivity, true) {
  moxInputMake(vlanPhyIntfStatusDirIn_, vlanPhyIntfStatusDirIn.ptr());
  vlanPhyIntfStatusDirOut_ = vlanPhyIntfStatusDirOut;
  // Published entries made before this copier are none of its pending
  // pairs, and a published directory that is also the input changes behind
  // the backlog's back.
  backlogComplete_ = !vlanPhyIntfStatusDirOut || (vlanPhyIntfStatusDirOut->statuses() == 0 &&
                                                  vlanPhyIntfStatusDirOut.ptr() != vlanPhyIntfStatusDirIn.ptr());
  // Watching the clock starts no batch here.
  moxInputMake(clock_, clock.ptr());
  if (vlanPhyIntfStatusDirIn) doReconcileVlanPhyIntfStatus(vlanPhyIntfStatusDirIn.ptr());
  handleInitialized();
}

VlanPhyIntfCodef::~VlanPhyIntfCodef() {
  moxRetireReactors();
  codefStateDel();
  backlog_.clear();
  vlanPhyIntfStatus_.clear();
  vlanPhyIntfStatusDirIn_.drop();
  clock_.drop();
  vlanPhyIntfStatusDirOut_ = nullptr;
}

Mox::Ptr<VlanPhyIntfCodef> vlanPhyIntfCodefFactory(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity,
                                                   Mox::Ptr<VlanPhyIntfStatusDir const> const& vlanPhyIntfStatusDirIn,
                                                   Mox::Ptr<VlanPhyIntfStatusDir> const& vlanPhyIntfStatusDirOut,
                                                   Mox::Ptr<Mox::Clock const> const& clock) {
  return VlanPhyIntfCodef::moxStarted(
      new VlanPhyIntfCodef(moxFwkActivity, vlanPhyIntfStatusDirIn, vlanPhyIntfStatusDirOut, clock));
}

void VlanPhyIntfCodef::handleInitialized() {
  DURMEL_TRACE(8, "handleInitialized", "void Durmel::VlanPhyIntfCodef::handleInitialized()");
  Mox::Ptr<VlanPhyIntfCodefState> state = codefStateIs("codefState");
  // Idle when no batch is due: with a clock, when no wake-up is pending;
  // without one nothing can wake a batch, so when nothing waits.
  MoxClock const* const clock = clock_.reactor();
  bool const idle = clock ? clock->timeMin() > std::numeric_limits<double>::max() : backlog_.empty();
  state->idleIs(idle);
  DURMEL_TRACE(9, "handleInitialized", "VlanPhyIntfCodef::handleInitialized idleIs " << idle);
  initialized_ = true;
  // Reactors made over a non-empty input directory predate this point; none
  // may meet a change uninitialized.
  for (auto it = moxVlanPhyIntfStatusIterator(); it; ++it)
    if (!it->initialized_) it->handleInitialized();
}

// ---- framework hooks

void VlanPhyIntfCodef::moxDoZombieReactors(bool on) {
  if (on) backlogComplete_ = false;
  bool const active = hasNotificationActive();
  moxForEachReactor([on, active](auto& reactor) {
    reactor.moxDoZombieReactors(on);
    if (!on && !active) reactor.hasNotificationActiveIs(false);
  });
  moxMarkedForDeletionIs(on);
}

// ---- input reactors

void VlanPhyIntfCodef::vlanPhyIntfStatusDirInIs(Mox::Ptr<VlanPhyIntfStatusDir const> const& dir) {
  if (vlanPhyIntfStatusDirIn_ && vlanPhyIntfStatusDirIn_.notifier() == dir.ptr()) return;
  // The VLANs of the old directory leave with their entries unheard of.
  backlogComplete_ = false;
  if (!dir) {
    vlanPhyIntfStatusDirInDel();
    return;
  }
  moxInputIs(vlanPhyIntfStatusDirIn_, dir.ptr());
}

void VlanPhyIntfCodef::vlanPhyIntfStatusDirInDel() {
  if (vlanPhyIntfStatusDirIn_) backlogComplete_ = false;
  vlanPhyIntfStatusDirIn_.drop();
  // Statuses of a directory nobody watches would only feed the backlog
  // pairs that a batch, seeing no input, deletes.
  vlanPhyIntfStatusDelAll();
}

void VlanPhyIntfCodef::clockIs(Mox::Ptr<Mox::Clock const> const& clock) { moxInputIs(clock_, clock.ptr()); }

void VlanPhyIntfCodef::clockDel() { clock_.drop(); }

// ---- per-VLAN reactors

void VlanPhyIntfCodef::doReconcileVlanPhyIntfStatus(VlanPhyIntfStatusDir const* dir) {
  if (dir)
    for (auto it = dir->statusIteratorConst(); it; ++it)
      vlanPhyIntfStatusIs(Mox::Ptr<VlanPhyIntfStatus const>(it.ptr()));
  for (auto it = moxVlanPhyIntfStatusIterator(); it; ++it)
    if (!dir || !dir->status(it.key())) vlanPhyIntfStatusDel(it.key());
}

Mox::Ptr<VlanPhyIntfCodef::MoxVlanPhyIntfStatus> VlanPhyIntfCodef::vlanPhyIntfStatusIs(
    Mox::Ptr<VlanPhyIntfStatus const> const& status) {
  if (!status)
    Mox::throwRangeException(
        "null _vlanPhyIntfStatus parameter to mutator for Durmel::VlanPhyIntfCodef::vlanPhyIntfStatus not allowed\"");
  if (MoxVlanPhyIntfStatus* existing = vlanPhyIntfStatus_.get(status->vlanId())) {
    if (existing->notifier() != status.ptr()) existing->notifierIs(status);
    return existing;
  }
  return newVlanPhyIntfStatus(status.ptr());
}

Mox::Ptr<VlanPhyIntfCodef::MoxVlanPhyIntfStatus> VlanPhyIntfCodef::newVlanPhyIntfStatus(
    VlanPhyIntfStatus const* status) {
  Mox::Ptr<MoxVlanPhyIntfStatus> r(new MoxVlanPhyIntfStatus(moxFwkActivity(), status, this));
  r->heardEveryChange_ = status && status->intfs() == 0;
  r->handleInitialized();
  r->hasNotificationActiveIs(hasNotificationActive());
  vlanPhyIntfStatus_.insert(r.ptr());
  r->moxDoZombieReactors(moxMarkedForDeletion());
  return r;
}

Mox::Ptr<VlanPhyIntfStatus const> VlanPhyIntfCodef::vlanPhyIntfStatusDel(Bridging::VlanId vlanId) {
  Mox::Ptr<MoxVlanPhyIntfStatus> removed = vlanPhyIntfStatus_.remove(vlanId);
  if (!removed) return nullptr;
  // Nothing enters the backlog: a VLAN's pairs arrive one by one as its
  // entries go, before its status does.
  Mox::Ptr<VlanPhyIntfStatus const> status(removed->notifier());
  removed->moxDetach();
  return status;
}

Mox::Ptr<VlanPhyIntfStatus const> VlanPhyIntfCodef::vlanPhyIntfStatusDel(VlanPhyIntfStatusIterator& it) {
  if (!it || it.owner() != this || !it.reactor()->moxLinked()) return nullptr;
  return vlanPhyIntfStatusDel(it.key());
}

void VlanPhyIntfCodef::vlanPhyIntfStatusDelAll() {
  for (auto it = moxVlanPhyIntfStatusIterator(); it; ++it) vlanPhyIntfStatusDel(it.key());
}

// ---- state entity

Mox::Ptr<VlanPhyIntfCodefState> VlanPhyIntfCodef::newCodefState(Mox::Name const& name) {
  return Mox::Ptr<VlanPhyIntfCodefState>(new VlanPhyIntfCodefState(name));
}

Mox::Ptr<VlanPhyIntfCodefState> VlanPhyIntfCodef::codefStateIs(Mox::Name const& name) {
  if (codefState_ && codefState_->name() == name) return codefState_;
  Mox::Ptr<VlanPhyIntfCodefState> created = newCodefState(name);
  if (!created) Mox::throwRangeException("null ValidPtr");
  if (codefState_) codefState_->parentIs(nullptr);
  codefState_ = created;
  return created;
}

Mox::Ptr<VlanPhyIntfCodefState> VlanPhyIntfCodef::codefStateDel() {
  Mox::Ptr<VlanPhyIntfCodefState> removed = std::move(codefState_);
  if (removed) removed->parentIs(nullptr);
  return removed;
}

// ---- backlog

std::optional<VlanPhyIntfCodef::MoxBacklog> VlanPhyIntfCodef::backlogDel(BacklogIterator& it) {
  if (!it || it.owner() != this) return std::nullopt;
  backlogComplete_ = false;
  return backlog_.remove(it.key());
}

void VlanPhyIntfCodef::backlogDelAll() {
  backlogComplete_ = false;
  backlog_.clear();
}

void VlanPhyIntfCodef::doAddToBacklog(VlanPort const& vlanPort) {
  doAddToBacklog(vlanPort, Mox::FlatHashMap<VlanPort, bool>::orderOf(vlanPort));
}

void VlanPhyIntfCodef::doAddToBacklog(VlanPort const& vlanPort, std::uint32_t order) {
  backlog_.put(vlanPort, true, order);
  doNotePending();
}

void VlanPhyIntfCodef::doNotePending() {
  if (MoxClock* clock = clock_.reactor()) clock->timeMinIs(0.0);
  bool const idle = false;
  // The state's observers may let go of this copier: nothing of it is read
  // after them.
  if (codefState_ && codefState_->idle() != idle) codefState_->idleIs(idle);
  DURMEL_TRACE(9, "doAddToBacklog", "VlanPhyIntfCodef::doAddToBacklog idleIs " << idle);
}

VlanPhyIntfStatus const* VlanPhyIntfCodef::publishedStatus(Bridging::VlanId vlanId, std::uint32_t vlanOrder) const {
  // Looked up each time: a counted cache would keep a status the host
  // deleted alive, and its replication adapter with it.
  VlanPhyIntfStatusDir const* out = vlanPhyIntfStatusDirOut_.ptr();
  return out ? out->status(vlanId, vlanOrder) : nullptr;
}

void VlanPhyIntfCodef::moxPrefetch(Bridging::VlanId vlanId, Kavro::IntfId intf) const noexcept {
  moxPrefetch(vlanId, VlanPhyIntfStatusDir::statusOrder(vlanId), intf);
}

void VlanPhyIntfCodef::moxPrefetch(Bridging::VlanId vlanId, std::uint32_t vlanOrder,
                                   Kavro::IntfId intf) const noexcept {
  vlanPhyIntfStatus_.prefetchOrder(vlanOrder, [](MoxVlanPhyIntfStatus const* r) {
    // A reactor spans a few lines: its notifiee state, key and owner.
    char const* const p = reinterpret_cast<char const*>(r);
    for (std::size_t at = 0; at < sizeof(MoxVlanPhyIntfStatus); at += 64) Mox::prefetchLine(p + at);
  });
  moxPrefetchBacklog(vlanId, intf);
}

void VlanPhyIntfCodef::moxPrefetchBacklog(Bridging::VlanId vlanId, Kavro::IntfId intf) const noexcept {
  backlog_.prefetch(vlanPortOf(vlanId, intf));
}

// ---- batches

void VlanPhyIntfCodef::doProcessBacklog() {
  DURMEL_TRACE(8, "doProcessBacklog", "void Durmel::VlanPhyIntfCodef::doProcessBacklog()");
  if (!initialized_) return;
  // The batch's writes reach observers that may let go of this copier, its
  // directories or its reactors; hold them until the batch is done. An
  // object nobody counts yet (still being made) is not held, lest letting go
  // destroy it.
  Mox::Ptr<VlanPhyIntfCodef const> self(references() ? this : nullptr);
  Mox::Ptr<VlanPhyIntfStatusDir const> in(vlanPhyIntfStatusDirIn());
  Mox::Ptr<VlanPhyIntfStatusDir> out(vlanPhyIntfStatusDirOut_);

  double const start = Mox::now();
  double const deadline = start + backlogQuantum_;
  double last = start;
  std::uint64_t count = 0;
  // The clock is read before the first element and then, as the budget
  // allows, every few elements: the stride spends at most a quarter of the
  // time left at the pace seen so far, and never exceeds maxStride.
  constexpr std::uint64_t maxStride = 64;
  std::uint64_t nextReading = 0;
  // Each pair reaches another VLAN's statuses: the two pairs ahead get
  // their lines requested in stages so that the misses of successive pairs
  // overlap, and the statuses found for the next pair serve its copy. The
  // walk goes by slot: an element is removed where it stands, and its
  // successor is the next member in the slots unless the copy's observers
  // changed the backlog.
  using Backlog = Mox::FlatHashMap<VlanPort, bool>;
  // The next pair's statuses, with the directories' modification counts
  // when they were found.
  VlanPort aheadKey;
  bool aheadFound = false;
  FoundStatuses ahead;
  std::uint64_t aheadInStamp = 0, aheadOutStamp = 0;
  std::size_t slot = backlog_.lowerBoundSlot(bookmark_);
  if (slot == Backlog::none) slot = backlog_.slotFrom(0);
  while (slot != Backlog::none) {
    VlanPort const vp = backlog_.atSlot(slot).key();
    FoundStatuses found;
    if (aheadFound && aheadKey == vp) {
      found.inKnown = in && in->statusModifications() == aheadInStamp;
      found.outKnown = out && out->statusModifications() == aheadOutStamp;
      found.in = ahead.in;
      found.out = ahead.out;
      found.orderKnown = true;
      found.intfOrder = ahead.intfOrder;
    }
    aheadFound = false;
    if (std::size_t const next = backlog_.slotFrom(slot + 1); next != Backlog::none) {
      aheadKey = backlog_.atSlot(next).key();
      aheadFound = true;
      Bridging::VlanId const v = aheadKey.vlanId();
      std::uint32_t const vOrder = VlanPhyIntfStatusDir::statusOrder(v);
      ahead.in = in ? in->status(v, vOrder) : nullptr;
      ahead.out = out ? out->status(v, vOrder) : nullptr;
      aheadInStamp = in ? in->statusModifications() : 0;
      aheadOutStamp = out ? out->statusModifications() : 0;
      ahead.intfOrder = VlanPhyIntfStatus::intfOrder(aheadKey.intf());
      if (ahead.in) ahead.in->intfPrefetchOrder(ahead.intfOrder);
      if (ahead.out) ahead.out->intfPrefetchOrder(ahead.intfOrder);
      if (std::size_t const later = backlog_.slotFrom(next + 1); later != Backlog::none)
        prefetchStatuses(in.ptr(), out.ptr(), backlog_.atSlot(later).key());
    }
    if (count == nextReading) {
      double const t = Mox::now();
      last = t;
      // The first element always goes, whatever the budget.
      if (count != 0 && !(t < deadline)) {
        bookmarkIs(vp);
        if (MoxClock* clock = clock_.reactor()) clock->timeMinIs(0.0);
        ++yieldBeforeFinishingCount_;
        break;
      }
      std::uint64_t stride = count == 0 ? 1 : maxStride;
      double const spent = t - start;
      if (count != 0 && spent > 0) {
        double const affordable = (deadline - t) / 4 / (spent / static_cast<double>(count));
        if (affordable < static_cast<double>(maxStride))
          stride = affordable < 1 ? 1 : static_cast<std::uint64_t>(affordable);
      }
      nextReading = count + stride;
    }
    backlog_.eraseSlot(slot);
    std::uint32_t const modifications = backlog_.modifications();
    doCopyVlanPort(in.ptr(), out.ptr(), vp, found);
    ++count;
    slot = backlog_.modifications() == modifications ? backlog_.slotFrom(slot) : backlog_.slotAfter(vp);
    if (slot == Backlog::none) slot = backlog_.slotFrom(0);
  }

  bool const idle = backlog_.empty();
  if (codefState_) codefState_->idleIs(idle);
  DURMEL_TRACE(9, "doProcessBacklog", "VlanPhyIntfCodef::doProcessBacklog idleIs " << idle);
  updatesProcessed_ += count;
  timeUsed_ += last - start;
  ++dispatchCount_;
}

void VlanPhyIntfCodef::doCopyVlanPort(VlanPhyIntfStatusDir const* in, VlanPhyIntfStatusDir* out,
                                      VlanPort const& vlanPort, FoundStatuses const& found) {
  Bridging::VlanId const vlanId = vlanPort.vlanId();
  Kavro::IntfId const intf = vlanPort.intf();
  // Nowhere to publish: the pair is dropped, as it would be copied to
  // nothing.
  if (!out) {
    DURMEL_TRACE(1, "doProcessBacklog",
                 "VlanPhyIntfCodef::doProcessBacklog no vlanPhyIntfStatusDirOut, dropping " << vlanPort);
    return;
  }
  // No input directory reads as an input without the pair: it is deleted.
  VlanPhyIntfStatus const* inStatus = found.inKnown ? found.in : in ? in->status(vlanId) : nullptr;
  if (inStatus) {
    Mox::Ptr<VlanPhyIntfStatus> published(found.outKnown ? found.out : nullptr);
    // A new published status is announced at once, and a host's handler may
    // change the inputs and so retire the internal status: it is held for
    // the copy, which then finds its entry gone.
    Mox::Ptr<VlanPhyIntfStatus const> keepIn;
    if (!published) {
      keepIn = inStatus;
      published = out->statusIs(vlanId);
    }
    // A status starting empty is filled to about its input's size: its table
    // is made that size at once instead of doubling its way there.
    if (published->intfs() == 0) published->intfReserve(inStatus->intfs());
    std::uint32_t const order = found.orderKnown ? found.intfOrder : VlanPhyIntfStatus::intfOrder(intf);
    if (VlanPhyIntfStatus::MoxIntf const* entry = inStatus->moxIntf(intf, order)) {
      VlanPhyIntf const value = entry->value();
      published->intfIs(intf, value, order);
      return;
    }
  }
  Mox::Ptr<VlanPhyIntfStatus> published(out->status(vlanId));
  if (!published) return;
  published->intfDel(intf);
  if (published->intfs() == 0 && out->status(vlanId) == published.ptr()) out->statusDel(vlanId);
}

// ---- the input directory's reactor

void VlanPhyIntfCodef::MoxVlanPhyIntfStatusDirIn::notifierIs(Mox::Ptr<Mox::PtrInterface const> const& p) {
  bool const watched = notifier() != nullptr;
  Reactor::notifierIs(p);
  // Watching nothing now: no status is left to watch either.
  if (watched && !notifier()) moxOnWhole();
}

void VlanPhyIntfCodef::MoxVlanPhyIntfStatusDirIn::onStatus(Bridging::VlanId vlanId) {
  if (moxMarkedForDeletion()) return;
  VlanPhyIntfCodef* codef = owner();
  VlanPhyIntfStatusDir const* dir = notifier();
  if (!codef || !dir) return;
  if (VlanPhyIntfStatus const* status = dir->status(vlanId))
    codef->vlanPhyIntfStatusIs(Mox::Ptr<VlanPhyIntfStatus const>(status));
  else codef->vlanPhyIntfStatusDel(vlanId);
}

// ---- per-VLAN reactors

void VlanPhyIntfCodef::MoxVlanPhyIntfStatus::handleInitialized() {
  DURMEL_TRACE(8, "handleInitialized", "void Durmel::VlanPhyIntfCodef::MoxVlanPhyIntfStatus::handleInitialized()");
  VlanPhyIntfCodef const* codef = owner();
  initialized_ = codef && codef->initialized_;
}

void VlanPhyIntfCodef::MoxVlanPhyIntfStatus::handleVlanPhyIntf() {
  DURMEL_TRACE(8, "handleVlanPhyIntf", "void Durmel::VlanPhyIntfCodef::MoxVlanPhyIntfStatus::handleVlanPhyIntf()");
}

void VlanPhyIntfCodef::MoxVlanPhyIntfStatus::handleVlanPhyIntf(Kavro::IntfId intf) {
  DURMEL_TRACE(8, "handleVlanPhyIntf",
               "void Durmel::VlanPhyIntfCodef::MoxVlanPhyIntfStatus::handleVlanPhyIntf(Kavro::IntfId)");
  VlanPhyIntfCodef* codef = owner();
  if (!codef) return;
  VlanPhyIntfStatus const* status = notifier();
  Bridging::VlanId const vlanId = status ? status->vlanId() : moxKey();
  // The two invariants below hold for every copier LibSm makes. A host can
  // still break them through the plain mutators (initializedIs, or
  // re-pointing a reactor to another VLAN's status); such a change is
  // reported and skipped. The reactor is linked and keyed by its status's
  // VLAN: it is the copier's reactor for that VLAN, found without a lookup.
  if (!MOX_INVARIANT(codef->initialized_, "vlanPhyIntfCodef()->initialized_",
                     "VLAN " << vlanId << " intf " << intf << " ignored") ||
      !MOX_INVARIANT(moxLinked() && moxKey() == vlanId, "vlanPhyIntfCodef()->moxVlanPhyIntfStatus( vlanId ) == this",
                     "reactor of VLAN " << moxKey() << " heard VLAN " << vlanId << ", intf " << intf << " ignored")) {
    heardEveryChange_ = false;
    return;
  }
  if (!initialized_) {
    DURMEL_TRACE(1, "handleVlanPhyIntf", "MoxVlanPhyIntfStatus of VLAN " << vlanId << " initialized late");
    handleInitialized();
  }
  if (doDetectChange(*codef, status, vlanId, intf)) codef->doNotePending();
}

// Inline: one change of one pair costs no more than before it was shared.
[[gnu::always_inline]] inline bool VlanPhyIntfCodef::MoxVlanPhyIntfStatus::doDetectChange(
    VlanPhyIntfCodef& codef, VlanPhyIntfStatus const* status, Bridging::VlanId vlanId, Kavro::IntfId intf) {
  codef.updatesSeenInc(1);

  VlanPort const vp = vlanPortOf(vlanId, intf);
  // The interface is hashed once, for the backlog and both statuses.
  std::uint32_t const intfHash = Mox::keyHash(intf);
  std::uint32_t const vpOrder = Mox::reverseBits32(VlanPort::hashOf(vp.vlanId(), intfHash));
  // A pair that was not pending had its published value equal to the one
  // this change replaced, so it differs now; only a pending pair, whose
  // published value is unknown here, is compared. The pair's slot, found
  // once, serves the comparison's outcome.
  using Backlog = Mox::FlatHashMap<VlanPort, bool>;
  Backlog& backlog = codef.backlog_;
  std::size_t slot = Backlog::none;
  if (status && heardEveryChange_ && codef.backlogComplete_) {
    slot = backlog.insertOrSlot(vp, true, vpOrder);
    if (slot == Backlog::none) return true;
  } else {
    slot = backlog.slotOf(vp, vpOrder);
  }
  // The reactor's key is the VLAN: its order serves the lookup.
  VlanPhyIntfStatus const* published = codef.publishedStatus(vlanId, moxOrder());
  if (published && status) {
    std::uint32_t const order = Mox::reverseBits32(intfHash);
    if (status->intf(intf, order) == published->intf(intf, order)) {
      if (slot != Backlog::none) backlog.eraseSlot(slot);
      return false;
    }
  }
  if (slot == Backlog::none) backlog.put(vp, true, vpOrder);
  else backlog.valueAtIs(slot, true);
  return true;
}

bool VlanPhyIntfCodef::MoxVlanPhyIntfStatus::moxTakesRun(Mox::AttributeId id) const {
  VlanPhyIntfCodef const* codef = owner();
  VlanPhyIntfStatus const* status = notifier();
  if (id != VlanPhyIntfStatus::attrIdIntf || moxMarkedForDeletion() || !codef || !status || !codef->initialized_ ||
      !initialized_ || !moxLinked() || moxKey() != status->vlanId())
    return false;
  // Neither a trace point nor a notifiee of the state may see the run's
  // keys handled together.
  Mox::TraceHandle const& trace = traceHandle();
  if (Mox::coverageStream_ || trace.enabled(1) || trace.enabled(8) || trace.enabled(9)) return false;
  VlanPhyIntfCodefState const* state = codef->codefState_.ptr();
  return !state || !state->idle() || state->moxNotifiees().empty();
}

void VlanPhyIntfCodef::MoxVlanPhyIntfStatus::moxOnRun(Mox::AttributeId, Kavro::IntfId const* intfs, std::uint32_t count,
                                                      std::uint32_t& done) {
  VlanPhyIntfCodef* codef = owner();
  VlanPhyIntfStatus const* status = notifier();
  Bridging::VlanId const vlanId = status->vlanId();
  bool pending = false;
  // Noted once for the run: unheard, that is what noting it per key does.
  try {
    for (done = 0; done < count; ++done) pending |= doDetectChange(*codef, status, vlanId, intfs[done]);
  } catch (...) {
    if (pending) codef->doNotePending();
    throw;
  }
  if (pending) codef->doNotePending();
}

}  // namespace Durmel
