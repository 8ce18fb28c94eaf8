// The status entities: removal by owner, delivery and registration rules,
// allocation-free lookups (what every keyed collection does is in
// KeyedCollectionTest).
#include <gtest/gtest.h>

#include "ModelFixtures.h"

#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "ModelCollections.h"
#include "model/LagVlanStatus.h"
#include "model/VlanPhyIntfCodefState.h"
#include "model/VlanPhyIntfStatusDir.h"

using namespace Durmel;
using Bridging::VlanId;
using Kavro::IntfId;

namespace {

using TestSupport::DirRecorder;
using TestSupport::Log;
using TestSupport::record;
using TestSupport::Recorder;
using TestSupport::StateRecorder;
using TestSupport::StatusRecorder;
using TestSupport::watch;

// Drives the status directory, a per-VLAN status, the LAG-to-VLAN set and the idle state through
// their mutators, and checks what registered notifiees append to a log. Every handler writes to
// the same log, so one comparison proves both which handlers ran and in what order. The fixture
// supplies an "out" directory with VLAN 10 already created; the plain tests build their own
// objects. Expected entries show the notifiee's label, the attribute and its key, and a failed
// delivery shows the numeric attribute id instead.
struct StatusFixture : ::testing::Test {
  // Declared before status, whose initialiser uses it; members are initialised in declaration
  // order.
  Mox::Ptr<VlanPhyIntfStatusDir> dir = vlanPhyIntfStatusDirFactory("out");
  Mox::Ptr<VlanPhyIntfStatus> status = dir->statusIs(VlanId(10));
  // Outlives the notifiees that write to it, since those are locals of the test bodies.
  Log log;
};

}  // namespace

// A removal by owner: only a record naming that bridging interface goes,
// and the caller's step runs between the test and the announcement.
TEST_F(StatusFixture, IntfDelOwnedRemovesOnlyTheOwnersRecordAndRunsItsStepFirst) {
  auto r = watch<StatusRecorder>(status.ptr(), "r", log);
  IntfId const p("Ethernet1");
  IntfId const lag("Port-Channel1");
  auto const step = [this] { log.push_back("step"); };
  EXPECT_FALSE(status->intfDelOwned(p, lag, step));  // absent
  status->intfIs(p, record("Port-Channel1"));
  // The record under Ethernet1 names Port-Channel1, so giving Ethernet1 as the owner must leave it
  // alone.
  EXPECT_FALSE(status->intfDelOwned(p, p, step));  // another owner's
  EXPECT_EQ(status->intf(p), record("Port-Channel1"));
  EXPECT_TRUE(status->intfDelOwned(p, lag, step));
  EXPECT_EQ(status->intfs(), 0u);
  // The handler last read the default record, so the entry was already gone when the removal was
  // announced.
  EXPECT_EQ(r->seen, VlanPhyIntf());
  // Three calls but one "step": the two refused removals ran neither the step nor a notification.
  // The first entry comes from storing the record.
  EXPECT_EQ(log, (Log{"r intf Ethernet1", "step", "r intf Ethernet1"}));
}

TEST(StatusModel, AdapterIsCalledFirstWhateverTheRegistrationOrder) {
  for (int adapterPosition = 0; adapterPosition < 3; ++adapterPosition) {
    Log log;
    auto dir = vlanPhyIntfStatusDirFactory("out");
    auto status = dir->statusIs(VlanId(1));
    std::vector<Mox::Ptr<StatusRecorder>> statusNotifiees;
    std::vector<Mox::Ptr<DirRecorder>> dirNotifiees;
    std::vector<std::string> labels{"A", "B"};
    // Positions 0, 1 and 2 give adapter-A-B, A-adapter-B and A-B-adapter, yet the expected log is
    // the same for all three.
    labels.insert(labels.begin() + adapterPosition, "adapter");
    for (auto const& l : labels) {
      // The vectors keep the notifiees alive until the changes below; one without an owner would
      // no longer be called.
      statusNotifiees.push_back(watch<StatusRecorder>(status.ptr(), l, log, l == "adapter"));
      dirNotifiees.push_back(watch<DirRecorder>(dir.ptr(), l, log, l == "adapter"));
    }
    status->intfIs(IntfId("Ethernet1"), record("Ethernet1"));
    dir->statusIs(VlanId(2));
    EXPECT_EQ(log, (Log{"adapter intf Ethernet1", "A intf Ethernet1", "B intf Ethernet1", "adapter status 2",
                        "A status 2", "B status 2"}))
        << "adapter registered at position " << adapterPosition;
  }
}

TEST(StatusModel, SeveralAdaptersAreCalledInReverseRegistrationOrder) {
  Log log;
  auto state = Mox::Ptr<VlanPhyIntfCodefState>(new VlanPhyIntfCodefState("codefState"));
  auto a = watch<StateRecorder>(state.ptr(), "A", log);
  auto x = watch<StateRecorder>(state.ptr(), "X", log, true);
  auto b = watch<StateRecorder>(state.ptr(), "B", log);
  auto y = watch<StateRecorder>(state.ptr(), "Y", log, true);
  state->idleIs(true);
  // Registered as A, X, B, Y: the adapters X and Y come first, latest registration leading, then A
  // and B in the order they registered.
  EXPECT_EQ(log, (Log{"Y idle 1", "X idle 1", "A idle 1", "B idle 1"}));
}

TEST_F(StatusFixture, ThrowingHandlerIsReportedAndDeliveryGoesOn) {
  auto a = watch<StatusRecorder>(status.ptr(), "A", log);
  auto b = watch<StatusRecorder>(status.ptr(), "B", log);
  auto da = watch<DirRecorder>(dir.ptr(), "A", log);
  auto db = watch<DirRecorder>(dir.ptr(), "B", log);
  a->throws = true;
  da->throws = true;
  status->intfIs(IntfId("Ethernet1"), record("Ethernet1"));
  dir->statusIs(VlanId(30));
  // The ids are those of the changed attributes: 259 is intf on a status, 258 is status on a
  // directory. B's entry after each exception shows that one failing handler does not cut off the
  // next.
  EXPECT_EQ(log, (Log{"A intf Ethernet1", "A exception 259", "B intf Ethernet1", "A status 30", "A exception 258",
                      "B status 30"}));
  // The value is stored despite the failed handler; nothing is rolled back.
  EXPECT_EQ(status->intf(IntfId("Ethernet1")), record("Ethernet1"));
}

TEST_F(StatusFixture, ExceptionFromTheExceptionHandlerLeavesTheMutator) {
  struct Rethrower : StatusRecorder {
    using StatusRecorder::StatusRecorder;
    // Replaces the reporting that otherwise absorbs a handler's exception, so this one has nothing
    // left to stop it before the caller.
    void onNotificationException(Mox::AttributeId) override { throw std::logic_error("rethrown"); }
  };
  auto r = watch<Rethrower>(status.ptr(), "r", log);
  r->throws = true;
  EXPECT_THROW(status->intfIs(IntfId("Ethernet1"), record("Ethernet1")), std::logic_error);
  EXPECT_EQ(status->intf(IntfId("Ethernet1")), record("Ethernet1"));  // the change stands
}

TEST_F(StatusFixture, NotifieesReleasedOrRegisteredDuringADelivery) {
  auto a = watch<StatusRecorder>(status.ptr(), "A", log);
  auto b = watch<StatusRecorder>(status.ptr(), "B", log);
  Mox::Ptr<StatusRecorder> late;
  a->onEvent = [&] {
    b = nullptr;  // B's last owner lets go: B must not be called
    // The handler runs again for Ethernet2; without the test it would replace the first late
    // notifiee with a new one.
    if (!late) late = watch<StatusRecorder>(status.ptr(), "late", log);
  };
  status->intfIs(IntfId("Ethernet1"), record("Ethernet1"));
  // A notifiee registered during a delivery is not part of it; "late" first hears of Ethernet2.
  EXPECT_EQ(log, (Log{"A intf Ethernet1"}));
  status->intfIs(IntfId("Ethernet2"), record("Ethernet2"));
  EXPECT_EQ(log, (Log{"A intf Ethernet1", "A intf Ethernet2", "late intf Ethernet2"}));
}

TEST_F(StatusFixture, UnregisteredButAliveNotifieeIsStillCalledByTheRunningDelivery) {
  auto a = watch<StatusRecorder>(status.ptr(), "A", log);
  auto b = watch<StatusRecorder>(status.ptr(), "B", log);
  // Unlike a release, this leaves the test owning B, so B still gets Ethernet1 from the delivery
  // under way and misses only Ethernet2.
  a->onEvent = [&] { b->isRegisteredNotifieeIs(false); };
  status->intfIs(IntfId("Ethernet1"), record("Ethernet1"));
  status->intfIs(IntfId("Ethernet2"), record("Ethernet2"));
  EXPECT_EQ(log, (Log{"A intf Ethernet1", "B intf Ethernet1", "A intf Ethernet2"}));
}

TEST_F(StatusFixture, NotifierOfAnotherTypeCountsAsNull) {
  auto r = watch<StatusRecorder>(status.ptr(), "r", log);
  EXPECT_EQ(r->notifier(), status.ptr());
  EXPECT_EQ(r->name(), "");
  // The mismatched notifier also ends the old registration, which is why the store below logs
  // nothing.
  r->notifierIs(dir);  // a directory is not a status
  EXPECT_EQ(r->notifier(), nullptr);
  status->intfIs(IntfId("Ethernet1"), record("Ethernet1"));
  EXPECT_TRUE(log.empty());
  auto d = watch<DirRecorder>(dir.ptr(), "d", log);
  EXPECT_EQ(d->name(), "out");
  d->notifierIs(status);
  EXPECT_EQ(d->notifier(), nullptr);
  EXPECT_EQ(d->name(), "");
}

TEST_F(StatusFixture, StoringAnEqualValueAndLookupsAllocateNothing) {
  auto r = watch<StatusRecorder>(status.ptr(), "r", log);
  IntfId const p("Ethernet1");
  status->intfIs(p, record("Ethernet1"));
  log.reserve(16);
  // Opened after the first store and the reserve, so that their allocations are not counted.
  TestSupport::AllocationScope scope;
  // Each round covers an equal store, a record lookup, a directory hit for VLAN 10 and a miss for
  // VLAN 11. Building the temporary record falls inside the scope too, so it must not allocate
  // either.
  for (int i = 0; i < 100; ++i) {
    status->intfIs(p, record("Ethernet1"));
    (void)status->intf(p);
    (void)dir->status(VlanId(10));
    (void)dir->status(VlanId(11));
  }
  EXPECT_EQ(scope.allocations(), 0u);
}

TEST(LagVlanStatus, SetOperations) {
  auto lag = lagVlanStatusFactory(IntfId("Port-Channel1"));
  EXPECT_EQ(lag->intfId(), IntfId("Port-Channel1"));
  LagVidIntf const p(VlanId(10), IntfId("Port-Channel1")), q(VlanId(10), IntfId("Port-Channel1.5"));
  EXPECT_FALSE(lag->lagToVlanMap(p));
  lag->lagToVlanMapIs(p, true);
  // Storing the same key again adds no second member.
  lag->lagToVlanMapIs(p, true);
  EXPECT_EQ(lag->lagToVlanMaps(), 1u);
  lag->lagToVlanMapIs(q, true);
  EXPECT_EQ(lag->lagToVlanMaps(), 2u);  // differ only in the interface
  EXPECT_TRUE(lag->lagToVlanMapIteratorConst().isMemberOf(q));
  EXPECT_TRUE(lag->lagToVlanMapDel(p));
  EXPECT_FALSE(lag->lagToVlanMapDel(p));
  EXPECT_FALSE(lag->lagToVlanMapIteratorConst().isMemberOf(p));
  // p was deleted above, so storing false puts it back beside q and the count returns to 2.
  lag->lagToVlanMapIs(p, false);
  EXPECT_EQ(lag->lagToVlanMaps(), 2u);  // the value is not a presence flag
  auto it = lag->lagToVlanMapIterator();
  while (it) {
    // Deletes the member the iterator stands on; the iterator must remain usable for the increment
    // that follows.
    lag->lagToVlanMapDel(it);
    ++it;
  }
  EXPECT_EQ(lag->lagToVlanMaps(), 0u);
  // The iterator has run off the end, so there is nothing to delete and the call reports false.
  EXPECT_FALSE(lag->lagToVlanMapDel(it));
}

TEST(CodefState, IdleDeliversOnlyOnChangeAndReportsExceptionsAs258) {
  Log log;
  Mox::Ptr<VlanPhyIntfCodefState> state(new VlanPhyIntfCodefState("codefState"));
  EXPECT_FALSE(state->idle());
  EXPECT_EQ(state->name(), "codefState");
  auto a = watch<StateRecorder>(state.ptr(), "A", log);
  // Idle starts out false, so this is no change and must not notify.
  state->idleIs(false);
  EXPECT_TRUE(log.empty());
  state->idleIs(true);
  state->idleIs(true);
  EXPECT_EQ(log, (Log{"A idle 1"}));
  a->throws = true;
  state->idleIs(false);
  // The second store of true adds no entry. The change back to false is delivered before the
  // handler's exception is reported.
  EXPECT_EQ(log, (Log{"A idle 1", "A idle 0", "A exception 258"}));
  EXPECT_EQ(state->attributeString(258), "idle");
}

TEST(StatusModel, AttributeNames) {
  auto dir = vlanPhyIntfStatusDirFactory("out");
  auto status = dir->statusIs(VlanId(3));
  // Ids from 258 up depend on the type: 258 is vlanId here but status on the directory. The
  // exception ids expected in the tests above rely on this numbering.
  EXPECT_EQ(status->attributeString(258), "vlanId");
  EXPECT_EQ(status->attributeString(259), "intf");
  EXPECT_EQ(dir->attributeString(258), "status");
  // Id 6, by contrast, names the same attribute on both types.
  EXPECT_EQ(status->attributeString(6), dir->attributeString(6));
  EXPECT_EQ(dir->attributeString(6), "isNondestructing");
}
