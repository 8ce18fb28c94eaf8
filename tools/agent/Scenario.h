// The agent's scenario files: a switch's topology and a script of changes,
// one command per line.
//
//   # a comment; blank lines are skipped
//   lag Port-Channel1 Ethernet1 Ethernet2   a LAG with members (or more members)
//   lag-del Port-Channel1                   the LAG goes away
//   member-del Port-Channel1 Ethernet2      members leave their LAG
//   port 10-19,30 Ethernet5 tagged [both|ingress|egress]
//                                           an interface's port status in VLANs
//   port-del 10 Ethernet5                   the interface leaves VLANs
//   vlan-del 20-29                          VLANs go away
//   step Ethernet4 moves to Port-Channel2   starts a step of the script
//
// Lines before the first step build the topology; each step's lines are
// applied together, then the agent shows what changed. A file is read whole
// before anything is applied: a bad line (or one longer than maxLineLength)
// is reported with file and line, a read error with the file, and nothing of
// the file takes effect.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <istream>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridging/VlanPortStatus.h"
#include "bridging/VlanStatus.h"
#include "interface/EthLagIntfStatus.h"
#include "kavro/IntfId.h"

namespace Agent {

// A set of VLAN ids as sorted, disjoint, non-adjacent ranges: a list
// naming a VLAN twice is the same set, and no list holds more than the
// ranges 1-4094 can split into, whatever its length.
class VlanSet {
 public:
  using Range = std::pair<std::uint16_t, std::uint16_t>;  // first, last

  // The union of `ranges` (each first <= last).
  static VlanSet of(std::vector<Range> ranges) {
    std::sort(ranges.begin(), ranges.end());
    VlanSet set;
    for (Range const& r : ranges) {
      if (!set.ranges_.empty() && r.first <= set.ranges_.back().second + 1)
        set.ranges_.back().second = std::max(set.ranges_.back().second, r.second);
      else set.ranges_.push_back(r);
    }
    return set;
  }

  std::vector<Range> const& ranges() const noexcept { return ranges_; }
  // The number of VLANs in the set.
  std::size_t size() const noexcept {
    std::size_t n = 0;
    for (Range const& r : ranges_) n += r.second - r.first + 1u;
    return n;
  }
  bool empty() const noexcept { return ranges_.empty(); }
  template <class F>
  void forEach(F&& f) const {
    for (Range const& r : ranges_)
      for (unsigned v = r.first; v <= r.second; ++v) f(static_cast<std::uint16_t>(v));
  }

 private:
  std::vector<Range> ranges_;
};

// The longest line a scenario may have (a list of every VLAN one by one
// takes under 20 KB).
constexpr std::size_t maxLineLength = std::size_t{64} * 1024;

struct Action {
  enum class Kind { lag, lagDel, memberDel, port, portDel, vlanDel };
  Kind kind;
  Kavro::IntfId intf;                  // the LAG, or the port-status interface
  std::vector<Kavro::IntfId> members;  // lag, member-del
  VlanSet vlans;                       // port, port-del, vlan-del
  Bridging::VlanPortStatus status;     // port
};

struct Step {
  std::string title;
  std::vector<Action> actions;
};

struct Scenario {
  std::vector<Action> topology;
  std::vector<Step> steps;
};

class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {

[[noreturn]] inline void fail(std::string const& where, std::string const& why) {
  throw ScenarioError(where + ": " + why);
}

inline Kavro::IntfId interface(std::string const& name, std::string const& where) {
  try {
    return Kavro::IntfId(Mox::String8(name));
  } catch (std::exception const&) {
    fail(where, "'" + name + "' is not an interface name (Ethernet3, Ethernet3/1, Port-Channel10, Ethernet3.100)");
  }
}

inline Kavro::IntfId lagName(std::string const& name, std::string const& where) {
  Kavro::IntfId id = interface(name, where);
  if (!Kavro::PortChannelIntfId::isPortChannelIntfId(id)) fail(where, "'" + name + "' is not a LAG (Port-ChannelN)");
  return id;
}

inline Kavro::IntfId memberName(std::string const& name, std::string const& where) {
  Kavro::IntfId id = interface(name, where);
  if (!Kavro::EthernetIntfId::isEthernetIntfId(id))
    fail(where, "'" + name + "' cannot be a LAG member: members are Ethernet ports");
  return id;
}

inline std::uint16_t vlanNumber(std::string const& text, std::string const& where) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    fail(where, "'" + text + "' is not a VLAN id");
  int v = std::stoi(text);
  if (v < 1 || v > 4094) fail(where, "VLAN " + text + " is out of range 1-4094");
  return static_cast<std::uint16_t>(v);
}

// "10", "10-19", "10,12,20-29".
inline VlanSet vlanList(std::string const& text, std::string const& where) {
  std::vector<VlanSet::Range> ranges;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    auto dash = item.find('-');
    std::uint16_t from = vlanNumber(item.substr(0, dash), where);
    std::uint16_t to = dash == std::string::npos ? from : vlanNumber(item.substr(dash + 1), where);
    if (to < from) fail(where, "VLAN range '" + item + "' runs backwards");
    ranges.emplace_back(from, to);
  }
  if (ranges.empty() || text.back() == ',') fail(where, "'" + text + "' is not a VLAN list");
  return VlanSet::of(std::move(ranges));
}

enum class LineRead { line, end, tooLong };

// One line into `line`, without its newline, like std::getline but at most
// `max` bytes: tooLong leaves the rest of the line unread. A failing read
// sets badbit and reads as the end.
inline LineRead readLine(std::istream& input, std::string& line, std::size_t max) {
  line.clear();
  std::istream::sentry ok(input, true);
  if (!ok) return LineRead::end;
  std::streambuf* const buf = input.rdbuf();
  try {
    for (;;) {
      int const c = buf->sbumpc();
      if (c == std::char_traits<char>::eof()) {
        input.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
        return line.empty() ? LineRead::end : LineRead::line;
      }
      if (c == '\n') return LineRead::line;
      if (line.size() == max) return LineRead::tooLong;
      line.push_back(static_cast<char>(c));
    }
  } catch (...) {
    input.setstate(std::ios::badbit);
    return LineRead::end;
  }
}

inline Bridging::VlanPortStatus portStatus(std::vector<std::string> const& w, std::string const& where) {
  Bridging::VlanPortStatus s;
  if (w.size() < 4 || w.size() > 5) fail(where, "expected: port VLANS INTERFACE tagged|untagged [both|ingress|egress]");
  if (w[3] == "tagged") s.tagOnEgress = Bridging::tagOnEgressTagged;
  else if (w[3] == "untagged") s.tagOnEgress = Bridging::tagOnEgressUntagged;
  else fail(where, "'" + w[3] + "': expected tagged or untagged");
  std::string const dir = w.size() == 5 ? w[4] : "both";
  if (dir == "both") s.allowedTrafficDirection = Bridging::allowedTrafficDirectionBoth;
  else if (dir == "ingress") s.allowedTrafficDirection = Bridging::allowedTrafficDirectionIngress;
  else if (dir == "egress") s.allowedTrafficDirection = Bridging::allowedTrafficDirectionEgress;
  else fail(where, "'" + dir + "': expected both, ingress or egress");
  return s;
}

// One line of a scenario (`where` is its place), into `sc`: `actions`
// is where its commands go (the topology or the current step) and `lagOf`
// which LAG each port belongs to so far.
inline void parseLine(std::string line, std::string const& where, Scenario& sc, std::vector<Action>*& actions,
                      std::map<Kavro::IntfId, Kavro::IntfId>& lagOf) {
  if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
  std::vector<std::string> w;
  std::stringstream words(line);
  for (std::string word; words >> word;) w.push_back(word);
  if (w.empty()) return;
  std::string const& cmd = w[0];
  if (cmd == "step") {
    std::string title = line.substr(line.find("step") + 4);
    title.erase(0, title.find_first_not_of(" \t"));
    title.erase(title.find_last_not_of(" \t\r") + 1);
    sc.steps.push_back(Step{title, {}});
    actions = &sc.steps.back().actions;
    return;
  }
  Action a{};
  if (cmd == "lag" || cmd == "member-del") {
    if (w.size() < 2 || (cmd == "member-del" && w.size() < 3))
      fail(where, cmd == "lag" ? "expected: lag LAG [MEMBER...]" : "expected: member-del LAG MEMBER...");
    a.kind = cmd == "lag" ? Action::Kind::lag : Action::Kind::memberDel;
    a.intf = lagName(w[1], where);
    for (std::size_t i = 2; i < w.size(); ++i) {
      Kavro::IntfId m = memberName(w[i], where);
      auto it = lagOf.find(m);
      if (a.kind == Action::Kind::lag) {
        if (it != lagOf.end() && it->second != a.intf)
          fail(where, w[i] + " is a member of " + std::string(it->second.name()) + " already");
        lagOf[m] = a.intf;
      } else {
        if (it == lagOf.end() || it->second != a.intf) fail(where, w[i] + " is not a member of " + w[1]);
        lagOf.erase(it);
      }
      a.members.push_back(m);
    }
  } else if (cmd == "lag-del") {
    if (w.size() != 2) fail(where, "expected: lag-del LAG");
    a.kind = Action::Kind::lagDel;
    a.intf = lagName(w[1], where);
    for (auto it = lagOf.begin(); it != lagOf.end();) it = it->second == a.intf ? lagOf.erase(it) : std::next(it);
  } else if (cmd == "port") {
    a.kind = Action::Kind::port;
    a.status = portStatus(w, where);
    a.vlans = vlanList(w[1], where);
    a.intf = interface(w[2], where);
  } else if (cmd == "port-del") {
    if (w.size() != 3) fail(where, "expected: port-del VLANS INTERFACE");
    a.kind = Action::Kind::portDel;
    a.vlans = vlanList(w[1], where);
    a.intf = interface(w[2], where);
  } else if (cmd == "vlan-del") {
    if (w.size() != 2) fail(where, "expected: vlan-del VLANS");
    a.kind = Action::Kind::vlanDel;
    a.vlans = vlanList(w[1], where);
  } else {
    fail(where, "unknown command '" + cmd + "' (lag, lag-del, member-del, port, port-del, vlan-del, step)");
  }
  actions->push_back(std::move(a));
}

}  // namespace detail

// Reads a whole scenario; ScenarioError "FILE:LINE: reason" for the first
// bad line, "cannot read scenario 'FILE': reason" when the stream fails.
inline Scenario parseScenario(std::istream& input, std::string const& fileName) {
  using namespace detail;
  Scenario sc;
  std::vector<Action>* actions = &sc.topology;
  // Which LAG each port belongs to, as the file goes: a port is in one LAG.
  std::map<Kavro::IntfId, Kavro::IntfId> lagOf;
  std::string line;
  std::uint64_t number = 0;
  for (;;) {
    errno = 0;
    LineRead const read = readLine(input, line, maxLineLength);
    if (read == LineRead::end) break;
    std::string const where = fileName + ":" + std::to_string(++number);
    if (read == LineRead::tooLong) fail(where, "line longer than " + std::to_string(maxLineLength) + " bytes");
    try {
      parseLine(line, where, sc, actions, lagOf);
    } catch (std::bad_alloc const&) {
      fail(where, "out of memory");
    }
  }
  if (input.bad()) {
    int const e = errno;
    throw ScenarioError("cannot read scenario '" + fileName + "'" +
                        (number ? " past line " + std::to_string(number) : std::string()) + ": " +
                        (e ? std::strerror(e) : "read error"));
  }
  return sc;
}

// Applies one action to the input models.
inline void apply(Action const& a, Bridging::VlanStatusDir& vlans, Interface::EthLagIntfStatusDir& lags) {
  using Bridging::VlanId;
  switch (a.kind) {
    case Action::Kind::lag: {
      auto lag = lags.intfStatusIs(a.intf);
      for (auto const& m : a.members) lag->memberIs(m);
      break;
    }
    case Action::Kind::lagDel: lags.intfStatusDel(a.intf); break;
    case Action::Kind::memberDel:
      if (auto* lag = lags.intfStatus(a.intf))
        for (auto const& m : a.members) lag->memberDel(m);
      break;
    case Action::Kind::port:
      a.vlans.forEach([&](std::uint16_t v) { vlans.vlanStatusIs(VlanId(v))->vlanPortStatusIs(a.intf, a.status); });
      break;
    case Action::Kind::portDel:
      a.vlans.forEach([&](std::uint16_t v) {
        if (auto* s = vlans.vlanStatus(VlanId(v))) s->vlanPortStatusDel(a.intf);
      });
      break;
    case Action::Kind::vlanDel: a.vlans.forEach([&](std::uint16_t v) { vlans.vlanStatusDel(VlanId(v)); }); break;
  }
}

}  // namespace Agent
