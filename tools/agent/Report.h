// What the agent prints of the published directory: the changes between two
// snapshots, grouped by interface and record into VLAN ranges, and a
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
#include <vector>

#include "model/VlanPhyIntfStatusDir.h"

namespace Agent {

// (VLAN, interface) -> record.
using Snapshot = std::map<std::pair<std::uint16_t, Kavro::IntfId>, Durmel::VlanPhyIntf>;

inline Snapshot snapshot(Durmel::VlanPhyIntfStatusDir const& dir) {
  Snapshot out;
  for (auto s = dir.statusIteratorConst(); s; ++s)
    for (auto i = s->intfIteratorConst(); i; ++i) out[{s->vlanId().value(), i.key()}] = i.value();
  return out;
}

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

// Prints "  + Ethernet4 VLANs 101-200: tagged via Port-Channel2" lines, or
// "  (no change)"; returns how many entries changed.
inline std::string duration(double seconds) {
  char text[32];
  if (seconds < 0.001) std::snprintf(text, sizeof text, "%.0f us", seconds * 1e6);
  else if (seconds < 1.0) std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  else std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

inline std::size_t printChanges(Snapshot const& before, Snapshot const& after, std::ostream& os) {
  // (interface, sign, text) -> VLANs, in interface order.
  std::map<std::tuple<Kavro::IntfId, char, std::string>, std::vector<std::uint16_t>> groups;
  std::size_t changed = 0;
  for (auto const& [key, v] : after) {
    auto it = before.find(key);
    if (it != before.end() && it->second == v) continue;
    char const sign = it == before.end() ? '+' : '~';
    std::string text = describe(v, key.second);
    if (sign == '~') text = describe(it->second, key.second) + " -> " + text;
    groups[{key.second, sign, text}].push_back(key.first);
    ++changed;
  }
  for (auto const& [key, v] : before)
    if (!after.count(key)) {
      groups[{key.second, '-', describe(v, key.second)}].push_back(key.first);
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

inline void printTable(Snapshot const& snap, std::ostream& os) {
  std::map<std::uint16_t, std::string> rows;
  for (auto const& [key, v] : snap) {
    std::string& row = rows[key.first];
    if (!row.empty()) row += ' ';
    row += cell(key.second, v);
  }
  os << "VLANs      Interfaces (t tagged, u untagged; in/out: ingress/egress only; (Po1): via that interface)\n";
  for (auto it = rows.begin(); it != rows.end();) {
    auto end = std::next(it);
    std::uint16_t last = it->first;
    while (end != rows.end() && end->first == last + 1 && end->second == it->second) last = end++->first;
    std::string const vlans = last == it->first ? std::to_string(last) : std::to_string(it->first) + "-" + std::to_string(last);
    os << vlans << std::string(vlans.size() < 11 ? 11 - vlans.size() : 1, ' ') << it->second << '\n';
    it = end;
  }
}

}  // namespace Agent
