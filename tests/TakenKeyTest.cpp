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

// What a case checks: making the member again, the collection's size, and
// whether the member made first is still there as it was.
struct Probe {
  // Tries to make the member a second time; the test expects this call to throw.
  std::function<void()> again;
  // Reads the count afresh at each call, so the test can compare it before and after the refused
  // call.
  std::function<std::uint32_t()> size;
  std::function<bool()> kept;
};

// One row per keyed collection. The set-up is a function rather than a ready object, so each
// collection is built inside the loop that checks it and under that case's trace.
struct Case {
  char const* collection;
  // Makes the collection with its one member.
  std::function<Probe()> setUp;
  // What the error names: the attribute and the key.
  char const* says;
};

// A collection of entities with its one member, made by `make`: made
// again, the first stays, still its owner's child.
template <class Owner, class Make, class Count, class Find>
Probe entities(Mox::Ptr<Owner> const& owner, Make make, Count count, Find find) {
  // The captured pointer keeps the first member alive. Had the collection put another object in
  // its place, the two would exist side by side at different addresses, so comparing pointers in
  // `kept` is conclusive.
  auto first = make(*owner);
  // The lambdas capture by value, so `owner`, though passed by reference, is copied as a pointer.
  // That copy keeps the collection alive after the factory's temporary has gone.
  return {[=] { make(*owner); }, [=] { return count(*owner); },
          [=] { return find(*owner) == first.ptr() && first->parent() == owner.ptr(); }};
}

// The value stored first in the "intf" case and compared with afterwards.
Durmel::VlanPhyIntf const record(IntfId("Port-Channel1"), Bridging::tagOnEgressTagged,
                                 Bridging::allowedTrafficDirectionBoth);

std::vector<Case> cases() {
  using namespace Durmel;
  return {
      {"status",
       [] {
         return entities(
             vlanPhyIntfStatusDirFactory("out"), [](auto& o) { return o.newStatus(VlanId(10)); },
             [](auto const& o) { return o.statuses(); }, [](auto const& o) { return o.status(VlanId(10)); });
       },
       "status 10"},
      {"intf",
       [] {
         // The directory is a temporary that ends with this statement; from here on the captured
         // `status` pointer holds the entity.
         auto status = vlanPhyIntfStatusDirFactory("out")->statusIs(VlanId(10));
         status->newIntf(IntfId("Ethernet1"), record);
         // The second call brings a default-made record instead of `record`, so that an overwrite
         // would show when `kept` compares the stored value.
         return Probe{[status] { status->newIntf(IntfId("Ethernet1"), VlanPhyIntf()); },
                      [status] { return status->intfs(); },
                      [status] { return status->intf(IntfId("Ethernet1")) == record; }};
       },
       "intf"},
      {"lagToVlanMap",
       [] {
         auto lag = lagVlanStatusFactory(IntfId("Port-Channel1"));
         LagVidIntf const pair(VlanId(10), IntfId("Ethernet1"));
         // Stored as true here and offered as false in the second call; `kept` returns the stored
         // flag itself, so an overwrite turns it false.
         lag->newLagToVlanMap(pair, true);
         return Probe{[lag, pair] { lag->newLagToVlanMap(pair, false); }, [lag] { return lag->lagToVlanMaps(); },
                      [lag, pair] { return lag->lagToVlanMap(pair); }};
       },
       "exists already"},
      {"vlanStatus",
       [] {
         return entities(
             Bridging::vlanStatusDirFactory("vlans"), [](auto& o) { return o.newVlanStatus(VlanId(5)); },
             [](auto const& o) { return o.vlanStatuses(); }, [](auto const& o) { return o.vlanStatus(VlanId(5)); });
       },
       "vlanStatus 5"},
      {"vlanPortStatus",
       [] {
         Bridging::VlanPortStatus const tagged(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth);
         auto vlan = Bridging::vlanStatusDirFactory("vlans")->vlanStatusIs(VlanId(5));
         vlan->newVlanPortStatus(IntfId("Ethernet1"), tagged);
         return Probe{[vlan] {
                        // Differs from `tagged` in the egress tagging alone, which is enough for
                        // the equality check to notice a replaced value.
                        vlan->newVlanPortStatus(IntfId("Ethernet1"),
                                                Bridging::VlanPortStatus(Bridging::tagOnEgressUntagged,
                                                                         Bridging::allowedTrafficDirectionBoth));
                      },
                      [vlan] { return vlan->vlanPortStatuses(); },
                      [vlan, tagged] { return vlan->vlanPortStatus(IntfId("Ethernet1")) == tagged; }};
       },
       "vlanPortStatus"},
      {"intfStatus",
       [] {
         return entities(
             Interface::ethLagIntfStatusDirFactory("lags"),
             [](auto& o) { return o.newIntfStatus(IntfId("Port-Channel7")); },
             [](auto const& o) { return o.intfStatuses(); },
             [](auto const& o) { return o.intfStatus(IntfId("Port-Channel7")); });
       },
       "intfStatus"},
      {"member",
       [] {
         auto lag = Interface::ethLagIntfStatusDirFactory("lags")->intfStatusIs(IntfId("Port-Channel7"));
         // Held as a pointer for the same reason as in `entities`: the check is on the member's
         // identity, not on its contents.
         Mox::Ptr<Interface::EthLagIntfStatus::Member> first = lag->newMember(IntfId("Ethernet1"));
         return Probe{[lag] { lag->newMember(IntfId("Ethernet1")); }, [lag] { return lag->members(); },
                      [lag, first] { return lag->member(IntfId("Ethernet1")) == first.ptr(); }};
       },
       "member"},
  };
}

TEST(TakenKey, EveryBuildingBlockRefusesItAndChangesNothing) {
  for (Case const& c : cases()) {
    SCOPED_TRACE(c.collection);
    // The three functions share the collection through their captures, so `again` acts on the
    // object that `size` and `kept` look at.
    auto const [again, size, kept] = c.setUp();
    // Stops the test if the set-up did not leave exactly one member, since the later checks would
    // then mean nothing.
    ASSERT_EQ(size(), 1u);
    try {
      again();
      ADD_FAILURE() << "a second member under the same key";
    } catch (Mox::NameInUseException const& e) {
      // An exception of another type is not caught here and fails the test by escaping it. The
      // text must hold both the case's own words and the common phrase.
      std::string const what = e.what();
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      EXPECT_NE(what.find("exists already"), std::string::npos) << what;
    }
    // Checked after the throw: a refusal that had already inserted or replaced something would
    // show here or in `kept`.
    EXPECT_EQ(size(), 1u);
    EXPECT_TRUE(kept());
  }
}

}  // namespace
