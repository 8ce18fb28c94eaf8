// Long random sequences of input changes, with the event loop run to idle at
// random points; each time the published directory must equal the reference
// function of the current inputs. Two more runs also switch the library's
// activity at random points (immediate, a new deferred one, or one used
// before), with the host keeping every old activity alive or letting go. Claims on one physical interface in one
// VLAN are kept disjoint (with overlapping claims the latest addition wins,
// which depends on history; targeted tests cover that).
#include <gtest/gtest.h>

#include <string>

#include "RandomChurn.h"

using namespace TestSupport;

namespace {

// Port statuses, member changes and whole status objects removed or replaced.
ChurnMix const mix{.weights = weightsWithout({Change::vlanStatusReplaced, Change::heldStatusChanges}),
                   .bridgingIntfs = {"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4", "Ethernet5", "Ethernet8/1",
                                     "Ethernet1.10", "Ethernet3.7", "Port-Channel1", "Port-Channel2", "Port-Channel3",
                                     "Port-Channel1.5", "Port-Channel2.9", "Port-Channel3.4000"},
                   .vlanIds = {1, 2, 3, 10, 4094}};

// How a run treats the library's activity.
enum class Switching { none, keepOld, releaseOld };

struct Run : ChurnDice {
  Host host;
  RandomChanges changes{*this, host, mix};
  Switching switching;
  // The old activities the host keeps alive (keepOld), any of which may be
  // chosen again.
  std::vector<Mox::Ptr<Mox::ActivityConfig>> oldActivities;
  unsigned activitiesMade = 0;

  Run(unsigned seed, bool deferred, Switching s = Switching::none) : ChurnDice(seed), switching(s) {
    if (deferred) host.activity = Mox::ActivityConfig::ActivityConfigIs("host");
  }

  // Hands the running LibSm another activity, with whatever changes are
  // waiting for the current one.
  void switchActivity() {
    Mox::Ptr<Mox::ActivityConfig> next;
    int const choice = roll(oldActivities.empty() ? 2 : 3);
    if (choice == 0) next = Mox::ActivityConfig::emptyConfig();
    else if (choice == 1) next = Mox::ActivityConfig::ActivityConfigIs("host" + std::to_string(++activitiesMade));
    else next = pick(oldActivities);
    log.push_back("activity " + (next->isEmpty() ? std::string("immediate") : std::string(next->name())));
    if (switching == Switching::keepOld && !host.activity->isEmpty()) oldActivities.push_back(host.activity);
    host.activity = next;
    host.start();
  }
};

void runSeeds(bool deferred, unsigned seeds, int steps, Switching switching = Switching::none) {
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    Run run(seed, deferred, switching);
    bool started = false;
    for (int i = 0; i < steps; ++i) {
      if (!started && run.roll(steps / 4 + 1) == 0) {
        run.host.start();
        started = true;
        run.log.push_back("start");
      }
      if (started && switching != Switching::none && run.roll(6) == 0) run.switchActivity();
      run.changes.step();
      if (!started || run.roll(8)) continue;
      run.log.push_back("settle");
      ASSERT_TRUE(run.host.settle()) << "seed " << seed;
      ASSERT_EQ(run.host.emptyPublishedStatuses(), 0u) << "seed " << seed << ", events:\n" << run.history();
      ASSERT_EQ(run.host.result(), run.host.want())
          << (deferred ? "deferred" : "immediate") << " seed " << seed << ", events:\n"
          << run.history() << "published:\n"
          << describe(run.host.result()) << "internal:\n"
          << describe(published(*run.host.libSm()->vlanPhyIntfStatusDirIn())) << "expected:\n"
          << describe(run.host.want());
    }
    if (!started) run.host.start();
    ASSERT_TRUE(run.host.settle()) << "seed " << seed;
    ASSERT_EQ(run.host.result(), run.host.want())
        << (deferred ? "deferred" : "immediate") << " seed " << seed << ", events:\n"
        << run.history();
  }
}

// DURMEL_DIFFERENTIAL_SEEDS runs more seeds than the default.
unsigned seedCount() { return seedsFrom("DURMEL_DIFFERENTIAL_SEEDS", 1500); }

}  // namespace

TEST(Differential, ImmediateDelivery) { runSeeds(false, seedCount(), 120); }

TEST(Differential, DeferredDelivery) { runSeeds(true, seedCount(), 120); }

// Half the seeds start immediate, half deferred.
TEST(Differential, ActivitySwitchesWithOldActivitiesKept) {
  runSeeds(false, seedCount() / 2, 120, Switching::keepOld);
  runSeeds(true, seedCount() / 2, 120, Switching::keepOld);
}

TEST(Differential, ActivitySwitchesWithOldActivitiesReleased) {
  runSeeds(false, seedCount() / 2, 120, Switching::releaseOld);
  runSeeds(true, seedCount() / 2, 120, Switching::releaseOld);
}
