// A `new...` building block on a key its collection holds already: the same
// answer from every keyed collection, values and members alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bridging/VlanStatus.h"
#include "interface/EthLagIntfStatus.h"
#include "model/LagVlanStatus.h"
#include "model/VlanPhyIntfStatusDir.h"

namespace {

using Bridging::VlanId;
using Kavro::IntfId;

struct Case {
  char const* collection;
  // Makes the collection with its one member and returns what to check.
  std::function<void(std::function<void()>& again, std::function<std::uint32_t()>& size, std::function<bool()>& kept)>
      setUp;
  // What the error names: the attribute and the key.
  char const* says;
};

Durmel::VlanPhyIntf const record(IntfId("Port-Channel1"), Bridging::tagOnEgressTagged,
                                 Bridging::allowedTrafficDirectionBoth);

std::vector<Case> cases() {
  using namespace Durmel;
  return {
      {"status",
       [](auto& again, auto& size, auto& kept) {
         auto dir = vlanPhyIntfStatusDirFactory("out");
         Mox::Ptr<VlanPhyIntfStatus> first = dir->newStatus(VlanId(10));
         again = [dir] { dir->newStatus(VlanId(10)); };
         size = [dir] { return dir->statuses(); };
         kept = [dir, first] { return dir->status(VlanId(10)) == first.ptr() && first->parent() == dir.ptr(); };
       },
       "status 10"},
      {"intf",
       [](auto& again, auto& size, auto& kept) {
         auto status = vlanPhyIntfStatusDirFactory("out")->statusIs(VlanId(10));
         status->newIntf(IntfId("Ethernet1"), record);
         again = [status] { status->newIntf(IntfId("Ethernet1"), VlanPhyIntf()); };
         size = [status] { return status->intfs(); };
         kept = [status] { return status->intf(IntfId("Ethernet1")) == record; };
       },
       "intf"},
      {"lagToVlanMap",
       [](auto& again, auto& size, auto& kept) {
         auto lag = lagVlanStatusFactory(IntfId("Port-Channel1"));
         LagVidIntf const pair(VlanId(10), IntfId("Ethernet1"));
         lag->newLagToVlanMap(pair, true);
         again = [lag, pair] { lag->newLagToVlanMap(pair, false); };
         size = [lag] { return lag->lagToVlanMaps(); };
         kept = [lag, pair] { return lag->lagToVlanMap(pair); };
       },
       "exists already"},
      {"vlanStatus",
       [](auto& again, auto& size, auto& kept) {
         auto dir = Bridging::vlanStatusDirFactory("vlans");
         Mox::Ptr<Bridging::VlanStatus> first = dir->newVlanStatus(VlanId(5));
         again = [dir] { dir->newVlanStatus(VlanId(5)); };
         size = [dir] { return dir->vlanStatuses(); };
         kept = [dir, first] { return dir->vlanStatus(VlanId(5)) == first.ptr() && first->parent() == dir.ptr(); };
       },
       "vlanStatus 5"},
      {"vlanPortStatus",
       [](auto& again, auto& size, auto& kept) {
         Bridging::VlanPortStatus const tagged(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth);
         auto vlan = Bridging::vlanStatusDirFactory("vlans")->vlanStatusIs(VlanId(5));
         vlan->newVlanPortStatus(IntfId("Ethernet1"), tagged);
         again = [vlan] {
           vlan->newVlanPortStatus(
               IntfId("Ethernet1"),
               Bridging::VlanPortStatus(Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionBoth));
         };
         size = [vlan] { return vlan->vlanPortStatuses(); };
         kept = [vlan, tagged] { return vlan->vlanPortStatus(IntfId("Ethernet1")) == tagged; };
       },
       "vlanPortStatus"},
      {"intfStatus",
       [](auto& again, auto& size, auto& kept) {
         auto dir = Interface::ethLagIntfStatusDirFactory("lags");
         Mox::Ptr<Interface::EthLagIntfStatus> first = dir->newIntfStatus(IntfId("Port-Channel7"));
         again = [dir] { dir->newIntfStatus(IntfId("Port-Channel7")); };
         size = [dir] { return dir->intfStatuses(); };
         kept = [dir, first] {
           return dir->intfStatus(IntfId("Port-Channel7")) == first.ptr() && first->parent() == dir.ptr();
         };
       },
       "intfStatus"},
      {"member",
       [](auto& again, auto& size, auto& kept) {
         auto lag = Interface::ethLagIntfStatusDirFactory("lags")->intfStatusIs(IntfId("Port-Channel7"));
         Mox::Ptr<Interface::EthLagIntfStatus::Member> first = lag->newMember(IntfId("Ethernet1"));
         again = [lag] { lag->newMember(IntfId("Ethernet1")); };
         size = [lag] { return lag->members(); };
         kept = [lag, first] { return lag->member(IntfId("Ethernet1")) == first.ptr(); };
       },
       "member"},
  };
}

TEST(TakenKey, EveryBuildingBlockRefusesItAndChangesNothing) {
  for (Case const& c : cases()) {
    SCOPED_TRACE(c.collection);
    std::function<void()> again;
    std::function<std::uint32_t()> size;
    std::function<bool()> kept;
    c.setUp(again, size, kept);
    ASSERT_EQ(size(), 1u);
    try {
      again();
      ADD_FAILURE() << "a second member under the same key";
    } catch (Mox::NameInUseException const& e) {
      std::string const what = e.what();
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      EXPECT_NE(what.find("exists already"), std::string::npos) << what;
    }
    EXPECT_EQ(size(), 1u);
    EXPECT_TRUE(kept());
  }
}

}  // namespace
