// The input models the library reads: VLANs with their port statuses, and
// port channels with their member ports (what every keyed collection does
// is in KeyedCollectionTest).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "ModelCollections.h"

using Bridging::VlanId;
using Bridging::VlanPortStatus;
using Bridging::VlanStatus;
using Bridging::VlanStatusDir;
using Bridging::vlanStatusDirFactory;
using Interface::EthLagIntfStatus;
using Interface::EthLagIntfStatusDir;
using Interface::ethLagIntfStatusDirFactory;
using Kavro::IntfId;

namespace {

using namespace TestSupport;

// Three statuses that differ from one another and from the default one, so storing any of them
// leaves an entry behind, where storing the default would remove it.
VlanPortStatus const untagged(Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionBoth);
VlanPortStatus const tagged(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth);
VlanPortStatus const taggedIngress(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionIngress);

// The notifiee classes are the keyed, framework-generated kind.
static_assert(std::is_base_of_v<Mox::KeyedNotifieeOf<VlanStatusDir, VlanId>, VlanStatusDir::NotifieeConst>);
static_assert(std::is_base_of_v<Mox::KeyedNotifieeOf<VlanStatus, IntfId>, VlanStatus::NotifieeConst>);
static_assert(std::is_base_of_v<Mox::KeyedNotifieeOf<EthLagIntfStatusDir, IntfId>, EthLagIntfStatusDir::NotifieeConst>);
static_assert(std::is_base_of_v<Mox::KeyedNotifieeOf<EthLagIntfStatus, IntfId>, EthLagIntfStatus::NotifieeConst>);
// The mutable notifiee of a class has to be built from the NotifieeConst of that same class;
// pairing it with another one stops the build here.
static_assert(std::is_base_of_v<Mox::MutableNotifiee<VlanStatusDir::NotifieeConst>, VlanStatusDir::Notifiee>);
static_assert(std::is_base_of_v<Mox::MutableNotifiee<VlanStatus::NotifieeConst>, VlanStatus::Notifiee>);
static_assert(
    std::is_base_of_v<Mox::MutableNotifiee<EthLagIntfStatusDir::NotifieeConst>, EthLagIntfStatusDir::Notifiee>);
static_assert(std::is_base_of_v<Mox::MutableNotifiee<EthLagIntfStatus::NotifieeConst>, EthLagIntfStatus::Notifiee>);
// The operand of decltype is not evaluated, so no notifiee is constructed. The mutable kind must
// give back its VlanStatusDir as a plain non-const pointer, not a pointer to const or to a base
// class.
static_assert(std::is_same_v<decltype(std::declval<VlanStatusDir::Notifiee&>().notifier()), VlanStatusDir*>);

}  // namespace

// ---- VLANs

// Deleting everything says one word per VLAN, in collection order, and cuts
// the link of a VLAN an iterator still holds.
TEST(InputModelsVlanStatusDir, DeleteAllCutsTheLinkOfAVlanAnIteratorHolds) {
  Log log;
  auto dir = vlanStatusDirFactory("vlanStatusDir");
  auto r = watch<VlanDirRecorder>(dir.ptr(), "d", log);
  dir->vlanStatusIs(VlanId(20));
  auto const vlans = someVlans();
  for (auto v : vlans) dir->vlanStatusIs(v);
  // The recorder was attached before the VLANs were created, so their creation is logged as well;
  // clearing leaves room for the deletions alone.
  log.clear();
  auto const all = dir->vlanStatusIterator();  // holds the first VLAN while it goes
  dir->vlanStatusDelAll();
  std::vector<VlanId> expected = vlans;
  // VLAN 20 was created before the others but goes to the end of this list: insertion order does
  // not matter, because inCollectionOrder arranges the expectation before the comparison.
  expected.push_back(VlanId(20));
  EXPECT_EQ(log, labelled("d", inCollectionOrder(expected)));
  EXPECT_EQ(dir->vlanStatuses(), 0u);
  // The VLAN is out of the collection but still alive through the iterator, so it can be asked for
  // its parent, which must now be null and not a stale link.
  EXPECT_EQ(all->parent(), nullptr);
}

TEST(InputModelsVlanStatus, PortStatusChangesDeliverOnlyRealChanges) {
  // Each step against the expected content afterwards and what was said. The
  // default status means "not in the VLAN": storing it removes the entry.
  struct Step {
    // One operation and its outcome. With del set, value is ignored and returned is compared;
    // otherwise value is stored and returned is ignored.
    char const* what;
    char const* intf;
    bool del;
    VlanPortStatus value;
    bool delivers;
    VlanPortStatus returned;  // of a delete
  };
  // The steps build on each other, so their order matters. Ethernet1 goes from tagged to untagged
  // and disappears when the default is stored; Port-Channel4 is then deleted and yields its
  // taggedIngress; only Ethernet2.100 is left at the end. Deleting an absent entry returns the
  // default status, the same answer a lookup gives for it.
  Step const steps[] = {
      {"add", "Ethernet1", false, tagged, true, {}},
      {"store an equal status", "Ethernet1", false, tagged, false, {}},
      {"change", "Ethernet1", false, untagged, true, {}},
      {"add a port channel", "Port-Channel4", false, taggedIngress, true, {}},
      {"add a subinterface", "Ethernet2.100", false, untagged, true, {}},
      {"store the default over a status", "Ethernet1", false, VlanPortStatus(), true, {}},
      {"store the default where there is none", "Ethernet1", false, VlanPortStatus(), false, {}},
      {"delete an absent entry", "Ethernet9", true, {}, false, VlanPortStatus()},
      {"delete", "Port-Channel4", true, {}, true, taggedIngress},
      {"delete again", "Port-Channel4", true, {}, false, VlanPortStatus()},
  };
  Log log;
  auto dir = vlanStatusDirFactory("vlanStatusDir");
  auto s = dir->vlanStatusIs(VlanId(100));
  auto r = watch<VlanRecorder>(s.ptr(), "v", log);
  std::vector<std::pair<IntfId, VlanPortStatus>> model;  // the reference content
  for (auto const& step : steps) {
    SCOPED_TRACE(step.what);
    IntfId const intf(step.intf);
    log.clear();
    // Primes the recorder with a status that no step stores, so the later comparison with the
    // current status cannot pass on a value left over from an earlier step.
    r->seen = VlanPortStatus(Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionEgress);
    // Mirrors the operation in the model: the old entry is dropped in every case, and only a store
    // of a non-default status puts one back. A delete and a store of the default therefore end the
    // same way.
    auto at = std::find_if(model.begin(), model.end(), [&](auto const& e) { return e.first == intf; });
    if (at != model.end()) model.erase(at);
    if (step.del) {
      EXPECT_EQ(s->vlanPortStatusDel(intf), step.returned);
    } else {
      s->vlanPortStatusIs(intf, step.value);
      if (!step.value.isDefault()) model.emplace_back(intf, step.value);
    }
    // The whole log is compared, so a repeated delivery fails just as a missing one does.
    EXPECT_EQ(log, step.delivers ? Log{"v " + intf.name()} : Log{});
    if (step.delivers) {
      // After a removal the lookup gives the default, so the handler must have seen the default
      // too, which shows that it runs once the entry is gone.
      EXPECT_EQ(r->seen, s->vlanPortStatus(intf));  // the change is in place
    }
    // Equal counts together with a match for each model entry rule out leftovers: a surplus entry
    // would raise the count even though the loop below never looks it up.
    EXPECT_EQ(s->vlanPortStatuses(), model.size());
    for (auto const& [k, v] : model) EXPECT_EQ(s->vlanPortStatus(k), v) << k.name();
    for (auto it = s->vlanPortStatusIteratorConst(); it; ++it) EXPECT_FALSE(it.value().isDefault());
  }
}

TEST(InputModelsVlanStatus, BadPortStatusIsRefusedAndChangesNothing) {
  Log log;
  auto dir = vlanStatusDirFactory("vlanStatusDir");
  auto s = dir->vlanStatusIs(VlanId(5));
  s->vlanPortStatusIs(IntfId("Ethernet1"), tagged);
  // Attached after Ethernet1 is stored, so the log starts empty and must still be empty at the
  // end.
  auto r = watch<VlanRecorder>(s.ptr(), "v", log);
  struct Case {
    char const* intf;
    VlanPortStatus value;
    char const* says;
  };
  // The empty id is tried with the default status as well, because a store that means "remove"
  // must still check its key. Ethernet1 already has a valid status, so a bad enum value would
  // overwrite something if it got through. 0xffffffff must be printed as unsigned 4294967295, not
  // as -1.
  Case const cases[] = {
      {"", tagged, "empty interface id"},
      {"", VlanPortStatus(), "empty interface id"},
      {"Ethernet1", VlanPortStatus(static_cast<Bridging::TagOnEgress>(3), Bridging::allowedTrafficDirectionBoth),
       "TagOnEgress value 3"},
      {"Ethernet1",
       VlanPortStatus(Bridging::tagOnEgressTagged, static_cast<Bridging::AllowedTrafficDirection>(0xffffffffu)),
       "AllowedTrafficDirection value 4294967295"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      s->vlanPortStatusIs(IntfId(c.intf), c.value);
      ADD_FAILURE() << "accepted";
    } catch (Mox::RangeException const& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    // Checked after each refusal: the count and the old status show that nothing was written
    // before the exception.
    EXPECT_EQ(s->vlanPortStatuses(), 1u);
    EXPECT_EQ(s->vlanPortStatus(IntfId("Ethernet1")), tagged);
  }
  // The building block keeps the same rules, and refuses a present key.
  EXPECT_THROW(s->newVlanPortStatus(IntfId("Ethernet2"), VlanPortStatus()), Mox::RangeException);
  // The key alone decides: a present key is refused even though the status offered differs from
  // the stored one, whereas vlanPortStatusIs would replace it.
  EXPECT_THROW(s->newVlanPortStatus(IntfId("Ethernet1"), untagged), Mox::NameInUseException);
  EXPECT_THROW(dir->newVlanStatus(VlanId(5)), Mox::NameInUseException);
  EXPECT_EQ(s->vlanPortStatus(IntfId("Ethernet1")), tagged);
  EXPECT_EQ(s->newVlanPortStatus(IntfId("Ethernet2"), untagged)->value(), untagged);
  EXPECT_EQ(s->vlanPortStatuses(), 2u);
  EXPECT_EQ(dir->vlanStatuses(), 1u);
  // Ethernet2 has just been added through newVlanPortStatus, yet the recorder heard nothing: the
  // building block changes the content without telling the notifiees, unlike vlanPortStatusIs.
  EXPECT_TRUE(log.empty());
}

// ---- Port channels

TEST(InputModelsEthLagIntfStatusDir, OnlyPortChannelIdsAreKeys) {
  Log log;
  auto dir = ethLagIntfStatusDirFactory("ethLagIntfStatusDir");
  auto r = watch<LagDirRecorder>(dir.ptr(), "d", log);
  auto lag = dir->intfStatusIs(IntfId("Port-Channel7"));
  // The log entry reads the same for an addition and a removal; present is what tells them apart,
  // true here and false after the delete below.
  EXPECT_TRUE(r->present);
  EXPECT_EQ(lag->intfId(), IntfId("Port-Channel7"));
  EXPECT_EQ(lag->name(), "Port-Channel7");
  EXPECT_EQ(lag->parent(), dir.ptr());
  EXPECT_EQ(lag->parentAttrId(), EthLagIntfStatusDir::attrIdIntfStatus);
  EXPECT_EQ(lag->fullName(), "ethLagIntfStatusDir/Port-Channel7");
  // Asking for an existing key returns the same object and is not reported again, hence the single
  // log entry.
  EXPECT_EQ(dir->intfStatusIs(IntfId("Port-Channel7")), lag);
  EXPECT_EQ(log, (Log{"d Port-Channel7"}));

  log.clear();
  // A subinterface of a port channel is refused like an Ethernet port: Port-Channel7.5 does not
  // count as a port channel id, even though Port-Channel7 is in the collection.
  for (char const* bad : {"", "Ethernet1", "Ethernet1/2", "Port-Channel7.5", "Ethernet3.1"}) {
    SCOPED_TRACE(bad);
    try {
      dir->intfStatusIs(IntfId(bad));
      ADD_FAILURE() << "accepted";
    } catch (Mox::RangeException const& e) {
      EXPECT_NE(std::string(e.what()).find("'" + std::string(bad) + "' is not a port channel id"), std::string::npos)
          << e.what();
    }
    // Creating with a bad id throws on each path, including direct construction outside a
    // collection, while looking it up or deleting it just finds nothing and returns null.
    EXPECT_THROW(dir->newIntfStatus(IntfId(bad)), Mox::RangeException);
    EXPECT_THROW(EthLagIntfStatus{IntfId(bad)}, Mox::RangeException);
    EXPECT_EQ(dir->intfStatus(IntfId(bad)), nullptr);
    EXPECT_EQ(dir->intfStatusDel(IntfId(bad)), nullptr);
  }
  EXPECT_THROW(dir->newIntfStatus(IntfId("Port-Channel7")), Mox::NameInUseException);
  EXPECT_EQ(dir->intfStatuses(), 1u);
  EXPECT_TRUE(log.empty());

  auto removed = dir->intfStatusDel(IntfId("Port-Channel7"));
  // The delete hands back the very object that was stored. It stays usable through the pointers
  // held here, but its parent link is cut.
  EXPECT_EQ(removed, lag);
  EXPECT_FALSE(r->present);
  EXPECT_EQ(removed->parent(), nullptr);
  EXPECT_EQ(dir->intfStatusDel(IntfId("Port-Channel7")), nullptr);
  EXPECT_EQ(log, (Log{"d Port-Channel7"}));
}

// Removing through an iterator, which keeps the member it stands on.
TEST(InputModelsEthLagIntfStatus, RemovalThroughAnIteratorKeepsTheMemberItStandsOn) {
  Log log;
  auto dir = ethLagIntfStatusDirFactory("ethLagIntfStatusDir");
  auto lag = dir->intfStatusIs(IntfId("Port-Channel1"));
  lag->memberIs(IntfId("Ethernet49/1"));
  lag->memberIs(IntfId("Ethernet50/1/4"));
  auto r = watch<LagRecorder>(lag.ptr(), "m", log);
  // The order of the two members is not assumed: first and second are read from the iterator, so
  // the test holds whichever port comes first.
  auto it = lag->memberIterator();
  IntfId const first = it.key();
  EXPECT_EQ(lag->memberDel(it)->intfId(), first);
  EXPECT_EQ(it->intfId(), first);
  EXPECT_EQ(lag->memberDel(it), nullptr);  // gone already
  // Stepping on from a removed member must still reach the one that remains.
  ++it;
  ASSERT_TRUE(it);
  IntfId const second = it.key();
  EXPECT_NE(second, first);
  // The second port channel holds a member with the same key as the one left in the first. Its
  // iterator must remove nothing from the first, so matching by key alone would be wrong.
  auto otherLag = dir->intfStatusIs(IntfId("Port-Channel2"));
  otherLag->memberIs(second);
  auto foreign = otherLag->memberIterator();
  EXPECT_EQ(lag->memberDel(foreign), nullptr);
  EXPECT_EQ(lag->members(), 1u);
  EXPECT_EQ(log, (Log{"m " + first.name()}));
}

TEST(InputModelsEthLagIntfStatus, OnlyPhysicalPortsAreMembers) {
  Log log;
  auto lag = ethLagIntfStatusDirFactory("ethLagIntfStatusDir")->intfStatusIs(IntfId("Port-Channel1"));
  lag->memberIs(IntfId("Ethernet1"));
  auto r = watch<LagRecorder>(lag.ptr(), "m", log);
  struct Case {
    char const* intf;
    char const* says;
  };
  // Port-Channel1 is the port channel itself and is refused for the same reason as any other port
  // channel. Port-Channel1.3 is reported as a subinterface, not as a port channel.
  Case const cases[] = {
      {"", "empty id"},
      {"Port-Channel2", "a port channel is not a physical port"},
      {"Port-Channel1", "a port channel is not a physical port"},
      {"Ethernet1.1", "a subinterface"},
      {"Port-Channel1.3", "a subinterface"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.intf);
    try {
      lag->memberIs(IntfId(c.intf));
      ADD_FAILURE() << "accepted";
    } catch (Mox::RangeException const& e) {
      std::string const what = e.what();
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      // The message must also name the port channel that refused the member, not just the
      // offending id.
      EXPECT_NE(what.find("'Port-Channel1'"), std::string::npos) << what;
    }
    EXPECT_THROW(lag->newMember(IntfId(c.intf)), Mox::RangeException);
    EXPECT_EQ(lag->member(IntfId(c.intf)), nullptr);
  }
  EXPECT_THROW(lag->newMember(IntfId("Ethernet1")), Mox::NameInUseException);
  EXPECT_EQ(lag->members(), 1u);
  EXPECT_TRUE(log.empty());
}

// ---- Both models

TEST(InputModels, AttributeIdsAndNames) {
  auto vlanDir = vlanStatusDirFactory("vlanStatusDir");
  auto vlan = vlanDir->vlanStatusIs(VlanId(3));
  auto lagDir = ethLagIntfStatusDirFactory("ethLagIntfStatusDir");
  auto lag = lagDir->intfStatusIs(IntfId("Port-Channel3"));
  struct Case {
    Mox::Entity const* entity;
    Mox::AttributeId id;
    Mox::AttributeId declared;
    char const* name;
  };
  // The numbers are written out next to the declared constants, so renumbering an attribute fails
  // here. They are unique within a class only: 258 is vlanStatus on the collection and vlanId on a
  // single VLAN.
  Case const cases[] = {
      {vlanDir.ptr(), 258, VlanStatusDir::attrIdVlanStatus, "vlanStatus"},
      {vlan.ptr(), 258, VlanStatus::attrIdVlanId, "vlanId"},
      {vlan.ptr(), 259, VlanStatus::attrIdVlanPortStatus, "vlanPortStatus"},
      {lagDir.ptr(), 386, EthLagIntfStatusDir::attrIdIntfStatus, "intfStatus"},
      {lag.ptr(), 514, EthLagIntfStatus::attrIdMember, "member"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.id, c.declared) << c.name;
    EXPECT_EQ(c.entity->attributeString(c.id), c.name);
    // An attribute declared outside these classes must resolve through each entity as well as its
    // own attributes do.
    EXPECT_EQ(c.entity->attributeString(Mox::attrIdIsNondestructing), "isNondestructing");
  }
  EXPECT_EQ(vlan->uriPath(), "/vlanStatusDir/vlanStatus/3");  // unnamed: the key stands in
  EXPECT_EQ(lag->uriPath(), "/ethLagIntfStatusDir/intfStatus/Port-Channel3");
}

TEST(InputModels, ExceptionFromAHandlerIsReportedWithTheAttributeId) {
  Log log;
  auto lag = ethLagIntfStatusDirFactory("ethLagIntfStatusDir")->intfStatusIs(IntfId("Port-Channel9"));
  auto a = watch<LagRecorder>(lag.ptr(), "a", log);
  // Only the first recorder throws, and it is attached first, so the log shows whether the one
  // after it is still served.
  a->throws = true;
  auto b = watch<LagRecorder>(lag.ptr(), "b", log);
  lag->memberIs(IntfId("Ethernet5"));
  // The first recorder logs the key before it throws, the exception is reported to it with 514,
  // the id of the member attribute, and the second is then notified as usual. The exception does
  // not reach the caller of memberIs, and the member stays.
  EXPECT_EQ(log, (Log{"a Ethernet5", "a exception 514", "b Ethernet5"}));
  EXPECT_NE(lag->member(IntfId("Ethernet5")), nullptr);
}
