// Long random sequences of input changes, with the event loop run to idle at
// random points; each time the published directory must equal the reference
// function of the current inputs. Two more runs also switch the library's
// activity at random points (immediate, a new deferred one, or one used
// before), with the host keeping every old activity alive or letting go. Claims on one physical interface in one
// VLAN are kept disjoint (with overlapping claims the latest addition wins,
// which depends on history; targeted tests cover that).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>

#include "RandomChurn.h"

using namespace TestSupport;

namespace {

std::vector<std::string> const ports{"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4",
                                     "Ethernet5", "Ethernet6", "Ethernet7", "Ethernet8/1"};
std::vector<std::string> const lagNames{"Port-Channel1", "Port-Channel2", "Port-Channel3"};
std::vector<std::string> const bridgingIntfs{"Ethernet1",       "Ethernet2",       "Ethernet3",   "Ethernet4",
                                             "Ethernet5",       "Ethernet8/1",     "Ethernet1.10", "Ethernet3.7",
                                             "Port-Channel1",   "Port-Channel2",   "Port-Channel3", "Port-Channel1.5",
                                             "Port-Channel2.9", "Port-Channel3.4000"};
std::vector<std::uint16_t> const vlanIds{1, 2, 3, 10, 4094};

// How a run treats the library's activity.
enum class Switching { none, keepOld, releaseOld };

struct Run : ChurnDice {
  Host host;
  Shadow shadow;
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

  // Tries one random change; false if it would make claims overlap.
  bool step() {
    Shadow next = shadow;
    std::function<void()> apply;
    std::ostringstream what;
    switch (roll(10)) {
      case 0: case 1: case 2: {
        std::uint16_t v = pick(vlanIds);
        std::string intf = pick(bridgingIntfs);
        auto s = randomStatus();
        next.vlans[v][intf] = s;
        what << "portStatusIs " << v << " " << intf << " " << s.tagOnEgress << " " << s.allowedTrafficDirection;
        apply = [=, this] { host.portStatusIs(v, intf.c_str(), s); };
        break;
      }
      case 3: {
        std::uint16_t v = pick(vlanIds);
        std::string intf = pick(bridgingIntfs);
        if (next.vlans.count(v)) next.vlans[v].erase(intf);
        what << "portStatusDel " << v << " " << intf;
        apply = [=, this] { host.portStatusDel(v, intf.c_str()); };
        break;
      }
      case 4: {
        std::uint16_t v = pick(vlanIds);
        next.vlans.erase(v);
        what << "vlanStatusDel " << v;
        apply = [=, this] { host.vlans->vlanStatusDel(VlanId(v)); };
        break;
      }
      case 5: case 6: {
        std::string lag = pick(lagNames), port = pick(ports);
        next.lags[lag].insert(port);
        what << "memberIs " << lag << " " << port;
        apply = [=, this] { host.memberIs(lag.c_str(), port.c_str()); };
        break;
      }
      case 7: {
        std::string lag = pick(lagNames), port = pick(ports);
        if (next.lags.count(lag)) next.lags[lag].erase(port);
        what << "memberDel " << lag << " " << port;
        apply = [=, this] { host.memberDel(lag.c_str(), port.c_str()); };
        break;
      }
      case 8: {
        std::string lag = pick(lagNames);
        next.lags.erase(lag);
        what << "intfStatusDel " << lag;
        apply = [=, this] { host.lags->intfStatusDel(IntfId(lag)); };
        break;
      }
      default: {
        // The LAG's status object is replaced, keeping some of its members.
        std::string lag = pick(lagNames);
        std::set<std::string> kept;
        for (auto const& m : next.lags[lag])
          if (roll(2)) kept.insert(m);
        next.lags[lag] = kept;
        what << "intfStatus replaced " << lag << " keeping " << kept.size();
        apply = [=, this] {
          host.lags->intfStatusDel(IntfId(lag));
          auto* status = host.lag(lag.c_str());
          for (auto const& m : kept) status->memberIs(IntfId(m));
        };
        break;
      }
    }
    if (!next.claimsDisjoint()) return false;
    log.push_back(what.str());
    apply();
    shadow = std::move(next);
    return true;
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
      run.step();
      if (!started || run.roll(8)) continue;
      run.log.push_back("settle");
      ASSERT_TRUE(run.host.settle()) << "seed " << seed;
      ASSERT_EQ(run.host.emptyPublishedStatuses(), 0u) << "seed " << seed << ", events:\n" << run.history();
      ASSERT_EQ(run.host.result(), run.host.want())
          << (deferred ? "deferred" : "immediate") << " seed " << seed << ", events:\n"
          << run.history() << "published:\n"
          << describe(run.host.result()) << "internal:\n" << describe(published(*run.host.libSm()->vlanPhyIntfStatusDirIn())) << "expected:\n"
          << describe(run.host.want());
    }
    if (!started) run.host.start();
    ASSERT_TRUE(run.host.settle()) << "seed " << seed;
    ASSERT_EQ(run.host.result(), run.host.want())
        << (deferred ? "deferred" : "immediate") << " seed " << seed << ", events:\n" << run.history();
  }
}

// DURMEL_DIFFERENTIAL_SEEDS runs more seeds than the default.
unsigned seedCount() {
  char const* env = std::getenv("DURMEL_DIFFERENTIAL_SEEDS");
  return env && std::atoi(env) > 0 ? static_cast<unsigned>(std::atoi(env)) : 1500;
}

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
