// The agent's report of the published directory: the compact copy it keeps
// from the directory's notifications gives, step after step, the same
// changes as comparing whole snapshots of the directory, the report it
// prints reads as the former snapshot-based one did, and its table, read
// back with its ranges expanded, holds the directory's entries at any width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

using Diff =
    std::map<std::pair<std::uint16_t, IntfId>, std::pair<std::optional<VlanPhyIntf>, std::optional<VlanPhyIntf>>>;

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

// The table read back: continuation lines joined to their row, VLAN and
// interface ranges expanded, one (VLAN, interface) -> record text per cell
// entry; and every line checked against the width (a line may pass it
// only when it holds a single cell too long for any line).
using TableEntries = std::map<std::pair<unsigned, std::string>, std::string>;

TableEntries readTable(std::string const& text, std::size_t width) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the legend
  while (std::getline(in, line) && line.rfind("           ", 0) == 0) {
  }
  do {
    if (line.empty()) continue;
    std::string const body = line.substr(11);
    if (line.size() > width) {
      EXPECT_EQ(body.find(' ', body.find_first_not_of(' ')), std::string::npos) << line;
    }
    if (line[0] == ' ') {
      EXPECT_FALSE(rows.empty());
      rows.back() += ' ' + body.substr(body.find_first_not_of(' '));
    } else {
      rows.push_back(line);
    }
  } while (std::getline(in, line));
  TableEntries out;
  for (std::string const& row : rows) {
    std::istringstream words(row);
    std::string vlans, cell;
    words >> vlans;
    unsigned first = 0, last = 0;
    char dash = 0;
    std::istringstream v(vlans);
    v >> first;
    last = (v >> dash >> last) ? last : first;
    while (words >> cell) {
      std::size_t const colon = cell.find(':');
      std::string const names = cell.substr(0, colon), record = cell.substr(colon);
      // "Et3/1-4": the stem, the first and the last number.
      std::size_t const rangeDash = names.find('-');
      std::string const from = names.substr(0, rangeDash);
      std::size_t digits = from.size();
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(from[digits - 1]))) --digits;
      unsigned long const lo = std::stoul(from.substr(digits));
      unsigned long const hi = rangeDash == std::string::npos ? lo : std::stoul(names.substr(rangeDash + 1));
      EXPECT_LT(lo, hi + (rangeDash == std::string::npos)) << cell;
      for (unsigned vlan = first; vlan <= last; ++vlan)
        for (unsigned long n = lo; n <= hi; ++n)
          EXPECT_TRUE(out.emplace(std::pair{vlan, from.substr(0, digits) + std::to_string(n)}, record).second)
              << "twice: " << vlan << " " << cell;
    }
  }
  return out;
}

TableEntries entriesOf(Snapshot const& snap) {
  TableEntries out;
  for (auto const& [key, v] : snap) {
    std::string const c = Agent::cell(key.second, v);
    std::size_t const colon = c.find(':');
    out[{key.first, c.substr(0, colon)}] = c.substr(colon);
  }
  return out;
}

// ---- churn on a directory

struct Churn {
  std::mt19937 rng;
  int vlans;
  std::vector<IntfId> intfs;

  Churn(unsigned seed, int vlanCount, int ports) : rng(seed), vlans(vlanCount) {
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
      {1, 4, 3, 10, 40, 3},      // few pairs: most changes hit pairs changed before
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
      std::ostringstream report, narrow;
      Agent::printChanges(changes, report, 1u << 20);
      ASSERT_EQ(report.str(), formerChanges(before, after));
      // Wrapped, the report keeps every character but blanks and newlines,
      // in order, and no line passes the width.
      Agent::printChanges(changes, narrow, 40);
      auto const squeezed = [](std::string t) {
        t.erase(std::remove_if(t.begin(), t.end(), [](char ch) { return ch == ' ' || ch == '\n'; }), t.end());
        return t;
      };
      ASSERT_EQ(squeezed(narrow.str()), squeezed(report.str()));
      for (std::string const& line : [&] {
             std::vector<std::string> lines;
             std::istringstream in(narrow.str());
             for (std::string l; std::getline(in, l);) lines.push_back(l);
             return lines;
           }())
        ASSERT_LE(line.size(), 40u) << line;
      for (std::size_t width : {40u, 80u, 1u << 20}) {
        std::ostringstream table;
        Agent::printTable(*dir, table, width);
        ASSERT_EQ(readTable(table.str(), width), entriesOf(after)) << table.str();
      }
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
  EXPECT_EQ(Agent::printChanges(watch.takeChanges(), report, 80), 3u);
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
  auto key = [&](bool dense) { return dense ? (std::uint64_t{1 + rng() % 64} << 32 | rng() % 64) : (rng() | 1); };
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
