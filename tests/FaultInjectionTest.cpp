// Faults and edges. First, other notifiees of the inputs, of the internal
// and published directories and of the copier's state throw from their
// handlers at random points while random changes run: every exception must
// come back to the notifiee that threw it, the event loop must carry on,
// and once the faults stop the published directory must equal the
// reference function of the inputs. Second, inputs at the edges of their
// ranges and status objects replaced under running state machines.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>

#include "RandomChurn.h"
#include "model/VlanPhyIntfCodefState.h"

using namespace TestSupport;

namespace {

// ---- faults

// What the faulty notifiees of one run share: the dice and the tally.
struct Faults {
  explicit Faults(unsigned seed) : rng(seed) {}
  std::mt19937 rng;
  bool on = false;
  Mox::Ptr<Mox::ActivityConfig> activity = Mox::ActivityConfig::ActivityConfigIs("faults");
  Mox::Ptr<Mox::ActivityConfig> libraryActivity;  // the library's own, when it defers

  std::uint64_t delivered = 0;    // handler calls, deferred ones included
  std::uint64_t thrown = 0;       // from handlers called at once
  std::uint64_t reported = 0;     // onNotificationException(id)
  std::uint64_t misreported = 0;  // a report for nothing thrown, of another id, or a throw never reported
  std::uint64_t deferredThrown = 0, deferredReported = 0;  // from handleNotification, and their reports
  std::uint64_t hookThrown = 0;                            // deferred reports that throw again
  int hookBudget = 0;                                      // how many of those may (each prints a line)
  std::map<std::string, std::uint64_t> byKind;             // thrown, per notifier type and attribute

  int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool strike() { return on && roll(100) < 15; }
  [[noreturn]] void raise(char const* where) {
    switch (roll(3)) {
      case 0: throw std::runtime_error(std::string("injected in ") + where);
      case 1: throw Mox::RangeException(std::string("injected in ") + where);
      default: throw Mox::InternalException(std::string("injected in ") + where);
    }
  }
};

// A notifiee of `Base` that throws now and then. Weak or counted, and
// called at once or deferred (into an activity of its own or the library's),
// as the dice said when it was made.
template <class Base>
class Faulty : public Base {
 public:
  explicit Faulty(Faults* faults) : faults_(faults) {
    this->isWeakReferenceIs(faults->roll(2) == 0);
    if (faults->roll(3) == 0)
      activity_ = faults->libraryActivity && faults->roll(2) ? faults->libraryActivity : faults->activity;
  }
  void watch(Mox::PtrInterface const* notifier) {
    this->notifierIs(Mox::Ptr<Mox::PtrInterface const>(notifier));
    this->isRegisteredNotifieeIs(true);
  }

  Mox::ActivityConfig* moxFwkActivity() override { return activity_.ptr(); }
  Mox::ActivityConfig const* moxFwkActivity() const override { return activity_.ptr(); }

  void onZeroReferences() override { fault(Mox::attrIdZeroReferences); }
  // The notifier's type, for the tally.
  virtual std::string kind() const { return Base::Notifier::_fwkType()->name(); }

  using Base::onNotificationException;
  void onNotificationException(Mox::AttributeId id) override {
    ++faults_->reported;
    if (thrown_ != id) ++faults_->misreported;
    thrown_ = Mox::attributeIdNone;
  }
  // A deferred handler's exception; this hook may throw too, which the loop
  // counts as uncaught.
  void onNotificationException() override {
    ++faults_->deferredReported;
    if (faults_->on && faults_->hookThrown < static_cast<std::uint64_t>(faults_->hookBudget) && faults_->roll(4) == 0) {
      ++faults_->hookThrown;
      faults_->raise("an exception hook");
    }
  }
  void handleNotification(Mox::ActivityConfig*) override {
    this->moxPendingAttributeIdIs(Mox::attributeIdNone);
    pending_ = 0;
    ++faults_->delivered;
    if (!faults_->strike()) return;
    ++faults_->deferredThrown;
    ++faults_->byKind[kind() + " deferred"];
    faults_->raise("a deferred handler");
  }

 protected:
  void fault(Mox::AttributeId id) {
    if (activity_ && this->moxOnAttribute(id, pending_)) return;
    ++faults_->delivered;
    if (!faults_->strike()) return;
    if (thrown_ != Mox::attributeIdNone) ++faults_->misreported;  // the last one never came back
    thrown_ = id;
    ++faults_->thrown;
    ++faults_->byKind[kind() + "/" + std::to_string(id)];
    faults_->raise("a handler");
  }
  template <class W, class N>
  Mox::Ptr<W> spawn(N const* notifier) {
    Mox::Ptr<W> w(new W(faults_));
    w->watch(notifier);
    return w;
  }

  Faults* faults_;

 private:
  Mox::Ptr<Mox::ActivityConfig> activity_;
  Mox::AttributeId thrown_ = Mox::attributeIdNone;
  std::uint8_t pending_ = 0;
};

// A faulty notifiee of a directory that also watches each of its entries
// with a faulty notifiee of their own.
template <class Base, class ChildWatch, class Key>
class FaultyDir : public Faulty<Base> {
 public:
  using Faulty<Base>::Faulty;
  // Each entry the iterator walks.
  template <class Iterator>
  void trackAll(Iterator it) {
    for (; it; ++it) track(it.key(), it.ptr());
  }

 protected:
  // The entry under `key` changed to `child` (null: it went): watched from
  // now on, and the change handled as any other.
  template <class Child>
  void changed(Key key, Child const* child, Mox::AttributeId id) {
    track(key, child);
    this->fault(id);
  }
  template <class Child>
  void track(Key key, Child const* child) {
    Mox::Ptr<ChildWatch>& w = children_[key];
    if (child && (!w || w->notifier() != child)) w = this->template spawn<ChildWatch>(child);
    // A counted watcher of an entry that left lets it go; a weak one stays
    // to hear of its last reference.
    else if (!child && w && !w->isWeakReference()) w = nullptr;
  }

 private:
  std::map<Key, Mox::Ptr<ChildWatch>> children_;
};

struct VlanWatch : Faulty<Bridging::VlanStatus::NotifieeConst> {
  using Faulty::Faulty;
  using NotifieeConst::onVlanPortStatus;
  void onVlanPortStatus(IntfId) override { fault(Bridging::VlanStatus::attrIdVlanPortStatus); }
};

struct VlanDirWatch : FaultyDir<Bridging::VlanStatusDir::NotifieeConst, VlanWatch, VlanId> {
  using FaultyDir::FaultyDir;
  using NotifieeConst::onVlanStatus;
  void onVlanStatus(VlanId v) override {
    changed(v, notifier() ? notifier()->vlanStatus(v) : nullptr, Bridging::VlanStatusDir::attrIdVlanStatus);
  }
};

struct LagWatch : Faulty<Interface::EthLagIntfStatus::NotifieeConst> {
  using Faulty::Faulty;
  using NotifieeConst::onMember;
  void onMember(IntfId) override { fault(Interface::EthLagIntfStatus::attrIdMember); }
};

struct LagDirWatch : FaultyDir<Interface::EthLagIntfStatusDir::NotifieeConst, LagWatch, IntfId> {
  using FaultyDir::FaultyDir;
  using NotifieeConst::onIntfStatus;
  void onIntfStatus(IntfId lag) override {
    changed(lag, notifier() ? notifier()->intfStatus(lag) : nullptr, Interface::EthLagIntfStatusDir::attrIdIntfStatus);
  }
};

struct PhyWatch : Faulty<Durmel::VlanPhyIntfStatus::NotifieeConst> {
  using Faulty::Faulty;
  using NotifieeConst::onIntf;
  void onIntf(IntfId) override { fault(Durmel::VlanPhyIntfStatus::attrIdIntf); }
};

struct PhyDirWatch : FaultyDir<Durmel::VlanPhyIntfStatusDir::NotifieeConst, PhyWatch, VlanId> {
  using FaultyDir::FaultyDir;
  using NotifieeConst::onStatus;
  void onStatus(VlanId v) override {
    changed(v, notifier() ? notifier()->status(v) : nullptr, Durmel::VlanPhyIntfStatusDir::attrIdStatus);
  }
};

struct StateWatch : Faulty<Durmel::VlanPhyIntfCodefState::NotifieeConst> {
  using Faulty::Faulty;
  void onIdle() override { fault(Durmel::VlanPhyIntfCodefState::attrIdIdle); }
};

// Also wakes with the copier's batches, for a while.
struct ClockWatch : Faulty<Mox::Clock::NotifieeConst> {
  using Faulty::Faulty;
  std::string kind() const override { return "Clock"; }
  void onTime() override {
    if (wakeups-- > 0) timeMinIs(0.0);
    fault(Mox::Clock::attrIdTime);
  }
  int wakeups = 40;
};

// A faulty watcher of `notifier` and of each entry `entries` walks.
template <class W, class N, class Entries>
Mox::Ptr<W> watchAll(Faults* faults, N* notifier, Entries entries) {
  Mox::Ptr<W> w(new W(faults));
  w->watch(notifier);
  w->trackAll(entries);
  return w;
}

// ---- random changes

// Every kind of change: the differential test's, and status objects that
// left the inputs replaced, held and changed.
ChurnMix const mix{.weights = weightsWithout({}),
                   .bridgingIntfs = {"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet5", "Ethernet8/1", "Ethernet1.10",
                                     "Ethernet3.7", "Port-Channel1", "Port-Channel2", "Port-Channel3",
                                     "Port-Channel1.5", "Port-Channel2.9", "Port-Channel3.4000"},
                   .vlanIds = {1, 2, 10, 4094},
                   .holdsRemoved = true};

// The dice are those of the changes; the faults have dice of their own.
struct FaultRun : ChurnDice {
  Faults faults;
  Host host;
  RandomChanges changes{*this, host, mix};
  Mox::Ptr<VlanDirWatch> vlanWatch;
  Mox::Ptr<LagDirWatch> lagWatch;
  Mox::Ptr<PhyDirWatch> publishedWatch, internalWatch;
  Mox::Ptr<StateWatch> stateWatch;
  Mox::Ptr<ClockWatch> clockWatch;

  FaultRun(unsigned seed, bool deferred) : ChurnDice(seed), faults(seed * 7919u + 1) {
    if (deferred) faults.libraryActivity = host.activity = Mox::ActivityConfig::ActivityConfigIs("host");
  }

  void watchInputs() {
    vlanWatch = watchAll<VlanDirWatch>(&faults, host.vlans.ptr(), host.vlans->vlanStatusIteratorConst());
    lagWatch = watchAll<LagDirWatch>(&faults, host.lags.ptr(), host.lags->intfStatusIteratorConst());
    log.push_back("watch inputs");
  }
  void start() {
    host.start();
    log.push_back("start");
    if (!vlanWatch) watchInputs();  // after the library's own notifiees this time
    publishedWatch = watchAll<PhyDirWatch>(&faults, host.out.ptr(), host.out->statusIteratorConst());
    internalWatch = watchAll<PhyDirWatch>(&faults, host.libSm()->vlanPhyIntfStatusDirIn(),
                                          host.libSm()->vlanPhyIntfStatusDirIn()->statusIteratorConst());
    stateWatch = Mox::Ptr<StateWatch>(new StateWatch(&faults));
    stateWatch->watch(host.libSm()->vlanPhyIntfCodef()->codefState());
    clockWatch = Mox::Ptr<ClockWatch>(new ClockWatch(&faults));
    clockWatch->watch(Mox::activityManager()->clock());
    // Batches of one pair each, for some seeds: more of them, between changes.
    if (roll(3) == 0) host.libSm()->vlanPhyIntfCodef()->backlogQuantumIs(0.0);
  }

  // Settles and compares; the library's own state machines must still stand
  // one per VLAN and one per LAG, and the copier be idle and caught up.
  void expectSettled(char const* when) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(host.settle()) << history();
    Durmel::LibSm* sm = host.libSm();
    EXPECT_EQ(sm->vlanStatusSms(), host.vlans->vlanStatuses());
    EXPECT_EQ(sm->lagIntfStatusSms(), host.lags->intfStatuses());
    EXPECT_EQ(published(*sm->vlanPhyIntfStatusDirIn()), host.result());
    EXPECT_EQ(host.emptyPublishedStatuses(), 0u) << history();
    ASSERT_EQ(host.result(), host.want()) << "events:\n"
                                          << history() << "published:\n"
                                          << describe(host.result()) << "expected:\n"
                                          << describe(host.want());
  }
};

struct Tally {
  std::uint64_t seeds = 0, delivered = 0, thrown = 0, deferredThrown = 0, hookThrown = 0;
  std::map<std::string, std::uint64_t> byKind;
};

void runSeeds(bool deferred, unsigned seeds, int steps) {
  Tally tally;
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(std::string(deferred ? "deferred" : "immediate") + " seed " + std::to_string(seed));
    std::uint64_t const uncaughtBefore = Mox::activityManager()->uncaughtExceptions();
    {
      FaultRun run(seed, deferred);
      run.faults.on = true;
      run.faults.hookBudget = seed % 25 == 0;
      if (run.roll(2)) run.watchInputs();  // ahead of the library's notifiees
      bool started = false;
      for (int i = 0; i < steps; ++i) {
        if (!started && run.roll(steps / 4 + 1) == 0) {
          run.start();
          started = true;
        }
        run.changes.step();
        if (started && run.roll(4) == 0) {
          // One pass of the loop: deferred changes and a batch, perhaps.
          run.log.push_back("runOnce");
          Mox::activityManager()->runOnce();
        }
        if (!started || run.roll(10)) continue;
        run.log.push_back("settle");
        ASSERT_NO_FATAL_FAILURE(run.expectSettled("faults on"));
      }
      if (!started) run.start();
      ASSERT_NO_FATAL_FAILURE(run.expectSettled("faults on, at the end"));

      run.faults.on = false;
      run.log.push_back("faults off");
      for (int i = 0; i < 8; ++i) run.changes.step();
      ASSERT_NO_FATAL_FAILURE(run.expectSettled("faults off"));

      Faults const& f = run.faults;
      ASSERT_EQ(f.reported, f.thrown);
      ASSERT_EQ(f.misreported, 0u);
      ASSERT_EQ(f.deferredReported, f.deferredThrown);
      ASSERT_EQ(Mox::activityManager()->uncaughtExceptions() - uncaughtBefore, f.hookThrown);
      tally.delivered += f.delivered;
      tally.thrown += f.thrown;
      tally.deferredThrown += f.deferredThrown;
      tally.hookThrown += f.hookThrown;
      for (auto const& [k, n] : f.byKind) tally.byKind[k] += n;
      ++tally.seeds;
    }
    ASSERT_TRUE(Mox::activityManager()->runUntilIdle(10.0));
  }
  std::cout << "[ faults   ] " << (deferred ? "deferred" : "immediate") << " delivery, " << tally.seeds
            << " seeds: " << tally.delivered << " handler calls, " << tally.thrown << " thrown at once, "
            << tally.deferredThrown << " thrown from deferred handlers, " << tally.hookThrown
            << " rethrown from exception hooks\n[ faults   ]";
  for (auto const& [k, n] : tally.byKind) std::cout << " " << k << ":" << n;
  std::cout << std::endl;
  ::testing::Test::RecordProperty("handlerCalls", std::to_string(tally.delivered));
  ::testing::Test::RecordProperty("thrown", std::to_string(tally.thrown + tally.deferredThrown + tally.hookThrown));
  EXPECT_GT(tally.thrown, 0u);
  EXPECT_GT(tally.deferredThrown, 0u);
}

// DURMEL_FAULT_SEEDS runs more seeds than the default.
unsigned seedCount() { return seedsFrom("DURMEL_FAULT_SEEDS", 500); }

}  // namespace

TEST(FaultInjection, ThrowingNotifieesWithImmediateDelivery) { runSeeds(false, seedCount(), 200); }

TEST(FaultInjection, ThrowingNotifieesWithDeferredDelivery) { runSeeds(true, seedCount(), 200); }

// ---- inputs at the edges

namespace {

// Status objects a case took out of the inputs and still holds.
struct Held {
  Mox::Ptr<Bridging::VlanStatus> vlan;
  Mox::Ptr<Interface::EthLagIntfStatus> lag;
};

struct Step {
  std::function<void(Host&, Held&)> apply;
  std::size_t entries;  // published (VLAN, interface) pairs afterwards
};

struct EdgeCase {
  char const* what;
  std::vector<Step> steps;
};

std::vector<EdgeCase> edgeCases() {
  return {
      {"VLANs 1 and 4094",
       {{[](Host& h, Held&) {
           h.portStatusIs(1, "Ethernet1", untaggedIn);
           h.portStatusIs(4094, "Ethernet1");
           h.membersJoin("Port-Channel1", {"Ethernet2"});
           h.portStatusIs(1, "Port-Channel1");
           h.portStatusIs(4094, "Port-Channel1", taggedOut);
           h.portStatusIs(4094, "Ethernet3.4094");
         },
         5},
        {[](Host& h, Held&) {
           h.portStatusDel(1, "Ethernet1");
           h.vlans->vlanStatusDel(VlanId(4094));
         },
         1},
        {[](Host& h, Held&) { h.portStatusIs(4094, "Port-Channel1.4094", untaggedIn); }, 2}}},

      {"4094 VLANs on one port",
       {{[](Host& h, Held&) {
           for (std::uint16_t v = 1; v <= 4094; ++v) h.portStatusIs(v, "Ethernet1");
         },
         4094},
        {[](Host& h, Held&) {
           for (std::uint16_t v = 1; v <= 4094; ++v) h.portStatusIs(v, "Ethernet1", untaggedIn);
         },
         4094},
        {[](Host& h, Held&) {
           h.membersJoin("Port-Channel1", {"Ethernet2", "Ethernet3"});
           for (std::uint16_t v = 1; v <= 4094; ++v) h.portStatusIs(v, "Port-Channel1", taggedOut);
         },
         3 * 4094},
        {[](Host& h, Held&) { h.memberDel("Port-Channel1", "Ethernet2"); }, 2 * 4094},
        {[](Host& h, Held&) {
           for (std::uint16_t v = 1; v <= 4094; ++v) h.portStatusDel(v, "Ethernet1");
         },
         4094},
        {[](Host& h, Held&) { h.vlans->vlanStatusDelAll(); }, 0},
        {[](Host& h, Held&) {  // all back, gone and back again, in one burst
           for (std::uint16_t v = 1; v <= 4094; ++v) h.portStatusIs(v, "Ethernet1");
           h.vlans->vlanStatusDelAll();
           for (std::uint16_t v = 1; v <= 4094; ++v) h.portStatusIs(v, "Port-Channel1.5", untaggedIn);
         },
         4094},
        {[](Host& h, Held&) { h.lags->intfStatusDel(IntfId("Port-Channel1")); }, 0}}},

      {"a LAG with no members in VLANs",
       {{[](Host& h, Held&) {
           h.lag("Port-Channel3");
           h.portStatusIs(10, "Port-Channel3");
           h.portStatusIs(20, "Port-Channel3.7", untaggedIn);
         },
         0},
        {[](Host& h, Held&) { h.memberIs("Port-Channel3", "Ethernet4"); }, 2},
        {[](Host& h, Held&) { h.memberDel("Port-Channel3", "Ethernet4"); }, 0},
        {[](Host& h, Held&) { h.portStatusIs(30, "Port-Channel3", taggedOut); }, 0}}},

      {"a LAG whose members all leave and come back",
       {{[](Host& h, Held&) {
           h.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2", "Ethernet3"});
           h.portStatusIs(10, "Port-Channel1");
           h.portStatusIs(11, "Port-Channel1.11", untaggedIn);
         },
         6},
        {[](Host& h, Held&) {
           for (char const* m : {"Ethernet1", "Ethernet2", "Ethernet3"}) h.memberDel("Port-Channel1", m);
         },
         0},
        {[](Host& h, Held&) {
           h.membersJoin("Port-Channel1", {"Ethernet3", "Ethernet1"});
         },
         4},
        {[](Host& h, Held&) {  // all leave and come back in one burst
           for (char const* m : {"Ethernet1", "Ethernet3"}) h.memberDel("Port-Channel1", m);
           h.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2", "Ethernet3"});
         },
         6}}},

      {"a subinterface of a LAG",
       {{[](Host& h, Held&) {
           h.membersJoin("Port-Channel5", {"Ethernet5", "Ethernet6"});
           h.portStatusIs(100, "Port-Channel5.100", untaggedIn);
         },
         2},
        {[](Host& h, Held&) { h.memberIs("Port-Channel5", "Ethernet7"); }, 3},
        {[](Host& h, Held&) {
           h.portStatusDel(100, "Port-Channel5.100");
           h.portStatusIs(200, "Port-Channel5.200", taggedOut);
         },
         3},
        {[](Host& h, Held&) { h.lags->intfStatusDel(IntfId("Port-Channel5")); }, 0},
        {[](Host& h, Held&) { h.memberIs("Port-Channel5", "Ethernet5"); }, 1}}},

      {"a VLAN status removed and re-created within one burst",
       {{[](Host& h, Held&) {
           h.portStatusIs(10, "Ethernet1");
           h.membersJoin("Port-Channel1", {"Ethernet2"});
           h.portStatusIs(10, "Port-Channel1", untaggedIn);
           h.portStatusIs(11, "Ethernet3");
         },
         3},
        {[](Host& h, Held& held) {
           held.vlan = h.vlans->vlanStatusDel(VlanId(10));
           h.portStatusIs(10, "Ethernet4", taggedOut);
         },
         2},
        {[](Host& h, Held&) {  // re-created without ports
           h.vlans->vlanStatusDel(VlanId(10));
           h.vlans->vlanStatusIs(VlanId(10));
         },
         1},
        {[](Host& h, Held&) {  // twice over
           h.vlans->vlanStatusDel(VlanId(10));
           h.portStatusIs(10, "Port-Channel1");
           h.vlans->vlanStatusDel(VlanId(10));
           h.portStatusIs(10, "Ethernet1", untaggedIn);
         },
         2}}},

      {"a VLAN status replaced while the old one still changes",
       {{[](Host& h, Held&) {
           h.portStatusIs(10, "Ethernet1");
           h.membersJoin("Port-Channel1", {"Ethernet2"});
           h.portStatusIs(10, "Port-Channel1");
         },
         2},
        {[](Host& h, Held& held) {  // the old object changes within the burst
           held.vlan = h.vlans->vlanStatusDel(VlanId(10));
           h.portStatusIs(10, "Ethernet3");
           held.vlan->vlanPortStatusIs(IntfId("Ethernet4"), untaggedIn);
           held.vlan->vlanPortStatusDel(IntfId("Ethernet1"));
         },
         1},
        {[](Host&, Held& held) {  // and after it
           held.vlan->vlanPortStatusIs(IntfId("Ethernet5"), taggedOut);
           held.vlan->vlanPortStatusDel(IntfId("Port-Channel1"));
         },
         1},
        {[](Host& h, Held&) { h.memberIs("Port-Channel1", "Ethernet6"); }, 1}}},

      {"a LAG status removed and re-created",
       {{[](Host& h, Held&) {
           h.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2"});
           h.portStatusIs(10, "Port-Channel1");
           h.portStatusIs(20, "Port-Channel1.5", untaggedIn);
           h.membersJoin("Port-Channel2", {"Ethernet4"});
           h.portStatusIs(10, "Port-Channel2", taggedOut);
         },
         5},
        {[](Host& h, Held&) {
           h.lags->intfStatusDel(IntfId("Port-Channel1"));
           h.membersJoin("Port-Channel1", {"Ethernet2", "Ethernet3"});
         },
         5},
        {[](Host& h, Held&) {  // re-created without members
           h.lags->intfStatusDel(IntfId("Port-Channel1"));
           h.lag("Port-Channel1");
         },
         1},
        {[](Host& h, Held& held) {
           // Removed, and the old object changes within the burst, taking a
           // member of another LAG in the same VLAN, and after it.
           held.lag = h.lags->intfStatusDel(IntfId("Port-Channel1"));
           held.lag->memberIs(IntfId("Ethernet4"));
         },
         1},
        {[](Host&, Held& held) {
           held.lag->memberIs(IntfId("Ethernet5"));
           held.lag->memberDel(IntfId("Ethernet4"));
         },
         1},
        {[](Host& h, Held&) { h.membersJoin("Port-Channel1", {"Ethernet1"}); }, 3},
        {[](Host& h, Held&) {  // twice over in one burst
           h.lags->intfStatusDel(IntfId("Port-Channel1"));
           h.membersJoin("Port-Channel1", {"Ethernet6"});
           h.lags->intfStatusDel(IntfId("Port-Channel1"));
           h.membersJoin("Port-Channel1", {"Ethernet7", "Ethernet8"});
         },
         5}}},
  };
}

void runEdgeCase(EdgeCase const& c, bool deferred, bool firstBeforeStart) {
  SCOPED_TRACE(std::string(c.what) + (deferred ? ", deferred" : ", immediate") +
               (firstBeforeStart ? ", first step before start-up" : ", first step after start-up"));
  Host h;
  Held held;
  if (deferred) h.activity = Mox::ActivityConfig::ActivityConfigIs("host");
  if (!firstBeforeStart) h.start();
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    c.steps[i].apply(h, held);
    if (i == 0 && firstBeforeStart) h.start();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.emptyPublishedStatuses(), 0u);
    EXPECT_EQ(h.want().size(), c.steps[i].entries) << "the case's own count";
    ASSERT_EQ(h.result(), h.want()) << "published:\n" << describe(h.result()) << "expected:\n" << describe(h.want());
  }
}

}  // namespace

// Each case in both delivery modes, its first step before or after
// start-up; after every step the published directory equals the reference
// function and holds the number of pairs the inputs make.
TEST(FaultInjection, InputsAtTheEdges) {
  for (EdgeCase const& c : edgeCases())
    for (bool deferred : {false, true})
      for (bool firstBeforeStart : {true, false}) runEdgeCase(c, deferred, firstBeforeStart);
}
