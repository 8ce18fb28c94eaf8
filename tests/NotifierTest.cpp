// Delivery to notifiees: order, adapters at the head, exceptions, changes
// of the list during a delivery, typed and weak notifier pointers, the
// framework notifications and allocation-free delivery.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "Recorder.h"
#include "mox/Collection.h"

namespace {

// The notifier under test, with a single attribute. Each end of an instance is counted through
// deaths_, so that a test can tell when the last reference went without touching the dead object.
class TestEntity : public Mox::NotifyingEntity<TestEntity> {
 public:
  class NotifieeConst;
  static constexpr Mox::AttributeId attrIdThing = 300;

  // deaths may be null, which means nobody counts the end; the entity on the stack further down is
  // built that way.
  explicit TestEntity(Mox::Name const& name, int* deaths = nullptr) : NotifyingEntity(name), deaths_(deaths) {}
  ~TestEntity() override {
    if (deaths_) ++*deaths_;
  }
  int thing() const noexcept { return thing_; }
  void thingIs(int v);

 private:
  int* deaths_;
  int thing_ = 0;
};

class TestEntity::NotifieeConst : public Mox::NotifieeOf<TestEntity> {
 public:
  virtual void onIsNondestructing() {}
  virtual void onThing(int) {}
};

// Stores the value before it delivers, so a handler reading thing() sees the new one. Equal values
// are not filtered out: every call delivers. The attribute id passed along is the 300 that shows
// up in the "exception 300" log lines.
void TestEntity::thingIs(int v) {
  thing_ = v;
  moxDeliver<NotifieeConst>(attrIdThing, [v](NotifieeConst& n) { n.onThing(v); });
}

// A notifier unrelated to TestEntity, there to be handed to a TestEntity notifiee as a notifier of
// the wrong type.
class OtherEntity : public Mox::NotifyingEntity<OtherEntity> {
 public:
  class NotifieeConst : public Mox::NotifieeOf<OtherEntity> {
   public:
    virtual void onIsNondestructing() {}
  };
  using NotifyingEntity::NotifyingEntity;
};

using TestSupport::Log;

// Also records its own end.
class Recorder : public TestSupport::Recorder<TestEntity::NotifieeConst> {
 public:
  using TestSupport::Recorder<TestEntity::NotifieeConst>::Recorder;
  // Writes to the log from the destructor, so the log must outlive every recorder. The "destroyed"
  // line also shows at which point of a delivery a notifiee goes.
  ~Recorder() override { note("destroyed"); }
  void onThing(int v) override { handled("thing " + std::to_string(v)); }
};

class NotifierTest : public ::testing::Test {
 protected:
  // The returned pointer is the only lasting reference to the recorder, since being registered
  // with the entity adds none. A caller that drops it therefore ends the recorder, so the result
  // has to be kept for as long as deliveries are expected.
  Mox::Ptr<Recorder> add(std::string const& label, bool adapter = false) {
    Mox::Ptr<Recorder> r(new Recorder(label, log, adapter));
    r->watch(entity.ptr());
    return r;
  }
  // Returns the lines logged since the previous call and leaves the log empty, so each expectation
  // covers only its own step.
  Log take() { return std::exchange(log, Log()); }

  // Declared before the entity because members are destroyed in reverse order: the entity's
  // destructor still increments this counter, and the log too must still exist then.
  int entityDeaths = 0;
  Log log;
  Mox::Ptr<TestEntity> entity{new TestEntity("e", &entityDeaths)};
};

TEST_F(NotifierTest, AdaptersLeadInReverseOthersFollowInRegistrationOrder) {
  struct Case {
    char const* registration;  // upper case: behind an adapter
    Log expected;
  };
  // Traced for "aAbBc": a joins, A goes to the head (A a), b to the tail (A a b), B to the head
  // again (B A a b) and c to the tail, which gives B A a b c.
  std::vector<Case> const cases = {
      {"abc", {"a thing 1", "b thing 1", "c thing 1"}},
      {"Aab", {"A thing 1", "a thing 1", "b thing 1"}},
      {"abA", {"A thing 1", "a thing 1", "b thing 1"}},
      {"aAbBc", {"B thing 1", "A thing 1", "a thing 1", "b thing 1", "c thing 1"}},
      {"ABC", {"C thing 1", "B thing 1", "A thing 1"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.registration);
    std::vector<Mox::Ptr<Recorder>> notifiees;
    for (char const* p = c.registration; *p; ++p)
      notifiees.push_back(add(std::string(1, *p), std::isupper(static_cast<unsigned char>(*p)) != 0));
    entity->thingIs(1);
    EXPECT_EQ(take(), c.expected);
    // Ends the recorders of this case; their "destroyed" lines are then thrown away so that the
    // next case starts with an empty log and an empty notifiee list.
    notifiees.clear();
    take();
  }
}

TEST_F(NotifierTest, ThrowingHandlerIsToldAndTheOthersStillRun) {
  for (int thrower = 0; thrower < 3; ++thrower) {
    SCOPED_TRACE(thrower);
    std::vector<Mox::Ptr<Recorder>> n = {add("a"), add("b"), add("c")};
    n[thrower]->throws = true;
    entity->thingIs(2);
    Log expected = {"a thing 2", "b thing 2", "c thing 2"};
    // The exception line belongs right after the thrower's own line. With thrower 1 it is inserted
    // at index 2, giving a thing, b thing, b exception, c thing.
    expected.insert(expected.begin() + thrower + 1,
                    std::string(1, static_cast<char>('a' + thrower)) + " exception 300");
    EXPECT_EQ(take(), expected);
    for (auto& r : n) EXPECT_EQ(r->references(), 1u) << "the delivery keeps no reference";
    n.clear();
    take();
  }
}

TEST_F(NotifierTest, ExceptionFromTheExceptionHandlerLeavesTheDelivery) {
  auto a = add("a"), b = add("b"), c = add("c");
  b->throws = true;
  b->exceptionHandlerThrows = true;
  EXPECT_THROW(entity->thingIs(3), std::logic_error);
  // c is missing because the exception left the delivery before its turn. The references must
  // still be back at one each, and the next change must reach all three again.
  EXPECT_EQ(take(), (Log{"a thing 3", "b thing 3", "b exception 300"}));
  for (auto const* r : {&a, &b, &c}) EXPECT_EQ((*r)->references(), 1u);
  b->throws = false;
  entity->thingIs(4);
  EXPECT_EQ(take(), (Log{"a thing 4", "b thing 4", "c thing 4"}));
}

// A lone notifiee is delivered to without a snapshot: an exception leaving
// its exception handler still takes the delivery's reference with it.
TEST_F(NotifierTest, ExceptionFromALoneNotifieesExceptionHandlerLeavesNoReference) {
  auto a = add("a");
  a->throws = true;
  a->exceptionHandlerThrows = true;
  EXPECT_THROW(entity->thingIs(3), std::logic_error);
  EXPECT_EQ(take(), (Log{"a thing 3", "a exception 300"}));
  EXPECT_EQ(a->references(), 1u);
  a->throws = false;
  entity->thingIs(4);
  EXPECT_EQ(take(), (Log{"a thing 4"}));
  // Let go while nothing else holds it: destroyed at once.
  a = nullptr;
  EXPECT_EQ(take(), (Log{"a destroyed"}));
}

// An earlier handler lets go of a later notifiee, which is then not called;
// also when that handler makes the notifier deliver again from inside.
TEST_F(NotifierTest, NotifieeReleasedDuringDeliveryIsNotCalled) {
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "nested delivery" : "single delivery");
    auto a = add("a"), b = add("b"), c = add("c");
    a->onEvent = [&] {
      // The nested delivery calls this handler again; with b already gone it returns here, which
      // ends the recursion after one level.
      if (!b) return;
      b = nullptr;
      if (nested) entity->thingIs(6);
    };
    entity->thingIs(5);
    // The outer delivery holds b until its turn comes.
    Log const expected = nested ? Log{"a thing 5", "a thing 6", "c thing 6", "b destroyed", "c thing 5"}
                                : Log{"a thing 5", "b destroyed", "c thing 5"};
    EXPECT_EQ(take(), expected);
    a = c = nullptr;
    take();
  }
}

TEST_F(NotifierTest, NotifieeRegisteredDuringDeliveryWaitsForTheNextChange) {
  auto a = add("a"), b = add("b");
  Mox::Ptr<Recorder> late;
  a->onEvent = [&] {
    // Runs at each event of a, so the check keeps the second change from replacing the recorder
    // added during the first.
    if (!late) late = add("late");
  };
  entity->thingIs(1);
  EXPECT_EQ(take(), (Log{"a thing 1", "b thing 1"}));
  entity->thingIs(2);
  EXPECT_EQ(take(), (Log{"a thing 2", "b thing 2", "late thing 2"}));
}

TEST_F(NotifierTest, NotifierOfAnotherTypeCountsAsNone) {
  Mox::Ptr<OtherEntity> other(new OtherEntity("other"));
  auto a = add("a");
  EXPECT_EQ(a->notifier(), entity.ptr());
  EXPECT_EQ(a->name(), "e");
  // One reference is the fixture's, the other is held by a, which is not weak.
  EXPECT_EQ(entity->references(), 2u);

  // The call is accepted, but a lets go of its old notifier and takes no reference to the new one:
  // both entities end with one reference and an empty list.
  a->notifierIs(other);
  EXPECT_EQ(a->notifier(), nullptr);
  EXPECT_EQ(a->moxNotifier(), nullptr);
  EXPECT_EQ(a->name(), "");
  EXPECT_FALSE(a->inNotifierList());
  EXPECT_EQ(entity->moxNotifiees().count(), 0u);
  EXPECT_EQ(other->moxNotifiees().count(), 0u);
  EXPECT_EQ(entity->references(), 1u);
  EXPECT_EQ(other->references(), 1u);
  entity->thingIs(1);
  EXPECT_TRUE(take().empty());

  a->notifierIs(entity);  // still registered: it joins the list again
  entity->thingIs(2);
  EXPECT_EQ(take(), (Log{"a thing 2"}));
}

TEST_F(NotifierTest, RegistrationAndActivityTakeANotifieeOffAndBackOn) {
  using Switch = void (*)(Recorder&, bool);
  struct Case {
    char const* what;
    Switch flip;
  };
  for (Case const &c : {Case{"registration", [](Recorder&r, bool on) { r.isRegisteredNotifieeIs(on); }},
                        Case{"activity", [](Recorder&r, bool on) { r.hasNotificationActiveIs(on); }}}) {
    SCOPED_TRACE(c.what);
    auto a = add("a"), b = add("b"), cc = add("c");
    c.flip(*a, false);
    EXPECT_FALSE(a->inNotifierList());
    EXPECT_EQ(entity->moxNotifiees().count(), 2u);
    entity->thingIs(1);
    EXPECT_EQ(take(), (Log{"b thing 1", "c thing 1"}));
    c.flip(*a, true);
    EXPECT_TRUE(a->inNotifierList());
    EXPECT_EQ(entity->moxNotifiees().count(), 3u);
    entity->thingIs(2);
    // Coming back on counts as joining anew: a is now last, although it was registered first.
    EXPECT_EQ(take(), (Log{"b thing 2", "c thing 2", "a thing 2"}));
    a = b = cc = nullptr;
    take();
  }
}

TEST_F(NotifierTest, WeakNotifieeHoldsNoReferenceAndSeesTheNotifierGo) {
  Mox::Ptr<Recorder> early(new Recorder("early", log));
  early->isWeakReferenceIs(true);  // weak before it watches anything
  early->watch(entity.ptr());
  auto late = add("late");
  // The fixture and late hold one each; early was weak from the start and adds nothing. Switching
  // late between weak and not weak then drops and retakes its reference on the spot.
  EXPECT_EQ(entity->references(), 2u);
  late->isWeakReferenceIs(true);
  EXPECT_EQ(entity->references(), 1u);
  late->isWeakReferenceIs(false);
  EXPECT_EQ(entity->references(), 2u);
  // Weak again, so that the fixture's pointer is the last reference and clearing it ends the
  // entity.
  late->isWeakReferenceIs(true);

  // Registered notifiees hear of the last reference going.
  entity = nullptr;
  EXPECT_EQ(entityDeaths, 1);
  EXPECT_EQ(take(), (Log{"early zeroReferences", "late zeroReferences"}));
  for (auto const* r : {&early, &late}) {
    EXPECT_EQ((*r)->notifier(), nullptr);
    EXPECT_EQ((*r)->moxNotifier(), nullptr);
    EXPECT_FALSE((*r)->inNotifierList());
  }
  early = nullptr;  // must not touch the dead notifier
  late = nullptr;
  EXPECT_EQ(take(), (Log{"early destroyed", "late destroyed"}));
}

TEST_F(NotifierTest, NonWeakNotifieeKeepsItsNotifierAlive) {
  auto a = add("a");
  // A plain pointer adds no reference, so the count of one seen below is a's alone. Dropping a
  // then takes the entity with it.
  TestEntity const* raw = entity.ptr();
  entity = nullptr;
  EXPECT_EQ(entityDeaths, 0);
  EXPECT_EQ(a->notifier(), raw);
  EXPECT_EQ(raw->references(), 1u);
  a = nullptr;
  EXPECT_EQ(entityDeaths, 1);
}

// A non-destructing notifier goes at the end of its scope, held or not; its
// notifiees must not keep a pointer to it.
TEST_F(NotifierTest, NotifieeOutlivingAStackNotifierLetsGoOfIt) {
  auto a = add("a");
  {
    TestEntity onStack("stack");
    // Must come first: without the flag, the count falling to zero would delete an object on the
    // stack. Set before a watches, it also leaves no line in the log.
    onStack.isNondestructingIs(true);
    a->watch(&onStack);
    EXPECT_EQ(onStack.references(), 1u);
  }
  EXPECT_EQ(a->notifier(), nullptr);
  EXPECT_FALSE(a->inNotifierList());
  a->watch(entity.ptr());
  entity->thingIs(1);
  EXPECT_EQ(take(), (Log{"a thing 1"}));
  a = nullptr;
  EXPECT_EQ(entity->references(), 1u);
}

TEST_F(NotifierTest, NondestructingFlagDeliversOnlyOnAChange) {
  auto a = add("a");
  struct Step {
    bool value;
    int deliveries;
  };
  // The flag starts out false, so the first step changes nothing. It also ends false, which lets
  // the entity be deleted normally after the test.
  for (Step const& s : {Step{false, 0}, Step{true, 1}, Step{true, 0}, Step{false, 1}, Step{false, 0}}) {
    entity->isNondestructingIs(s.value);
    EXPECT_EQ(entity->isNondestructing(), s.value);
    EXPECT_EQ(take().size(), static_cast<std::size_t>(s.deliveries)) << "set to " << s.value;
  }
}

TEST_F(NotifierTest, StackNotifieeSurvivesItsDeliveries) {
  Recorder onStack("stack", log);
  // No counted pointer holds this recorder, so each delivery takes its count from zero to one and
  // back. Only the flag keeps that from deleting it.
  onStack.isNondestructingIs(true);
  onStack.watch(entity.ptr());
  entity->thingIs(1);
  entity->thingIs(2);
  EXPECT_EQ(take(), (Log{"stack thing 1", "stack thing 2"}));
  EXPECT_EQ(onStack.references(), 0u);
}

// Counts without allocating, so that only the delivery's own allocations
// are seen.
class Counter : public TestEntity::NotifieeConst {
 public:
  void onThing(int v) override { sum += v; }
  long sum = 0;
};

TEST_F(NotifierTest, DeliveryUpToEightNotifieesAllocatesNothing) {
  struct Case {
    int notifiees;
    std::size_t allocationsPerDelivery;
  };
  // Up to eight notifiees need no heap memory. Beyond that a delivery makes one allocation, the
  // same for 9 as for 40.
  for (Case const& c : {Case{0, 0}, Case{1, 0}, Case{8, 0}, Case{9, 1}, Case{40, 1}}) {
    SCOPED_TRACE(c.notifiees);
    std::vector<Mox::Ptr<Counter>> counters;
    for (int i = 0; i < c.notifiees; ++i) {
      counters.emplace_back(new Counter);
      counters.back()->notifierIs(entity);
      counters.back()->isRegisteredNotifieeIs(true);
    }
    std::size_t allocations = 0;
    {
      // Opened after the counters are built and registered, and read before any expectation runs,
      // so only the three deliveries fall inside it.
      TestSupport::AllocationScope scope;
      for (int v = 1; v <= 3; ++v) entity->thingIs(v);
      allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 3 * c.allocationsPerDelivery);
    // 1 + 2 + 3: each counter heard every delivery, so the allocation figures come from deliveries
    // that really took place.
    for (auto& counter : counters) EXPECT_EQ(counter->sum, 6);
  }
}

}  // namespace
