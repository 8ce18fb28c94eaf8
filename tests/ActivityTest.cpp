// Deferred delivery through activities, the clock and the event loop. Every
// test leaves the process's activity manager idle and the time source
// restored, so tests do not see each other's work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "AllocationCounter.h"
#include "Recorder.h"
#include "model/VlanPhyIntfCodefState.h"
#include "mox/Activity.h"

namespace {

class Source : public Mox::NotifyingEntity<Source> {
 public:
  class NotifieeConst;
  static constexpr Mox::AttributeId attrIdLevel = 301;
  static constexpr Mox::AttributeId attrIdColour = 302;
  using NotifyingEntity::NotifyingEntity;
  void levelIs(int v);
  void colourIs(int v);
};

class Source::NotifieeConst : public Mox::NotifieeOf<Source> {
 public:
  virtual void onIsNondestructing() {}
  virtual void onLevel(int) {}
  virtual void onColour(int) {}
};

void Source::levelIs(int v) {
  moxDeliver<NotifieeConst>(attrIdLevel, [v](NotifieeConst& n) { n.onLevel(v); });
}
void Source::colourIs(int v) {
  moxDeliver<NotifieeConst>(attrIdColour, [v](NotifieeConst& n) { n.onColour(v); });
}

struct Delivery {
  Mox::ActivityConfig* activity;
  Mox::AttributeId pendingId;
  int pendingCount;
};

// What a deferring notifiee saw; outlives the notifiee.
struct Seen {
  std::vector<Delivery> deliveries;
  int handledAtOnce = 0;
  int exceptions = 0;
};

class Deferring : public Source::NotifieeConst {
 public:
  Deferring(Mox::Ptr<Mox::ActivityConfig> activity, std::shared_ptr<Seen> seen)
      : activity_(std::move(activity)), seen_(std::move(seen)) {}

  Mox::ActivityConfig* moxFwkActivity() override { return activity_.ptr(); }
  Mox::ActivityConfig const* moxFwkActivity() const override { return activity_.ptr(); }

  void onLevel(int) override { offer(Source::attrIdLevel); }
  void onColour(int) override { offer(Source::attrIdColour); }
  void handleNotification(Mox::ActivityConfig* activity) override {
    seen_->deliveries.push_back({activity, moxPendingAttributeId(), pending_});
    moxPendingAttributeIdIs(Mox::attributeIdNone);
    pending_ = 0;
    if (throws) throw std::runtime_error("deferred handler failed");
  }
  using NotifieeConst::handleNotificationException;
  void handleNotificationException() override {
    ++seen_->exceptions;
    if (hookThrows) throw std::runtime_error("hook failed");
  }

  // Another activity, with what waits moved to it; or, as a notifiee that
  // does not tell the framework would, the bare swap.
  void activityIs(Mox::Ptr<Mox::ActivityConfig> activity) {
    std::swap(activity_, activity);
    moxActivityChanged();
  }
  void activityUntoldIs(Mox::Ptr<Mox::ActivityConfig> activity) { activity_ = std::move(activity); }

  std::vector<bool> offers;  // what moxOnAttribute answered
  bool throws = false;
  bool hookThrows = false;

 private:
  void offer(Mox::AttributeId id) {
    bool const kept = moxOnAttribute(id, pending_);
    offers.push_back(kept);
    if (!kept) ++seen_->handledAtOnce;
  }
  Mox::Ptr<Mox::ActivityConfig> activity_;
  std::shared_ptr<Seen> seen_;
  std::uint8_t pending_ = 0;
};

class Sleeper : public Mox::Clock::NotifieeConst {
 public:
  void onTime() override {
    ++wakeups;
    wokeAt = Mox::now();
  }
  int wakeups = 0;
  double wokeAt = 0;
};

// Bounds every run of the loop, so that a loop that never goes idle fails
// the test instead of hanging it. Not a timing requirement.
constexpr double patience = 30.0;

double fakeTime = 1000.0;
double fakeNow() { return fakeTime; }

class ActivityTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Mox::nowFunctionIs(nullptr);
    EXPECT_TRUE(Mox::activityManager()->isIdle()) << "a test left work behind";
  }

  Mox::Ptr<Deferring> deferring(Mox::Ptr<Mox::ActivityConfig> into) {
    Mox::Ptr<Deferring> d(new Deferring(std::move(into), seen));
    d->notifierIs(source);
    d->isRegisteredNotifieeIs(true);
    return d;
  }
  Mox::Ptr<Sleeper> sleeper(double timeMin) {
    Mox::Ptr<Sleeper> s(new Sleeper);
    s->timeMinIs(timeMin);
    s->notifierIs(Mox::activityManager()->clock());
    s->isRegisteredNotifieeIs(true);
    return s;
  }

  Mox::ActivityManager& loop = *Mox::activityManager();
  Mox::Ptr<Source> source{new Source("source")};
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  Mox::Ptr<Mox::ActivityConfig> activity = Mox::ActivityConfig::ActivityConfigIs("x");
};

TEST_F(ActivityTest, BurstIsDeliveredOnceWithItsSize) {
  struct Case {
    int changes;
    int counted;
  };
  for (Case const& c : {Case{1, 1}, Case{3, 3}, Case{255, 255}, Case{300, 255}}) {
    SCOPED_TRACE(c.changes);
    seen->deliveries.clear();
    auto d = deferring(activity);
    for (int i = 0; i < c.changes; ++i) source->levelIs(i);
    EXPECT_EQ(d->offers, std::vector<bool>(static_cast<std::size_t>(c.changes), true));
    EXPECT_TRUE(seen->deliveries.empty()) << "nothing runs before the loop";
    EXPECT_FALSE(loop.isIdle());
    EXPECT_TRUE(loop.runUntilIdle(patience));
    ASSERT_EQ(seen->deliveries.size(), 1u);
    EXPECT_EQ(seen->deliveries[0].activity, activity.ptr());
    EXPECT_EQ(seen->deliveries[0].pendingId, Source::attrIdLevel);
    EXPECT_EQ(seen->deliveries[0].pendingCount, c.counted);
    EXPECT_EQ(seen->handledAtOnce, 0);
  }
}

TEST_F(ActivityTest, TwoAttributesPendingReadAsSeveral) {
  auto d = deferring(activity);
  source->levelIs(1);
  source->colourIs(2);
  source->levelIs(3);
  EXPECT_TRUE(loop.runUntilIdle(patience));
  ASSERT_EQ(seen->deliveries.size(), 1u);
  EXPECT_EQ(seen->deliveries[0].pendingId, Mox::attributeIdUnspecified);
  EXPECT_EQ(seen->deliveries[0].pendingCount, 3);

  // The next burst starts afresh.
  source->colourIs(4);
  EXPECT_TRUE(loop.runUntilIdle(patience));
  ASSERT_EQ(seen->deliveries.size(), 2u);
  EXPECT_EQ(seen->deliveries[1].pendingId, Source::attrIdColour);
  EXPECT_EQ(seen->deliveries[1].pendingCount, 1);
}

TEST_F(ActivityTest, EmptyConfigurationHandlesAtOnce) {
  for (auto const& config : {Mox::ActivityConfig::emptyConfig(), Mox::Ptr<Mox::ActivityConfig>()}) {
    SCOPED_TRACE(config ? "empty configuration" : "no configuration");
    *seen = Seen();
    auto d = deferring(config);
    source->levelIs(1);
    source->colourIs(2);
    EXPECT_EQ(d->offers, (std::vector<bool>{false, false}));
    EXPECT_EQ(seen->handledAtOnce, 2);
    EXPECT_TRUE(loop.isIdle());
    EXPECT_TRUE(loop.runUntilIdle(patience));
    EXPECT_TRUE(seen->deliveries.empty());
  }
}

TEST_F(ActivityTest, ChangeWaitingMovesToTheNewActivity) {
  for (bool keepOld : {true, false}) {
    SCOPED_TRACE(keepOld ? "old activity kept" : "old activity released");
    *seen = Seen();
    auto old = Mox::ActivityConfig::ActivityConfigIs("old");
    auto next = Mox::ActivityConfig::ActivityConfigIs("next");
    auto d = deferring(old);
    source->levelIs(1);
    source->levelIs(2);
    d->activityIs(next);
    if (!keepOld) old = nullptr;
    EXPECT_TRUE(loop.runUntilIdle(patience));
    ASSERT_EQ(seen->deliveries.size(), 1u);
    EXPECT_EQ(seen->deliveries[0].activity, next.ptr());
    EXPECT_EQ(seen->deliveries[0].pendingId, Source::attrIdLevel);
    EXPECT_EQ(seen->deliveries[0].pendingCount, 2);
    // There and back before the loop runs: the old queue holds the inert
    // entry and the new one, and delivers once.
    if (!keepOld) continue;
    source->levelIs(3);
    d->activityIs(next);
    d->activityIs(old);
    EXPECT_TRUE(loop.runUntilIdle(patience));
    ASSERT_EQ(seen->deliveries.size(), 2u);
    EXPECT_EQ(seen->deliveries[1].activity, old.ptr());
    EXPECT_EQ(seen->deliveries[1].pendingCount, 1);
  }
}

TEST_F(ActivityTest, ChangeWaitingIsDeliveredAtOnceWhenTheNewActivityIsImmediate) {
  auto d = deferring(activity);
  source->levelIs(1);
  d->activityIs(Mox::ActivityConfig::emptyConfig());
  ASSERT_EQ(seen->deliveries.size(), 1u);
  EXPECT_EQ(seen->deliveries[0].activity, Mox::ActivityConfig::emptyConfig().ptr());
  EXPECT_EQ(seen->deliveries[0].pendingId, Source::attrIdLevel);
  source->levelIs(2);
  EXPECT_EQ(seen->handledAtOnce, 1);
  EXPECT_TRUE(loop.runUntilIdle(patience));
  EXPECT_EQ(seen->deliveries.size(), 1u);
}

// Each move leaves an inert entry behind; moving back and forth before the
// loop runs must not grow the queues with the number of moves.
TEST_F(ActivityTest, MovingBackAndForthKeepsTheQueuesSmall) {
  std::vector<Mox::Ptr<Mox::ActivityConfig>> const configs{Mox::ActivityConfig::ActivityConfigIs("a"),
                                                           Mox::ActivityConfig::ActivityConfigIs("b"),
                                                           Mox::ActivityConfig::ActivityConfigIs("c")};
  auto d = deferring(configs[0]);
  source->levelIs(1);
  for (std::size_t i = 1; i <= 30000; ++i) d->activityIs(configs[i % 3]);
  for (auto const& c : configs) EXPECT_LE(c->activitySm()->pending(), 200u) << c->name();
  EXPECT_TRUE(loop.runUntilIdle(patience));
  ASSERT_EQ(seen->deliveries.size(), 1u);
  EXPECT_EQ(seen->deliveries[0].activity, configs[0].ptr());
}

// A notifiee that swapped its activity without telling the framework is
// still reached when the old activity's configuration goes away.
TEST_F(ActivityTest, QueueOfAnActivityThatGoesAwayReachesItsLiveNotifiees) {
  for (bool toImmediate : {false, true}) {
    SCOPED_TRACE(toImmediate ? "now immediate" : "now deferred");
    *seen = Seen();
    auto d = deferring(Mox::ActivityConfig::ActivityConfigIs("going"));
    auto gone = deferring(Mox::ActivityConfig::ActivityConfigIs("going too"));
    source->levelIs(1);
    auto next = toImmediate ? Mox::ActivityConfig::emptyConfig() : Mox::ActivityConfig::ActivityConfigIs("next");
    d->activityUntoldIs(next);  // the last reference to "going"
    gone = nullptr;             // and a notifiee its owner let go
    EXPECT_TRUE(loop.runUntilIdle(patience));
    ASSERT_EQ(seen->deliveries.size(), 1u);
    EXPECT_EQ(seen->deliveries[0].activity, next.ptr());
    EXPECT_EQ(seen->deliveries[0].pendingId, Source::attrIdLevel);
  }
}

TEST_F(ActivityTest, NotifieeReleasedBeforeTheLoopRunsIsNotDelivered) {
  auto kept = deferring(activity);
  auto released = deferring(activity);
  source->levelIs(1);
  EXPECT_EQ(released->offers, std::vector<bool>{true});
  released = nullptr;
  EXPECT_TRUE(loop.runUntilIdle(patience));
  EXPECT_EQ(seen->deliveries.size(), 1u);  // only `kept`
}

TEST_F(ActivityTest, HandlerExceptionGoesToItsHookAndTheLoopGoesOn) {
  auto first = deferring(activity);
  auto second = deferring(activity);
  first->throws = true;
  source->levelIs(1);
  EXPECT_TRUE(loop.runUntilIdle(patience));
  EXPECT_EQ(seen->deliveries.size(), 2u);
  EXPECT_EQ(seen->exceptions, 1);

  // A hook that throws as well is counted, and the others still run.
  first->hookThrows = true;
  std::uint64_t const before = loop.uncaughtExceptions();
  source->levelIs(2);
  EXPECT_TRUE(loop.runUntilIdle(patience));
  EXPECT_EQ(seen->deliveries.size(), 4u);
  EXPECT_EQ(seen->exceptions, 2);
  EXPECT_EQ(loop.uncaughtExceptions(), before + 1);
}

TEST_F(ActivityTest, ClockWakesOnceForTimeZero) {
  auto s = sleeper(0.0);
  EXPECT_FALSE(loop.isIdle());
  EXPECT_TRUE(loop.runUntilIdle(patience));
  EXPECT_EQ(s->wakeups, 1);
  EXPECT_EQ(s->timeMin(), Mox::timeNever);
  EXPECT_TRUE(std::isinf(s->timeMin()));
  EXPECT_TRUE(loop.runUntilIdle(patience));
  EXPECT_EQ(s->wakeups, 1);
}

TEST_F(ActivityTest, ClockWaitsForTheRequestedTime) {
  fakeTime = 1000.0;
  Mox::nowFunctionIs(&fakeNow);
  EXPECT_EQ(Mox::now(), 1000.0);
  auto s = sleeper(1010.0);
  struct Step {
    double advance;
    int wakeups;
  };
  for (Step const& step : {Step{0.0, 0}, Step{9.5, 0}, Step{0.5, 1}, Step{5.0, 1}}) {
    fakeTime += step.advance;
    loop.runOnce(0.0);
    EXPECT_EQ(s->wakeups, step.wakeups) << "at " << fakeTime;
  }
  EXPECT_EQ(s->wokeAt, 1010.0);
  EXPECT_TRUE(loop.isIdle());
}

TEST_F(ActivityTest, ClockWakesNoEarlierThanAskedInRealTime) {
  double const start = Mox::now();
  auto const wallStart = std::chrono::steady_clock::now();
  auto s = sleeper(start + 0.05);
  EXPECT_TRUE(loop.runUntilIdle(patience));
  EXPECT_EQ(s->wakeups, 1);
  EXPECT_GE(s->wokeAt - start, 0.05);
  EXPECT_GE(std::chrono::steady_clock::now() - wallStart, std::chrono::milliseconds(50));
}

TEST_F(ActivityTest, RunForReturns) {
  double const start = Mox::now();
  loop.runFor(0.02);
  EXPECT_GE(Mox::now() - start, 0.02);
  loop.runFor(0.0);
  EXPECT_TRUE(loop.runUntilIdle(patience));
}

TEST_F(ActivityTest, DescriptorWatchRunsWhenReadable) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<short> calls;
  loop.fdWatchIs(fds[0], POLLIN, [&](short revents) {
    calls.push_back(revents);
    char c;
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
  });
  loop.runOnce(0.0);
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_TRUE(loop.runOnce(5.0));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0] & POLLIN);
  loop.fdWatchDel(fds[0]);
  ::close(fds[0]);
  ::close(fds[1]);
}

// A turn of the loop over descriptor watches allocates nothing once warm,
// and a loop run from inside a handler polls with a set of its own.
TEST_F(ActivityTest, DescriptorTurnsAllocateNothingAndMayNest) {
  int a[2], b[2];
  ASSERT_EQ(::pipe(a), 0);
  ASSERT_EQ(::pipe(b), 0);
  int readA = 0, readB = 0;
  bool nest = false;
  loop.fdWatchIs(a[0], POLLIN, [&](short) {
    char c;
    EXPECT_EQ(::read(a[0], &c, 1), 1);
    ++readA;
    if (nest) loop.runOnce(0.0);  // b is readable too: read in the nested turn
  });
  // The outer turn still calls b's handler with what its own poll saw, so
  // b's reads may find nothing left.
  ASSERT_EQ(::fcntl(b[0], F_SETFL, O_NONBLOCK), 0);
  loop.fdWatchIs(b[0], POLLIN, [&](short) {
    char c;
    if (::read(b[0], &c, 1) == 1) ++readB;
  });
  ASSERT_EQ(::write(a[1], "x", 1), 1);
  EXPECT_TRUE(loop.runOnce(5.0));  // warm
  ASSERT_EQ(::write(a[1], "x", 1), 1);
  {
    TestSupport::AllocationScope scope;
    EXPECT_TRUE(loop.runOnce(5.0));
    EXPECT_EQ(scope.allocations(), 0u);
  }
  EXPECT_EQ(readA, 2);
  nest = true;
  ASSERT_EQ(::write(a[1], "x", 1), 1);
  ASSERT_EQ(::write(b[1], "y", 1), 1);
  EXPECT_TRUE(loop.runOnce(5.0));
  EXPECT_EQ(readA, 3);
  EXPECT_EQ(readB, 1);
  loop.fdWatchDel(a[0]);
  loop.fdWatchDel(b[0]);
  for (int fd : {a[0], a[1], b[0], b[1]}) ::close(fd);
}

}  // namespace

// A notifiee waiting in an activity queue and released by its owner is
// called neither by an immediate delivery nor by the queue.
namespace {
class IdleRecorder : public TestSupport::Recorder<Durmel::VlanPhyIntfCodefState::NotifieeConst> {
 public:
  using Recorder::Recorder;
  void onIdle() override {
    handled("idle");
    // Every change waits for the activity; the first one queues it.
    moxOnAttribute(Durmel::VlanPhyIntfCodefState::attrIdIdle, pending_);
  }
  void handleNotification(Mox::ActivityConfig*) override { handled("deferred"); }
  Mox::ActivityConfig* moxFwkActivity() override { return activity_.ptr(); }

 private:
  std::uint8_t pending_ = 0;
  Mox::Ptr<Mox::ActivityConfig> activity_ = Mox::ActivityConfig::ActivityConfigIs("idle");
};
}  // namespace

TEST(ActivityQueue, ReleasedWhileQueuedIsNeitherDeliveredNorCalled) {
  Mox::Ptr<Durmel::VlanPhyIntfCodefState> state(new Durmel::VlanPhyIntfCodefState("s"));
  TestSupport::Log log;
  auto r = TestSupport::watch<IdleRecorder>(state.ptr(), "r", log);
  state->idleIs(true);
  EXPECT_EQ(log, (TestSupport::Log{"r idle"}));  // queued now
  r = nullptr;                                   // its owner lets go; the queue still holds it
  state->idleIs(false);
  EXPECT_EQ(log, (TestSupport::Log{"r idle"}));
  EXPECT_TRUE(Mox::activityManager()->runUntilIdle(30.0));
  EXPECT_EQ(log, (TestSupport::Log{"r idle"}));
}
