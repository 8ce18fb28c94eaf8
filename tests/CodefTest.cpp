// The copier: change detection and the backlog, its reactors, and the
// batches that publish the internal directory under the clock.
#include <gtest/gtest.h>

#include "ModelFixtures.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Recorder.h"
#include "codef/VlanPhyIntfCodef.h"
#include "model/Trace.h"
#include "mox/Invariant.h"

using namespace Durmel;
using Bridging::VlanId;
using Kavro::IntfId;

namespace {

using TestSupport::Log;

using TestSupport::record;

VlanPhyIntf const A = record("Ethernet1");
VlanPhyIntf const otherBridging = record("Port-Channel1");
VlanPhyIntf const otherTag = record("Ethernet1", Bridging::tagOnEgressUntagged);
VlanPhyIntf const otherDirection =
    record("Ethernet1", Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionIngress);

VlanPort pairOf(int vlan, char const* intf) {
  VlanPort vp;
  vp.vlanIdIs(VlanId(vlan));
  vp.intfIs(IntfId(intf));
  return vp;
}

std::string label(VlanPort const& vp) { return std::to_string(vp.vlanId().value()) + " " + vp.intf().name(); }

std::string describe(VlanPhyIntf const& v) {
  std::ostringstream os;
  os << v.bridgingIntf().name() << "/" << v.tagOnEgress() << "/" << v.allowedTrafficDirection();
  return os.str();
}

// (VLAN, interface) -> record, for comparing directories.
using Table = std::map<std::pair<int, std::string>, VlanPhyIntf>;

Table contents(VlanPhyIntfStatusDir const& dir) {
  Table t;
  for (auto s = dir.statusIteratorConst(); s; ++s)
    for (auto e = s->intfIteratorConst(); e; ++e) t[{s->vlanId().value(), e.key().name()}] = e.value();
  return t;
}

// The documented batch order, restated: ascending bit-reversed VlanPort
// hash, ties by less-than, starting at the bookmark (or the next key after
// it) and wrapping to the start.
std::vector<VlanPort> batchOrder(std::vector<VlanPort> keys, VlanPort const& bookmark) {
  auto before = [](VlanPort const& a, VlanPort const& b) {
    std::uint32_t const oa = Mox::reverseBits32(a.hash()), ob = Mox::reverseBits32(b.hash());
    return oa < ob || (oa == ob && a < b);
  };
  std::sort(keys.begin(), keys.end(), before);
  auto from = std::find_if(keys.begin(), keys.end(), [&](VlanPort const& k) { return !before(k, bookmark); });
  std::rotate(keys.begin(), from, keys.end());
  return keys;
}

// Every write that reaches the published directory, in order: "+status v",
// "-status v", "v intf = record" and "v intf deleted".
struct Writes {
  Log log;
  std::function<void()> onWrite;
  void push_back(std::string s) {
    log.push_back(std::move(s));
    // A copy runs, so a hook may clear or replace itself.
    if (onWrite) {
      std::function<void()> const hook = onWrite;
      hook();
    }
  }
  // The keys ("v intf") of the entry writes.
  Log entries() const {
    Log out;
    for (auto const& s : log) {
      if (s[0] == '+' || s[0] == '-') continue;
      auto const second = s.find(' ', s.find(' ') + 1);
      out.push_back(s.substr(0, second));
    }
    return out;
  }
};

class EntryWatch : public TestSupport::Recorder<VlanPhyIntfStatus::NotifieeConst, Writes> {
 public:
  using NotifieeConst::onIntf;
  using Recorder::Recorder;
  void onIntf(IntfId intf) override {
    VlanPhyIntfStatus const* s = notifier();
    auto e = s->intfIteratorConst(intf);
    bool const present = e && e.key() == intf;
    handled(std::to_string(s->vlanId().value()) + " " + intf.name() +
            (present ? " = " + describe(e.value()) : " deleted"));
  }
};

class DirWatch : public TestSupport::Recorder<VlanPhyIntfStatusDir::NotifieeConst, Writes> {
 public:
  using NotifieeConst::onStatus;
  explicit DirWatch(Writes& writes) : Recorder("", writes) {}
  void attach(VlanPhyIntfStatusDir const* dir) {
    notifierIs(dir);
    isRegisteredNotifieeIs(true);
    for (auto s = dir->statusIteratorConst(); s; ++s) watch(s.ptr());
  }
  void onStatus(VlanId v) override {
    VlanPhyIntfStatus const* s = notifier()->status(v);
    if (s) watch(s);
    else entries_.erase(v.value());
    handled((s ? "+status " : "-status ") + std::to_string(v.value()));
  }

 private:
  void watch(VlanPhyIntfStatus const* s) {
    Mox::Ptr<EntryWatch> w(new EntryWatch("", sink()));
    w->notifierIs(s);
    w->isRegisteredNotifieeIs(true);
    entries_[s->vlanId().value()] = w;
  }
  std::map<int, Mox::Ptr<EntryWatch>> entries_;
};

// Substitutes a time source that advances by `step` at every reading.
struct FakeNow {
  static inline double t = 0;
  static inline double step = 0;
  static double now() {
    double const r = t;
    t += step;
    return r;
  }
  FakeNow(double start, double s) {
    t = start;
    step = s;
    Mox::nowFunctionIs(&FakeNow::now);
  }
  ~FakeNow() { Mox::nowFunctionIs(nullptr); }
};

Mox::Ptr<Mox::Clock const> globalClock() { return Mox::Ptr<Mox::Clock const>(Mox::activityManager()->clock()); }

struct CodefTest : ::testing::Test {
  Mox::Ptr<VlanPhyIntfStatusDir> in = vlanPhyIntfStatusDirFactory("vlanPhyIntfStatusDirIn");
  Mox::Ptr<VlanPhyIntfStatusDir> out = vlanPhyIntfStatusDirFactory("vlanPhyIntfStatus");
  Mox::Ptr<VlanPhyIntfCodef> codef;
  Writes writes;
  Mox::Ptr<DirWatch> watch;

  void make(Mox::Ptr<Mox::Clock const> const& clock = globalClock(),
            Mox::Ptr<Mox::ActivityConfig> const& activity = Mox::ActivityConfig::emptyConfig()) {
    codef = vlanPhyIntfCodefFactory(activity, in, out, clock);
  }
  // Runs the event loop until the copier has nothing left to do.
  void settle() { ASSERT_TRUE(Mox::activityManager()->runUntilIdle(10.0)); }
  // From here on every write to the published directory is recorded.
  void watchWrites() {
    watch = new DirWatch(writes);
    watch->attach(out.ptr());
  }
  void set(int v, char const* intf, VlanPhyIntf const& value) { in->statusIs(VlanId(v))->intfIs(IntfId(intf), value); }
  // Removes an entry the way the derivation does: the status goes with its
  // last entry.
  void del(int v, char const* intf) {
    VlanPhyIntfStatus* s = in->status(VlanId(v));
    if (!s) return;
    s->intfDel(IntfId(intf));
    if (s->intfs() == 0) in->statusDel(VlanId(v));
  }
  // A case of a table of its own: fresh directories, no writes recorded.
  void freshCase() {
    in = vlanPhyIntfStatusDirFactory("in");
    out = vlanPhyIntfStatusDirFactory("out");
    writes = Writes();
  }
  void TearDown() override {
    watch = nullptr;
    codef = nullptr;
    EXPECT_TRUE(Mox::activityManager()->isIdle());
  }
};

using CodefBatch = CodefTest;

}  // namespace

// ---- construction and state

TEST_F(CodefTest, ConstructionThenEmptyBatch) {
  Mox::Ptr<Mox::ActivityConfig> activity = Mox::ActivityConfig::emptyConfig();
  make(globalClock(), activity);
  ASSERT_TRUE(codef);
  EXPECT_TRUE(codef->initialized());
  ASSERT_TRUE(codef->codefState());
  EXPECT_EQ(codef->codefState()->name(), "codefState");
  EXPECT_FALSE(codef->codefState()->idle());  // the new clock reactor's wake-up is pending
  EXPECT_EQ(codef->moxClock()->timeMin(), 0.0);
  EXPECT_EQ(codef->bookmark(), pairOf(1, ""));
  EXPECT_EQ(codef->backlogQuantum(), 0.01);
  EXPECT_EQ(codef->vlanPhyIntfStatusDirIn(), in.ptr());
  EXPECT_EQ(codef->vlanPhyIntfStatusDirOut(), out.ptr());
  EXPECT_EQ(codef->clock(), Mox::activityManager()->clock());
  EXPECT_EQ(codef->moxFwkActivity(), activity.ptr());
  EXPECT_EQ(codef->backlogs(), 0u);
  EXPECT_EQ(
      codef->updatesSeen() + codef->updatesProcessed() + codef->dispatchCount() + codef->yieldBeforeFinishingCount(),
      0u);
  EXPECT_EQ(codef->timeUsed(), 0.0);

  settle();  // one batch over an empty backlog
  EXPECT_TRUE(codef->codefState()->idle());
  EXPECT_EQ(codef->dispatchCount(), 1u);

  VlanPort const mark = pairOf(7, "Ethernet3");
  codef->bookmarkIs(mark);
  codef->doProcessBacklog();
  EXPECT_TRUE(codef->codefState()->idle());
  EXPECT_EQ(codef->dispatchCount(), 2u);
  EXPECT_EQ(codef->updatesProcessed(), 0u);
  EXPECT_EQ(codef->yieldBeforeFinishingCount(), 0u);
  EXPECT_EQ(codef->timeUsed(), 0.0);  // only the start time is read
  EXPECT_EQ(codef->bookmark(), mark);
  EXPECT_EQ(codef->moxClock()->timeMin(), Mox::timeNever);  // no wake-up asked for
}

TEST_F(CodefTest, WithoutClockPairsWaitForADirectBatch) {
  make(nullptr);
  EXPECT_EQ(codef->clock(), nullptr);
  EXPECT_TRUE(codef->codefState()->idle());  // nothing waits
  EXPECT_TRUE(Mox::activityManager()->isIdle());

  set(10, "Ethernet1", A);
  EXPECT_EQ(codef->backlogs(), 1u);
  EXPECT_FALSE(codef->codefState()->idle());
  EXPECT_TRUE(Mox::activityManager()->isIdle());  // no wake-up can be asked for

  codef->doProcessBacklog();
  EXPECT_EQ(contents(*out), contents(*in));
  EXPECT_TRUE(codef->codefState()->idle());

  // Re-running start-up with something pending reports it.
  codef->backlogIs(pairOf(10, "Ethernet2"), true);
  codef->handleInitialized();
  EXPECT_FALSE(codef->codefState()->idle());
}

TEST_F(CodefTest, CodefStateIsAndDel) {
  make(nullptr);
  Mox::Ptr<VlanPhyIntfCodefState> first = codef->codefState();
  EXPECT_EQ(codef->codefStateIs("codefState"), first);
  Mox::Ptr<VlanPhyIntfCodefState> other = codef->codefStateIs("other");
  EXPECT_NE(other, first);
  EXPECT_EQ(other->name(), "other");
  EXPECT_EQ(codef->codefState(), other.ptr());
  EXPECT_EQ(codef->codefStateDel(), other);
  EXPECT_EQ(codef->codefState(), nullptr);

  // Without a state entity the copier still works.
  set(10, "Ethernet1", A);
  codef->doProcessBacklog();
  EXPECT_EQ(contents(*out), contents(*in));
  codef->handleInitialized();
  ASSERT_TRUE(codef->codefState());
  EXPECT_TRUE(codef->codefState()->idle());
}

// ---- change detection

TEST_F(CodefTest, ChangesBetweenBatchesCollapse) {
  struct Case {
    char const* name;
    std::vector<VlanPhyIntf> changes;  // applied in turn to the input, starting from A
  };
  Case const cases[] = {
      {"bridgingIntf differs", {otherBridging}},
      {"tagOnEgress differs", {otherTag}},
      {"allowedTrafficDirection differs", {otherDirection}},
      {"change then undo", {otherBridging, A}},
      {"three changes", {otherBridging, otherTag, otherDirection}},
      {"four changes ending at the start", {otherBridging, otherTag, otherDirection, A}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    freshCase();
    make();
    set(10, "Ethernet1", A);
    set(10, "Ethernet2", A);
    settle();
    watchWrites();
    std::uint64_t const seen = codef->updatesSeen();

    for (VlanPhyIntf const& v : c.changes) set(10, "Ethernet1", v);
    bool const differs = c.changes.back() != A;
    EXPECT_EQ(codef->updatesSeen() - seen, c.changes.size());  // one per notification, kept or dropped
    EXPECT_EQ(codef->backlogs(), differs ? 1u : 0u);
    EXPECT_FALSE(codef->codefState()->idle());  // an undo does not make the copier idle before its batch

    settle();
    Log const expected = differs ? Log{"10 Ethernet1 = " + describe(c.changes.back())} : Log{};
    EXPECT_EQ(writes.log, expected);
    EXPECT_EQ(contents(*out), contents(*in));
    EXPECT_TRUE(codef->codefState()->idle());
    watch = nullptr;
    codef = nullptr;
  }
}

TEST_F(CodefTest, NoPublishedStatusAlwaysEntersTheBacklog) {
  make();
  settle();
  watchWrites();
  set(20, "Ethernet1", A);
  in->status(VlanId(20))->intfDel(IntfId("Ethernet1"));  // the input status stays, empty
  // Both notifications counted and the pair kept, though the input entry is
  // absent now.
  EXPECT_EQ(codef->updatesSeen(), 2u);
  ASSERT_TRUE(codef->backlog(pairOf(20, "Ethernet1")));
  EXPECT_EQ(codef->backlogs(), 1u);

  settle();
  EXPECT_EQ(out->status(VlanId(20)), nullptr);
  EXPECT_EQ(writes.log, (Log{"+status 20", "-status 20"}));
}

TEST_F(CodefTest, ChangeHandlingAllocatesNothingOnceThePairIsPending) {
  make();
  set(10, "Ethernet1", A);
  settle();
  VlanPhyIntfStatus* s = in->status(VlanId(10));
  s->intfIs(IntfId("Ethernet1"), otherBridging);  // enters the backlog
  {
    TestSupport::AllocationScope scope;
    s->intfIs(IntfId("Ethernet1"), otherTag);  // already pending
    EXPECT_EQ(scope.allocations(), 0u);
  }
  {
    TestSupport::AllocationScope scope;
    s->intfIs(IntfId("Ethernet1"), A);  // back to the published value: dropped
    EXPECT_EQ(scope.allocations(), 0u);
  }
  EXPECT_EQ(codef->backlogs(), 0u);
  settle();
}

// The rule of change detection, restated: right after a change of a pair
// that the copier hears, the pair is pending exactly when its VLAN has no
// published status or the internal and published values differ. It must
// hold in any order of changes and batches, from a published directory that
// starts empty, holds entries already, or is the input itself, and after a
// host took pairs out of the backlog or switched the copier off for a while.
TEST_F(CodefTest, APairIsPendingExactlyWhenItsPublishedValueDiffers) {
  enum class Start { empty, published, inputAlreadyFilled, inputIsOutput };
  VlanPhyIntf const values[] = {A, otherBridging, otherTag, otherDirection};
  char const* const intfs[] = {"Ethernet1", "Ethernet2", "Ethernet3"};
  for (Start const start : {Start::empty, Start::published, Start::inputAlreadyFilled, Start::inputIsOutput}) {
    for (bool const hostMeddles : {false, true}) {
      for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("start " + std::to_string(int(start)) + (hostMeddles ? " meddling" : "") + " seed " +
                     std::to_string(seed));
        in = vlanPhyIntfStatusDirFactory("vlanPhyIntfStatusDirIn");
        out = start == Start::inputIsOutput ? in : vlanPhyIntfStatusDirFactory("vlanPhyIntfStatus");
        std::mt19937 rng(seed);
        auto pick = [&rng](unsigned n) { return unsigned(rng() % n); };
        if (start == Start::published)
          for (int v = 1; v <= 3; ++v) out->statusIs(VlanId(v))->intfIs(IntfId(intfs[pick(3)]), values[pick(4)]);
        if (start == Start::inputAlreadyFilled)
          for (int v = 1; v <= 3; ++v) set(v, intfs[pick(3)], values[pick(4)]);
        make(nullptr);
        codef->backlogQuantumIs(0);  // one pair per batch
        bool heard = true;
        for (int step = 0; step < 400; ++step) {
          int const v = 1 + int(pick(3));
          char const* const intf = intfs[pick(3)];
          unsigned const op = pick(hostMeddles ? 10 : 8);
          std::uint64_t const seen = codef->updatesSeen();
          if (op < 4) {
            set(v, intf, values[op]);
          } else if (op < 6) {
            del(v, intf);
          } else if (op < 8) {
            codef->doProcessBacklog();
            continue;
          } else if (op == 8) {
            codef->backlogDel(pairOf(v, intf));
            continue;
          } else {
            heard = !heard;
            codef->hasNotificationActiveIs(heard);
            continue;
          }
          // What changed nothing (or went unheard) is not looked at.
          if (codef->updatesSeen() == seen) continue;
          VlanPhyIntfStatus const* published = out->status(VlanId(v));
          VlanPhyIntfStatus const* internal = in->status(VlanId(v));
          VlanPhyIntf const now = internal ? internal->intf(IntfId(intf)) : VlanPhyIntf();
          // A directory that is both holds the internal value itself (its
          // status may be gone with its last entry by now).
          bool const differs = out != in && (!published || published->intf(IntfId(intf)) != now);
          ASSERT_EQ(codef->backlog(pairOf(v, intf)) != nullptr, differs) << "step " << step << " " << v << " " << intf;
        }
        codef->hasNotificationActiveIs(true);
        while (codef->backlogs() != 0) codef->doProcessBacklog();
        // With nothing lost, the batches leave the published directory
        // equal to the internal one.
        if (!hostMeddles && start != Start::published) {
          EXPECT_EQ(contents(*out), contents(*in));
        }
        codef = nullptr;
      }
    }
  }
}

TEST_F(CodefTest, BacklogValueIsNotAPresenceFlag) {
  make(nullptr);
  VlanPort const vp = pairOf(10, "Ethernet1");
  codef->backlogIs(vp, true);
  codef->backlogIs(vp, false);
  ASSERT_TRUE(codef->backlog(vp));
  EXPECT_FALSE(codef->backlog(vp)->value());
  EXPECT_EQ(codef->backlogs(), 1u);
  EXPECT_TRUE(codef->backlogDel(vp));
  EXPECT_FALSE(codef->backlogDel(vp));

  codef->backlogIs(pairOf(10, "Ethernet2"), true);
  codef->backlogIs(pairOf(11, "Ethernet2"), true);
  auto it = codef->backlogIterator();
  VlanPort const firstKey = it.key();
  EXPECT_TRUE(codef->backlogDel(it));
  EXPECT_EQ(codef->backlog(firstKey), nullptr);
  codef->backlogDelAll();
  EXPECT_EQ(codef->backlogs(), 0u);
}

// ---- reactors

TEST_F(CodefTest, PerVlanReactorsFollowTheInputAndAddNothing) {
  make();
  in->statusIs(VlanId(10));
  VlanPhyIntfCodef::MoxVlanPhyIntfStatus* r = codef->moxVlanPhyIntfStatus(VlanId(10));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->initialized());
  EXPECT_EQ(codef->vlanPhyIntfStatus(VlanId(10)), in->status(VlanId(10)));

  // Replacing the watched status, even by one with entries, adds nothing.
  Mox::Ptr<VlanPhyIntfStatusDir> other = vlanPhyIntfStatusDirFactory("other");
  other->statusIs(VlanId(10))->intfIs(IntfId("Ethernet1"), A);
  EXPECT_EQ(codef->vlanPhyIntfStatusIs(other->status(VlanId(10))).ptr(), r);
  EXPECT_EQ(codef->vlanPhyIntfStatus(VlanId(10)), other->status(VlanId(10)));
  codef->vlanPhyIntfStatusIs(other->status(VlanId(10)));
  EXPECT_EQ(codef->backlogs(), 0u);
  EXPECT_EQ(codef->updatesSeen(), 0u);

  // A null status is refused and changes nothing.
  try {
    codef->vlanPhyIntfStatusIs(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (Mox::RangeException const& e) {
    EXPECT_EQ(e.message(),
              "null _vlanPhyIntfStatus parameter to mutator for Durmel::VlanPhyIntfCodef::vlanPhyIntfStatus not "
              "allowed\"");
  }
  EXPECT_EQ(codef->vlanPhyIntfStatuses(), 1u);

  // The input directory's changes reconcile the reactors.
  in->statusIs(VlanId(20));
  in->statusDel(VlanId(10));
  std::vector<int> vlans;
  for (auto it = codef->vlanPhyIntfStatusIteratorConst(); it; ++it) {
    EXPECT_EQ(it.ptr(), in->status(it.key()));
    vlans.push_back(it.key().value());
  }
  EXPECT_EQ(vlans, std::vector<int>{20});
  EXPECT_EQ(codef->vlanPhyIntfStatusDel(VlanId(99)), nullptr);
  auto it = codef->vlanPhyIntfStatusIterator();
  EXPECT_EQ(codef->vlanPhyIntfStatusDel(it).ptr(), in->status(VlanId(20)));
  EXPECT_EQ(codef->vlanPhyIntfStatuses(), 0u);

  // Another input directory: the reactors follow its statuses; none: all go.
  codef->vlanPhyIntfStatusDirInIs(other);
  EXPECT_EQ(codef->vlanPhyIntfStatusDirIn(), other.ptr());
  EXPECT_EQ(codef->vlanPhyIntfStatuses(), 1u);
  EXPECT_EQ(codef->vlanPhyIntfStatus(VlanId(10)), other->status(VlanId(10)));
  codef->moxVlanPhyIntfStatusDirIn()->notifierIs(nullptr);  // watching nothing leaves no status to watch
  EXPECT_EQ(codef->vlanPhyIntfStatuses(), 0u);
  codef->moxVlanPhyIntfStatusDirIn()->notifierIs(other);
  EXPECT_EQ(codef->vlanPhyIntfStatuses(), 1u);
  codef->vlanPhyIntfStatusDirInDel();
  EXPECT_EQ(codef->vlanPhyIntfStatusDirIn(), nullptr);
  EXPECT_EQ(codef->vlanPhyIntfStatuses(), 0u);
  EXPECT_EQ(other->status(VlanId(10))->moxNotifiees().count(), 0u);
  EXPECT_EQ(codef->backlogs(), 0u);
  settle();
}

TEST_F(CodefTest, OneDirectoryAsInputAndOutputPublishesNothing) {
  out = in;
  make();
  set(10, "Ethernet1", A);
  del(10, "Ethernet1");
  set(20, "Ethernet2", otherTag);
  Table const before = contents(*in);
  EXPECT_EQ(codef->backlogs(), 0u);  // every entry already "published"
  settle();
  EXPECT_EQ(contents(*in), before);
}

TEST_F(CodefTest, NonEmptyInputAtConstruction) {
  set(10, "Ethernet1", A);
  set(20, "Ethernet2", A);
  make();
  EXPECT_EQ(codef->vlanPhyIntfStatuses(), 2u);
  for (auto it = codef->moxVlanPhyIntfStatusIterator(); it; ++it) EXPECT_TRUE(it->initialized());
  EXPECT_EQ(codef->backlogs(), 0u);  // existing entries are not changes

  set(10, "Ethernet1", otherTag);
  set(20, "Ethernet3", A);
  del(20, "Ethernet2");
  EXPECT_EQ(codef->updatesSeen(), 3u);
  settle();
  // Only what changed was copied.
  EXPECT_EQ(contents(*out), (Table{{{10, "Ethernet1"}, otherTag}, {{20, "Ethernet3"}, A}}));
}

TEST_F(CodefTest, BrokenInvariantsAreSkippedOrRepairedNeverFatal) {
  make();
  settle();
  // Each broken invariant is reported once, on the host's sink.
  std::ostringstream reports;
  Mox::invariantSinkIs(&reports);
  struct SinkReset {
    ~SinkReset() { Mox::invariantSinkIs(nullptr); }
  } const sinkReset;
  std::uint64_t const failuresBefore = Mox::invariantFailures();
  // Copier not initialized: changes are ignored.
  codef->initializedIs(false);
  set(10, "Ethernet1", A);
  EXPECT_EQ(codef->updatesSeen(), 0u);
  EXPECT_EQ(codef->backlogs(), 0u);
  EXPECT_EQ(reports.str(), "Failed(vlanPhyIntfCodef()->initialized_) VLAN 10 intf Ethernet1 ignored\n");
  reports.str("");
  // A reactor made meanwhile starts uninitialized and is initialized on its
  // first change.
  in->statusIs(VlanId(30));
  ASSERT_TRUE(codef->moxVlanPhyIntfStatus(VlanId(30)));
  EXPECT_FALSE(codef->moxVlanPhyIntfStatus(VlanId(30))->initialized());
  codef->initializedIs(true);
  set(30, "Ethernet1", A);
  EXPECT_TRUE(codef->moxVlanPhyIntfStatus(VlanId(30))->initialized());
  EXPECT_EQ(codef->updatesSeen(), 1u);
  EXPECT_TRUE(codef->backlog(pairOf(30, "Ethernet1")));

  // A reactor pointed at another VLAN's status: its changes are ignored.
  Mox::Ptr<VlanPhyIntfStatusDir> other = vlanPhyIntfStatusDirFactory("other");
  Mox::Ptr<VlanPhyIntfStatus> foreign = other->statusIs(VlanId(40));
  codef->moxVlanPhyIntfStatus(VlanId(10))->notifierIs(foreign);
  foreign->intfIs(IntfId("Ethernet1"), A);
  EXPECT_EQ(codef->updatesSeen(), 1u);
  EXPECT_EQ(codef->backlogs(), 1u);
  EXPECT_EQ(reports.str(),
            "Failed(vlanPhyIntfCodef()->moxVlanPhyIntfStatus( vlanId ) == this) reactor of VLAN 10 heard VLAN 40, "
            "intf Ethernet1 ignored\n");
  EXPECT_EQ(Mox::invariantFailures() - failuresBefore, 2u);
  settle();
}

TEST_F(CodefTest, NotificationSwitchZombiesAndActivity) {
  make();
  codef->hasNotificationActiveIs(false);
  set(10, "Ethernet1", A);
  EXPECT_EQ(codef->updatesSeen(), 0u);
  EXPECT_EQ(codef->vlanPhyIntfStatuses(), 0u);  // the directory reactor is off too
  codef->hasNotificationActiveIs(true);
  codef->vlanPhyIntfStatusDirInIs(nullptr);
  codef->vlanPhyIntfStatusDirInIs(in);  // a new reactor reconciles at once
  set(10, "Ethernet1", otherTag);
  EXPECT_EQ(codef->updatesSeen(), 1u);

  codef->moxDoZombieReactors(true);
  EXPECT_TRUE(codef->moxVlanPhyIntfStatus(VlanId(10))->moxMarkedForDeletion());
  set(10, "Ethernet1", otherDirection);
  EXPECT_EQ(codef->updatesSeen(), 1u);
  codef->moxDoZombieReactors(false);
  set(10, "Ethernet1", A);
  EXPECT_EQ(codef->updatesSeen(), 2u);

  Mox::Ptr<Mox::ActivityConfig> activity = Mox::ActivityConfig::ActivityConfigIs("codef");
  codef->moxFwkActivityIs(activity);
  EXPECT_EQ(codef->moxFwkActivity(), activity.ptr());
  EXPECT_EQ(codef->moxVlanPhyIntfStatusDirIn()->moxFwkActivity(), activity.ptr());
  EXPECT_EQ(codef->moxClock()->moxFwkActivity(), activity.ptr());
  EXPECT_EQ(codef->moxVlanPhyIntfStatus(VlanId(10))->moxFwkActivity(), activity.ptr());
  settle();
  EXPECT_EQ(contents(*out), contents(*in));
}

TEST_F(CodefTest, ClockReactorDeferredDelivery) {
  struct Case {
    Mox::AttributeId pending;
    bool runsBatch;
  };
  Case const cases[] = {{258, true}, {-1, true}, {-2, true}, {7, false}, {-3, false}, {0, false}};
  Mox::Ptr<Mox::Clock> privateClock(new Mox::Clock("private"));
  Mox::Ptr<Mox::ActivityConfig> empty = Mox::ActivityConfig::emptyConfig();
  make(privateClock, empty);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.pending);
    std::uint64_t const before = codef->dispatchCount();
    codef->moxClock()->moxPendingAttributeIdIs(c.pending);
    codef->moxClock()->handleNotification(empty.ptr());
    EXPECT_EQ(codef->dispatchCount() - before, c.runsBatch ? 1u : 0u);
    EXPECT_EQ(codef->moxClock()->moxPendingAttributeId(), Mox::attributeIdNone);
  }

  // In an activity, onTime is deferred and the loop runs the batch.
  Mox::Ptr<Mox::ActivityConfig> activity = Mox::ActivityConfig::ActivityConfigIs("codef");
  codef->moxFwkActivityIs(activity);
  std::uint64_t const before = codef->dispatchCount();
  codef->moxClock()->onTime();
  EXPECT_EQ(codef->dispatchCount(), before);
  EXPECT_EQ(codef->moxClock()->moxPendingAttributeId(), Mox::Clock::attrIdTime);
  settle();
  EXPECT_EQ(codef->dispatchCount(), before + 1);

  // Marked for deletion, onTime does nothing.
  codef->moxFwkActivityIs(empty);
  codef->moxDoZombieReactors(true);
  codef->moxClock()->onTime();
  EXPECT_EQ(codef->dispatchCount(), before + 1);
  codef->moxDoZombieReactors(false);
}

TEST_F(CodefTest, ClockIsRepointsWithABatch) {
  Mox::Ptr<Mox::Clock> first(new Mox::Clock("first"));
  Mox::Ptr<Mox::Clock> second(new Mox::Clock("second"));
  make(first);
  EXPECT_EQ(codef->dispatchCount(), 0u);  // watching a clock starts nothing
  codef->clockIs(first);
  EXPECT_EQ(codef->dispatchCount(), 0u);
  codef->clockIs(second);
  EXPECT_EQ(codef->clock(), second.ptr());
  EXPECT_EQ(codef->dispatchCount(), 1u);
  EXPECT_EQ(first->moxNotifiees().count(), 0u);

  codef->moxClock()->notifierIs(in);  // not a clock: watches nothing
  EXPECT_EQ(codef->clock(), nullptr);
  EXPECT_EQ(codef->dispatchCount(), 1u);
  codef->clockDel();
  EXPECT_EQ(codef->moxClock(), nullptr);
  codef->clockIs(first);  // a new reactor
  EXPECT_EQ(codef->clock(), first.ptr());
  EXPECT_EQ(codef->dispatchCount(), 1u);
}

TEST_F(CodefTest, DestructionLeavesInputsAndOutputAsTheyWere) {
  std::uint32_t const clockNotifiees = Mox::activityManager()->clock()->moxNotifiees().count();
  make();
  set(10, "Ethernet1", A);
  settle();
  set(10, "Ethernet2", A);  // pending when the copier goes
  Table const published = contents(*out);
  EXPECT_EQ(in->moxNotifiees().count(), 1u);
  EXPECT_EQ(in->status(VlanId(10))->moxNotifiees().count(), 1u);
  codef = nullptr;
  EXPECT_EQ(in->moxNotifiees().count(), 0u);
  EXPECT_EQ(in->status(VlanId(10))->moxNotifiees().count(), 0u);
  EXPECT_EQ(Mox::activityManager()->clock()->moxNotifiees().count(), clockNotifiees);
  EXPECT_EQ(contents(*out), published);
}

// ---- batches

TEST_F(CodefBatch, LoopDrivesTheCopierToIdleInEveryActivity) {
  struct Case {
    char const* name;
    Mox::Ptr<Mox::ActivityConfig> activity;
  };
  Case const cases[] = {{"empty", Mox::ActivityConfig::emptyConfig()},
                        {"deferring", Mox::ActivityConfig::ActivityConfigIs("codef")},
                        {"none", nullptr}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    in = vlanPhyIntfStatusDirFactory("in");
    out = vlanPhyIntfStatusDirFactory("out");
    make(globalClock(), c.activity);
    set(10, "Ethernet1", A);
    set(10, "Ethernet2", otherTag);
    set(20, "Ethernet1", otherDirection);
    settle();
    EXPECT_EQ(contents(*out), contents(*in));
    set(10, "Ethernet1", otherBridging);
    del(10, "Ethernet2");
    del(20, "Ethernet1");
    settle();
    EXPECT_EQ(contents(*out), contents(*in));
    EXPECT_EQ(out->status(VlanId(20)), nullptr);
    EXPECT_TRUE(codef->codefState()->idle());
    EXPECT_EQ(codef->updatesProcessed(), 6u);
    codef = nullptr;
  }
}

TEST_F(CodefBatch, DeletionsAreCopied) {
  struct Case {
    char const* name;
    std::function<void(CodefTest&)> change;
    Table expected;
  };
  Case const cases[] = {
      {"one of two entries goes", [](CodefTest& t) { t.del(10, "Ethernet1"); }, {{{10, "Ethernet2"}, A}}},
      {"the last entries go",
       [](CodefTest& t) {
         t.del(10, "Ethernet1");
         t.del(10, "Ethernet2");
       },
       {}},
      {"the VLAN goes with one pair pending",
       [](CodefTest& t) {
         t.set(10, "Ethernet1", otherTag);
         t.in->statusDel(VlanId(10));
       },
       {{{10, "Ethernet2"}, A}}},
      {"the VLAN goes with all pairs pending",
       [](CodefTest& t) {
         t.set(10, "Ethernet1", otherTag);
         t.set(10, "Ethernet2", otherTag);
         t.in->statusDel(VlanId(10));
       },
       {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    in = vlanPhyIntfStatusDirFactory("in");
    out = vlanPhyIntfStatusDirFactory("out");
    make();
    set(10, "Ethernet1", A);
    set(10, "Ethernet2", A);
    settle();
    c.change(*this);
    settle();
    EXPECT_EQ(contents(*out), c.expected);
    EXPECT_EQ(out->status(VlanId(10)) != nullptr, !c.expected.empty());
    codef = nullptr;
  }
}

TEST_F(CodefBatch, ZeroQuantumTakesOneElementPerBatch) {
  make();
  set(10, "Ethernet9", A);
  settle();
  watchWrites();
  codef->backlogQuantumIs(0.0);
  std::vector<VlanPort> const keys = {pairOf(10, "Ethernet1"), pairOf(10, "Ethernet2"), pairOf(11, "Ethernet1")};
  for (VlanPort const& k : keys) set(k.vlanId().value(), k.intf().name().c_str(), A);
  std::vector<VlanPort> const order = batchOrder(keys, codef->bookmark());
  std::uint64_t const dispatched = codef->dispatchCount();

  for (int batch = 0; batch < 3; ++batch) {
    SCOPED_TRACE(batch);
    codef->moxClock()->timeMinIs(Mox::timeNever);
    codef->doProcessBacklog();
    ASSERT_EQ(writes.entries().size(), batch + 1u);
    EXPECT_EQ(writes.entries().back(), label(order[batch]));
    bool const last = batch == 2;
    EXPECT_EQ(codef->yieldBeforeFinishingCount(), last ? 2u : batch + 1u);
    EXPECT_EQ(codef->bookmark(), order[last ? 2 : batch + 1]);
    EXPECT_EQ(codef->moxClock()->timeMin(), last ? Mox::timeNever : 0.0);  // wake-up asked for on a stop
    EXPECT_EQ(codef->codefState()->idle(), last);
  }
  EXPECT_EQ(codef->dispatchCount() - dispatched, 3u);
  EXPECT_EQ(codef->updatesProcessed(), 4u);
  EXPECT_EQ(contents(*out), contents(*in));
}

TEST_F(CodefBatch, BookmarkedElementRemovedBeforeTheNextBatch) {
  std::vector<VlanPort> const keys = {pairOf(10, "Ethernet1"), pairOf(10, "Ethernet2"), pairOf(10, "Ethernet3")};
  make();
  for (VlanPort const& k : keys) set(10, k.intf().name().c_str(), A);
  settle();
  watchWrites();
  codef->backlogQuantumIs(0.0);
  for (VlanPort const& k : keys) set(10, k.intf().name().c_str(), otherTag);
  std::vector<VlanPort> const order = batchOrder(keys, codef->bookmark());

  codef->doProcessBacklog();
  ASSERT_EQ(codef->bookmark(), order[1]);
  set(10, order[1].intf().name().c_str(), A);  // undone: out of the backlog
  EXPECT_EQ(codef->backlog(order[1]), nullptr);
  codef->doProcessBacklog();
  EXPECT_EQ(writes.entries(), (Log{label(order[0]), label(order[2])}));
  EXPECT_TRUE(codef->codefState()->idle());
  EXPECT_EQ(contents(*out), contents(*in));
  settle();
}

TEST_F(CodefBatch, OneBatchRunsFromTheBookmarkToTheEndThenFromTheStart) {
  std::vector<VlanPort> keys;
  for (char const* intf : {"Ethernet1", "Ethernet2", "Ethernet3"})
    for (int v : {10, 11}) keys.push_back(pairOf(v, intf));
  std::vector<VlanPort> const sorted = batchOrder(keys, pairOf(1, ""));
  struct Case {
    char const* name;
    VlanPort bookmark;
  };
  Case const cases[] = {{"default bookmark", VlanPort()},
                        {"bookmark on an element", sorted[3]},
                        {"bookmark on a key not pending", pairOf(12, "Ethernet7")}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    freshCase();
    make(nullptr);
    watchWrites();
    for (VlanPort const& k : keys) set(k.vlanId().value(), k.intf().name().c_str(), A);
    codef->bookmarkIs(c.bookmark);
    codef->backlogQuantumIs(1e9);
    codef->doProcessBacklog();
    Log expected;
    for (VlanPort const& k : batchOrder(keys, c.bookmark)) expected.push_back(label(k));
    EXPECT_EQ(writes.entries(), expected);
    EXPECT_EQ(codef->backlogs(), 0u);
    EXPECT_EQ(codef->bookmark(), c.bookmark);
    watch = nullptr;
    codef = nullptr;
  }
}

TEST_F(CodefBatch, TimeBudgetBoundsEachBatch) {
  // Time advances by `step` at every reading; each batch reads it at its
  // start and once before each element.
  struct Case {
    double quantum;
    double step;
    int pending;
    std::vector<std::uint64_t> sizes;
    double timeUsed;
  };
  Case const cases[] = {
      {2.5, 1.0, 5, {2, 2, 1}, 3 + 3 + 1},  // a stop costs the reading that found the budget spent
      {10.0, 1.0, 4, {4}, 4},               // all in one batch
      {1.0, 1.0, 3, {1, 1, 1}, 2 + 2 + 1},  // the first element goes whatever the budget
      {0.0, 0.0, 3, {1, 1, 1}, 0},          // no time passes, yet a zero budget stops
      {-1.0, 1.0, 2, {1, 1}, 2 + 1},        // a negative budget still makes progress
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.quantum);
    freshCase();
    make(nullptr);
    watchWrites();
    std::vector<VlanPort> keys;
    for (int i = 1; i <= c.pending; ++i) {
      std::string const intf = "Ethernet" + std::to_string(i);
      set(10, intf.c_str(), A);
      keys.push_back(pairOf(10, intf.c_str()));
    }
    codef->backlogQuantumIs(c.quantum);
    std::vector<std::uint64_t> sizes;
    {
      FakeNow fake(1000.0, c.step);
      for (int guard = 0; codef->backlogs() && guard < 10; ++guard) {
        std::uint64_t const before = codef->updatesProcessed();
        codef->doProcessBacklog();
        sizes.push_back(codef->updatesProcessed() - before);
        EXPECT_EQ(codef->codefState()->idle(), codef->backlogs() == 0u);
      }
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(codef->timeUsed(), c.timeUsed);
    EXPECT_EQ(codef->dispatchCount(), c.sizes.size());
    EXPECT_EQ(codef->yieldBeforeFinishingCount(), c.sizes.size() - 1);
    Log expected;
    for (VlanPort const& k : batchOrder(keys, VlanPort())) expected.push_back(label(k));
    EXPECT_EQ(writes.entries(), expected);  // resuming at each bookmark keeps the order
    watch = nullptr;
    codef = nullptr;
  }
}

TEST_F(CodefBatch, BeforeInitializedABatchDoesNothing) {
  make(nullptr);
  set(10, "Ethernet1", A);
  codef->initializedIs(false);
  codef->doProcessBacklog();
  EXPECT_EQ(codef->backlogs(), 1u);
  EXPECT_EQ(codef->dispatchCount() + codef->updatesProcessed() + codef->yieldBeforeFinishingCount(), 0u);
  EXPECT_EQ(codef->timeUsed(), 0.0);
  EXPECT_FALSE(codef->codefState()->idle());
  EXPECT_EQ(out->statuses(), 0u);
}

TEST_F(CodefBatch, MissingDirectories) {
  // No published directory: pending pairs are dropped.
  Mox::Ptr<VlanPhyIntfStatusDir> published = out;
  out = nullptr;
  make(nullptr);
  set(10, "Ethernet1", A);
  codef->doProcessBacklog();
  EXPECT_EQ(codef->backlogs(), 0u);
  EXPECT_EQ(codef->updatesProcessed(), 1u);
  EXPECT_TRUE(codef->codefState()->idle());

  // No input directory: pending pairs are deleted from the published one.
  out = published;
  out->statusIs(VlanId(10))->intfIs(IntfId("Ethernet1"), A);
  out->statusIs(VlanId(10))->intfIs(IntfId("Ethernet2"), A);
  codef = vlanPhyIntfCodefFactory(Mox::ActivityConfig::emptyConfig(), nullptr, out, nullptr);
  codef->doAddToBacklog(pairOf(10, "Ethernet1"));
  codef->doProcessBacklog();
  EXPECT_EQ(contents(*out), (Table{{{10, "Ethernet2"}, A}}));
  codef->doAddToBacklog(pairOf(10, "Ethernet2"));
  codef->doProcessBacklog();
  EXPECT_EQ(out->statuses(), 0u);
}

TEST_F(CodefBatch, AnObserverMayLetGoOfTheCopierDuringABatch) {
  make();
  settle();
  codef->backlogQuantumIs(1e9);
  watchWrites();
  writes.onWrite = [this] { codef = nullptr; };
  set(10, "Ethernet1", A);
  set(10, "Ethernet2", A);
  set(11, "Ethernet1", A);
  settle();
  EXPECT_EQ(codef, nullptr);
  EXPECT_EQ(contents(*out), contents(*in));  // the batch ran to its end
}

// A batch looks the next pair's statuses up ahead of its copy; an observer
// of the copy before it may remove or replace either of them meanwhile, and
// the next copy still goes to the directories as they are then.
TEST_F(CodefBatch, AnObserverMayReplaceTheNextPairsStatusesDuringABatch) {
  enum class Change { publishedRemoved, publishedReplaced, inputRemoved, inputReplaced };
  for (Change const change :
       {Change::publishedRemoved, Change::publishedReplaced, Change::inputRemoved, Change::inputReplaced}) {
    SCOPED_TRACE(static_cast<int>(change));
    in = vlanPhyIntfStatusDirFactory("vlanPhyIntfStatusDirIn");
    out = vlanPhyIntfStatusDirFactory("vlanPhyIntfStatus");
    writes = Writes();
    make(nullptr);
    codef->backlogQuantumIs(1e9);
    std::vector<VlanPort> keys;
    for (int v = 10; v < 14; ++v) {
      set(v, "Ethernet1", A);
      set(v, "Ethernet2", A);
      keys.push_back(pairOf(v, "Ethernet1"));
    }
    codef->doProcessBacklog();
    for (VlanPort const& k : keys) set(k.vlanId().value(), "Ethernet1", otherTag);
    std::vector<VlanPort> const order = batchOrder(keys, codef->bookmark());
    int const next = order[1].vlanId().value();
    watchWrites();
    bool changed = false;
    writes.onWrite = [&] {
      if (changed) return;
      changed = true;
      switch (change) {
        case Change::publishedRemoved: out->statusDel(VlanId(next)); break;
        case Change::publishedReplaced:
          out->statusDel(VlanId(next));
          out->statusIs(VlanId(next))->intfIs(IntfId("Ethernet3"), A);
          break;
        case Change::inputRemoved:
          del(next, "Ethernet1");
          del(next, "Ethernet2");
          break;
        case Change::inputReplaced:
          in->statusDel(VlanId(next));
          set(next, "Ethernet1", otherDirection);
          break;
      }
    };
    codef->doProcessBacklog();
    EXPECT_EQ(codef->backlogs(), 0u);
    Table want = contents(*in);
    if (change == Change::publishedRemoved) want.erase({next, "Ethernet2"});  // the host took it
    if (change == Change::publishedReplaced) {
      want.erase({next, "Ethernet2"});
      want[{next, "Ethernet3"}] = A;
    }
    if (change == Change::inputReplaced) want[{next, "Ethernet2"}] = A;  // no change told of it
    EXPECT_EQ(contents(*out), want);
    watch = nullptr;
    codef = nullptr;
  }
}

TEST_F(CodefBatch, AnObserverMayUndoAPendingChangeDuringABatch) {
  std::vector<VlanPort> const keys = {pairOf(10, "Ethernet1"), pairOf(10, "Ethernet2"), pairOf(10, "Ethernet3")};
  make();
  for (VlanPort const& k : keys) set(10, k.intf().name().c_str(), A);
  settle();
  codef->backlogQuantumIs(1e9);
  for (VlanPort const& k : keys) set(10, k.intf().name().c_str(), otherTag);
  std::vector<VlanPort> const order = batchOrder(keys, codef->bookmark());
  watchWrites();
  // The first write undoes the element the batch is about to visit.
  writes.onWrite = [this, &order] {
    writes.onWrite = nullptr;
    set(10, order[1].intf().name().c_str(), A);
  };
  std::uint64_t const processed = codef->updatesProcessed();
  codef->doProcessBacklog();
  EXPECT_EQ(writes.entries(), (Log{label(order[0]), label(order[2])}));
  EXPECT_EQ(codef->updatesProcessed() - processed, 2u);
  EXPECT_EQ(contents(*out), contents(*in));
  settle();
}

namespace {
std::string ethernet(int p) { return "Ethernet" + std::to_string(p); }
}  // namespace

TEST_F(CodefBatch, AGrownBacklogDrainsAndALatePairGoesOutInTheNextBatch) {
  make(nullptr);
  for (int v = 1; v <= 40; ++v)
    for (int p = 1; p <= 100; ++p) set(v, ethernet(p).c_str(), A);
  ASSERT_EQ(codef->backlogs(), 4000u);
  EXPECT_GE(codef->backlogSlots(), 4000u);
  codef->backlogQuantumIs(1e9);
  codef->doProcessBacklog();
  EXPECT_EQ(codef->backlogs(), 0u);
  EXPECT_EQ(contents(*out), contents(*in));
  EXPECT_LE(codef->backlogSlots(), 256u);  // drained, the backlog let its storage go

  watchWrites();
  set(4000, "Ethernet7", otherTag);
  ASSERT_EQ(codef->backlogs(), 1u);
  codef->doProcessBacklog();
  EXPECT_EQ(writes.log, (Log{"+status 4000", "4000 Ethernet7 = " + describe(otherTag)}));
  EXPECT_EQ(codef->backlogs(), 0u);
  EXPECT_TRUE(codef->codefState()->idle());
  EXPECT_EQ(codef->updatesProcessed(), 4001u);
  EXPECT_EQ(contents(*out), contents(*in));
}

// Thousands of pairs pending, all undone (the backlog shrinks), a few
// pending again, then batches that stop on their budget, with more undone
// between them: each
// batch goes on from its bookmark in collection order, and every pair still
// pending is written exactly once.
TEST_F(CodefBatch, BudgetStopsInAGrownThenShrunkBacklogResumeWithoutSkipOrRepeat) {
  make(nullptr);
  std::vector<VlanPort> keys;
  for (int v = 1; v <= 40; ++v)
    for (int p = 1; p <= 100; ++p) {
      set(v, ethernet(p).c_str(), A);
      keys.push_back(pairOf(v, ethernet(p).c_str()));
    }
  codef->backlogQuantumIs(1e9);
  codef->doProcessBacklog();
  for (VlanPort const& k : keys) set(k.vlanId().value(), k.intf().name().c_str(), otherTag);
  std::size_t const grown = codef->backlogSlots();
  ASSERT_EQ(codef->backlogs(), keys.size());

  // Undo every change (the emptied backlog lets its storage go), then make
  // every 20th again: 200 pairs pending in a small backlog.
  for (VlanPort const& k : keys) set(k.vlanId().value(), k.intf().name().c_str(), A);
  ASSERT_EQ(codef->backlogs(), 0u);
  std::vector<VlanPort> pending;
  for (std::size_t i = 0; i < keys.size(); i += 20) {
    pending.push_back(keys[i]);
    set(keys[i].vlanId().value(), keys[i].intf().name().c_str(), otherTag);
  }
  ASSERT_EQ(codef->backlogs(), pending.size());
  EXPECT_LT(codef->backlogSlots(), grown / 4);

  watchWrites();
  FakeNow fake(0.0, 1.0);  // one unit per reading
  codef->backlogQuantumIs(12.5);
  Log written;
  std::mt19937 rng(3);
  for (int guard = 0; !pending.empty() && guard < 1000; ++guard) {
    std::vector<VlanPort> const expected = batchOrder(pending, codef->bookmark());
    writes.log.clear();
    std::uint64_t const before = codef->updatesProcessed();
    codef->doProcessBacklog();
    std::size_t const done = codef->updatesProcessed() - before;
    ASSERT_GE(done, 1u);
    Log const batch = writes.entries();
    ASSERT_EQ(batch.size(), done);
    for (std::size_t i = 0; i < done; ++i) ASSERT_EQ(batch[i], label(expected[i])) << "batch " << guard;
    written.insert(written.end(), batch.begin(), batch.end());
    pending.assign(expected.begin() + static_cast<std::ptrdiff_t>(done), expected.end());
    if (pending.empty()) break;
    EXPECT_EQ(codef->bookmark(), pending.front());  // stopped on the budget, at the next pair
    // Between batches another pair or two is undone, the bookmarked one
    // among them now and then.
    for (int n = static_cast<int>(rng() % 3); n > 0 && pending.size() > 1; --n) {
      std::size_t const i = rng() % 4 == 0 ? 0 : rng() % pending.size();
      VlanPort const k = pending[i];
      set(k.vlanId().value(), k.intf().name().c_str(), A);
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
    ASSERT_EQ(codef->backlogs(), pending.size());
  }
  EXPECT_TRUE(pending.empty());
  EXPECT_GE(codef->yieldBeforeFinishingCount(), 5u);
  std::vector<std::string> sorted = written;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());  // none twice
  EXPECT_TRUE(codef->codefState()->idle());
  EXPECT_EQ(contents(*out), contents(*in));
}

TEST_F(CodefTest, TraceTexts) {
  std::ostringstream sink;
  Mox::traceSinkIs(&sink);
  Mox::traceLevelIs("Durmel", 9);
  make();
  set(10, "Ethernet1", A);
  settle();
  Mox::traceLevelIs("Durmel", -1);
  Mox::traceSinkIs(nullptr);
  std::string const text = sink.str();
  for (char const* expected : {
           "Durmel/8 <unknown> Durmel:",
           "handleInitialized: void Durmel::VlanPhyIntfCodef::handleInitialized()\n",
           "handleInitialized: VlanPhyIntfCodef::handleInitialized idleIs 0\n",
           "handleInitialized: void Durmel::VlanPhyIntfCodef::MoxVlanPhyIntfStatus::handleInitialized()\n",
           "handleVlanPhyIntf: void Durmel::VlanPhyIntfCodef::MoxVlanPhyIntfStatus::handleVlanPhyIntf(Kavro::IntfId)\n",
           "doAddToBacklog: VlanPhyIntfCodef::doAddToBacklog idleIs 0\n",
           "doProcessBacklog: void Durmel::VlanPhyIntfCodef::doProcessBacklog()\n",
           "doProcessBacklog: VlanPhyIntfCodef::doProcessBacklog idleIs 1\n",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}
