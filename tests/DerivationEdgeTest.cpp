// The derivation at its edges: start-up scans, LAG changes that wait for
// deferred delivery, the input mutators and the reuse of the copier, marked
// reactors, and input the library must survive (records it did not make,
// notifications for VLANs it never saw).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DerivationHarness.h"

using namespace TestSupport;
using Durmel::LagVidIntf;
using Durmel::VlanPhyIntf;

namespace {

Published internal(Host const& h) { return published(*h.libSm()->vlanPhyIntfStatusDirIn()); }

// Watches the entries of one VLAN's internal status: the first change it
// hears runs the reaction it points to, once (watchers may share one).
struct ReactingOnce : Durmel::VlanPhyIntfStatus::NotifieeConst {
  using NotifieeConst::onIntf;
  std::function<void()>* react = nullptr;
  void onIntf(IntfId) override {
    if (react && *react) std::exchange(*react, nullptr)();
  }
};

Mox::Ptr<ReactingOnce> reactOnce(Durmel::VlanPhyIntfStatus const* status, std::function<void()>& react) {
  Mox::Ptr<ReactingOnce> w(new ReactingOnce);
  w->react = &react;
  w->notifierIs(status);
  w->isRegisteredNotifieeIs(true);
  return w;
}

// Each case, traced, on a fresh host whose Port-Channel1 has Ethernet1.
template <class Case, class Run>
void eachOnALagHost(std::vector<Case> const& cases, Run&& run) {
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Host h;
    h.memberIs("Port-Channel1", "Ethernet1");
    run(c, h);
  }
}

Published with(Published entries, Published::value_type const& more) {
  entries.insert(more);
  return entries;
}

}  // namespace

// ---- start-up

// The VLAN scan runs before the LAG scan: it gives a LAG's members their
// entries from the input, and the LAG scan gives them again, with the same
// values, which stores and announces nothing: the copier hears of each
// internal entry once. Only a LAG without a status "doesn't exist".
TEST(DerivationEdge, StartUpGivesLagMembersTheirEntriesInBothScans) {
  struct Case {
    char const* what;
    std::function<void(Host&)> inputs;
    std::vector<std::string> created;  // level-1 creation texts, each expected twice
    std::size_t doesNotExist;
  };
  std::vector<Case> const cases{
      {"a LAG with two members",
       [](Host& h) {
         h.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2"});
         h.portStatusIs(10, "Port-Channel1");
       },
       {"Creating VlanPhyIntf for 10,Ethernet1 bridgingIntf Port-Channel1",
        "Creating VlanPhyIntf for 10,Ethernet2 bridgingIntf Port-Channel1"},
       0},
      {"a LAG's subinterface",
       [](Host& h) {
         h.memberIs("Port-Channel2", "Ethernet5");
         h.portStatusIs(30, "Port-Channel2.7", untaggedIn);
       },
       {"Creating VlanPhyIntf for 30,Ethernet5 bridgingIntf Port-Channel2"},
       0},
      {"a LAG without a status", [](Host& h) { h.portStatusIs(10, "Port-Channel3"); }, {}, 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Host h;
    c.inputs(h);
    {
      TraceCapture traces(1);
      h.start();
      for (auto const& text : c.created) EXPECT_EQ(traces.count(text), 2u) << text << "\n" << traces.text.str();
      EXPECT_EQ(traces.count("EthLagIntfStatus doesn't exist. Return."), c.doesNotExist) << traces.text.str();
      EXPECT_EQ(traces.count("Deleting existing VlanPhyIntf"), 0u) << traces.text.str();
      EXPECT_EQ(h.libSm()->vlanPhyIntfCodef()->updatesSeen(), internal(h).size());
    }
    expectReference(h);
  }
}

// ---- LAG changes that wait for deferred delivery

// While a change of the LAG directory waits in LibSm's activity, a LAG's
// port statuses and its state machine's members reach the internal
// directory through the state machine: additions only while it watches the
// input's status (an addition replaces another owner's entry, which the
// retirement that follows could not give back), removals always (they take
// only the LAG's own entries). Each case then settles to the reference.
TEST(DerivationEdge, DeferredLagChangesGoThroughTheLagsStateMachine) {
  struct Case {
    char const* what;
    std::function<void(Host&)> change;  // made while the LAG directory's notification waits
    Published internalAfter;            // the internal directory at once
  };
  // The entries the set-up settles to (less Ethernet4's, which a case
  // only makes wait), and the port's own among them.
  Published const portsOwn{{{10, "Ethernet3"}, rec("Ethernet3")}, {{20, "Ethernet3"}, rec("Ethernet3")}};
  Published const settled = with(portsOwn, {{10, "Ethernet1"}, rec("Port-Channel1")});
  std::vector<Case> const cases{
      {"a port status added for a LAG whose status was replaced adds nothing yet",
       [](Host& h) {
         h.lags->intfStatusDel(IntfId("Port-Channel1"));
         Interface::EthLagIntfStatus* fresh = h.lag("Port-Channel1");
         fresh->memberIs(IntfId("Ethernet3"));
         h.portStatusIs(20, "Port-Channel1");
         // Ethernet3 leaves before the new status reaches LibSm.
         fresh->memberDel(IntfId("Ethernet3"));
       },
       settled},
      {"a port status removed for a LAG whose status was removed takes the members' entries",
       [](Host& h) {
         h.lags->intfStatusDel(IntfId("Port-Channel1"));
         h.portStatusDel(10, "Port-Channel1");
       },
       portsOwn},
      {"a member joining a status the input no longer holds gains nothing",
       [](Host& h) {
         Mox::Ptr<Interface::EthLagIntfStatus> gone = h.lags->intfStatusDel(IntfId("Port-Channel1"));
         gone->memberIs(IntfId("Ethernet3"));
       },
       settled},
      {"a member joining the watched status while it is the input's gains its entries at once",
       [](Host& h) {
         h.vlans->vlanStatusDel(VlanId(99));  // something waits in the activity
         h.memberIs("Port-Channel1", "Ethernet2");
       },
       with(settled, {{10, "Ethernet2"}, rec("Port-Channel1")})},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Host h;
    h.activity = Mox::ActivityConfig::ActivityConfigIs("host");
    h.memberIs("Port-Channel1", "Ethernet1");
    h.portStatusIs(10, "Port-Channel1");
    h.portStatusIs(10, "Ethernet3");  // a port with entries of its own
    h.portStatusIs(20, "Ethernet3");
    h.portStatusIs(99, "Ethernet4");
    ASSERT_TRUE(h.startAndSettle());
    c.change(h);
    Published now = internal(h);
    now.erase({99, "Ethernet4"});
    EXPECT_EQ(now, c.internalAfter) << describe(now);
    expectReference(h);
  }
}

// ---- a VLAN's state machine keeps its VLAN

TEST(DerivationEdge, VlanStateMachineKeepsItsVlanAcrossItsInputMutators) {
  Host h;
  h.portStatusIs(1, "Ethernet1");
  h.portStatusIs(10, "Ethernet2");
  h.portStatusIs(20, "Ethernet3");
  ASSERT_TRUE(h.startAndSettle());
  Durmel::VlanStatusSm* sm = h.libSm()->vlanStatusSm(VlanId(10));
  ASSERT_NE(sm, nullptr);
  Bridging::VlanStatus* ten = h.vlans->vlanStatus(VlanId(10));

  // Another VLAN's status is refused and changes nothing.
  Published const before = internal(h);
  EXPECT_THROW(sm->statusIs(h.vlans->vlanStatus(VlanId(20))), Mox::RangeException);
  EXPECT_EQ(sm->status(), ten);
  EXPECT_EQ(internal(h), before);

  // Another status object of the same VLAN is taken and replayed.
  auto other = Bridging::vlanStatusDirFactory("other");
  other->vlanStatusIs(VlanId(10))->vlanPortStatusIs(IntfId("Ethernet6"), portStatus());
  sm->statusIs(other->vlanStatus(VlanId(10)));
  EXPECT_EQ(sm->vlanId(), VlanId(10));
  EXPECT_EQ(internal(h).count({10, "Ethernet6"}), 1u);
  sm->statusIs(ten);

  // Without a status it still answers for its VLAN: the VLAN's removal
  // wipes VLAN 10, not VLAN 1.
  sm->statusDel();
  EXPECT_EQ(sm->status(), nullptr);
  EXPECT_EQ(sm->vlanId(), VlanId(10));
  h.vlans->vlanStatusDel(VlanId(10));
  EXPECT_EQ(h.libSm()->vlanStatusSm(VlanId(10)), nullptr);
  EXPECT_EQ(h.libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(10)), nullptr);
  expectReference(h);
  EXPECT_EQ(h.result().count({1, "Ethernet1"}), 1u);
}

// A member change reads the LAG's port status from the status the VLAN's
// machine watches at that moment: after each of its input mutators, the
// member's entry in the VLAN carries that status's values, or none without
// a status.
TEST(DerivationEdge, LagMemberChangeReadsTheStatusTheVlanMachineWatchesNow) {
  Host h;
  Bridging::VlanPortStatus const tagged{Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth};
  h.memberIs("Port-Channel1", "Ethernet1");
  h.portStatusIs(10, "Port-Channel1", tagged);
  ASSERT_TRUE(h.startAndSettle());
  Durmel::VlanStatusSm* sm = h.libSm()->vlanStatusSm(VlanId(10));
  ASSERT_NE(sm, nullptr);
  Bridging::VlanStatus* ten = h.vlans->vlanStatus(VlanId(10));
  auto other = Bridging::vlanStatusDirFactory("other");
  Bridging::VlanStatus* otherTen = other->vlanStatusIs(VlanId(10)).ptr();
  otherTen->vlanPortStatusIs(IntfId("Port-Channel1"), untaggedIn);

  struct Step {
    char const* what;
    Bridging::VlanStatus* watch;                     // null: statusDel
    std::optional<Bridging::VlanPortStatus> joined;  // the new member's entry in VLAN 10
  };
  Step const steps[] = {
      {"another status of VLAN 10", otherTen, untaggedIn},
      {"the directory's status again", ten, tagged},
      {"no status", nullptr, std::nullopt},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.watch) sm->statusIs(step.watch);
    else sm->statusDel();
    EXPECT_EQ(sm->status(), step.watch);
    h.memberIs("Port-Channel1", "Ethernet2");
    Published const now = internal(h);
    auto const joined = now.find({10, "Ethernet2"});
    if (!step.joined) {
      EXPECT_EQ(joined, now.end());
    } else {
      ASSERT_NE(joined, now.end());
      EXPECT_EQ(joined->second, Durmel::VlanPhyIntf(IntfId("Port-Channel1"), step.joined->tagOnEgress,
                                                    step.joined->allowedTrafficDirection));
    }
    h.memberDel("Port-Channel1", "Ethernet2");
    EXPECT_EQ(internal(h).count({10, "Ethernet2"}), 0u);
  }
}

// ---- input mutators, the copier, marked reactors

// Re-pointing LibSm at an input directory runs a whole pass over it; the
// same directory changes nothing; null drops the reactor.
TEST(DerivationEdge, InputDirectoryMutatorsFollowTheNewDirectory) {
  struct Case {
    char const* what;
    bool startWithVlans, startWithLags;
    std::function<void(Host&, Durmel::LibSm&)> mutate;
  };
  auto otherVlans = [] {
    auto d = Bridging::vlanStatusDirFactory("otherVlans");
    d->vlanStatusIs(VlanId(30))->vlanPortStatusIs(IntfId("Ethernet7"), untaggedIn);
    d->vlanStatusIs(VlanId(31))->vlanPortStatusIs(IntfId("Port-Channel1"), portStatus());
    return d;
  };
  std::vector<Case> const cases{
      {"a VLAN directory where there was none", false, true,
       [](Host& h, Durmel::LibSm& sm) { sm.vlanStatusDirIs(h.vlans); }},
      {"another VLAN directory", true, true,
       [&](Host& h, Durmel::LibSm& sm) {
         auto const old = h.vlans;
         h.vlans = otherVlans();
         sm.vlanStatusDirIs(h.vlans);
       }},
      {"a LAG directory where there was none", true, false,
       [](Host& h, Durmel::LibSm& sm) { sm.lagIntfStatusDirIs(h.lags); }},
      {"another LAG directory", true, true,
       [](Host& h, Durmel::LibSm& sm) {
         auto const old = h.lags;
         h.lags = Interface::ethLagIntfStatusDirFactory("otherLags");
         h.lags->intfStatusIs(IntfId("Port-Channel1"))->memberIs(IntfId("Ethernet8"));
         sm.lagIntfStatusDirIs(h.lags);
       }},
  };
  eachOnALagHost(cases, [&](auto const& c, Host& h) {
    h.portStatusIs(10, "Ethernet2");
    h.portStatusIs(11, "Port-Channel1");
    Mox::Ptr<Durmel::LibSm> sm = h.root->libSmIs(h.activity, "libSm", c.startWithVlans ? h.vlans : nullptr,
                                                 c.startWithLags ? h.lags : nullptr, h.out);
    c.mutate(h, *sm);
    EXPECT_EQ(sm->vlanStatusDir(), h.vlans.ptr());
    EXPECT_EQ(sm->lagIntfStatusDir(), h.lags.ptr());
    expectReference(h);
    // Later changes of the new directories are followed.
    h.portStatusIs(40, "Ethernet9");
    h.memberIs("Port-Channel1", "Ethernet4");
    h.portStatusIs(40, "Port-Channel1");
    expectReference(h);
    EXPECT_EQ(h.result().count({40, "Ethernet4"}), 1u);
  });

  // The same directory again rebuilds nothing; null drops the reactor.
  Host h;
  h.portStatusIs(10, "Ethernet2");
  Durmel::LibSm* sm = h.start();
  Durmel::VlanStatusSm* ten = sm->vlanStatusSm(VlanId(10));
  sm->vlanStatusDirIs(h.vlans);
  EXPECT_EQ(sm->vlanStatusSm(VlanId(10)), ten);
  sm->vlanStatusDirIs(nullptr);
  EXPECT_EQ(sm->moxVlanStatusDir(), nullptr);
  h.portStatusIs(50, "Ethernet3");
  EXPECT_EQ(sm->vlanStatusSm(VlanId(50)), nullptr);
}

// vlanPhyIntfCodefIs keeps the copier it has for the same directories and
// clock (only its activity is set again) and builds a new one otherwise.
TEST(DerivationEdge, CopierIsReusedOnlyForTheSameDirectoriesAndClock) {
  Host h;
  h.portStatusIs(10, "Ethernet1");
  Durmel::LibSm* sm = h.start();
  ASSERT_TRUE(h.settle());
  Mox::Ptr<Durmel::VlanPhyIntfCodef> const first(sm->vlanPhyIntfCodef());
  Mox::Ptr<Durmel::VlanPhyIntfStatusDir const> const in(sm->vlanPhyIntfStatusDirIn());
  Mox::Ptr<Mox::Clock const> const clock(Mox::activityManager()->clock());
  auto const activity = Mox::ActivityConfig::ActivityConfigIs("copier");
  struct Case {
    char const* what;
    Mox::Ptr<Durmel::VlanPhyIntfStatusDir const> in;
    Mox::Ptr<Durmel::VlanPhyIntfStatusDir> out;
    Mox::Ptr<Mox::Clock const> clock;
    bool same;
  };
  std::vector<Case> const cases{
      {"the same three", in, h.out, clock, true},
      {"another input directory", Durmel::vlanPhyIntfStatusDirFactory("in2"), h.out, clock, false},
      {"another output directory", in, Durmel::vlanPhyIntfStatusDirFactory("out2"), clock, false},
      {"another clock", in, h.out, Mox::Ptr<Mox::Clock const>(new Mox::Clock("clock2")), false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Mox::Ptr<Durmel::VlanPhyIntfCodef> got = sm->vlanPhyIntfCodefIs(activity, c.in, c.out, c.clock);
    EXPECT_EQ(got.ptr() == first.ptr(), c.same);
    EXPECT_EQ(sm->vlanPhyIntfCodef(), got.ptr());
    EXPECT_EQ(got->moxFwkActivity(), activity.ptr());
    EXPECT_EQ(got->vlanPhyIntfStatusDirIn(), c.in.ptr());
    EXPECT_EQ(got->vlanPhyIntfStatusDirOut(), c.out.ptr());
    if (!c.same) {
      EXPECT_EQ(first->moxFwkActivity(), activity.ptr());  // set before it was replaced
      sm->vlanPhyIntfCodefIs(activity, in, h.out, clock);  // back to a copier like the first
    }
  }
}

// Marked for deletion, LibSm's two input reactors ignore their directories;
// unmarked, they listen again.
TEST(DerivationEdge, ZombieLibSmMarksItsInputReactors) {
  Host h;
  Durmel::LibSm* sm = h.start();
  sm->moxDoZombieReactors(true);
  EXPECT_TRUE(sm->moxMarkedForDeletion());
  EXPECT_TRUE(sm->moxVlanStatusDir()->moxMarkedForDeletion());
  EXPECT_TRUE(sm->moxLagIntfStatusDir()->moxMarkedForDeletion());
  h.portStatusIs(10, "Ethernet1");
  h.lag("Port-Channel1");
  EXPECT_EQ(sm->vlanStatusSms(), 0u);
  EXPECT_EQ(sm->lagIntfStatusSms(), 0u);
  sm->moxDoZombieReactors(false);
  EXPECT_FALSE(sm->moxVlanStatusDir()->moxMarkedForDeletion());
  EXPECT_FALSE(sm->moxLagIntfStatusDir()->moxMarkedForDeletion());
  h.portStatusIs(20, "Ethernet2");
  h.lag("Port-Channel2");
  EXPECT_NE(sm->vlanStatusSm(VlanId(20)), nullptr);
  EXPECT_NE(sm->lagIntfStatusSm(IntfId("Port-Channel2")), nullptr);
}

// ---- input the library must survive

// A LAG's port status leaving without the record its addition made (the
// input broke its promise, or the record was removed by hand): the
// bookkeeping step is skipped, the members' entries still go.
TEST(DerivationEdge, LagRemovalWithoutItsRecordStillRemovesTheEntries) {
  struct Case {
    char const* what;
    std::function<void(Durmel::LibSm&)> lose;
    std::uint32_t recordsLeft;  // of Port-Channel1's element; 0: no element
  };
  IntfId const lag("Port-Channel1");
  std::vector<Case> const cases{
      {"the LAG's element is gone", [&](Durmel::LibSm& sm) { sm.lagVlanStatusDel(lag); }, 0},
      {"the element lacks the record",
       [&](Durmel::LibSm& sm) { sm.lagVlanStatus(lag)->lagToVlanMapDel(LagVidIntf(VlanId(10), lag)); }, 1},
  };
  eachOnALagHost(cases, [&](auto const& c, Host& h) {
    h.portStatusIs(10, "Port-Channel1");
    h.portStatusIs(20, "Port-Channel1");
    Durmel::LibSm* sm = h.start();
    ASSERT_TRUE(h.settle());
    c.lose(*sm);
    TraceCapture traces;
    h.portStatusDel(10, "Port-Channel1");
    EXPECT_TRUE(traces.has(" Deleting vlanId: 10 from lagVlanStatus Port-Channel1")) << traces.text.str();
    EXPECT_EQ(sm->vlanPhyIntfStatusDirIn()->status(VlanId(10)), nullptr);
    Durmel::LagVlanStatus* records = sm->lagVlanStatus(lag);
    EXPECT_EQ(records ? records->lagToVlanMaps() : 0u, c.recordsLeft);
    expectReference(h);
  });
}

// A keyed notification for a VLAN that is neither in the directory nor
// known to LibSm has nothing to retire.
TEST(DerivationEdge, KeyedNotificationForAnUnknownVlanChangesNothing) {
  Host h;
  h.portStatusIs(10, "Ethernet1");
  Durmel::LibSm* sm = h.start();
  ASSERT_TRUE(h.settle());
  Published const before = internal(h);
  sm->moxVlanStatusDir()->onVlanStatus(VlanId(77));  // as the directory would deliver it
  sm->handleVlanStatus(VlanId(78));
  EXPECT_EQ(sm->vlanStatusSms(), 1u);
  EXPECT_EQ(internal(h), before);
  expectReference(h);
}

// A LAG record naming neither the LAG nor one of its subinterfaces is
// reported on the standard error stream and skipped; the LAG's good records
// still give the member its entries.
TEST(DerivationEdge, BadLagRecordIsReportedAndSkipped) {
  struct Case {
    char const* what;
    std::uint16_t vlan;
    char const* intf;  // has a port status in `vlan`; the record is put under Port-Channel1
    std::string report;
  };
  std::vector<Case> const cases{
      {"a plain record of another interface", 20, "Ethernet9",
       "Failed(intfId == lagIntf)  intf Ethernet9, lagIntf: Port-Channel1\n"},
      {"a subinterface record of another LAG", 30, "Port-Channel2.5",
       "Failed(Kavro::SubIntfId::parentIntfId( intfId ) == lagIntf)  intf: Port-Channel2.5 parentIntf: "
       "Port-Channel1\n"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Host h;
    h.lag("Port-Channel1");
    h.portStatusIs(10, "Port-Channel1", untaggedIn);
    h.portStatusIs(c.vlan, c.intf);
    Durmel::LibSm* sm = h.start();
    sm->lagVlanStatus(IntfId("Port-Channel1"))->lagToVlanMapIs(LagVidIntf(VlanId(c.vlan), IntfId(c.intf)), true);
    testing::internal::CaptureStderr();
    h.memberIs("Port-Channel1", "Ethernet1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
    expectReference(h);
    EXPECT_EQ(h.result().at({10, "Ethernet1"}), rec("Port-Channel1", untaggedIn));
    EXPECT_EQ(h.result().count({c.vlan, "Ethernet1"}), 0u);
  }
}

// A host that watches the published directory may change the inputs from
// its handler, with delivery at once: a new published status that makes it
// remove the VLAN, or a member of the VLAN's LAG, retires the internal
// status the copier is publishing from, in the middle of the copy.
TEST(DerivationEdge, PublishedDirectoryObserverChangesTheInputsInItsHandler) {
  struct Case {
    char const* what;
    std::function<void(Host&)> react;
  };
  std::vector<Case> const cases{
      {"removes the VLAN", [](Host& h) { h.vlans->vlanStatusDel(VlanId(10)); }},
      {"removes its port status", [](Host& h) { h.portStatusDel(10, "Ethernet2"); }},
      {"removes a LAG member", [](Host& h) { h.memberDel("Port-Channel1", "Ethernet1"); }},
  };
  struct Reacting : Durmel::VlanPhyIntfStatusDir::NotifieeConst {
    using NotifieeConst::onStatus;
    std::function<void()> react;
    void onStatus(VlanId v) override {
      if (v == VlanId(10) && react && notifier()->status(v)) std::exchange(react, nullptr)();
    }
  };
  eachOnALagHost(cases, [&](auto const& c, Host& h) {
    ASSERT_TRUE(h.startAndSettle());
    Mox::Ptr<Reacting> watch(new Reacting);
    watch->react = [&] { c.react(h); };
    watch->notifierIs(h.out.ptr());
    watch->isRegisteredNotifieeIs(true);
    h.portStatusIs(10, "Port-Channel1");
    h.portStatusIs(10, "Ethernet2");
    expectReference(h);
    EXPECT_EQ(watch->react, nullptr);
  });
}

// A host that watches the internal status may change the inputs as the
// first entry of a change is written: a later change of the same port
// status overtakes the one under way, and a port status read before the
// change is read again after it.
TEST(DerivationEdge, ChangeOvertakenFromAnInternalStatusHandler) {
  struct Case {
    char const* what;
    std::function<void(Host&)> change;  // the change under way
    std::function<void(Host&)> react;   // made from its first entry's handler
    bool subinterfaces = false;         // Ethernet5.10 and Port-Channel9.10 in VLAN 10
  };
  auto setTo = [](char const* intf, Bridging::VlanPortStatus s) {
    return [intf, s](Host& h) { h.portStatusIs(10, intf, s); };
  };
  auto removed = [](char const* intf) { return [intf](Host& h) { h.portStatusDel(10, intf); }; };
  std::vector<Case> const cases{
      {"LAG added, then removed", setTo("Port-Channel1", portStatus()), removed("Port-Channel1")},
      {"LAG added, then set again", setTo("Port-Channel1", portStatus()), setTo("Port-Channel1", untaggedIn)},
      {"LAG added, then a member leaves", setTo("Port-Channel1", portStatus()),
       [](Host& h) { h.memberDel("Port-Channel1", "Ethernet3"); }},
      {"LAG removed, then added again", removed("Port-Channel9"), setTo("Port-Channel9", untaggedIn)},
      {"LAG removed, then a member leaves", removed("Port-Channel9"),
       [](Host& h) { h.memberDel("Port-Channel9", "Ethernet12"); }},
      {"port's subinterface removed, then the port changed", removed("Ethernet5.10"), setTo("Ethernet5", untaggedIn),
       true},
      {"LAG's subinterface removed, then the LAG changed", removed("Port-Channel9.10"),
       setTo("Port-Channel9", untaggedIn), true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Host h;
    h.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4"});
    h.membersJoin("Port-Channel9", {"Ethernet11", "Ethernet12", "Ethernet13", "Ethernet14"});
    h.portStatusIs(10, "Ethernet100");
    h.portStatusIs(10, "Ethernet5");
    h.portStatusIs(10, "Port-Channel9");
    // The subinterface's status is what stands while both are there.
    if (c.subinterfaces) {
      h.portStatusIs(10, "Ethernet5.10", taggedOut);
      h.portStatusIs(10, "Port-Channel9.10", taggedOut);
    }
    ASSERT_TRUE(h.startAndSettle());
    std::function<void()> react = [&] { c.react(h); };
    Mox::Ptr<ReactingOnce> const watch = reactOnce(h.libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(10)), react);
    c.change(h);
    EXPECT_EQ(react, nullptr);
    expectReference(h);
    EXPECT_EQ(internal(h), h.want());
  }
}

// A member's change walks every VLAN of its LAG; a host that watches the
// internal statuses and changes that member again from the first entry's
// handler overtakes the walk, which stops where the later one has written.
TEST(DerivationEdge, MemberChangeOvertakenFromAnInternalStatusHandler) {
  for (bool const joins : {true, false}) {
    SCOPED_TRACE(joins ? "joins, then leaves" : "leaves, then joins again");
    Host h;
    h.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2"});
    if (!joins) h.memberIs("Port-Channel1", "Ethernet9");
    for (std::uint16_t v = 10; v < 30; ++v) h.portStatusIs(v, "Port-Channel1");
    ASSERT_TRUE(h.startAndSettle());
    std::function<void()> react = [&] {
      if (joins) h.memberDel("Port-Channel1", "Ethernet9");
      else h.memberIs("Port-Channel1", "Ethernet9");
    };
    std::vector<Mox::Ptr<ReactingOnce>> watches;
    for (std::uint16_t v = 10; v < 30; ++v)
      watches.push_back(reactOnce(h.libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(v)), react));
    if (joins) h.memberIs("Port-Channel1", "Ethernet9");
    else h.memberDel("Port-Channel1", "Ethernet9");
    EXPECT_EQ(react, nullptr);
    expectReference(h);
    EXPECT_EQ(internal(h), h.want());
  }
}

// A member joining or leaving a LAG in more VLANs than one run of requested
// records gives every VLAN its entry, also when an observer of the internal
// statuses changes the LAG's VLANs or a VLAN ahead while the records are
// walked.
TEST(DerivationEdge, MemberChangeOverManyVlansFollowsChangesMadeDuringTheWalk) {
  struct Case {
    char const* what;
    std::function<void(Host&)> react;
  };
  std::vector<Case> const cases{
      {"nothing", nullptr},
      {"removes VLANs ahead",
       [](Host& h) {
         for (std::uint16_t v = 20; v <= 60; v += 3) h.vlans->vlanStatusDel(VlanId(v));
       }},
      {"removes the LAG's port statuses ahead",
       [](Host& h) {
         for (std::uint16_t v = 2; v <= 70; v += 2) h.portStatusDel(v, "Port-Channel1");
       }},
      {"adds the LAG to more VLANs",
       [](Host& h) {
         for (std::uint16_t v = 100; v <= 140; ++v) h.portStatusIs(v, "Port-Channel1");
       }},
  };
  eachOnALagHost(cases, [&](auto const& c, Host& h) {
    // 70 VLANs, a few runs and a short one: the LAG or one of its
    // subinterfaces in each, a port of its own in some.
    constexpr std::uint16_t vlans = 70;
    for (std::uint16_t v = 1; v <= vlans; ++v) {
      if (v % 5 == 0) h.portStatusIs(v, ("Port-Channel1." + std::to_string(v)).c_str(), untaggedIn);
      else h.portStatusIs(v, "Port-Channel1", v % 2 ? untaggedIn : taggedOut);
      if (v % 7 == 0) h.portStatusIs(v, "Ethernet2");
    }
    ASSERT_TRUE(h.startAndSettle());
    for (bool join : {true, false}) {
      SCOPED_TRACE(join ? "join" : "leave");
      std::function<void()> react;
      if (c.react) react = [&] { c.react(h); };
      std::vector<Mox::Ptr<ReactingOnce>> watches;
      for (std::uint16_t v = 1; v <= vlans; ++v) {
        Durmel::VlanPhyIntfStatus const* s = h.libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(v));
        if (!s) continue;
        watches.push_back(reactOnce(s, react));
      }
      if (join) h.memberIs("Port-Channel1", "Ethernet9");
      else h.memberDel("Port-Channel1", "Ethernet9");
      EXPECT_EQ(react, nullptr);
      expectReference(h);
      for (auto const& w : watches) w->isRegisteredNotifieeIs(false);
      if (join && c.react) h.memberIs("Port-Channel1", "Ethernet9");
    }
  });
}

// An entry that changes is deleted, announced, then written again; a host
// that watches the internal status may, from that deletion's handler,
// change the same port status again (the later value stands) or retire the
// VLAN's status by removing its other entries (the value goes to the VLAN's
// new status).
TEST(DerivationEdge, EntryReplacedWhileItsDeletionIsHeard) {
  struct Case {
    char const* what;
    std::function<void(Host&)> react;
  };
  std::vector<Case> const cases{
      {"sets the port status again", [](Host& h) { h.portStatusIs(10, "Ethernet1", taggedOut); }},
      {"removes the port status", [](Host& h) { h.portStatusDel(10, "Ethernet1"); }},
      {"retires the VLAN's status",
       [](Host& h) {
         h.portStatusDel(20, "Ethernet3");
         h.portStatusDel(10, "Ethernet2");
       }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Host h;
    h.portStatusIs(10, "Ethernet1");
    h.portStatusIs(10, "Ethernet2");
    h.portStatusIs(20, "Ethernet3");
    ASSERT_TRUE(h.startAndSettle());
    std::function<void()> react = [&] { c.react(h); };
    Mox::Ptr<ReactingOnce> const watch = reactOnce(h.libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(10)), react);
    h.portStatusIs(10, "Ethernet1", untaggedIn);
    EXPECT_EQ(react, nullptr);
    expectReference(h);
    EXPECT_EQ(internal(h), h.want());
  }
}
