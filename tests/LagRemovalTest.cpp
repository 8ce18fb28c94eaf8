// A LAG's port status leaving a VLAN: its members' entries go one after
// another, each with its own notification and traces, in member order, also
// when a notifiee changes the membership in the middle of the run.
#include <gtest/gtest.h>

#include <functional>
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
// an iterator over the members would.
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
      {"removes a member ahead", del(2), {0, 1, 3, 4}},
      {"removes the member handled", del(0), {0, 1, 2, 3, 4}},
      {"removes the next member", del(1), {0, 2, 3, 4}},
      {"removes the last member", del(4), {0, 1, 2, 3}},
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
  }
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

}  // namespace
