// The agent's report of the published directory: the compact copy it keeps
// from the directory's notifications gives, step after step, the same
// changes as comparing whole snapshots of the directory, and the report and
// table it prints read as the former snapshot-based ones did.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "agent/PublishedWatch.h"
#include "agent/Report.h"

namespace {

using Durmel::VlanPhyIntf;
using Kavro::IntfId;

// ---- the reference: whole snapshots, compared

using Snapshot = std::map<std::pair<std::uint16_t, IntfId>, VlanPhyIntf>;

Snapshot snapshot(Durmel::VlanPhyIntfStatusDir const& dir) {
  Snapshot out;
  for (auto s = dir.statusIteratorConst(); s; ++s)
    for (auto i = s->intfIteratorConst(); i; ++i) out[{s->vlanId().value(), i.key()}] = i.value();
  return out;
}

using Diff = std::map<std::pair<std::uint16_t, IntfId>, std::pair<std::optional<VlanPhyIntf>, std::optional<VlanPhyIntf>>>;

Diff diff(Snapshot const& before, Snapshot const& after) {
  Diff out;
  for (auto const& [k, v] : after) {
    auto it = before.find(k);
    if (it == before.end()) out[k] = {std::nullopt, v};
    else if (it->second != v) out[k] = {it->second, v};
  }
  for (auto const& [k, v] : before)
    if (!after.count(k)) out[k] = {v, std::nullopt};
  return out;
}

Diff asDiff(std::vector<Agent::Change> const& changes) {
  Diff out;
  for (auto const& c : changes) {
    EXPECT_TRUE(out.emplace(std::pair{c.vlan, c.intf}, std::pair{c.before, c.after}).second)
        << "VLAN " << c.vlan << " " << c.intf << " reported twice";
    EXPECT_NE(c.before, c.after);
  }
  return out;
}

// The former report, which compared snapshots.
std::string formerChanges(Snapshot const& before, Snapshot const& after) {
  std::map<std::tuple<IntfId, char, std::string>, std::vector<std::uint16_t>> groups;
  std::size_t changed = 0;
  for (auto const& [key, v] : after) {
    auto it = before.find(key);
    if (it != before.end() && it->second == v) continue;
    char const sign = it == before.end() ? '+' : '~';
    std::string text = Agent::describe(v, key.second);
    if (sign == '~') text = Agent::describe(it->second, key.second) + " -> " + text;
    groups[{key.second, sign, text}].push_back(key.first);
    ++changed;
  }
  for (auto const& [key, v] : before)
    if (!after.count(key)) {
      groups[{key.second, '-', Agent::describe(v, key.second)}].push_back(key.first);
      ++changed;
    }
  std::map<std::tuple<char, std::string, std::string>, std::vector<IntfId>> lines;
  for (auto& [g, vlans] : groups) {
    auto const& [intf, sign, text] = g;
    std::sort(vlans.begin(), vlans.end());
    lines[{sign, (vlans.size() > 1 ? "VLANs " : "VLAN ") + Agent::vlanRanges(vlans), text}].push_back(intf);
  }
  std::ostringstream os;
  for (auto const& [l, intfs] : lines) {
    auto const& [sign, where, text] = l;
    os << "  " << sign << ' ';
    for (std::size_t i = 0; i < intfs.size(); ++i) os << (i ? ", " : "") << intfs[i].name();
    os << ' ' << where << ": " << (sign == '-' ? "gone (was " + text + ")" : text) << '\n';
  }
  if (!changed) os << "  (no change)\n";
  return os.str();
}

// The former table, built from a whole snapshot.
std::string formerTable(Snapshot const& snap) {
  std::map<std::uint16_t, std::string> rows;
  for (auto const& [key, v] : snap) {
    std::string& row = rows[key.first];
    if (!row.empty()) row += ' ';
    row += Agent::cell(key.second, v);
  }
  std::ostringstream os;
  os << "VLANs      Interfaces (t tagged, u untagged; in/out: ingress/egress only; (Po1): via that interface)\n";
  for (auto it = rows.begin(); it != rows.end();) {
    auto end = std::next(it);
    std::uint16_t last = it->first;
    while (end != rows.end() && end->first == last + 1 && end->second == it->second) last = end++->first;
    std::string const vlans =
        last == it->first ? std::to_string(last) : std::to_string(it->first) + "-" + std::to_string(last);
    os << vlans << std::string(vlans.size() < 11 ? 11 - vlans.size() : 1, ' ') << it->second << '\n';
    it = end;
  }
  return os.str();
}

// ---- churn on a directory

struct Churn {
  std::mt19937 rng;
  int vlans;
  std::vector<IntfId> intfs;

  Churn(unsigned seed, int vlans, int ports) : rng(seed), vlans(vlans) {
    for (int p = 1; p <= ports; ++p) intfs.emplace_back(("Ethernet" + std::to_string(p)).c_str());
    for (int l = 1; l <= 3; ++l) intfs.emplace_back(("Port-Channel" + std::to_string(l)).c_str());
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  IntfId intf() {
    IntfId const id = intfs[pick(static_cast<int>(intfs.size()))];
    // Now and then a subinterface, so that interfaces come and go whole.
    return pick(6) == 0 ? Kavro::SubIntfId::subIntfId(id, 1 + pick(400)) : id;
  }
  VlanPhyIntf value(IntfId self) {
    if (pick(20) == 0) return VlanPhyIntf();  // a member holding the default record
    static Bridging::TagOnEgress const tags[] = {Bridging::tagOnEgressTagged, Bridging::tagOnEgressUntagged};
    static Bridging::AllowedTrafficDirection const dirs[] = {Bridging::allowedTrafficDirectionBoth,
                                                             Bridging::allowedTrafficDirectionIngress,
                                                             Bridging::allowedTrafficDirectionEgress};
    return VlanPhyIntf(pick(3) == 0 ? intf() : self, tags[pick(2)], dirs[pick(3)]);
  }
  Bridging::VlanId vlan() { return Bridging::VlanId(static_cast<std::uint16_t>(1 + pick(vlans))); }

  // One change: records set (some twice, some back to what they were),
  // records and whole statuses removed with their records still in them.
  void once(Durmel::VlanPhyIntfStatusDir& dir) {
    int const what = pick(20);
    if (what < 11) {
      IntfId const i = intf();
      dir.statusIs(vlan())->intfIs(i, value(i));
    } else if (what < 16) {
      if (auto* s = dir.status(vlan())) {
        if (s->intfs() == 0) return;
        auto it = s->intfIteratorConst();
        for (int n = pick(static_cast<int>(s->intfs())); n > 0; --n) ++it;
        s->intfDel(it.key());
      }
    } else if (what < 18) {
      dir.statusDel(vlan());
    } else if (what < 19) {
      if (auto* s = dir.status(vlan())) s->intfDelAll();
    } else {
      // A change and its undoing within the step.
      Bridging::VlanId const v = vlan();
      IntfId const i = intf();
      auto s = dir.statusIs(v);
      bool const had = s->moxIntf(i) != nullptr;
      VlanPhyIntf const old = s->intf(i);
      s->intfIs(i, value(i));
      if (had) s->intfIs(i, old);
      else s->intfDel(i);
    }
  }
};

TEST(AgentReport, ChangesFollowTheDirectoryAsSnapshotsWould) {
  struct Case {
    unsigned seed;
    int vlans, ports, fill, steps, perStep;
  } const cases[] = {
      {1, 4, 3, 10, 40, 3},     // few pairs: most changes hit pairs changed before
      {2, 30, 12, 400, 30, 25},  // statuses come and go
      {3, 200, 40, 3000, 10, 400},
      {4, 2, 2, 0, 60, 1},  // from an empty directory, one change a step
  };
  for (Case const& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    auto dir = Durmel::vlanPhyIntfStatusDirFactory("published");
    Churn churn(c.seed, c.vlans, c.ports);
    for (int n = 0; n < c.fill; ++n) churn.once(*dir);
    Agent::PublishedWatch watch;
    watch.watch(dir);
    // What was there, and what comes before recording starts, is no change.
    for (int n = 0; n < c.fill / 4; ++n) churn.once(*dir);
    watch.recordChanges();
    Snapshot before = snapshot(*dir);
    EXPECT_EQ(watch.entries(), before.size());
    for (int step = 0; step < c.steps; ++step) {
      for (int n = 0; n < c.perStep; ++n) churn.once(*dir);
      Snapshot after = snapshot(*dir);
      std::vector<Agent::Change> const changes = watch.takeChanges();
      ASSERT_EQ(asDiff(changes), diff(before, after)) << "step " << step;
      ASSERT_EQ(watch.entries(), after.size());
      std::ostringstream report;
      Agent::printChanges(changes, report);
      ASSERT_EQ(report.str(), formerChanges(before, after));
      std::ostringstream table;
      Agent::printTable(*dir, table);
      ASSERT_EQ(table.str(), formerTable(after));
      before = std::move(after);
    }
    // Emptied, the copy gives its room back.
    dir->statusDelAll();
    EXPECT_EQ(asDiff(watch.takeChanges()), diff(before, {}));
    EXPECT_EQ(watch.entries(), 0u);
    EXPECT_LE(watch.slots(), 16u);
  }
}

// An interface's number is given back when its last record goes; another
// interface that takes it in the same step is still another interface.
TEST(AgentReport, AReusedInterfaceNumberIsAnotherInterface) {
  auto dir = Durmel::vlanPhyIntfStatusDirFactory("published");
  IntfId const et13("Ethernet13"), et50("Ethernet50"), po1("Port-Channel1");
  VlanPhyIntf const untagged(et13, Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionBoth);
  dir->statusIs(Bridging::VlanId(10))->intfIs(et13, untagged);
  Agent::PublishedWatch watch;
  watch.watch(dir);
  watch.recordChanges();
  dir->status(Bridging::VlanId(10))->intfDel(et13);
  VlanPhyIntf const viaLag(po1, Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth);
  dir->status(Bridging::VlanId(10))->intfIs(et50, viaLag);
  dir->statusIs(Bridging::VlanId(11))->intfIs(et13, viaLag);
  std::ostringstream report;
  EXPECT_EQ(Agent::printChanges(watch.takeChanges(), report), 3u);
  EXPECT_EQ(report.str(),
            "  + Ethernet50 VLAN 10: tagged via Port-Channel1\n"
            "  + Ethernet13 VLAN 11: tagged via Port-Channel1\n"
            "  - Ethernet13 VLAN 10: gone (was untagged)\n");
}

TEST(AgentReport, PairMapAgreesWithAMapAndShrinksAsItDrains) {
  std::mt19937_64 rng(7);
  Agent::PairMap map;
  std::unordered_map<std::uint64_t, std::uint32_t> reference;
  auto check = [&] {
    ASSERT_EQ(map.size(), reference.size());
    for (auto const& [k, v] : reference) {
      std::size_t const slot = map.find(k);
      ASSERT_NE(slot, Agent::PairMap::none);
      ASSERT_EQ(map.value(slot), v);
    }
  };
  // Keys as the agent makes them (VLAN above, interface number below) and
  // arbitrary ones.
  auto key = [&](bool dense) {
    return dense ? (std::uint64_t{1 + rng() % 64} << 32 | rng() % 64) : (rng() | 1);
  };
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n < 20000; ++n) {
      std::uint64_t const k = key(n % 2 == 0);
      std::size_t const slot = map.find(k);
      if (slot == Agent::PairMap::none) {
        ASSERT_FALSE(reference.count(k));
        map.insert(k, static_cast<std::uint32_t>(n));
        reference[k] = static_cast<std::uint32_t>(n);
      } else if (n % 3 == 0) {
        map.erase(slot);
        reference.erase(k);
      } else {
        map.value(slot) = static_cast<std::uint32_t>(n);
        reference[k] = static_cast<std::uint32_t>(n);
      }
      if (n % 997 == 0) check();
    }
    check();
    std::size_t const grown = map.capacity();
    // Drain all but a few; what stays is still found.
    while (reference.size() > 5) {
      std::uint64_t const k = reference.begin()->first;
      map.erase(map.find(k));
      reference.erase(k);
      for (auto const& [rk, rv] : reference) {
        if (rk % 101 == 0) {
          ASSERT_EQ(map.value(map.find(rk)), rv);
        }
      }
    }
    check();
    EXPECT_LT(map.capacity(), grown / 64);
    EXPECT_EQ(map.find(0x1234500000001ull), Agent::PairMap::none);
  }
}

TEST(AgentReport, InterfaceNumbersAreReusedAndGivenBack) {
  Agent::IntfNumbers numbers;
  std::vector<IntfId> ids;
  for (int p = 1; p <= 100; ++p) ids.emplace_back(("Ethernet" + std::to_string(p)).c_str());
  for (std::uint32_t i = 0; i < ids.size(); ++i) EXPECT_EQ(numbers.acquire(ids[i]), i);
  EXPECT_EQ(numbers.acquire(ids[7]), 7u);  // a second user
  numbers.release(7);
  EXPECT_EQ(numbers.id(7), ids[7]);
  numbers.release(7);
  EXPECT_FALSE(numbers.find(ids[7]));
  IntfId const other("Port-Channel9");
  EXPECT_EQ(numbers.acquire(other), 7u);
  EXPECT_EQ(numbers.id(7), other);
  for (std::uint32_t i = 0; i < ids.size(); ++i)
    if (i != 7) numbers.release(i);
  numbers.release(7);
  EXPECT_EQ(numbers.size(), 0u);
  // All numbers free: the next interface starts again at 0.
  EXPECT_EQ(numbers.acquire(ids[50]), 0u);
}

}  // namespace
