// What random-change tests share: the dice, the log of what they did, and
// one generator of random input changes drawn from a mix, with a plain
// shadow of the inputs that keeps every physical interface claimed at most
// once per VLAN (with overlapping claims the latest addition wins, which
// depends on history; targeted tests cover that).
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DerivationHarness.h"

namespace TestSupport {

// How many seeds a random test runs: the environment variable's count when
// it names a positive one, else the default.
inline unsigned seedsFrom(char const* variable, unsigned fallback) {
  char const* env = std::getenv(variable);
  return env && std::atoi(env) > 0 ? static_cast<unsigned>(std::atoi(env)) : fallback;
}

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
  // Each element of `all` by the toss of a coin, in order.
  template <class Set>
  Set someOf(Set const& all) {
    Set some;
    for (auto const& e : all)
      if (roll(2)) some.insert(e);
    return some;
  }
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

// The kinds of input change a run draws from.
enum class Change {
  portStatusIs,
  portStatusDel,
  vlanStatusDel,
  vlanStatusReplaced,  // keeping some of its ports
  memberIs,
  memberDel,
  intfStatusDel,
  intfStatusReplaced,  // keeping some of its members
  heldStatusChanges,   // a status object taken out of the inputs changes
};

// Every kind of change with the weight the random tests give it, in the
// order the dice count them, less the kinds `leftOut`: port statuses most,
// then members, each other kind once.
inline std::vector<std::pair<Change, int>> weightsWithout(std::set<Change> const& leftOut) {
  static std::pair<Change, int> const every[] = {
      {Change::portStatusIs, 3},       {Change::portStatusDel, 1},      {Change::vlanStatusDel, 1},
      {Change::vlanStatusReplaced, 1}, {Change::memberIs, 2},           {Change::memberDel, 1},
      {Change::intfStatusDel, 1},      {Change::intfStatusReplaced, 1}, {Change::heldStatusChanges, 1}};
  std::vector<std::pair<Change, int>> weights;
  for (auto const& kind : every)
    if (!leftOut.count(kind.first)) weights.push_back(kind);
  return weights;
}

// What a run draws its changes from: each kind with its weight, in the order
// the dice count them, and the names and VLANs the changes pick.
struct ChurnMix {
  std::vector<std::pair<Change, int>> weights;
  std::vector<std::string> ports{"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4",
                                 "Ethernet5", "Ethernet6", "Ethernet7", "Ethernet8/1"};
  std::vector<std::string> lagNames{"Port-Channel1", "Port-Channel2", "Port-Channel3"};
  std::vector<std::string> bridgingIntfs;
  std::vector<std::uint16_t> vlanIds;
  // Status objects taken out of the inputs are held (the last few of each
  // kind), for heldStatusChanges to change.
  bool holdsRemoved = false;
};

// Random changes of a host's inputs, one at a time, with a shadow of what
// they amount to; a change that would make claims overlap is not made.
class RandomChanges {
 public:
  RandomChanges(ChurnDice& dice, Host& host, ChurnMix const& mix) : dice_(dice), host_(host), mix_(mix) {}

  // Tries one random change; false if it was not made.
  bool step() {
    Shadow next = shadow_;
    std::function<void()> apply;
    std::ostringstream what;
    Change const kind = draw();
    switch (kind) {
      case Change::portStatusIs: {
        std::uint16_t v = dice_.pick(mix_.vlanIds);
        std::string intf = dice_.pick(mix_.bridgingIntfs);
        auto s = dice_.randomStatus();
        next.vlans[v][intf] = s;
        what << "portStatusIs " << v << " " << intf << " " << s.tagOnEgress << " " << s.allowedTrafficDirection;
        apply = [=, this] { host_.portStatusIs(v, intf.c_str(), s); };
        break;
      }
      case Change::portStatusDel: {
        std::uint16_t v = dice_.pick(mix_.vlanIds);
        std::string intf = dice_.pick(mix_.bridgingIntfs);
        if (next.vlans.count(v)) next.vlans[v].erase(intf);
        what << "portStatusDel " << v << " " << intf;
        apply = [=, this] { host_.portStatusDel(v, intf.c_str()); };
        break;
      }
      case Change::vlanStatusDel:
      case Change::vlanStatusReplaced: {
        std::uint16_t v = dice_.pick(mix_.vlanIds);
        apply = removedOrReplaced(
            kind == Change::vlanStatusReplaced, "vlanStatus", next.vlans, v, what, oldVlans_,
            [=, this] { return host_.vlans->vlanStatusDel(VlanId(v)); },
            [=, this](auto const& kept) {
              auto status = host_.vlans->vlanStatusIs(VlanId(v));
              for (auto const& [intf, s] : kept) status->vlanPortStatusIs(IntfId(intf), s);
            });
        break;
      }
      case Change::memberIs: {
        std::string lag = dice_.pick(mix_.lagNames), port = dice_.pick(mix_.ports);
        next.lags[lag].insert(port);
        what << "memberIs " << lag << " " << port;
        apply = [=, this] { host_.memberIs(lag.c_str(), port.c_str()); };
        break;
      }
      case Change::memberDel: {
        std::string lag = dice_.pick(mix_.lagNames), port = dice_.pick(mix_.ports);
        if (next.lags.count(lag)) next.lags[lag].erase(port);
        what << "memberDel " << lag << " " << port;
        apply = [=, this] { host_.memberDel(lag.c_str(), port.c_str()); };
        break;
      }
      case Change::intfStatusDel:
      case Change::intfStatusReplaced: {
        std::string lag = dice_.pick(mix_.lagNames);
        apply = removedOrReplaced(
            kind == Change::intfStatusReplaced, "intfStatus", next.lags, lag, what, oldLags_,
            [=, this] { return host_.lags->intfStatusDel(IntfId(lag)); },
            [=, this](auto const& kept) {
              auto* status = host_.lag(lag.c_str());
              for (auto const& m : kept) status->memberIs(IntfId(m));
            });
        break;
      }
      case Change::heldStatusChanges: {
        // Nothing may follow from it.
        if (dice_.roll(2) && !oldVlans_.empty()) {
          Bridging::VlanStatus* old = oldVlans_[dice_.roll(static_cast<int>(oldVlans_.size()))].ptr();
          std::string intf = dice_.pick(mix_.bridgingIntfs);
          auto s = dice_.roll(3) ? dice_.randomStatus() : Bridging::VlanPortStatus();
          what << "old vlanStatus " << old->vlanId() << " portStatusIs " << intf << " " << s.tagOnEgress;
          apply = [=] { old->vlanPortStatusIs(IntfId(intf), s); };
        } else if (!oldLags_.empty()) {
          Interface::EthLagIntfStatus* old = oldLags_[dice_.roll(static_cast<int>(oldLags_.size()))].ptr();
          std::string port = dice_.pick(mix_.ports);
          bool const join = dice_.roll(2);
          what << "old intfStatus " << old->intfId().name() << (join ? " memberIs " : " memberDel ") << port;
          apply = [=] {
            if (join) old->memberIs(IntfId(port));
            else old->memberDel(IntfId(port));
          };
        } else {
          return false;
        }
        break;
      }
    }
    if (!next.claimsDisjoint()) return false;
    dice_.log.push_back(what.str());
    apply();
    shadow_ = std::move(next);
    return true;
  }

 private:
  // A status object of the inputs removed, or replaced by a new one that
  // keeps some of the old one's contents (the dice pick which); the old one
  // is held when the mix holds removed objects.
  template <class Shadowed, class Key, class Held, class Remove, class Refill>
  std::function<void()> removedOrReplaced(bool replace, char const* kind, Shadowed& shadowed, Key const& key,
                                          std::ostringstream& what, Held& held, Remove remove, Refill refill) {
    if (!replace) {
      shadowed.erase(key);
      what << kind << "Del " << key;
      return [=, this, &held] { hold(held, remove()); };
    }
    auto const kept = shadowed[key] = dice_.someOf(shadowed[key]);
    what << kind << " replaced " << key << " keeping " << kept.size();
    return [=, this, &held] {
      hold(held, remove());
      refill(kept);
    };
  }

  Change draw() {
    int total = 0;
    for (auto const& [kind, weight] : mix_.weights) total += weight;
    int at = dice_.roll(total);
    for (auto const& [kind, weight] : mix_.weights) {
      if (at < weight) return kind;
      at -= weight;
    }
    return mix_.weights.back().first;
  }

  template <class T>
  void hold(std::vector<Mox::Ptr<T>>& old, Mox::Ptr<T> const& gone) {
    if (!mix_.holdsRemoved || !gone) return;
    if (old.size() >= 4) old.erase(old.begin());
    old.push_back(gone);
  }

  ChurnDice& dice_;
  Host& host_;
  ChurnMix const& mix_;
  Shadow shadow_;
  // Declared in this order so that the LAGs go first, as they always have.
  std::vector<Mox::Ptr<Bridging::VlanStatus>> oldVlans_;
  std::vector<Mox::Ptr<Interface::EthLagIntfStatus>> oldLags_;
};

}  // namespace TestSupport
