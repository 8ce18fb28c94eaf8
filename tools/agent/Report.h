// What the agent prints of the published directory: the pairs that changed
// in a step, grouped by interface and record into VLAN ranges, a per-VLAN
// table in which consecutive VLANs with the same members share a row and
// consecutive interfaces with the same record share a cell, and one
// interface's VLANs. Every line is wrapped to the output's width.
#pragma once

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The width lines are wrapped to: COLUMNS when it is a positive number,
// else standard output's width when it is a terminal, else 80.
inline std::size_t outputWidth() {
  if (char const* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    long const n = std::strtol(columns, &end, 10);
    if (*columns && !*end && n > 0 && n <= 100000) return static_cast<std::size_t>(n);
  }
  winsize ws{};
  if (isatty(STDOUT_FILENO) == 1 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// Writes `lead` and then the blank-separated words of `text` as lines of at
// most `width` columns, continuation lines indented by `indent` blanks. A
// word too long for a line of its own is broken after its commas (VLAN
// lists); what still does not fit stands alone on its line.
inline void printWrapped(std::ostream& os, std::string_view lead, std::string_view text, std::size_t indent,
                         std::size_t width) {
  std::string line(lead);
  bool empty = true;  // no word on the line yet
  auto const breakLine = [&] {
    os << line << '\n';
    line.assign(indent, ' ');
    empty = true;
  };
  // Appends `piece`, preceded by `gap` unless the line has no word yet.
  auto const put = [&](std::string_view gap, std::string_view piece) {
    if (!empty) line += gap;
    line += piece;
    empty = false;
  };
  // Words are split at each blank, so a line that is not broken keeps its
  // blanks as they were.
  for (std::size_t pos = 0, blank = 0; blank != std::string_view::npos; pos = blank + 1) {
    blank = text.find(' ', pos);
    std::string_view const word = text.substr(pos, blank == std::string_view::npos ? blank : blank - pos);
    std::size_t const gap = empty ? 0 : 1;
    if (line.size() + gap + word.size() <= width) {
      put(" ", word);
      continue;
    }
    std::size_t const fresh = empty ? line.size() : indent;
    if (fresh + word.size() <= width || word.find(',') == std::string_view::npos) {
      if (!empty) breakLine();
      put(" ", word);
      continue;
    }
    // Too long for any line: its comma-ended pieces fill lines one by one.
    std::string_view rest = word;
    std::string_view glue = " ";
    while (!rest.empty()) {
      std::size_t const comma = rest.find(',');
      std::string_view const piece = rest.substr(0, comma == std::string_view::npos ? rest.size() : comma + 1);
      rest.remove_prefix(piece.size());
      if (!empty && line.size() + (glue.empty() ? 0 : 1) + piece.size() > width) {
        breakLine();
      }
      put(glue, piece);
      glue = "";
    }
  }
  os << line << '\n';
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
inline std::size_t printChanges(std::vector<Change> const& changes, std::ostream& os, std::size_t width) {
  // (interface, sign, text) -> VLANs, in interface order.
  std::map<std::tuple<Kavro::IntfId, char, std::string>, std::vector<std::uint16_t>> groups;
  std::size_t changed = 0;
  for (Change const& c : changes) {
    if (c.before == c.after) continue;
    char const sign = !c.before ? '+' : !c.after ? '-' : '~';
    std::string text = describe(c.after ? *c.after : *c.before, c.intf);
    if (sign == '~') text.insert(0, describe(*c.before, c.intf) + " -> ");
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
  std::string line;
  for (auto const& [l, intfs] : lines) {
    auto const& [sign, where, text] = l;
    line.clear();
    for (std::size_t i = 0; i < intfs.size(); ++i) line += (i ? ", " : "") + std::string(intfs[i].name());
    line += ' ' + where + ": " + (sign == '-' ? "gone (was " + text + ")" : text);
    printWrapped(os, std::string("  ") + sign + ' ', line, 4, width);
  }
  if (!changed) os << "  (no change)\n";
  return changed;
}

// What a cell shows of a record after the interface: ":t(Po1)", ":t,in",
// ":u,out".
inline std::string recordText(Kavro::IntfId intf, Durmel::VlanPhyIntf const& v) {
  std::string c = v.tagOnEgress() == Bridging::tagOnEgressTagged ? ":t" : ":u";
  if (v.allowedTrafficDirection() == Bridging::allowedTrafficDirectionIngress) c += ",in";
  if (v.allowedTrafficDirection() == Bridging::allowedTrafficDirectionEgress) c += ",out";
  if (v.bridgingIntf() != intf) c += '(' + shortName(v.bridgingIntf()) + ')';
  return c;
}

// One cell of the table: "Et1:t(Po1)", "Et45:t,in", "Et47:u,out".
inline std::string cell(Kavro::IntfId intf, Durmel::VlanPhyIntf const& v) {
  return shortName(intf) + recordText(intf, v);
}

// A name split before its last number: "Ethernet3/" and 12 for
// "Ethernet3/12"; no number for a name that does not end in one.
struct NameNumber {
  std::string_view stem;
  std::optional<unsigned long> number;
};
inline NameNumber lastNumber(std::string_view name) {
  std::size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  if (digits == name.size() || name.size() - digits > 9) return {name, std::nullopt};
  return {name.substr(0, digits), std::stoul(std::string(name.substr(digits)))};
}

// A row's cells from its members in interface order: a run of interfaces
// of the same form whose last numbers follow each other and whose records
// read the same is one cell, "Et1-3:t(Po1)".
inline void appendCells(std::string& row, std::vector<std::pair<Kavro::IntfId, Durmel::VlanPhyIntf>> const& members) {
  std::size_t i = 0;
  while (i < members.size()) {
    std::string const first = shortName(members[i].first);
    std::string const record = recordText(members[i].first, members[i].second);
    NameNumber const from = lastNumber(first);
    std::size_t j = i + 1;
    unsigned long last = from.number.value_or(0);
    for (; from.number && j < members.size(); ++j) {
      std::string const name = shortName(members[j].first);
      NameNumber const next = lastNumber(name);
      if (next.stem != from.stem || next.number != last + 1 ||
          recordText(members[j].first, members[j].second) != record)
        break;
      last = *next.number;
    }
    if (!row.empty()) row += ' ';
    row += first;
    if (j > i + 1) row += '-' + std::to_string(last);
    row += record;
    i = j;
  }
}

// The VLAN column: "1-9" padded to 11.
inline std::string vlanColumn(unsigned first, unsigned last) {
  std::string vlans = last == first ? std::to_string(last) : std::to_string(first) + "-" + std::to_string(last);
  vlans.append(vlans.size() < 11 ? 11 - vlans.size() : 1, ' ');
  return vlans;
}
constexpr std::size_t vlanColumnWidth = 11;

// The directory read one VLAN at a time, so no more than two VLANs' entries
// are held: `fn(first, last, entries)` once for each run of consecutive VLANs
// with the same entries, sorted by interface.
using VlanEntries = std::vector<std::pair<Kavro::IntfId, Durmel::VlanPhyIntf>>;
template <class Fn>
void forEachVlanRun(Durmel::VlanPhyIntfStatusDir const& dir, Fn&& fn) {
  VlanEntries entries, run;
  unsigned first = 0, last = 0;  // the VLANs of run; none while first is 0
  for (unsigned v = Bridging::VlanId::minValue; v <= Bridging::VlanId::maxValue; ++v) {
    Durmel::VlanPhyIntfStatus const* s = dir.status(Bridging::VlanId(static_cast<std::uint16_t>(v)));
    if (!s || !s->intfs()) continue;
    entries.clear();
    for (auto i = s->intfIteratorConst(); i; ++i) entries.emplace_back(i.key(), i.value());
    std::sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    if (first && v == last + 1 && entries == run) {
      last = v;
      continue;
    }
    if (first) fn(first, last, run);
    first = last = v;
    run.swap(entries);
  }
  if (first) fn(first, last, run);
}

// The table, a row per run of VLANs with the same entries.
inline void printTable(Durmel::VlanPhyIntfStatusDir const& dir, std::ostream& os, std::size_t width) {
  printWrapped(os, "VLANs      ",
               "Interfaces (t tagged, u untagged; in/out: ingress/egress only; (Po1): via that interface; "
               "Et1-3: Et1 to Et3)",
               vlanColumnWidth, width);
  std::string row;
  forEachVlanRun(dir, [&](unsigned first, unsigned last, VlanEntries const& entries) {
    row.clear();
    appendCells(row, entries);
    printWrapped(os, vlanColumn(first, last), row, vlanColumnWidth, width);
  });
}

// The interface named on the command line (--interface): a physical
// interface, as the published directory holds; std::invalid_argument with
// the reason for anything else.
inline Kavro::IntfId interfaceOption(std::string const& name) {
  Kavro::IntfId id;
  try {
    id = Kavro::IntfId(name);
  } catch (std::exception const&) {
    throw std::invalid_argument("--interface wants an interface name such as Ethernet5 or Ethernet3/1, not '" + name +
                                "'");
  }
  if (!Kavro::EthernetIntfId::isEthernetIntfId(id))
    throw std::invalid_argument("--interface wants a physical interface such as Ethernet5: " + name + " is a " +
                                (Kavro::SubIntfId::isSubIntfId(id) ? "subinterface" : "LAG") +
                                ", whose VLANs show on its physical interfaces");
  return id;
}

// One interface's VLANs: consecutive VLANs with the same record share a row.
inline void printInterface(Durmel::VlanPhyIntfStatusDir const& dir, Kavro::IntfId intf, std::ostream& os,
                           std::size_t width) {
  unsigned count = 0, first = 0, last = 0;
  std::string runText;
  std::ostringstream body;
  auto flush = [&] { printWrapped(body, vlanColumn(first, last), runText, vlanColumnWidth, width); };
  for (unsigned v = Bridging::VlanId::minValue; v <= Bridging::VlanId::maxValue; ++v) {
    Durmel::VlanPhyIntfStatus const* s = dir.status(Bridging::VlanId(static_cast<std::uint16_t>(v)));
    Durmel::VlanPhyIntf const* member = nullptr;
    if (s)
      if (auto const* m = s->moxIntf(intf)) member = &m->value();
    if (!member) continue;
    ++count;
    std::string text = describe(*member, intf);
    if (first && v == last + 1 && text == runText) {
      last = v;
      continue;
    }
    if (first) flush();
    first = last = v;
    runText.swap(text);
  }
  if (first) flush();
  if (!count) {
    os << intf.name() << " is in no VLAN\n";
    return;
  }
  os << intf.name() << " is in " << count << (count == 1 ? " VLAN\n" : " VLANs\n");
  printWrapped(os, "VLANs      ", "Tagging, direction and bridging interface", vlanColumnWidth, width);
  os << body.str();
}

// What the agent prints of the whole directory: the table, or one
// interface's VLANs.
inline void printPublished(Durmel::VlanPhyIntfStatusDir const& dir, std::optional<Kavro::IntfId> const& only,
                           std::ostream& os) {
  std::size_t const width = outputWidth();
  if (only) printInterface(dir, *only, os, width);
  else printTable(dir, os, width);
}

}  // namespace Agent
