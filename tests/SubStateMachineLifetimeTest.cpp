// A sub-state-machine or copier that somebody still holds when its LibSm
// goes away: it is switched off and detached, so that later input changes
// and direct handler calls reach nothing of the LibSm that is gone, and the
// LibSm that took over publishes the right result alone.
#include <gtest/gtest.h>

#include <string>

#include "DerivationHarness.h"
#include "mox/GenericIf.h"

using namespace TestSupport;

namespace {

enum class Held { vlanStatusSm, lagIntfStatusSm };
enum class Holder { pointer, genericIf };
enum class Going { replaced, deleted };

struct HeldCase {
  Held held;
  Holder holder;
  // Removed from LibSm's collection (its VLAN or LAG left) before LibSm went.
  bool retiredFirst;
  Going going;
};

std::string caseName(::testing::TestParamInfo<HeldCase> const& info) {
  HeldCase const& c = info.param;
  return std::string(c.held == Held::vlanStatusSm ? "VlanStatusSm" : "EthLagIntfStatusSm") +
         (c.holder == Holder::pointer ? "ByPointer" : "ByGenericIf") + (c.retiredFirst ? "Retired" : "Live") +
         (c.going == Going::replaced ? "LibSmReplaced" : "LibSmDeleted");
}

void PrintTo(HeldCase const& c, std::ostream* os) { *os << caseName(::testing::TestParamInfo<HeldCase>(c, 0)); }

class HeldSubStateMachine : public ::testing::TestWithParam<HeldCase> {
 protected:
  Host host;
};

TEST_P(HeldSubStateMachine, IsSwitchedOffAndDetachedWhenItsLibSmGoes) {
  HeldCase const c = GetParam();
  host.membersJoin("Port-Channel1", {"Ethernet1", "Ethernet2"});
  host.portStatusIs(10, "Port-Channel1");
  host.portStatusIs(10, "Ethernet3");
  Durmel::LibSm* first = host.start();
  ASSERT_TRUE(host.settle());

  // Hold the state machine, and the input object it watches.
  Mox::Ptr<Mox::PtrInterface> sm;
  Mox::Ptr<Mox::PtrInterface const> watched;
  if (c.held == Held::vlanStatusSm) {
    Durmel::VlanStatusSm* v = first->vlanStatusSm(VlanId(10));
    ASSERT_TRUE(v);
    sm = v;
    watched = v->status();
  } else {
    Durmel::EthLagIntfStatusSm* l = first->lagIntfStatusSm(IntfId("Port-Channel1"));
    ASSERT_TRUE(l);
    sm = l;
    watched = l->intfStatus();
  }
  Mox::Ptr<Mox::GenericIf> generic;
  if (c.holder == Holder::genericIf) {
    generic = c.held == Held::vlanStatusSm ? Durmel::VlanStatusSm::_fwkType()->genericIf_(sm.ptr(), false)
                                           : Durmel::EthLagIntfStatusSm::_fwkType()->genericIf_(sm.ptr(), false);
    ASSERT_TRUE(generic);
    sm = nullptr;  // only the generic interface holds it now
  }
  auto* vlanSm =
      c.held == Held::vlanStatusSm
          ? static_cast<Durmel::VlanStatusSm*>(sm ? sm.ptr() : Mox::fromGeneric<Durmel::VlanStatusSm*>(*generic))
          : nullptr;
  auto* lagSm = c.held == Held::lagIntfStatusSm
                    ? static_cast<Durmel::EthLagIntfStatusSm*>(
                          sm ? sm.ptr() : Mox::fromGeneric<Durmel::EthLagIntfStatusSm*>(*generic))
                    : nullptr;

  if (c.retiredFirst) {
    if (vlanSm) host.vlans->vlanStatusDel(VlanId(10));
    else host.lags->intfStatusDel(IntfId("Port-Channel1"));
    ASSERT_TRUE(host.settle());
  }

  if (c.going == Going::replaced) {
    ASSERT_NE(host.root->libSmIs(host.activity, "other", host.vlans, host.lags, host.out).ptr(), first);
  } else {
    host.root->libSmDel();
  }
  // The held machine is all that is left of the first LibSm.
  if (vlanSm) {
    EXPECT_EQ(vlanSm->libSm(), nullptr);
    EXPECT_TRUE(vlanSm->moxMarkedForDeletion());
  } else {
    EXPECT_EQ(lagSm->libSm(), nullptr);
    EXPECT_TRUE(lagSm->moxMarkedForDeletion());
  }

  // Changes of what it watched, of the VLAN and of the LAG.
  auto* vlanStatus = const_cast<Bridging::VlanStatus*>(dynamic_cast<Bridging::VlanStatus const*>(watched.ptr()));
  auto* lagStatus =
      const_cast<Interface::EthLagIntfStatus*>(dynamic_cast<Interface::EthLagIntfStatus const*>(watched.ptr()));
  if (vlanStatus) {
    vlanStatus->vlanPortStatusIs(IntfId("Ethernet4"), portStatus());
    vlanStatus->vlanPortStatusDel(IntfId("Ethernet3"));
  }
  if (lagStatus) {
    lagStatus->memberIs(IntfId("Ethernet5"));
    lagStatus->memberDel(IntfId("Ethernet1"));
  }
  host.portStatusIs(10, "Ethernet6");
  host.memberIs("Port-Channel1", "Ethernet7");
  host.memberDel("Port-Channel1", "Ethernet2");
  // Direct calls reach nothing either.
  if (vlanSm) {
    vlanSm->handleVlanPortStatus(IntfId("Ethernet4"));
    vlanSm->handleVlanPortStatus();
    vlanSm->doPrepareToDie();
  } else {
    lagSm->handleMember(IntfId("Ethernet5"));
    lagSm->handleMember();
  }
  ASSERT_TRUE(Mox::activityManager()->runUntilIdle(10.0));
  if (c.going == Going::replaced) {
    ASSERT_TRUE(host.settle());
    EXPECT_EQ(host.result(), host.want()) << "published:\n"
                                          << describe(host.result()) << "expected:\n"
                                          << describe(host.want());
  }
}

std::vector<HeldCase> heldCases() {
  std::vector<HeldCase> cases;
  for (Held held : {Held::vlanStatusSm, Held::lagIntfStatusSm})
    for (bool retiredFirst : {false, true})
      for (Going going : {Going::replaced, Going::deleted})
        // Each holder meets each of the other two choices once.
        cases.push_back({held, retiredFirst == (going == Going::deleted) ? Holder::pointer : Holder::genericIf,
                         retiredFirst, going});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldSubStateMachine, ::testing::ValuesIn(heldCases()), caseName);

// The copier held past its LibSm: every reactor of it is off and marked for
// deletion, so it neither follows the old internal directory nor wakes on
// the clock to write the published one.
TEST(HeldCopier, IsSwitchedOffAndMarkedWhenItsLibSmGoes) {
  Host host;
  host.portStatusIs(10, "Ethernet1");
  ASSERT_TRUE(host.startAndSettle());
  Mox::Ptr<Durmel::VlanPhyIntfCodef> codef(host.libSm()->vlanPhyIntfCodef());
  Mox::Ptr<Durmel::VlanPhyIntfStatusDir> internal(host.libSm()->vlanPhyIntfStatusDirIn());
  host.root->libSmIs(host.activity, "other", host.vlans, host.lags, host.out);
  EXPECT_TRUE(codef->moxMarkedForDeletion());
  EXPECT_FALSE(codef->hasNotificationActive());
  EXPECT_TRUE(codef->moxVlanPhyIntfStatusDirIn()->moxMarkedForDeletion());
  EXPECT_TRUE(codef->moxClock()->moxMarkedForDeletion());
  for (auto it = codef->moxVlanPhyIntfStatusIterator(); it; ++it) EXPECT_TRUE(it->moxMarkedForDeletion());
  // A change of the old internal directory is not copied.
  internal->statusIs(VlanId(20))
      ->intfIs(IntfId("Ethernet9"), Durmel::VlanPhyIntf(IntfId("Ethernet9"), Bridging::tagOnEgressTagged,
                                                        Bridging::allowedTrafficDirectionBoth));
  EXPECT_EQ(codef->backlogs(), 0u);
  ASSERT_TRUE(host.settle());
  EXPECT_EQ(host.result(), host.want());
}

}  // namespace
