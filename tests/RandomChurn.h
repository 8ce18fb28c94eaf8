// What random-change tests share: the dice, the log of what they did, and a
// plain shadow of the inputs that keeps every physical interface claimed at
// most once per VLAN (with overlapping claims the latest addition wins,
// which depends on history; targeted tests cover that).
#pragma once

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DerivationHarness.h"

namespace TestSupport {

struct Shadow {
  std::map<std::uint16_t, std::map<std::string, Bridging::VlanPortStatus>> vlans;
  std::map<std::string, std::set<std::string>> lags;

  bool claimsDisjoint() const {
    for (auto const& [v, statuses] : vlans) {
      std::map<std::string, int> claims;
      for (auto const& [intf, s] : statuses) {
        IntfId id(intf);
        if (Kavro::SubIntfId::isSubIntfId(id)) id = Kavro::SubIntfId::parentIntfId(id);
        if (!Kavro::PortChannelIntfId::isPortChannelIntfId(id)) {
          if (++claims[id.name()] > 1) return false;
          continue;
        }
        auto lag = lags.find(id.name());
        if (lag == lags.end()) continue;
        for (auto const& m : lag->second)
          if (++claims[m] > 1) return false;
      }
    }
    return true;
  }
};

struct ChurnDice {
  explicit ChurnDice(unsigned seed) : rng(seed) {}

  std::mt19937 rng;
  std::vector<std::string> log;

  template <class T>
  T const& pick(std::vector<T> const& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  }
  int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  // A real membership: never the default status.
  Bridging::VlanPortStatus randomStatus() {
    return Bridging::VlanPortStatus(static_cast<Bridging::TagOnEgress>(1 + roll(2)),
                                    static_cast<Bridging::AllowedTrafficDirection>(1 + roll(3)));
  }
  std::string history() const {
    std::string h;
    for (auto const& l : log) h += "  " + l + "\n";
    return h;
  }
};

}  // namespace TestSupport
