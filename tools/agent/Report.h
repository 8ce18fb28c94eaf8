// What the agent prints of the published directory: the pairs that changed
// in a step, grouped by interface and record into VLAN ranges, and a
// per-VLAN table in which consecutive VLANs with the same members share a
// row.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "PublishedWatch.h"
#include "model/VlanPhyIntfStatusDir.h"

namespace Agent {

// "1-50,60,70-72".
inline std::string vlanRanges(std::vector<std::uint16_t> const& sorted) {
  std::string out;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(sorted[i]);
    if (j > i) out += '-' + std::to_string(sorted[j]);
    i = j + 1;
  }
  return out;
}

inline std::string shortName(Kavro::IntfId id) {
  std::string n = id.name();
  for (auto [longForm, shortForm] : {std::pair{"Port-Channel", "Po"}, std::pair{"Ethernet", "Et"}})
    if (n.rfind(longForm, 0) == 0) return shortForm + n.substr(std::string(longForm).size());
  return n;
}

inline std::string describe(Durmel::VlanPhyIntf const& v, Kavro::IntfId intf) {
  std::string text = v.tagOnEgress() == Bridging::tagOnEgressTagged ? "tagged" : "untagged";
  if (v.allowedTrafficDirection() == Bridging::allowedTrafficDirectionIngress) text += ", ingress only";
  if (v.allowedTrafficDirection() == Bridging::allowedTrafficDirectionEgress) text += ", egress only";
  if (v.bridgingIntf() != intf) text += " via " + std::string(v.bridgingIntf().name());
  return text;
}

inline std::string duration(double seconds) {
  char text[32];
  if (seconds < 0.001) std::snprintf(text, sizeof text, "%.0f us", seconds * 1e6);
  else if (seconds < 1.0) std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  else std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// Prints "  + Ethernet4 VLANs 101-200: tagged via Port-Channel2" lines, or
// "  (no change)"; returns how many entries changed.
inline std::size_t printChanges(std::vector<Change> const& changes, std::ostream& os) {
  // (interface, sign, text) -> VLANs, in interface order.
  std::map<std::tuple<Kavro::IntfId, char, std::string>, std::vector<std::uint16_t>> groups;
  std::size_t changed = 0;
  for (Change const& c : changes) {
    if (c.before == c.after) continue;
    char const sign = !c.before ? '+' : !c.after ? '-' : '~';
    std::string text = describe(c.after ? *c.after : *c.before, c.intf);
    if (sign == '~') text = describe(*c.before, c.intf) + " -> " + text;
    groups[{c.intf, sign, text}].push_back(c.vlan);
    ++changed;
  }
  // Interfaces with the same change in the same VLANs share a line.
  std::map<std::tuple<char, std::string, std::string>, std::vector<Kavro::IntfId>> lines;
  for (auto& [g, vlans] : groups) {
    auto const& [intf, sign, text] = g;
    std::sort(vlans.begin(), vlans.end());
    std::string const where = (vlans.size() > 1 ? "VLANs " : "VLAN ") + vlanRanges(vlans);
    lines[{sign, where, text}].push_back(intf);
  }
  for (auto const& [l, intfs] : lines) {
    auto const& [sign, where, text] = l;
    os << "  " << sign << ' ';
    for (std::size_t i = 0; i < intfs.size(); ++i) os << (i ? ", " : "") << intfs[i].name();
    os << ' ' << where << ": " << (sign == '-' ? "gone (was " + text + ")" : text) << '\n';
  }
  if (!changed) os << "  (no change)\n";
  return changed;
}

// One cell of the table: "Et1:t(Po1)", "Et45:t,in", "Et47:u,out".
inline std::string cell(Kavro::IntfId intf, Durmel::VlanPhyIntf const& v) {
  std::string c = shortName(intf) + ':' + (v.tagOnEgress() == Bridging::tagOnEgressTagged ? "t" : "u");
  if (v.allowedTrafficDirection() == Bridging::allowedTrafficDirectionIngress) c += ",in";
  if (v.allowedTrafficDirection() == Bridging::allowedTrafficDirectionEgress) c += ",out";
  if (v.bridgingIntf() != intf) c += '(' + shortName(v.bridgingIntf()) + ')';
  return c;
}

// Reads the directory one VLAN at a time, so it holds no more than a row.
inline void printTable(Durmel::VlanPhyIntfStatusDir const& dir, std::ostream& os) {
  os << "VLANs      Interfaces (t tagged, u untagged; in/out: ingress/egress only; (Po1): via that interface)\n";
  std::vector<std::pair<Kavro::IntfId, Durmel::VlanPhyIntf>> members;
  std::string row, runRow;
  unsigned first = 0, last = 0;  // the VLANs of runRow; none while first is 0
  auto flush = [&] {
    std::string const vlans = last == first ? std::to_string(last) : std::to_string(first) + "-" + std::to_string(last);
    os << vlans << std::string(vlans.size() < 11 ? 11 - vlans.size() : 1, ' ') << runRow << '\n';
  };
  for (unsigned v = Bridging::VlanId::minValue; v <= Bridging::VlanId::maxValue; ++v) {
    Durmel::VlanPhyIntfStatus const* s = dir.status(Bridging::VlanId(static_cast<std::uint16_t>(v)));
    if (!s || !s->intfs()) continue;
    members.clear();
    for (auto i = s->intfIteratorConst(); i; ++i) members.emplace_back(i.key(), i.value());
    std::sort(members.begin(), members.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    row.clear();
    for (auto const& [intf, value] : members) {
      if (!row.empty()) row += ' ';
      row += cell(intf, value);
    }
    if (first && v == last + 1 && row == runRow) {
      last = v;
      continue;
    }
    if (first) flush();
    first = last = v;
    runRow.swap(row);
  }
  if (first) flush();
}

}  // namespace Agent
