// The copier between the internal directory the derivation writes and the
// published one other agents read. It watches every entry of every VLAN of
// the internal directory, keeps the (VLAN, interface) pairs whose published
// value is stale in its backlog, and copies them under the clock in batches
// bounded by backlogQuantum. The backlog is a set keyed by VlanPort, so any
// number of changes of one pair between two batches publish at most one
// write, and a change undone before the batch publishes none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/VlanPhyIntfCodefState.h"
#include "model/VlanPhyIntfStatusDir.h"
#include "model/VlanPort.h"
#include "mox/Activity.h"
#include "mox/Collection.h"
#include "mox/Description.h"
#include "mox/FlatHashMap.h"
#include "mox/Reactor.h"
#include "mox/StateMachine.h"
#include "mox/StateMachineDescription.h"

namespace Durmel {

class VlanPhyIntfCodef : public Mox::StateMachine<VlanPhyIntfCodef> {
 public:
  class MoxVlanPhyIntfStatusDirIn;
  class MoxVlanPhyIntfStatus;
  class MoxClock;
  class VlanPhyIntfStatusIteratorConst;
  class _Type;
  class GenericIf_;

  // A pending pair, held in place in the backlog's table. The copier stores
  // true and never reads the value back.
  using MoxBacklog = Mox::FlatHashMapEntry<VlanPort, bool>;
  using BacklogIteratorConst = Mox::FlatHashMapIteratorConst<VlanPort, bool>;
  using BacklogIterator = Mox::OwnerIterator<BacklogIteratorConst, VlanPhyIntfCodef>;
  using MoxVlanPhyIntfStatusIterator = Mox::MemberIteratorConst<Bridging::VlanId, MoxVlanPhyIntfStatus>;
  using VlanPhyIntfStatusIterator = Mox::OwnerIterator<VlanPhyIntfStatusIteratorConst, VlanPhyIntfCodef>;

  static Mox::MoxType const* _fwkType();

  // Any argument may be null. Construction ends initialized.
  VlanPhyIntfCodef(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity,
                   Mox::Ptr<VlanPhyIntfStatusDir const> const& vlanPhyIntfStatusDirIn,
                   Mox::Ptr<VlanPhyIntfStatusDir> const& vlanPhyIntfStatusDirOut,
                   Mox::Ptr<Mox::Clock const> const& clock);
  Mox::MoxType const* fwkType() const override;
  ~VlanPhyIntfCodef() override;
  // Marked, the copier's reactors hear nothing; unmarked, they are switched
  // back on only if the copier's own switch is on.
  void moxDoZombieReactors(bool on) override;
  // Its reactors: the input directory's, the clock's and the per-VLAN ones.
  template <class F>
  void moxForEachReactor(F&& f) {
    vlanPhyIntfStatusDirIn_.apply(f);
    clock_.apply(f);
    for (auto it = moxVlanPhyIntfStatusIterator(); it; ++it) f(*it);
  }
  // Switched off, the input directory's reactor misses statuses.
  void moxNotificationActiveChanged(bool active) {
    if (!active) backlogComplete_ = false;
  }

  // ---- attributes
  // The directory the input reactor watches, or null.
  VlanPhyIntfStatusDir const* vlanPhyIntfStatusDirIn() const noexcept;
  MoxVlanPhyIntfStatusDirIn* moxVlanPhyIntfStatusDirIn() const noexcept { return vlanPhyIntfStatusDirIn_.reactor(); }
  VlanPhyIntfStatusDir* vlanPhyIntfStatusDirOut() const noexcept { return vlanPhyIntfStatusDirOut_.ptr(); }
  // The clock the clock reactor watches, or null.
  Mox::Clock const* clock() const noexcept;
  MoxClock* moxClock() const noexcept { return clock_.reactor(); }
  double backlogQuantum() const noexcept { return backlogQuantum_; }
  std::uint64_t updatesSeen() const noexcept { return updatesSeen_; }
  std::uint64_t updatesProcessed() const noexcept { return updatesProcessed_; }
  double timeUsed() const noexcept { return timeUsed_; }
  std::uint64_t dispatchCount() const noexcept { return dispatchCount_; }
  std::uint64_t yieldBeforeFinishingCount() const noexcept { return yieldBeforeFinishingCount_; }
  VlanPort bookmark() const noexcept { return bookmark_; }
  VlanPhyIntfCodefState* codefState() const noexcept { return codefState_.ptr(); }
  bool initialized() const noexcept { return initialized_; }

  // Plain mutators: they only store.
  void backlogQuantumIs(double quantum) noexcept { backlogQuantum_ = quantum; }
  void bookmarkIs(VlanPort const& bookmark) noexcept { bookmark_ = bookmark; }
  // Uninitialized, the copier skips changes: the backlog may then miss some.
  void initializedIs(bool initialized) noexcept {
    initialized_ = initialized;
    if (!initialized) backlogComplete_ = false;
  }
  void updatesSeenIs(std::uint64_t v) noexcept { updatesSeen_ = v; }
  void updatesSeenInc(std::uint64_t d) noexcept { updatesSeen_ += d; }
  void updatesProcessedIs(std::uint64_t v) noexcept { updatesProcessed_ = v; }
  void updatesProcessedInc(std::uint64_t d) noexcept { updatesProcessed_ += d; }
  void timeUsedIs(double v) noexcept { timeUsed_ = v; }
  void timeUsedInc(double d) noexcept { timeUsed_ += d; }
  void dispatchCountIs(std::uint64_t v) noexcept { dispatchCount_ = v; }
  void dispatchCountInc(std::uint64_t d) noexcept { dispatchCount_ += d; }
  void yieldBeforeFinishingCountIs(std::uint64_t v) noexcept { yieldBeforeFinishingCount_ = v; }
  void yieldBeforeFinishingCountInc(std::uint64_t d) noexcept { yieldBeforeFinishingCount_ += d; }

  // ---- backlog
  // The element, or null; valid until the backlog next changes.
  MoxBacklog const* backlog(VlanPort const& vlanPort) const noexcept { return backlog_.find(vlanPort); }
  std::uint32_t backlogs() const noexcept { return backlog_.size(); }
  // Inserts, or overwrites the value of an existing element.
  void backlogIs(VlanPort const& vlanPort, bool value) { backlog_.put(vlanPort, value); }
  // The removed element, or none. A pair removed by hand may be stale in
  // the published directory without being pending (moxBacklogComplete).
  std::optional<MoxBacklog> backlogDel(VlanPort const& vlanPort) {
    backlogComplete_ = false;
    return backlog_.remove(vlanPort);
  }
  // Makes room for `more` elements beyond those held, so that a change known
  // to reach that many pairs rebuilds the backlog at most once instead of
  // doubling its way there.
  void backlogReserve(std::size_t more) { backlog_.reserve(std::size_t{backlog_.size()} + more); }
  std::optional<MoxBacklog> backlogDel(BacklogIterator& it);
  void backlogDelAll();
  BacklogIteratorConst backlogIteratorConst() const { return BacklogIteratorConst(backlog_); }
  // Stands on `from`, or on the next pair in collection order.
  BacklogIteratorConst backlogIteratorConst(VlanPort const& from) const { return BacklogIteratorConst(backlog_, from); }
  BacklogIterator backlogIterator() { return BacklogIterator(this, backlog_); }
  BacklogIterator backlogIterator(VlanPort const& from) { return BacklogIterator(this, backlog_, from); }
  // Whether every pair whose published value may differ from the internal
  // one is pending. Then a change of a pair that is not pending needs no
  // look at the published directory, which holds the value the change
  // replaced: the pair is pending now. A published directory that starts
  // with entries, a pair taken out of the backlog by hand, an input
  // directory replaced, or changes the reactors did not hear make it false
  // for good; LibSm vouches for it once its start-up has handed the copier
  // every published pair the scans may not have re-created.
  bool moxBacklogComplete() const noexcept { return backlogComplete_; }
  void moxBacklogCompleteIs(bool complete) noexcept { backlogComplete_ = complete; }
  // Slots the backlog's storage holds (it follows the number pending).
  std::size_t backlogSlots() const noexcept { return backlog_.slotCount(); }
  // Starts loading what a change of `intf` in `vlanId` will read here (the
  // VLAN's reactor, the pair's backlog slot), for a loop that knows the
  // pairs ahead.
  void moxPrefetch(Bridging::VlanId vlanId, Kavro::IntfId intf) const noexcept;
  // Of those, the pair's backlog slot only (the VLAN's reactor is at hand).
  void moxPrefetchBacklog(Bridging::VlanId vlanId, Kavro::IntfId intf) const noexcept;
  // The stage before moxPrefetch: the bucket slot the VLAN's reactor is
  // found through.
  void moxPrefetchBucket(Bridging::VlanId vlanId) const noexcept { vlanPhyIntfStatus_.prefetchBucket(vlanId); }
  // Both by the VLAN's order (VlanPhyIntfStatusDir::statusOrder).
  void moxPrefetch(Bridging::VlanId vlanId, std::uint32_t vlanOrder, Kavro::IntfId intf) const noexcept;
  void moxPrefetchBucketOrder(std::uint32_t vlanOrder) const noexcept {
    vlanPhyIntfStatus_.prefetchBucketOrder(vlanOrder);
  }

  // ---- input reactors
  // Same object: nothing. Null: the reactor goes, and with the input
  // directory's reactor the per-VLAN reactors too. Otherwise the reactor is
  // re-pointed (a whole pass) or created.
  void vlanPhyIntfStatusDirInIs(Mox::Ptr<VlanPhyIntfStatusDir const> const& dir);
  void vlanPhyIntfStatusDirInDel();
  void clockIs(Mox::Ptr<Mox::Clock const> const& clock);
  void clockDel();

  // ---- per-VLAN reactors
  // Creates or re-points the reactor for status->vlanId(); a null status is
  // a range error and changes nothing. Neither adds to the backlog.
  Mox::Ptr<MoxVlanPhyIntfStatus> vlanPhyIntfStatusIs(Mox::Ptr<VlanPhyIntfStatus const> const& status);
  // The status the removed reactor watched, or null.
  Mox::Ptr<VlanPhyIntfStatus const> vlanPhyIntfStatusDel(Bridging::VlanId vlanId);
  Mox::Ptr<VlanPhyIntfStatus const> vlanPhyIntfStatusDel(VlanPhyIntfStatusIterator& it);
  void vlanPhyIntfStatusDelAll();
  MoxVlanPhyIntfStatus* moxVlanPhyIntfStatus(Bridging::VlanId vlanId) const noexcept;
  // The status the reactor of `vlanId` watches, or null.
  VlanPhyIntfStatus const* vlanPhyIntfStatus(Bridging::VlanId vlanId) const noexcept;
  std::uint32_t vlanPhyIntfStatuses() const noexcept { return vlanPhyIntfStatus_.size(); }
  VlanPhyIntfStatusIteratorConst vlanPhyIntfStatusIteratorConst() const;
  VlanPhyIntfStatusIterator vlanPhyIntfStatusIterator();
  MoxVlanPhyIntfStatusIterator moxVlanPhyIntfStatusIterator() const;

  // ---- state entity
  // The existing entity if its name is `name`, else a new one.
  Mox::Ptr<VlanPhyIntfCodefState> codefStateIs(Mox::Name const& name);
  Mox::Ptr<VlanPhyIntfCodefState> codefStateDel();

  // ---- operations
  // Records a pair as pending and asks the clock for a batch at once.
  // Without a clock the pair is recorded all the same, but nothing can wake
  // a batch: it waits for a direct doProcessBacklog().
  void doAddToBacklog(VlanPort const& vlanPort);
  // One batch: copies pending pairs from the input to the published
  // directory until the backlog is empty or backlogQuantum is spent.
  void doProcessBacklog();
  // Completes construction: makes codefState, sets idle and initialized,
  // and initializes the per-VLAN reactors made before this point.
  void handleInitialized();

 private:
  Mox::Ptr<MoxVlanPhyIntfStatus> newVlanPhyIntfStatus(VlanPhyIntfStatus const* status);
  Mox::Ptr<VlanPhyIntfCodefState> newCodefState(Mox::Name const& name);
  // One reactor per status of `dir` (none when `dir` is null).
  void doReconcileVlanPhyIntfStatus(VlanPhyIntfStatusDir const* dir);
  // The statuses of a pair's VLAN in the input and the published directory,
  // as a batch found them (null: absent) while each directory's statuses
  // have not changed since; unknown ones are looked up.
  struct FoundStatuses {
    bool inKnown = false;
    bool outKnown = false;
    VlanPhyIntfStatus const* in = nullptr;
    VlanPhyIntfStatus* out = nullptr;
    // The interface's order in a status (VlanPhyIntfStatus::intfOrder).
    bool orderKnown = false;
    std::uint32_t intfOrder = 0;
  };
  void doCopyVlanPort(VlanPhyIntfStatusDir const* in, VlanPhyIntfStatusDir* out, VlanPort const& vlanPort,
                      FoundStatuses const& found);

  Mox::ReactorSlot<MoxVlanPhyIntfStatusDirIn> vlanPhyIntfStatusDirIn_;
  Mox::Ptr<VlanPhyIntfStatusDir> vlanPhyIntfStatusDirOut_;
  Mox::ReactorSlot<MoxClock> clock_;
  double backlogQuantum_ = 0.01;
  std::uint64_t updatesSeen_ = 0;
  std::uint64_t updatesProcessed_ = 0;
  double timeUsed_ = 0.0;
  std::uint64_t dispatchCount_ = 0;
  std::uint64_t yieldBeforeFinishingCount_ = 0;
  Mox::FlatHashMap<VlanPort, bool> backlog_;
  // By the VLAN's order (VlanPhyIntfStatusDir::statusOrder).
  VlanPhyIntfStatus const* publishedStatus(Bridging::VlanId vlanId, std::uint32_t vlanOrder) const;
  // doAddToBacklog with the pair's order in the backlog already known.
  void doAddToBacklog(VlanPort const& vlanPort, std::uint32_t order);
  // What doAddToBacklog does once the pair is in: a batch asked for, idle
  // no more.
  void doNotePending();
  VlanPort bookmark_;
  Mox::MemberCollection<Bridging::VlanId, MoxVlanPhyIntfStatus> vlanPhyIntfStatus_;
  Mox::Ptr<VlanPhyIntfCodefState> codefState_;
  bool initialized_ = false;
  bool backlogComplete_ = true;
};

// A pending pair's slot is its order word, the pair, and the value and flag
// bytes in the pair's tail padding: four to a cache line.
static_assert(sizeof(VlanPhyIntfCodef::MoxBacklog) <= 16);

// Watches the input directory and keeps one per-VLAN reactor per status.
// Its changes are handled as they happen, like those of the per-VLAN
// reactors: the backlog is current when the derivation's mutator returns.
class VlanPhyIntfCodef::MoxVlanPhyIntfStatusDirIn
    : public Mox::Reactor<MoxVlanPhyIntfStatusDirIn, VlanPhyIntfStatusDir, VlanPhyIntfCodef> {
 public:
  using VlanPhyIntfStatusDir::NotifieeConst::onStatus;

  // A new directory, or none, brings a whole pass.
  void notifierIs(Mox::Ptr<Mox::PtrInterface const> const& p) override;
  void onStatus(Bridging::VlanId vlanId) override;
  void onStatusmoxImmediate() override { moxOnWhole(); }
  void moxHandleWhole(VlanPhyIntfCodef& codef) { codef.doReconcileVlanPhyIntfStatus(notifier()); }
};

// Watches one input status; its key is that status's VLAN.
class VlanPhyIntfCodef::MoxVlanPhyIntfStatus
    : public Mox::Reactor<MoxVlanPhyIntfStatus, VlanPhyIntfStatus, VlanPhyIntfCodef>,
      public Mox::HashMapLink<Bridging::VlanId> {
 public:
  using VlanPhyIntfStatus::NotifieeConst::onIntf;

  MoxVlanPhyIntfStatus(Mox::Ptr<Mox::ActivityConfig> const& activity, VlanPhyIntfStatus const* status,
                       VlanPhyIntfCodef* owner)
      : Reactor(activity, status, owner), HashMapLink(status ? status->vlanId() : Bridging::VlanId()) {}
  Bridging::VlanId vlanId() const noexcept { return moxKey(); }
  bool initialized() const noexcept { return initialized_; }

  // Switched off, the reactor misses changes.
  void hasNotificationActiveIs(bool active) override {
    if (!active) heardEveryChange_ = false;
    Reactor::hasNotificationActiveIs(active);
  }
  // Another status: its entries were never heard of.
  void notifierIs(Mox::Ptr<Mox::PtrInterface const> const& p) override {
    if (dynamic_cast<VlanPhyIntfStatus const*>(p.ptr()) != notifier()) heardEveryChange_ = false;
    Reactor::notifierIs(p);
  }
  void onIntf(Kavro::IntfId intf) override {
    if (!moxMarkedForDeletion()) handleVlanPhyIntf(intf);
  }
  void onIntfmoxImmediate() override { moxOnWhole(); }
  void moxHandleWhole(VlanPhyIntfCodef&) { handleVlanPhyIntf(); }

  void handleInitialized();
  // Only traces: a whole pass would copy nothing that per-entry
  // notifications do not bring.
  void handleVlanPhyIntf();
  // Change detection for one entry of the watched status.
  void handleVlanPhyIntf(Kavro::IntfId intf);

  // A run of entry changes is heard as one where the per-entry handler
  // would pass its checks, trace nothing and note pending pairs without
  // anyone hearing it; its keys then go through the same detection.
  bool moxTakesRun(Mox::AttributeId id) const override;
  void moxOnRun(Mox::AttributeId id, Kavro::IntfId const* intfs, std::uint32_t count, std::uint32_t& done) override;

 private:
  friend class VlanPhyIntfCodef;
  // The detection once the checks have passed: counts the change and makes
  // the pair pending or not; true where it is pending now and doNotePending
  // is owed.
  bool doDetectChange(VlanPhyIntfCodef& codef, VlanPhyIntfStatus const* status, Bridging::VlanId vlanId,
                      Kavro::IntfId intf);
  bool initialized_ = false;
  // Every entry of the watched status has been heard of as it changed: the
  // status was empty when watching began and no change went unheard since.
  bool heardEveryChange_ = false;
};

// Watches the clock; every wake-up runs one batch, deferred into the
// copier's activity when the framework takes it.
class VlanPhyIntfCodef::MoxClock : public Mox::Reactor<MoxClock, Mox::Clock, VlanPhyIntfCodef, Mox::Clock::attrIdTime> {
 public:
  void onTime() override { moxOnChange(); }
  // Also the pass of a reactor re-pointed to another clock: a batch at once.
  void moxHandleWhole(VlanPhyIntfCodef& codef) { codef.doProcessBacklog(); }
  // Watching a new clock starts no batch.
  void moxOnWatchStart() {}
};

// Walks the per-VLAN reactors, yielding the input statuses they watch.
class VlanPhyIntfCodef::VlanPhyIntfStatusIteratorConst {
 public:
  using Map = Mox::HashMap<Bridging::VlanId, MoxVlanPhyIntfStatus>;
  VlanPhyIntfStatusIteratorConst() = default;
  explicit VlanPhyIntfStatusIteratorConst(Map const& map) : it_(map) {}

  explicit operator bool() const noexcept { return static_cast<bool>(it_); }
  bool operator!() const noexcept { return !it_; }
  VlanPhyIntfStatusIteratorConst& operator++() {
    ++it_;
    return *this;
  }
  Bridging::VlanId key() const noexcept { return it_.key(); }
  VlanPhyIntfStatus const* ptr() const noexcept { return it_ ? it_->notifier() : nullptr; }
  VlanPhyIntfStatus const* operator->() const noexcept { return ptr(); }
  VlanPhyIntfStatus const& operator*() const noexcept { return *ptr(); }
  MoxVlanPhyIntfStatus* reactor() const noexcept { return it_.ptr(); }

 private:
  MoxVlanPhyIntfStatusIterator it_;
};

inline VlanPhyIntfStatusDir const* VlanPhyIntfCodef::vlanPhyIntfStatusDirIn() const noexcept {
  return vlanPhyIntfStatusDirIn_.notifier();
}

inline Mox::Clock const* VlanPhyIntfCodef::clock() const noexcept { return clock_.notifier(); }

inline VlanPhyIntfCodef::MoxVlanPhyIntfStatus* VlanPhyIntfCodef::moxVlanPhyIntfStatus(
    Bridging::VlanId vlanId) const noexcept {
  return vlanPhyIntfStatus_.get(vlanId);
}

inline VlanPhyIntfCodef::MoxVlanPhyIntfStatusIterator VlanPhyIntfCodef::moxVlanPhyIntfStatusIterator() const {
  return MoxVlanPhyIntfStatusIterator(vlanPhyIntfStatus_.map());
}

inline VlanPhyIntfStatus const* VlanPhyIntfCodef::vlanPhyIntfStatus(Bridging::VlanId vlanId) const noexcept {
  MoxVlanPhyIntfStatus const* r = vlanPhyIntfStatus_.get(vlanId);
  return r ? r->notifier() : nullptr;
}

inline VlanPhyIntfCodef::VlanPhyIntfStatusIteratorConst VlanPhyIntfCodef::vlanPhyIntfStatusIteratorConst() const {
  return VlanPhyIntfStatusIteratorConst(vlanPhyIntfStatus_.map());
}

inline VlanPhyIntfCodef::VlanPhyIntfStatusIterator VlanPhyIntfCodef::vlanPhyIntfStatusIterator() {
  return VlanPhyIntfStatusIterator(this, vlanPhyIntfStatus_.map());
}

// Constructs a copier and switches its notifications on.
Mox::Ptr<VlanPhyIntfCodef> vlanPhyIntfCodefFactory(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity,
                                                   Mox::Ptr<VlanPhyIntfStatusDir const> const& vlanPhyIntfStatusDirIn,
                                                   Mox::Ptr<VlanPhyIntfStatusDir> const& vlanPhyIntfStatusDirOut,
                                                   Mox::Ptr<Mox::Clock const> const& clock);

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<VlanPhyIntfCodef>) {
  using namespace Mox::Describe;
  using Mox::Ptr;
  return type(
      "Durmel::VlanPhyIntfCodef", TypeKind::object, nullptr,
      args(text("moxFwkActivity", "Mox::ActivityConfig"),
           text("vlanPhyIntfStatusDirIn", "Durmel::VlanPhyIntfStatusDir"),
           text("vlanPhyIntfStatusDirOut", "Durmel::VlanPhyIntfStatusDir"), text("clock", "Mox::Clock")),
      moxFwkActivity,
      attr<VlanPhyIntfStatusDir>(130, "vlanPhyIntfStatusDirIn", declared, intro::data, AttrFlag::constructorReference)
          .read([](auto& c) { return c.vlanPhyIntfStatusDirIn(); }),
      attr<VlanPhyIntfStatusDir>(131, "vlanPhyIntfStatusDirOut", declared, intro::data, AttrFlag::keyReference)
          .read([](auto& c) { return c.vlanPhyIntfStatusDirOut(); }),
      attr<Mox::Clock>(132, "clock", declared, intro::data, AttrFlag::constructorReference).read([](auto& c) {
        return c.clock();
      }),
      attr<Builtin<double>>(133, "backlogQuantum", declared, intro::data, AttrFlag::data)
          .readWrite([](auto& c) { return c.backlogQuantum(); }, [](auto& c, double q) { c.backlogQuantumIs(q); }),
      attr<Builtin<unsigned long long>>(134, "updatesSeen", declared, intro::data, AttrFlag::counter).read([](auto& c) {
        return c.updatesSeen();
      }),
      attr<Builtin<unsigned long long>>(135, "updatesProcessed", declared, intro::data, AttrFlag::counter)
          .read([](auto& c) { return c.updatesProcessed(); }),
      attr<Builtin<double>>(136, "timeUsed", declared, intro::data, AttrFlag::counter).read([](auto& c) {
        return c.timeUsed();
      }),
      attr<Builtin<unsigned long long>>(137, "dispatchCount", declared, intro::data, AttrFlag::counter)
          .read([](auto& c) { return c.dispatchCount(); }),
      attr<Builtin<unsigned long long>>(138, "yieldBeforeFinishingCount", declared, intro::data, AttrFlag::counter)
          .read([](auto& c) { return c.yieldBeforeFinishingCount(); }),
      attr<Builtin<bool>, VlanPort>(139, "backlog", declared, intro::data, AttrFlag::set)
          .accessed(keyed([](auto& c, VlanPort const& k) { return c.backlog(k) && c.backlog(k)->value(); },
                          [](auto& c) { return c.backlogIteratorConst(); }, "vlanPort")
                        .withSet([](auto& c, VlanPort const& k, bool b) { c.backlogIs(k, b); })
                        .withDel([](auto& c, VlanPort const& k) {
                          auto const removed = c.backlogDel(k);
                          return removed && removed->value();
                        })),
      attr<VlanPort>(140, "bookmark", declared, intro::data, AttrFlag::data)
          .readWrite([](auto& c) { return c.bookmark(); }, [](auto& c, VlanPort const& v) { c.bookmarkIs(v); }),
      // The reactors' collection, yielding the statuses they watch.
      attr<VlanPhyIntfStatus, Bridging::VlanId>(141, "vlanPhyIntfStatus", built, intro::indexed, AttrFlag::references)
          .indexedBy("vlanId")
          .accessed(
              keyed([](auto& c, Bridging::VlanId v) { return Ptr<VlanPhyIntfStatus const>(c.vlanPhyIntfStatus(v)); },
                    [](auto& c) { return c.moxVlanPhyIntfStatusIterator(); }, "vlanId")
                  .withInsert([](auto& c, Ptr<VlanPhyIntfStatus const> const& s) { c.vlanPhyIntfStatusIs(s); })
                  .withDel([](auto& c, Bridging::VlanId v) { return c.vlanPhyIntfStatusDel(v); })
                  .withObjOf([](auto& it) { return it->notifier(); })),
      attr<Builtin<void*>>(142, "doProcessBacklog", declared, intro::function, AttrFlag::operation).call([](auto& c) {
        c.doProcessBacklog();
      }),
      attr<Builtin<void*>>(143, "doAddToBacklog", built, intro::function, AttrFlag::operation)
          .args(arg<VlanPort>("vlanPort", "Durmel::VlanPort"))
          .call([](auto& c, VlanPort const& v) { c.doAddToBacklog(v); }),
      attr<VlanPhyIntfCodefState>(144, "codefState", built, intro::data, AttrFlag::ownedObject)
          .args(arg<Mox::Name>("name", "Mox::Name"))
          .single([](auto& c) { return Ptr<VlanPhyIntfCodefState>(c.codefState()); },
                  [](auto& c, Mox::Name const& name) { return c.codefStateIs(name); },
                  [](auto& c) { return c.codefStateDel(); }),
      initialized(145, AttrFlag::data), handleInitialized(146), hasNotificationActiveIs, moxDoZombieReactors);
}

}  // namespace Durmel
