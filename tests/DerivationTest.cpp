// The whole road, as a host drives it: inputs built through the input
// models, a Root and its LibSm, the event loop run until the copier is
// idle, the published directory read back.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "DerivationHarness.h"
#include "model/Trace.h"

using namespace TestSupport;
using Durmel::VlanPhyIntf;

namespace {

// Counts the published directory's writes, per (VLAN, interface).
class WriteCounter : public Durmel::VlanPhyIntfStatusDir::NotifieeConst {
 public:
  using NotifieeConst::onStatus;
  // A status that appears after attachment must be hooked up here, or writes to its entries would
  // go uncounted. The lookup gives null when the key no longer has a status; that notification is
  // counted too, but there is nothing to watch.
  void onStatus(VlanId v) override {
    ++statusWrites;
    auto* dir = const_cast<Durmel::VlanPhyIntfStatusDir*>(notifier());
    if (auto* s = dir->status(v)) watch(s);
  }
  struct Entries : Durmel::VlanPhyIntfStatus::NotifieeConst {
    using NotifieeConst::onIntf;
    // Raw back pointer: the counter holds its Entries through `entries`, so a counting Ptr here
    // would close a cycle. It has to be set before registration, because onIntf dereferences it
    // unchecked.
    WriteCounter* counter = nullptr;
    void onIntf(IntfId i) override { ++counter->writes[{notifier()->vlanId().value(), i.name()}]; }
  };
  // Hooks one Entries onto one status. Counter and notifier are set before registration so that
  // the first notification finds both, and the Ptr pushed into `entries` keeps the object alive
  // after this returns.
  void watch(Durmel::VlanPhyIntfStatus* s) {
    Mox::Ptr<Entries> e(new Entries);
    e->counter = this;
    e->notifierIs(s);
    e->isRegisteredNotifieeIs(true);
    entries.push_back(e);
  }
  // Attaches a counter to a directory that may already hold statuses. onStatus covers only later
  // ones, so the loop watches those present now. Attaching counts no entry as written: tests
  // attach to a filled directory and then expect a total of zero. The caller must keep the
  // returned Ptr for as long as it wants counts.
  static Mox::Ptr<WriteCounter> on(Durmel::VlanPhyIntfStatusDir* dir) {
    Mox::Ptr<WriteCounter> c(new WriteCounter);
    c->notifierIs(dir);
    c->isRegisteredNotifieeIs(true);
    for (auto s = dir->statusIterator(); s; ++s) c->watch(s.ptr());
    return c;
  }
  // Sums entry writes only; statusWrites stays out of it. Keys that a test's operator[] lookup
  // inserted hold zero and don't change the sum.
  std::size_t total() const {
    std::size_t n = 0;
    for (auto const& [k, v] : writes) n += v;
    return n;
  }
  std::map<std::pair<std::uint16_t, std::string>, int> writes;
  int statusWrites = 0;
  std::vector<Mox::Ptr<Entries>> entries;
};

// Each test gets its own Host, not yet started, so the test itself decides which inputs exist
// before start-up and which arrive as changes afterwards.
struct Derivation : ::testing::Test {
  Host host;
  // Settled to the reference function, and to `want`.
  void expectPublished(Published const& want) {
    // A fatal failure inside expectReference returns from that function only, so the comparison
    // with `want` below still runs and reports.
    expectReference(host);
    EXPECT_EQ(host.result(), want) << "published:\n" << describe(host.result()) << "wanted:\n" << describe(want);
  }
};

}  // namespace

// One case per kind of bridging interface; each also holds against the
// reference function.
TEST_F(Derivation, EntriesPerKindOfBridgingInterface) {
  // `inputs` takes the Host as a parameter because every case is run on two separate hosts.
  struct Case {
    char const* what;
    std::function<void(Host&)> inputs;
    Published want;
  };
  // Two members join `lag` and `intf` (the LAG or a subinterface of it)
  // has a status in `vlan`: each member stands for the LAG.
  auto lagMembers = [](char const* what, std::uint16_t vlan, char const* intf, char const* lag, char const* first,
                       char const* second, Bridging::VlanPortStatus s) {
    // The lambda captures by value because it runs after lagMembers has returned. For VLAN 30,
    // Port-Channel2.7 and LAG Port-Channel2, `want` holds (30, Ethernet5) and (30, Ethernet6),
    // both naming Port-Channel2 and not the subinterface.
    return Case{what,
                [=](Host& h) {
                  h.membersJoin(lag, {first, second});
                  h.portStatusIs(vlan, intf, s);
                },
                {{{vlan, first}, rec(lag, s)}, {{vlan, second}, rec(lag, s)}}};
  };
  std::vector<Case> const cases{
      {"an Ethernet port stands for itself",
       [](Host& h) { h.portStatusIs(10, "Ethernet1", untaggedIn); },
       {{{10, "Ethernet1"}, rec("Ethernet1", untaggedIn)}}},
      lagMembers("a LAG with a status stands for its members", 10, "Port-Channel1", "Port-Channel1", "Ethernet1",
                 "Ethernet2", taggedOut),
      {"a LAG without a status stands for nothing", [](Host& h) { h.portStatusIs(10, "Port-Channel1"); }, {}},
      {"a subinterface of a port stands for the port",
       [](Host& h) { h.portStatusIs(40, "Ethernet3.100", untaggedIn); },
       {{{40, "Ethernet3"}, rec("Ethernet3", untaggedIn)}}},
      lagMembers("a subinterface of a LAG stands for the LAG's members", 30, "Port-Channel2.7", "Port-Channel2",
                 "Ethernet5", "Ethernet6", untaggedIn),
  };
  for (auto const& c : cases) {
    // Inputs present at start-up must be picked up by the initial scan, later ones by
    // notifications. Both ways have to end in the same published result, and a new Host per round
    // keeps one from feeding the other.
    for (bool beforeStart : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (beforeStart ? " (inputs before start-up)" : " (inputs after start-up)"));
      Host h;
      if (beforeStart) c.inputs(h);
      h.start();
      if (!beforeStart) c.inputs(h);
      ASSERT_TRUE(h.settle());
      EXPECT_EQ(h.result(), c.want) << describe(h.result());
      EXPECT_EQ(h.result(), h.want());
    }
  }
}

// Walks one port status through set, change and default. Writing the default value has the effect
// of a removal: the entry goes, and with it VLAN 20's status in both the published and the
// internal directory.
TEST_F(Derivation, PortStatusChangesAndRemovals) {
  host.start();
  host.portStatusIs(20, "Ethernet1", untaggedIn);
  expectPublished({{{20, "Ethernet1"}, rec("Ethernet1", untaggedIn)}});
  host.portStatusIs(20, "Ethernet1", taggedOut);
  expectPublished({{{20, "Ethernet1"}, rec("Ethernet1", taggedOut)}});
  host.portStatusIs(20, "Ethernet1", Bridging::VlanPortStatus());  // the default: not in the VLAN
  expectPublished({});
  EXPECT_EQ(host.out->status(VlanId(20)), nullptr);
  EXPECT_EQ(host.libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(20)), nullptr);
}

TEST_F(Derivation, RepeatedAdditionPublishesNothingNew) {
  host.portStatusIs(10, "Ethernet1");
  ASSERT_TRUE(host.startAndSettle());
  // Attached only after settling, so the first publication of Ethernet1 isn't counted.
  auto counter = WriteCounter::on(host.out.ptr());
  // A keyed notification for an unchanged port status re-applies it: the
  // internal entry is deleted and re-inserted, the published one stays.
  host.libSm()->vlanStatusSm(VlanId(10))->handleVlanPortStatus(IntfId("Ethernet1"));
  expectPublished({{{10, "Ethernet1"}, rec("Ethernet1")}});
  EXPECT_EQ(counter->total(), 0u);
}

// Records are kept under the LAG, also for its subinterfaces: the one for Port-Channel1.5 is found
// through Port-Channel1 but keeps the subinterface as its interface. The checks run without
// settling, since this state follows within the input write and only publishing waits for the
// event loop.
TEST_F(Derivation, LagRecordsFollowTheLagsPortStatuses) {
  host.memberIs("Port-Channel1", "Ethernet1");
  host.start();
  Durmel::LibSm* sm = host.libSm();
  IntfId const lag("Port-Channel1");
  host.portStatusIs(20, "Port-Channel1");
  host.portStatusIs(30, "Port-Channel1.5");
  ASSERT_NE(sm->lagVlanStatus(lag), nullptr);
  EXPECT_TRUE(sm->lagVlanStatus(lag)->lagToVlanMap(Durmel::LagVidIntf(VlanId(20), lag)));
  EXPECT_TRUE(sm->lagVlanStatus(lag)->lagToVlanMap(Durmel::LagVidIntf(VlanId(30), IntfId("Port-Channel1.5"))));
  host.portStatusDel(20, "Port-Channel1");
  // Two records less the one for VLAN 20 leaves the subinterface's in VLAN 30.
  EXPECT_EQ(sm->lagVlanStatus(lag)->lagToVlanMaps(), 1u);
  host.portStatusDel(30, "Port-Channel1.5");
  EXPECT_EQ(sm->lagVlanStatus(lag), nullptr);  // gone with its last record
  expectPublished({});
}

// Here the LAG has a status but no members, unlike a LAG with no status at all. The internal
// directory must not even gain an empty status for VLAN 10.
TEST_F(Derivation, LagWithoutMembersCreatesNothing) {
  host.lag("Port-Channel1");
  host.start();
  host.portStatusIs(10, "Port-Channel1");
  EXPECT_EQ(host.libSm()->vlanPhyIntfStatusDirIn()->statuses(), 0u);
  expectPublished({});
}

// Once Ethernet1 has joined, its own status and the LAG's both claim (10, Ethernet1). expected()
// would keep whichever it iterates last, whereas the library keeps the one applied last, so the
// later checks compare with literal records.
TEST_F(Derivation, LagOwnedEntryOutlivesThePortsOwnRemoval) {
  host.portStatusIs(10, "Ethernet1", untaggedIn);
  host.portStatusIs(10, "Port-Channel1", taggedOut);
  host.lag("Port-Channel1");
  host.start();
  expectPublished({{{10, "Ethernet1"}, rec("Ethernet1", untaggedIn)}});
  TraceCapture traces;
  host.memberIs("Port-Channel1", "Ethernet1");  // the LAG's entry replaces the port's own
  EXPECT_TRUE(traces.has("Deleting existing VlanPhyIntf for 10,Ethernet1 bridgingIntf Ethernet1 first"));
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(host.result(), (Published{{{10, "Ethernet1"}, rec("Port-Channel1", taggedOut)}}));
  // Removal takes an entry only if its bridging interface matches the one being removed. The entry
  // now names Port-Channel1, so removing Ethernet1's status leaves it in place.
  host.portStatusDel(10, "Ethernet1");  // names the port as owner: the LAG's entry stays
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(host.result(), (Published{{{10, "Ethernet1"}, rec("Port-Channel1", taggedOut)}}));
}

// Port and subinterface claim the same entry and both records name Ethernet2, so only the values
// show which status was applied. When the subinterface leaves, the port's own status must be
// applied again instead of the entry just disappearing.
TEST_F(Derivation, SubinterfaceLeavingRestoresTheParentsOwnStatusInAnyVlan) {
  host.start();
  for (std::uint16_t vlan : {1, 7}) {
    SCOPED_TRACE(vlan);
    host.portStatusIs(vlan, "Ethernet2", untaggedIn);
    host.portStatusIs(vlan, "Ethernet2.9", taggedOut);  // applied last: its values win
    ASSERT_TRUE(host.settle());
    EXPECT_EQ(host.result().at({vlan, "Ethernet2"}), rec("Ethernet2", taggedOut));
    host.portStatusDel(vlan, "Ethernet2.9");
    ASSERT_TRUE(host.settle());
    EXPECT_EQ(host.result().at({vlan, "Ethernet2"}), rec("Ethernet2", untaggedIn));
  }
}

TEST_F(Derivation, SubinterfaceOfAPortComesAndGoes) {
  host.start();
  host.portStatusIs(40, "Ethernet3.1");
  expectPublished({{{40, "Ethernet3"}, rec("Ethernet3")}});
  host.portStatusDel(40, "Ethernet3.1");
  expectPublished({});
}

// Removing a VLAN drops its entries and its state machine, but the LAG's record for that VLAN
// stays behind. A later member join can therefore meet a record whose VLAN no longer exists.
TEST_F(Derivation, VlanRemovalTakesEveryEntryAndKeepsLagRecords) {
  host.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2"});
  host.portStatusIs(10, "Port-Channel1");
  host.portStatusIs(10, "Ethernet3");
  host.portStatusIs(11, "Ethernet3");
  ASSERT_TRUE(host.startAndSettle());
  // Ethernet1, Ethernet2 and Ethernet3 in VLAN 10, plus Ethernet3 in VLAN 11.
  ASSERT_EQ(host.result().size(), 4u);
  host.vlans->vlanStatusDel(VlanId(10));
  EXPECT_EQ(host.libSm()->vlanStatusSm(VlanId(10)), nullptr);
  EXPECT_EQ(host.libSm()->vlanPhyIntfStatusDirIn()->status(VlanId(10)), nullptr);
  EXPECT_NE(host.libSm()->lagVlanStatus(IntfId("Port-Channel1")), nullptr);
  expectPublished({{{11, "Ethernet3"}, rec("Ethernet3")}});
}

// A single join must reach every VLAN the LAG has a record for, including VLAN 30, which it has
// only through Port-Channel1.3. The leave has to undo all three entries and so empty the
// directory.
TEST_F(Derivation, MembersJoinAndLeaveEveryVlanOfTheirLag) {
  host.portStatusIs(10, "Port-Channel1", untaggedIn);
  host.portStatusIs(20, "Port-Channel1", taggedOut);
  host.portStatusIs(30, "Port-Channel1.3", untaggedIn);
  host.lag("Port-Channel1");
  host.start();
  host.memberIs("Port-Channel1", "Ethernet7");
  expectPublished({{{10, "Ethernet7"}, rec("Port-Channel1", untaggedIn)},
                   {{20, "Ethernet7"}, rec("Port-Channel1", taggedOut)},
                   {{30, "Ethernet7"}, rec("Port-Channel1", untaggedIn)}});
  host.memberDel("Port-Channel1", "Ethernet7");
  expectPublished({});
  EXPECT_EQ(host.out->statuses(), 0u);
}

TEST_F(Derivation, MemberOfALagInNoVlanOnlyTraces) {
  host.lag("Port-Channel4");
  host.start();
  // Level and sink are global to the process, so both are put back before the checks. The message
  // is written during memberIs itself, which is why the sink can be removed right after it.
  Mox::traceLevelIs("Durmel", 8);
  std::ostringstream sink;
  Mox::traceSinkIs(&sink);
  host.memberIs("Port-Channel4", "Ethernet1");
  Mox::traceSinkIs(nullptr);
  Mox::traceLevelIs("Durmel", -1);
  EXPECT_NE(sink.str().find(" Lag intf Port-Channel4 is not member of any vlan."), std::string::npos) << sink.str();
  EXPECT_NE(sink.str().find("Durmel/8 <unknown> Durmel:"), std::string::npos) << sink.str();
  expectPublished({});
}

TEST_F(Derivation, RecordOfADeletedVlanIsSkipped) {
  host.portStatusIs(10, "Port-Channel1");
  host.lag("Port-Channel1");
  host.start();
  host.vlans->vlanStatusDel(VlanId(10));
  // Capturing starts after the VLAN's removal, so the trace can come only from the join, which
  // finds the leftover record and reads the missing port status as default.
  TraceCapture traces;
  host.memberIs("Port-Channel1", "Ethernet1");
  EXPECT_TRUE(traces.has(" Default port status found for intf Port-Channel1 vlan 10"));
  expectPublished({});
}

TEST_F(Derivation, KeyedReplayOfAnUnchangedMemberPublishesNothing) {
  host.memberIs("Port-Channel1", "Ethernet1");
  host.portStatusIs(10, "Port-Channel1");
  ASSERT_TRUE(host.startAndSettle());
  auto counter = WriteCounter::on(host.out.ptr());
  host.libSm()->lagIntfStatusSm(IntfId("Port-Channel1"))->handleMember(IntfId("Ethernet1"));
  // No event loop run separates the two replays from publishing, so the copier sees only the final
  // value, equal to the published one, and writes nothing.
  host.libSm()->handleEthLagIntfStatus(IntfId("Port-Channel1"));  // a rebuild of the whole LAG
  expectPublished({{{10, "Ethernet1"}, rec("Port-Channel1")}});
  EXPECT_EQ(counter->total(), 0u);
}

TEST_F(Derivation, LagRemovalTakesItsMembersEntriesAndKeepsItsRecords) {
  host.memberIs("Port-Channel1", "Ethernet1");
  host.portStatusIs(10, "Port-Channel1");
  host.start();
  host.lags->intfStatusDel(IntfId("Port-Channel1"));
  EXPECT_EQ(host.libSm()->lagIntfStatusSm(IntfId("Port-Channel1")), nullptr);
  EXPECT_NE(host.libSm()->lagVlanStatus(IntfId("Port-Channel1")), nullptr);
  expectPublished({});
  // Creates a new LAG status object. No port status is written again: the record kept for VLAN 10
  // is enough to place Ethernet2 there.
  host.memberIs("Port-Channel1", "Ethernet2");  // the LAG comes back with another member
  expectPublished({{{10, "Ethernet2"}, rec("Port-Channel1")}});
}

TEST_F(Derivation, RestartReconcilesAPrefilledPublishedDirectory) {
  host.memberIs("Port-Channel1", "Ethernet1");
  host.portStatusIs(10, "Port-Channel1");
  host.portStatusIs(10, "Ethernet2");
  host.portStatusIs(20, "Ethernet3.4");
  // What an earlier run left: correct entries, a wrong one, stale ones.
  auto pre = [&](std::uint16_t v, char const* intf, VlanPhyIntf r) {
    host.out->statusIs(VlanId(v))->intfIs(IntfId(intf), r);
  };
  pre(10, "Ethernet1", rec("Port-Channel1"));         // correct, a LAG member
  pre(10, "Ethernet2", rec("Ethernet2", taggedOut));  // wrong values
  pre(20, "Ethernet3", rec("Ethernet3"));             // correct, a subinterface's parent
  pre(10, "Ethernet9", rec("Ethernet9"));             // the interface left
  pre(99, "Ethernet1", rec("Ethernet1"));             // the VLAN is gone
  // Attached after the prefill, so the counts cover only what reconciliation writes.
  auto counter = WriteCounter::on(host.out.ptr());
  host.start();
  expectPublished({{{10, "Ethernet1"}, rec("Port-Channel1")},
                   {{10, "Ethernet2"}, rec("Ethernet2")},
                   {{20, "Ethernet3"}, rec("Ethernet3")}});
  EXPECT_EQ(counter->writes.count({10, "Ethernet1"}), 0u);
  EXPECT_EQ(counter->writes.count({20, "Ethernet3"}), 0u);
  // The wrong value is corrected by a single write.
  EXPECT_EQ((counter->writes[{10, "Ethernet2"}]), 1);
  EXPECT_EQ(host.out->status(VlanId(99)), nullptr);
}

// Start-up hands the copier one pair per entry its scans make: room for
// them is made at once, for those already published with the same value
// none, and either way the backlog's storage stays in proportion to what it
// holds.
TEST_F(Derivation, StartUpMakesBacklogRoomForThePairsItHandsOver) {
  for (std::uint16_t v = 1; v <= 40; ++v) {
    for (int p = 1; p <= 20; ++p) host.portStatusIs(v, ("Ethernet" + std::to_string(p)).c_str());
    host.portStatusIs(v, "Port-Channel1");
    // Each VLAN gets a different subinterface of the same parent, so each adds one entry for
    // Ethernet25. With 20 ports and 4 LAG members that makes 25 entries per VLAN, 1000 in all.
    host.portStatusIs(v, ("Ethernet25." + std::to_string(v)).c_str(), untaggedIn);
  }
  for (int m = 21; m <= 24; ++m) host.memberIs("Port-Channel1", ("Ethernet" + std::to_string(m)).c_str());
  std::size_t const pairs = host.want().size();
  ASSERT_EQ(pairs, 40u * 25u);
  struct Case {
    char const* what;
    bool published;       // a first run has published everything
    std::size_t pending;  // pairs the copier holds right after start-up
  };
  // On a restart only the LAG members and the subinterface's parent, which
  // have no port status of their own, are handed over for checking.
  Case const cases[] = {{"empty published directory", false, pairs}, {"restart", true, 40u * (4u + 1u)}};
  // The order of the cases matters: the first leaves the directory filled and the second restarts
  // over it.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.published) {
      ASSERT_TRUE(host.startAndSettle());
      host.root->libSmDel();
      ASSERT_EQ(host.result(), host.want());
    }
    // The backlog is read before the event loop runs, as settling would drain it.
    Durmel::VlanPhyIntfCodef const* codef = host.start()->vlanPhyIntfCodef();
    EXPECT_EQ(codef->backlogs(), c.pending);
    EXPECT_GE(codef->backlogSlots(), c.pending);
    EXPECT_LE(codef->backlogSlots(), 4 * c.pending + 64);
    expectPublished(host.want());
    // Without this the next start would get the same LibSm back, and no start-up scan would run.
    host.root->libSmDel();
  }
}

TEST_F(Derivation, CoalescesChangesBetweenBatches) {
  host.start();
  host.portStatusIs(10, "Ethernet1");
  ASSERT_TRUE(host.settle());
  auto counter = WriteCounter::on(host.out.ptr());
  for (int k : {1, 10, 100}) {
    for (int i = 0; i < k; ++i) host.portStatusIs(10, "Ethernet1", i % 2 ? untaggedIn : taggedOut);
    ASSERT_TRUE(host.settle());
    // At most one, not exactly one: rounds of 10 and 100 both end on an odd index, so on
    // untaggedIn, and the last round finds its final value already published.
    EXPECT_LE((counter->writes[{10, "Ethernet1"}]), 1) << k << " changes";
    counter->writes.clear();
  }
  // Changes that end where they began publish nothing at all.
  Bridging::VlanPortStatus const now = host.vlans->vlanStatus(VlanId(10))->vlanPortStatus(IntfId("Ethernet1"));
  host.portStatusIs(10, "Ethernet1", now == taggedOut ? untaggedIn : taggedOut);
  host.portStatusIs(10, "Ethernet1", now);
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(counter->total(), 0u);
}

TEST(Root, LibSmIsReturnsTheSameLibSmForTheSameArguments) {
  Host host;
  Durmel::LibSm* first = host.start();
  EXPECT_EQ(host.start(), first);
  auto deferred = Mox::ActivityConfig::ActivityConfigIs("host");
  // A different activity doesn't make a new LibSm; the existing one takes it over and passes it on
  // to its VLAN reactor.
  EXPECT_EQ(host.root->libSmIs(deferred, "libSm", host.vlans, host.lags, host.out).ptr(), first);
  EXPECT_EQ(first->moxFwkActivity(), deferred.ptr());
  EXPECT_EQ(first->moxVlanStatusDir()->moxFwkActivity(), deferred.ptr());
  // Keeps the old LibSm alive, so the new one can't be allocated at the same address and make the
  // comparison below meaningless.
  Mox::Ptr<Durmel::LibSm> old(first);
  Durmel::LibSm* renamed = host.root->libSmIs(deferred, "other", host.vlans, host.lags, host.out).ptr();
  EXPECT_NE(renamed, first);
  EXPECT_EQ(host.root->libSm(), renamed);
}

TEST(Root, MissingInputsHaveNoReactorAndAMissingOutputIsAnError) {
  Host host;
  auto sm = host.root->libSmIs(host.activity, "libSm", nullptr, nullptr, host.out);
  EXPECT_EQ(sm->moxVlanStatusDir(), nullptr);
  EXPECT_EQ(sm->moxLagIntfStatusDir(), nullptr);
  EXPECT_THROW(host.root->libSmIs(host.activity, "x", host.vlans, host.lags, nullptr), Mox::RangeException);
  EXPECT_EQ(host.root->libSm(), sm.ptr());  // a rejected call changes nothing
}

TEST(Root, ReleasingTheLibSmLeavesThePublishedDirectory) {
  Host host;
  host.portStatusIs(10, "Ethernet1");
  ASSERT_TRUE(host.startAndSettle());
  // Holds the internal directory past the LibSm's release; a count of one afterwards shows that
  // the LibSm and its parts let go of it.
  Mox::Ptr<Durmel::VlanPhyIntfStatusDir> internal(host.libSm()->vlanPhyIntfStatusDirIn());
  host.root->libSmDel();
  EXPECT_EQ(host.root->libSm(), nullptr);
  EXPECT_EQ(host.result().size(), 1u);
  EXPECT_EQ(internal->references(), 1u);  // only this test holds it now
  host.portStatusIs(10, "Ethernet2");     // nobody listens any more
  EXPECT_TRUE(Mox::activityManager()->runUntilIdle(5.0));
  EXPECT_EQ(host.result().size(), 1u);
}

TEST(Root, DeferredDeliveryReconcilesBurstsOfRemovalsAndReplacements) {
  Host host;
  // Must be set before start-up, which hands the activity to the LibSm. Notifications then wait
  // for the event loop, so the burst below is seen only in its final state.
  host.activity = Mox::ActivityConfig::ActivityConfigIs("host");
  host.memberIs("Port-Channel1", "Ethernet1");
  for (std::uint16_t v : {10, 11, 12}) host.portStatusIs(v, "Ethernet2");
  host.portStatusIs(10, "Port-Channel1");
  ASSERT_TRUE(host.startAndSettle());
  ASSERT_EQ(host.result(), host.want());
  // One burst: two VLANs removed, one replaced by a new status object, the
  // LAG's status replaced with another membership.
  host.vlans->vlanStatusDel(VlanId(11));
  host.vlans->vlanStatusDel(VlanId(12));
  host.vlans->vlanStatusDel(VlanId(10));
  host.portStatusIs(10, "Ethernet3", untaggedIn);
  host.lags->intfStatusDel(IntfId("Port-Channel1"));
  host.memberIs("Port-Channel1", "Ethernet4");
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(host.result(), host.want()) << describe(host.result());
  EXPECT_EQ(host.libSm()->vlanStatusSms(), 1u);
  // Ethernet4 is a member of the new LAG status but isn't published, because the replaced VLAN 10
  // has no port status for Port-Channel1.
  EXPECT_EQ(host.result(), (Published{{{10, "Ethernet3"}, rec("Ethernet3", untaggedIn)}}));
}
