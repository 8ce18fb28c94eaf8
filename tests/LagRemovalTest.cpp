// A LAG's port status leaving a VLAN: its members' entries go one after
// another, each with its own notification and traces, in member order, also
// when a notifiee changes the membership in the middle of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "DerivationHarness.h"
#include "Recorder.h"

namespace {

using namespace TestSupport;

// Records the interfaces the internal status of a VLAN announces, as
// "intf <name>".
struct InternalWatch : Recorder<Durmel::VlanPhyIntfStatus::NotifieeConst> {
  using NotifieeConst::onIntf;
  using Recorder::Recorder;
  void onIntf(IntfId intf) override { handled(intf.name()); }
};

Mox::Ptr<InternalWatch> watchInternal(Host& h, std::uint16_t vlan, Log& log) {
  return watch<InternalWatch>(h.libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(vlan)), "intf", log);
}

Log announced(std::vector<std::string> const& intfs) {
  Log out;
  for (auto const& i : intfs) out.push_back("intf " + i);
  return out;
}

std::vector<std::string> members(Host& h, char const* lag) {
  std::vector<std::string> out;
  for (auto m = h.lag(lag)->memberIteratorConst(); m; ++m) out.push_back(m->intfId().name());
  return out;
}

std::string deletions(std::vector<std::string> const& names, char const* lag) {
  std::string out;
  for (auto const& n : names) out += "Deleting VlanPhyIntf for 10," + n + " bridgingIntf " + lag + "\n";
  return out;
}

// The level-1 deletion records in the order they were written.
std::string deletionRecords(TraceCapture const& trace) {
  std::string out;
  std::istringstream in(trace.text.str());
  for (std::string line; std::getline(in, line);)
    if (auto at = line.find("Deleting VlanPhyIntf for "); at != std::string::npos) out += line.substr(at) + "\n";
  return out;
}

TEST(LagRemoval, EachMemberGoesInMemberOrderWithItsOwnNotification) {
  struct Case {
    int members;
    bool plainPort;  // a port of its own keeps the VLAN's status
  };
  // 20 members are more than one run of requested slots.
  for (Case const c : {Case{1, true}, Case{4, false}, Case{4, true}, Case{20, false}, Case{20, true}}) {
    SCOPED_TRACE(std::to_string(c.members) + (c.plainPort ? " members and a port" : " members"));
    Host h;
    for (int i = 1; i <= c.members; ++i) h.memberIs("Port-Channel1", ("Ethernet" + std::to_string(i)).c_str());
    h.portStatusIs(10, "Port-Channel1");
    if (c.plainPort) h.portStatusIs(10, "Ethernet100");
    ASSERT_TRUE(h.startAndSettle());
    Log log;
    Mox::Ptr<InternalWatch> watch = watchInternal(h, 10, log);
    std::vector<std::string> const order = members(h, "Port-Channel1");
    {
      TraceCapture trace(1);
      h.portStatusDel(10, "Port-Channel1");
      EXPECT_EQ(deletionRecords(trace), deletions(order, "Port-Channel1"));
      EXPECT_EQ(trace.count("Deleting VlanPhyIntfStatus for 10"), c.plainPort ? 0u : 1u);
    }
    EXPECT_EQ(log, announced(order));
    Durmel::VlanPhyIntfStatus const* internal = h.libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(10));
    ASSERT_EQ(internal != nullptr, c.plainPort);
    if (internal) {
      EXPECT_EQ(internal->intfs(), 1u);
    }
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.result(), h.want()) << describe(h.result());
  }
}

// A notifiee of the internal status that changes the LAG's membership while
// the members' entries go: the walk goes on after the member it handled, as
// an iterator over the members would, and a member that leaves before the
// walk reaches it loses its entry as it leaves.
TEST(LagRemoval, MembershipChangedDuringTheRunResumesAfterTheMemberHandled) {
  struct Case {
    char const* what;
    std::function<void(Host&, std::vector<std::string> const&)> react;
    // The members whose removal is announced, by position in the order
    // before the change.
    std::vector<int> seen;
  };
  auto del = [](int k) {
    return [k](Host& h, std::vector<std::string> const& order) {
      h.memberDel("Port-Channel1", order[static_cast<std::size_t>(k)].c_str());
    };
  };
  std::vector<Case> const cases{
      {"removes a member ahead", del(2), {0, 2, 1, 3, 4}},
      {"removes the member handled", del(0), {0, 1, 2, 3, 4}},
      {"removes the next member", del(1), {0, 1, 2, 3, 4}},
      {"removes the last member", del(4), {0, 4, 1, 2, 3}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Host h;
    for (int i = 1; i <= 5; ++i) h.memberIs("Port-Channel1", ("Ethernet" + std::to_string(i)).c_str());
    h.portStatusIs(10, "Port-Channel1");
    h.portStatusIs(10, "Ethernet100");
    ASSERT_TRUE(h.startAndSettle());
    std::vector<std::string> const order = members(h, "Port-Channel1");
    Log log;
    Mox::Ptr<InternalWatch> watch = watchInternal(h, 10, log);
    bool reacted = false;  // once, on the first
    watch->onEvent = [&] {
      if (!std::exchange(reacted, true)) c.react(h, order);
    };
    h.portStatusDel(10, "Port-Channel1");
    std::vector<std::string> want;
    for (int k : c.seen) want.push_back(order[static_cast<std::size_t>(k)]);
    EXPECT_EQ(log, announced(want));
    watch->onEvent = nullptr;
    expectReference(h);
  }
}

// Takes runs of the internal status's entries as the copier's reactor does,
// recording each key, and each run's length.
struct RunWatch : Recorder<Durmel::VlanPhyIntfStatus::NotifieeConst> {
  using NotifieeConst::onIntf;
  using Recorder::Recorder;
  void onIntf(IntfId intf) override { handled(intf.name()); }
  bool moxTakesRun(Mox::AttributeId id) const override { return id == Durmel::VlanPhyIntfStatus::attrIdIntf; }
  void moxOnRun(Mox::AttributeId, IntfId const* intfs, std::uint32_t count, std::uint32_t& done) override {
    runs.push_back(count);
    for (done = 0; done < count; ++done) {
      if (intfs[done].name() == throwOn) throw std::runtime_error("run handler failed");
      handled(intfs[done].name());
    }
  }
  std::vector<std::uint32_t> runs;
  std::string throwOn;
};

// What a removal leaves before any batch: the copier's pending pairs and
// count of changes seen, its state, and the internal entries of the VLAN.
struct Left {
  std::set<std::string> pending;
  std::uint64_t seen = 0;
  bool idle = false;
  std::set<std::string> internal;
  bool operator==(Left const&) const = default;
};

Left left(Host& h, std::uint16_t vlan) {
  Left out;
  Durmel::VlanPhyIntfCodef const* codef = h.libSm()->vlanPhyIntfCodef();
  for (auto it = codef->backlogIteratorConst(); it; ++it)
    out.pending.insert(std::to_string(it.key().vlanId().value()) + "," + it.key().intf().name());
  out.seen = codef->updatesSeen();
  out.idle = codef->codefState()->idle();
  if (auto const* s = h.libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(vlan)))
    for (auto it = s->intfIteratorConst(); it; ++it) out.internal.insert(it.key().name());
  return out;
}

// One switch twice: `removal` on the one where the copier's reactor is the
// internal status's only notifiee (the members' entries go as a run) and on
// one where a notifiee that hears entry by entry is there too (they go one
// by one); both must leave the same.
struct Twins {
  Host run, each;
  Log eachLog;
  Mox::Ptr<InternalWatch> eachWatch;
  template <class Build>
  explicit Twins(Build build) {
    build(run);
    build(each);
  }
  bool start(std::uint16_t vlan) {
    if (!run.startAndSettle() || !each.startAndSettle()) return false;
    eachWatch = watchInternal(each, vlan, eachLog);
    return true;
  }
};

TEST(LagRemoval, RunOfMembersLeavesWhatOneByOneLeaves) {
  struct Case {
    int members;
    bool plainPort;
    bool secondRunWatch;  // another notifiee that takes runs
  };
  for (Case const c : {Case{1, false, false}, Case{4, false, false}, Case{4, true, false}, Case{20, true, false},
                       Case{20, false, false}, Case{4, true, true}, Case{20, false, true}, Case{16, false, false},
                       Case{17, false, false}, Case{16, false, true}}) {
    SCOPED_TRACE(std::to_string(c.members) + (c.plainPort ? " members and a port" : " members") +
                 (c.secondRunWatch ? ", two run notifiees" : ""));
    Twins t([&](Host& h) {
      for (int i = 1; i <= c.members; ++i) h.memberIs("Port-Channel1", ("Ethernet" + std::to_string(i)).c_str());
      h.portStatusIs(10, "Port-Channel1");
      h.portStatusIs(20, "Port-Channel1");
      if (c.plainPort) h.portStatusIs(10, "Ethernet100");
    });
    ASSERT_TRUE(t.start(10));
    Log runLog;
    Mox::Ptr<RunWatch> runWatch;
    if (c.secondRunWatch)
      runWatch = watch<RunWatch>(t.run.libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(10)), "intf", runLog);
    t.run.portStatusDel(10, "Port-Channel1");
    t.each.portStatusDel(10, "Port-Channel1");
    EXPECT_EQ(left(t.run, 10), left(t.each, 10));
    EXPECT_FALSE(left(t.run, 10).pending.empty());
    if (runWatch) {
      EXPECT_EQ(runLog, t.eachLog);
      // Heard as runs, in member order.
      std::uint32_t heard = 0;
      for (std::uint32_t n : runWatch->runs) heard += n;
      EXPECT_EQ(heard, static_cast<std::uint32_t>(c.members));
      if (c.members > 1) {
        EXPECT_GT(*std::max_element(runWatch->runs.begin(), runWatch->runs.end()), 1u);
      }
    }
    expectReference(t.run);
    expectReference(t.each);
    EXPECT_EQ(t.run.result(), t.each.result());
  }
}

// Traced, the removal records exactly what it records one by one.
TEST(LagRemoval, RunTracesAsOneByOne) {
  for (int level : {1, 8, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    Twins t([](Host& h) {
      for (int i = 1; i <= 4; ++i) h.memberIs("Port-Channel1", ("Ethernet" + std::to_string(i)).c_str());
      h.portStatusIs(10, "Port-Channel1");
      h.portStatusIs(10, "Ethernet100");
    });
    ASSERT_TRUE(t.start(10));
    std::string runText, eachText;
    {
      TraceCapture trace(level);
      t.run.portStatusDel(10, "Port-Channel1");
      runText = trace.text.str();
    }
    {
      TraceCapture trace(level);
      t.each.portStatusDel(10, "Port-Channel1");
      eachText = trace.text.str();
    }
    EXPECT_FALSE(runText.empty());
    EXPECT_EQ(runText, eachText);
    EXPECT_EQ(left(t.run, 10), left(t.each, 10));
    expectReference(t.run);
  }
}

// Records the copier's state changing, and changes what `onEvent` says.
struct IdleWatch : Recorder<Durmel::VlanPhyIntfCodefState::NotifieeConst> {
  using Recorder::Recorder;
  void onIdle() override { handled(std::string("idle ") + (notifier()->idle() ? "1" : "0")); }
};

// Whoever hears of the copier's state sees the removal as far as it has
// gone, as one by one: and what it changes then (the LAG, the port status)
// takes effect as one by one.
TEST(LagRemoval, StateWatcherSeesAndChangesAsOneByOne) {
  struct Case {
    char const* what;
    std::function<void(Host&)> react;
  };
  std::vector<Case> const cases{
      {"reads", [](Host&) {}},
      {"removes a member ahead", [](Host& h) { h.memberDel("Port-Channel1", "Ethernet3"); }},
      {"adds a member", [](Host& h) { h.memberIs("Port-Channel1", "Ethernet9"); }},
      {"restores the port status", [](Host& h) { h.portStatusIs(10, "Port-Channel1"); }},
      {"removes the port's status", [](Host& h) { h.portStatusDel(10, "Ethernet100"); }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Twins t([](Host& h) {
      for (int i = 1; i <= 5; ++i) h.memberIs("Port-Channel1", ("Ethernet" + std::to_string(i)).c_str());
      h.portStatusIs(10, "Port-Channel1");
      h.portStatusIs(10, "Ethernet100");
    });
    ASSERT_TRUE(t.start(10));
    Log runLog, eachLog;
    auto const observe = [&](Host& h, Log& log) {
      Mox::Ptr<IdleWatch> w = watch<IdleWatch>(h.libSm()->vlanPhyIntfCodef()->codefState(), "state", log);
      Host* host = &h;
      bool reacted = false;
      w->onEvent = [&c, host, &log, reacted]() mutable {
        // What the internal status holds when the state changes.
        if (auto const* s = host->libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(10)))
          log.push_back("entries " + std::to_string(s->intfs()));
        if (!std::exchange(reacted, true)) c.react(*host);
      };
      return w;
    };
    Mox::Ptr<IdleWatch> runState = observe(t.run, runLog);
    Mox::Ptr<IdleWatch> eachState = observe(t.each, eachLog);
    t.run.portStatusDel(10, "Port-Channel1");
    t.each.portStatusDel(10, "Port-Channel1");
    EXPECT_EQ(runLog, eachLog);
    EXPECT_EQ(left(t.run, 10), left(t.each, 10));
    ASSERT_TRUE(t.run.settle());
    ASSERT_TRUE(t.each.settle());
    expectReference(t.each);
    EXPECT_EQ(t.run.result(), t.each.result());
  }
}

// Records the internal directory's statuses coming and going.
struct DirWatch : Recorder<Durmel::VlanPhyIntfStatusDir::NotifieeConst> {
  using NotifieeConst::onStatus;
  using Recorder::Recorder;
  void onStatus(VlanId vlan) override { handled(std::to_string(vlan.value())); }
};

// The VLAN's internal status goes with the LAG's last entries, after the
// run: whoever hears of it and changes the LAG then sees, and leaves, what
// one by one gives.
TEST(LagRemoval, StatusGoneAfterTheRunChangesTheLagAsOneByOne) {
  struct Case {
    char const* what;
    std::function<void(Host&)> react;
  };
  std::vector<Case> const cases{
      {"adds a member", [](Host& h) { h.memberIs("Port-Channel1", "Ethernet9"); }},
      {"removes a member", [](Host& h) { h.memberDel("Port-Channel1", "Ethernet2"); }},
      {"restores the port status", [](Host& h) { h.portStatusIs(10, "Port-Channel1"); }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Twins t([](Host& h) {
      for (int i = 1; i <= 4; ++i) h.memberIs("Port-Channel1", ("Ethernet" + std::to_string(i)).c_str());
      h.portStatusIs(10, "Port-Channel1");
      h.portStatusIs(20, "Port-Channel1");
    });
    ASSERT_TRUE(t.start(10));
    Log runLog, eachLog;
    auto const observe = [&](Host& h, Log& log) {
      Mox::Ptr<DirWatch> w = watch<DirWatch>(h.libSm()->vlanPhyIntfStatusDirIn(), "status", log);
      Host* host = &h;
      w->onEvent = [&c, host, &log] {
        log.push_back(host->libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(10)) ? "present" : "gone");
        c.react(*host);
      };
      return w;
    };
    Mox::Ptr<DirWatch> runDir = observe(t.run, runLog);
    Mox::Ptr<DirWatch> eachDir = observe(t.each, eachLog);
    t.run.portStatusDel(10, "Port-Channel1");
    t.each.portStatusDel(10, "Port-Channel1");
    runDir->onEvent = nullptr;
    eachDir->onEvent = nullptr;
    EXPECT_FALSE(runLog.empty());
    EXPECT_EQ(runLog, eachLog);
    EXPECT_EQ(left(t.run, 10), left(t.each, 10));
    EXPECT_EQ(left(t.run, 20), left(t.each, 20));
    ASSERT_TRUE(t.run.settle());
    ASSERT_TRUE(t.each.settle());
    expectReference(t.each);
    EXPECT_EQ(t.run.result(), t.each.result());
  }
}

// Several notifiees that take runs hear the removed keys in order; one whose
// run handler throws has the key reported and hears the keys after it.
TEST(LagRemoval, RunDeliveryReportsAThrowingKeyAndGoesOn) {
  Mox::Ptr<Durmel::VlanPhyIntfStatus> status(new Durmel::VlanPhyIntfStatus(VlanId(10)));
  IntfId const lag("Port-Channel1");
  std::vector<std::string> const names{"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4"};
  for (auto const& n : names) status->intfIs(IntfId(n.c_str()), rec("Port-Channel1"));
  status->intfIs(IntfId("Ethernet9"), rec("Ethernet9"));
  Log log;
  Mox::Ptr<RunWatch> first = watch<RunWatch>(status.ptr(), "a", log);
  Mox::Ptr<RunWatch> second = watch<RunWatch>(status.ptr(), "b", log);
  first->throwOn = "Ethernet2";
  ASSERT_TRUE(status->intfTakesRun());
  IntfId keys[] = {IntfId("Ethernet1"), IntfId("Ethernet9"), IntfId("Ethernet2"), IntfId("Ethernet3"),
                   IntfId("Ethernet4")};
  std::uint32_t orders[5];
  for (int k = 0; k < 5; ++k) orders[k] = Durmel::VlanPhyIntfStatus::intfOrder(keys[k]);
  // Ethernet9 is not the LAG's: it stays and is not announced.
  EXPECT_EQ(status->intfDelOwnedRun(keys, orders, 5, lag), 4u);
  EXPECT_EQ(status->intfs(), 1u);
  std::string const exception = "a exception " + std::to_string(Durmel::VlanPhyIntfStatus::attrIdIntf);
  EXPECT_EQ(log, (Log{"a Ethernet1", exception, "a Ethernet3", "a Ethernet4", "b Ethernet1", "b Ethernet2",
                      "b Ethernet3", "b Ethernet4"}));
  // A notifiee that hears key by key makes the status deliver key by key.
  Log other;
  Mox::Ptr<InternalWatch> each = watch<InternalWatch>(status.ptr(), "intf", other);
  EXPECT_FALSE(status->intfTakesRun());
}

// The LAG's record is found again after it was removed or replaced.
TEST(LagRemoval, LagRecordLookupFollowsItsCollection) {
  Host h;
  h.memberIs("Port-Channel1", "Ethernet1");
  h.portStatusIs(10, "Port-Channel1");
  Durmel::LibSm* sm = h.start();
  ASSERT_TRUE(h.settle());
  IntfId const po1("Port-Channel1");
  Durmel::LagVlanStatus* first = sm->lagVlanStatus(po1);
  ASSERT_NE(first, nullptr);
  Mox::Ptr<Durmel::LagVlanStatus> other = Durmel::lagVlanStatusFactory(po1);
  sm->lagVlanStatusIs(po1, other);
  EXPECT_EQ(sm->lagVlanStatus(po1), other.ptr());
  sm->lagVlanStatusDel(po1);
  EXPECT_EQ(sm->lagVlanStatus(po1), nullptr);
  sm->lagVlanStatusIs(po1, other);
  EXPECT_EQ(sm->lagVlanStatus(po1), other.ptr());
  sm->lagVlanStatusIs(po1, nullptr);
  EXPECT_EQ(sm->lagVlanStatus(po1), nullptr);
  sm->lagVlanStatusIs(po1, other);
  ASSERT_EQ(sm->lagVlanStatus(po1), other.ptr());
  sm->lagVlanStatusDelAll();
  EXPECT_EQ(sm->lagVlanStatus(po1), nullptr);
  // A record that goes with its last pair is not found afterwards.
  h.portStatusIs(20, "Port-Channel1");
  ASSERT_NE(sm->lagVlanStatus(po1), nullptr);
  h.portStatusDel(20, "Port-Channel1");
  EXPECT_EQ(sm->lagVlanStatus(po1), nullptr);
}

// The LAG's machine as a walk of LibSm's machines finds it, or null.
Durmel::EthLagIntfStatusSm* walkedLagSm(Durmel::LibSm const& sm, IntfId lag) {
  for (auto it = sm.lagIntfStatusSmIteratorConst(); it; ++it)
    if (it.ptr()->moxKey() == lag) return it.ptr();
  return nullptr;
}

// A LAG's machine is found again, by one LAG after another, while machines
// come and go; and a removal after its machine was replaced goes by the new
// one.
TEST(LagRemoval, LagMachineLookupFollowsItsCollection) {
  Host h;
  h.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2"});
  h.membersJoin("Port-Channel2", {"Ethernet3"});
  h.portStatusIs(10, "Port-Channel1");
  h.portStatusIs(10, "Port-Channel2");
  Durmel::LibSm* sm = h.start();
  ASSERT_TRUE(h.settle());
  IntfId const po1("Port-Channel1"), po2("Port-Channel2"), po3("Port-Channel3");
  auto const expectWalked = [&](IntfId lag) {
    EXPECT_EQ(sm->lagIntfStatusSm(lag), walkedLagSm(*sm, lag)) << lag;
    // Asked twice in a row, the same.
    EXPECT_EQ(sm->lagIntfStatusSm(lag), walkedLagSm(*sm, lag)) << lag;
  };
  ASSERT_NE(walkedLagSm(*sm, po1), nullptr);
  expectWalked(po1);
  expectWalked(po2);
  expectWalked(po3);
  expectWalked(po1);
  // The LAG's status goes: its machine with it.
  Mox::Ptr<Interface::EthLagIntfStatus> gone = h.lags->intfStatusDel(po1);
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(walkedLagSm(*sm, po1), nullptr);
  expectWalked(po1);
  // A new status for it: a new machine.
  h.membersJoin("Port-Channel1", {"Ethernet4", "Ethernet5"});
  ASSERT_TRUE(h.settle());
  ASSERT_NE(walkedLagSm(*sm, po1), nullptr);
  expectWalked(po1);
  expectWalked(po2);
  // Removed and made again by hand.
  Mox::Ptr<Durmel::EthLagIntfStatusSm> removed = sm->lagIntfStatusSmDel(po2);
  ASSERT_TRUE(removed);
  expectWalked(po2);
  sm->lagIntfStatusSmIs(h.activity, po2, h.lags->intfStatus(po2));
  ASSERT_NE(walkedLagSm(*sm, po2), nullptr);
  expectWalked(po2);
  // The removal goes by the new machine's members.
  h.portStatusIs(10, "Port-Channel1");
  expectReference(h);
  h.portStatusDel(10, "Port-Channel1");
  expectReference(h);
  sm->lagIntfStatusSmDelAll();
  expectWalked(po1);
  expectWalked(po2);
}

}  // namespace
