// The agent's and the mirror's JSON forms (one object per line, each with a
// "type"): records, the changes of a step or batch, and the per-VLAN table.
// The schema is described in the README ("Machine-readable output").
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "PublishedWatch.h"
#include "Report.h"
#include "model/VlanPhyIntfStatusDir.h"

namespace Agent::Json {

using nlohmann::json;

inline char const* tagging(Bridging::TagOnEgress t) {
  switch (t) {
    case Bridging::tagOnEgressTagged: return "tagged";
    case Bridging::tagOnEgressUntagged: return "untagged";
    default: return "unset";
  }
}

inline char const* direction(Bridging::AllowedTrafficDirection d) {
  switch (d) {
    case Bridging::allowedTrafficDirectionBoth: return "both";
    case Bridging::allowedTrafficDirectionIngress: return "ingress";
    case Bridging::allowedTrafficDirectionEgress: return "egress";
    default: return "unset";
  }
}

inline json record(Durmel::VlanPhyIntf const& v) {
  return {{"bridgingIntf", std::string(v.bridgingIntf().name())},
          {"tagOnEgress", tagging(v.tagOnEgress())},
          {"allowedTrafficDirection", direction(v.allowedTrafficDirection())}};
}

// Seconds since the Unix epoch, to the microsecond.
inline double wallTime() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1e6;
}

// The pairs whose record differs, by interface and then VLAN:
// {"op": "add"|"remove"|"change", "vlan", "intf", "before", "after"}, a
// missing record being null.
inline json changes(std::vector<Change> const& all) {
  std::vector<Change const*> moved;
  for (Change const& c : all)
    if (c.before != c.after) moved.push_back(&c);
  std::sort(moved.begin(), moved.end(),
            [](Change const* a, Change const* b) { return std::tie(a->intf, a->vlan) < std::tie(b->intf, b->vlan); });
  json out = json::array();
  for (Change const* c : moved)
    out.push_back({{"op", !c->before  ? "add"
                          : !c->after ? "remove"
                                      : "change"},
                   {"vlan", c->vlan},
                   {"intf", std::string(c->intf.name())},
                   {"before", c->before ? record(*c->before) : json(nullptr)},
                   {"after", c->after ? record(*c->after) : json(nullptr)}});
  return out;
}

// The table's rows, written as they are read (a row at a time, so a big
// switch's table is never held whole): consecutive VLANs with the same
// members share a row, {"first", "last", "members": [{"intf", record...}]}.
inline void writeRows(Durmel::VlanPhyIntfStatusDir const& dir, std::ostream& os) {
  os << '[';
  bool any = false;
  forEachVlanRun(dir, [&](unsigned first, unsigned last, VlanEntries const& entries) {
    json members = json::array();
    for (auto const& [intf, v] : entries) {
      json m = record(v);
      m["intf"] = std::string(intf.name());
      members.push_back(std::move(m));
    }
    os << (any ? "," : "") << json{{"first", first}, {"last", last}, {"members", std::move(members)}}.dump();
    any = true;
  });
  os << ']';
}

// One line: the object `head` with "rows" (the table) added at its end.
inline void writeTableLine(json const& head, Durmel::VlanPhyIntfStatusDir const& dir, std::ostream& os) {
  std::string text = head.dump();
  text.pop_back();  // the closing brace
  os << text << (head.empty() ? "" : ",") << "\"rows\":";
  writeRows(dir, os);
  os << "}\n";
}

inline void writeLine(json const& j, std::ostream& os) { os << j.dump() << '\n'; }

}  // namespace Agent::Json
