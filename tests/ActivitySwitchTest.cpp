// The library's activity changes while a change of the VLAN or LAG directory
// waits for deferred delivery: the change must still be applied, once, to
// the right key, whether the host keeps the old activity alive or lets go.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "DerivationHarness.h"

using namespace TestSupport;

namespace {

enum class Input { vlanDir, lagDir };
enum class Direction {
  deferredToImmediate,
  // Deferred, then immediate for a change, then deferred again.
  immediateToDeferred,
  deferredToDeferred,
};

struct SwitchCase {
  bool keepOld;
  Input input;
  Direction direction;
};

std::string caseName(::testing::TestParamInfo<SwitchCase> const& info) {
  SwitchCase const& c = info.param;
  std::string name = c.keepOld ? "Kept" : "Released";
  name += c.input == Input::vlanDir ? "VlanDir" : "LagDir";
  switch (c.direction) {
    case Direction::deferredToImmediate: return name + "DeferredToImmediate";
    case Direction::immediateToDeferred: return name + "ImmediateToDeferred";
    case Direction::deferredToDeferred: return name + "DeferredToDeferred";
  }
  return name;
}

void PrintTo(SwitchCase const& c, std::ostream* os) { *os << caseName(::testing::TestParamInfo<SwitchCase>(c, 0)); }

class ActivitySwitch : public ::testing::TestWithParam<SwitchCase> {
 protected:
  Host host;
  Mox::Ptr<Mox::ActivityConfig> kept;

  void switchTo(Mox::Ptr<Mox::ActivityConfig> const& next) {
    if (GetParam().keepOld) kept = host.activity;
    host.activity = next;
    Durmel::LibSm* before = host.libSm();
    ASSERT_EQ(host.start(), before) << "only the activity changes";
  }
  // The change that waits in the first activity when the switch comes.
  void pendingChange() {
    if (GetParam().input == Input::vlanDir) host.vlans->vlanStatusDel(VlanId(2));
    else host.lags->intfStatusDel(IntfId("Port-Channel1"));
  }
  // A change of another key of the same directory.
  void otherChange() {
    if (GetParam().input == Input::vlanDir) host.portStatusIs(3, "Ethernet3");
    else host.memberIs("Port-Channel2", "Ethernet5");
  }
};

TEST_P(ActivitySwitch, PendingChangeIsAppliedToItsKey) {
  SwitchCase const c = GetParam();
  host.activity = Mox::ActivityConfig::ActivityConfigIs("first");
  host.portStatusIs(2, "Ethernet2");
  host.memberIs("Port-Channel1", "Ethernet1");
  host.portStatusIs(10, "Port-Channel1");
  host.portStatusIs(10, "Port-Channel2");
  ASSERT_TRUE(host.startAndSettle());
  ASSERT_EQ(host.result(), host.want());

  pendingChange();
  ASSERT_NE(host.want(), host.result()) << "the change must matter";
  switch (c.direction) {
    case Direction::deferredToImmediate:
      switchTo(Mox::ActivityConfig::emptyConfig());
      otherChange();
      break;
    case Direction::immediateToDeferred:
      switchTo(Mox::ActivityConfig::emptyConfig());
      otherChange();
      switchTo(Mox::ActivityConfig::ActivityConfigIs("second"));
      break;
    case Direction::deferredToDeferred: switchTo(Mox::ActivityConfig::ActivityConfigIs("second")); break;
  }
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(host.result(), host.want()) << "published:\n"
                                        << describe(host.result()) << "expected:\n"
                                        << describe(host.want());
  EXPECT_EQ(host.emptyPublishedStatuses(), 0u);
  // The library keeps up with changes in its current activity afterwards.
  otherChange();
  host.portStatusIs(4, "Ethernet4");
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(host.result(), host.want());
}

std::vector<SwitchCase> allCases() {
  std::vector<SwitchCase> cases;
  for (bool keepOld : {true, false})
    for (Input input : {Input::vlanDir, Input::lagDir})
      for (Direction d :
           {Direction::deferredToImmediate, Direction::immediateToDeferred, Direction::deferredToDeferred})
        cases.push_back({keepOld, input, d});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivitySwitch, ::testing::ValuesIn(allCases()), caseName);

}  // namespace

// The copier's batch waiting in the copier's activity when the host gives
// the copier another one still runs.
TEST(CopierActivitySwitch, BatchWaitingInTheOldActivityRuns) {
  for (bool keepOld : {true, false}) {
    SCOPED_TRACE(keepOld ? "old activity kept" : "old activity released");
    Host host;
    ASSERT_TRUE(host.startAndSettle());
    Durmel::VlanPhyIntfCodef* codef = host.libSm()->vlanPhyIntfCodef();
    auto old = Mox::ActivityConfig::ActivityConfigIs("copier");
    codef->moxFwkActivityIs(old);
    host.portStatusIs(10, "Ethernet1");
    Mox::activityManager()->runOnce();  // the clock fires; the batch waits
    ASSERT_EQ(old->activitySm()->pending(), 1u);
    codef->moxFwkActivityIs(Mox::ActivityConfig::emptyConfig());
    if (!keepOld) old = nullptr;
    ASSERT_TRUE(host.settle());
    EXPECT_EQ(host.result(), host.want());
  }
}
