/*
 * Computes, from the VLAN port statuses and the LAG memberships, which physical port is in which
 * VLAN and through which bridging interface, and checks a published directory against that. A
 * subinterface's status counts for its parent, and a LAG's status is spread over its members. Two
 * forms run the same rules, one into a hash map and one into a flat array, each with a full
 * computation and an incremental `apply`. The incremental forms start from a full result and
 * update it in place, so changes must arrive in the order the inputs saw them. The comparisons
 * walk the published entries first and then compare counts; a mismatch ends the program with
 * status 3.
 */
#include "Baseline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Bench {

namespace {
// The interface id's documented bit layout, read directly: the least work
// there is to tell a subinterface or a LAG and find a parent.
constexpr std::uint64_t subMask = Kavro::IntfId::subMax;
constexpr std::uint64_t kindOf(std::uint64_t v) noexcept { return v >> Kavro::IntfId::kindShift; }
// An id without a subinterface comes back unchanged, so comparing the result with the original id
// tells whether it named a subinterface.
constexpr std::uint64_t parentOf(std::uint64_t v) noexcept { return v & ~subMask; }
// A port-channel subinterface is not a LAG here until its low bits are cleared, so callers pass
// the id through `parentOf` first.
constexpr bool isLag(std::uint64_t v) noexcept {
  return kindOf(v) == Kavro::IntfId::kindPortChannel && (v & subMask) == 0;
}

Record recordOf(std::uint64_t bridging, Bridging::VlanPortStatus const& s) noexcept {
  return Record{bridging, static_cast<std::uint32_t>(s.tagOnEgress),
                static_cast<std::uint32_t>(s.allowedTrafficDirection)};
}

// Ends the program instead of skipping the entry: a table with a hole in it would be compared, or
// timed, as if it were the whole result.
[[noreturn]] void denseCannot(char const* what, std::uint64_t id) {
  std::fprintf(stderr, "durmel-bench: the dense baseline cannot hold %s %s\n", what,
               Kavro::IntfId::fromValue(id).name().c_str());
  std::exit(3);
}

[[noreturn]] void denseCannotVlan(std::uint16_t vlan) {
  std::fprintf(stderr, "durmel-bench: the dense baseline has no row for VLAN %u\n", unsigned{vlan});
  std::exit(3);
}

// EthernetN: one component, no subinterface.
constexpr std::uint64_t belowC1 = (std::uint64_t{1} << Kavro::IntfId::c1Shift) - 1;
constexpr std::uint64_t oneComponent = std::uint64_t{1} << Kavro::IntfId::countShift;
// Tests everything below the first component in one comparison: the count must be one and all
// other low bits zero. A subinterface or a port with more components fails it.
constexpr bool isPlainEthernet(std::uint64_t v) noexcept {
  return kindOf(v) == Kavro::IntfId::kindEthernet && (v & belowC1) == oneComponent;
}
// Reads the first component whatever the kind is, so it gives N for EthernetN and for
// Port-ChannelN alike; callers check the kind themselves.
constexpr std::uint32_t numberOf(std::uint64_t v) noexcept {
  return static_cast<std::uint32_t>(v >> Kavro::IntfId::c1Shift) & Kavro::IntfId::c1Max;
}
// Tells a LAG from a port within 16 bits: Port-Channel5 is stored as 0x8005, Ethernet5 as 0x0005.
// Both numbers therefore have to stay below 0x8000.
constexpr std::uint16_t lagBit = 0x8000;

// The port number of a plain Ethernet port the table has a column for.
std::uint32_t denseColumn(std::uint64_t v, std::uint32_t ports) {
  // The kind is tested first because `numberOf` would also give a number for an id that is no
  // plain port, and that number could hit another port's column.
  if (!isPlainEthernet(v) || numberOf(v) > ports) denseCannot("the port", v);
  return numberOf(v);
}

// `bridging` must already be a parent id: a subinterface id is neither a LAG nor a plain port here
// and would end the program.
DenseRecord denseRecordOf(std::uint64_t bridging, std::uint32_t ports, Bridging::VlanPortStatus const& s) {
  std::uint16_t b;
  if (isLag(bridging)) {
    if (numberOf(bridging) >= lagBit) denseCannot("the LAG", bridging);
    b = static_cast<std::uint16_t>(lagBit | numberOf(bridging));
  } else {
    // The limit is the smaller of the table's width and 32767. With 512 ports it is 512; in a
    // table of 40000 ports, Ethernet32768 is refused because its number would read as a LAG.
    b = static_cast<std::uint16_t>(denseColumn(bridging, std::min<std::uint32_t>(ports, lagBit - 1)));
  }
  return DenseRecord{b, static_cast<std::uint8_t>(s.tagOnEgress), static_cast<std::uint8_t>(s.allowedTrafficDirection)};
}
}  // namespace

// Each non-default status yields one entry for a plain port, or one per member for a LAG: a LAG of
// four ports in VLAN 10 gives four entries with the same record. If two statuses claim the same
// pair, the one iterated last stays.
ResultMap computeFromInputs(Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags) {
  ResultMap out;
  // One entry per port status at least (a LAG's claims more): sizing the
  // table once saves most of the rehashing.
  std::size_t statuses = 0;
  for (auto v = vlans.vlanStatusIteratorConst(); v; ++v) statuses += v->vlanPortStatuses();
  out.reserve(statuses);
  for (auto v = vlans.vlanStatusIteratorConst(); v; ++v) {
    std::uint16_t const vlan = v->vlanId().value();
    for (auto ps = v->vlanPortStatusIteratorConst(); ps; ++ps) {
      Bridging::VlanPortStatus const status = ps.value();
      // A default status means the port is not in the VLAN; `apply` reads it as a removal for the
      // same reason.
      if (status.isDefault()) continue;
      Kavro::IntfId const key = ps.key();
      std::uint64_t const bridging = parentOf(key.value());
      Record const rec = recordOf(bridging, status);
      if (!isLag(bridging)) {
        out[PairKey{bridging, vlan}] = rec;
        continue;
      }
      // The lookup needs an interface id object, not the masked number: the key itself when it is
      // the LAG, its parent when it is a subinterface.
      Interface::EthLagIntfStatus const* lag =
          lags.intfStatus(bridging == key.value() ? key : Kavro::SubIntfId::parentIntfId(key));
      // A LAG with statuses but no entry in the LAG directory has no known members, so it claims
      // no pair.
      if (!lag) continue;
      for (auto m = lag->memberIteratorConst(); m; ++m) out[PairKey{m->intfId().value(), vlan}] = rec;
    }
  }
  return out;
}

// `result` must come from these same `vlans` and `lags`: it is not checked or recomputed, and
// `apply` touches only the pairs a change names.
IncrementalBaseline::IncrementalBaseline(ResultMap result, Bridging::VlanStatusDir const& vlans,
                                         Interface::EthLagIntfStatusDir const& lags)
    : result_(std::move(result)) {
  for (auto l = lags.intfStatusIteratorConst(); l; ++l) {
    auto& ms = members_[l->intfId().value()];
    for (auto m = l->memberIteratorConst(); m; ++m) ms.push_back(m->intfId().value());
  }
  for (auto v = vlans.vlanStatusIteratorConst(); v; ++v)
    for (auto ps = v->vlanPortStatusIteratorConst(); ps; ++ps) {
      std::uint64_t const bridging = parentOf(ps.key().value());
      // LAGs are indexed even when `lags` does not list them, so that a port joining later finds
      // the VLANs to enter.
      if (isLag(bridging) && !ps.value().isDefault())
        lagVlans_[bridging][v->vlanId().value()] = recordOf(bridging, ps.value());
    }
}

// Expects changes that really alter the state: a join appends without looking for the port, and a
// leave erases one occurrence.
void IncrementalBaseline::apply(Change const& c) {
  if (c.kind == Change::portStatus) {
    std::uint64_t const bridging = parentOf(c.intf.value());
    bool const present = !c.status.isDefault();
    Record const rec = recordOf(bridging, c.status);
    if (!isLag(bridging)) {
      if (present) result_[PairKey{bridging, c.vlan}] = rec;
      else result_.erase(PairKey{bridging, c.vlan});
      return;
    }
    // The LAG's own index is updated before its members are looked up. A LAG without members
    // changes no pair now, but a later join has to see the new status.
    auto& vlans = lagVlans_[bridging];
    if (present) vlans[c.vlan] = rec;
    else vlans.erase(c.vlan);
    auto ms = members_.find(bridging);
    if (ms == members_.end()) return;
    for (std::uint64_t m : ms->second) {
      if (present) result_[PairKey{m, c.vlan}] = rec;
      else result_.erase(PairKey{m, c.vlan});
    }
    return;
  }
  std::uint64_t const lag = c.lag.value();
  std::uint64_t const member = c.intf.value();
  auto& ms = members_[lag];
  if (c.join) {
    ms.push_back(member);
  } else {
    for (auto it = ms.begin(); it != ms.end(); ++it)
      if (*it == member) {
        // Erasing invalidates the iterator, so the loop must stop here.
        ms.erase(it);
        break;
      }
  }
  // A LAG that has had no port status has no entry here, and its membership then affects no pair.
  auto vlans = lagVlans_.find(lag);
  if (vlans == lagVlans_.end()) return;
  for (auto const& [vlan, rec] : vlans->second) {
    if (c.join) result_[PairKey{member, vlan}] = rec;
    else result_.erase(PairKey{member, vlan});
  }
}

namespace {
// What is wrong with the first published entry `check` finds wrong, or
// empty; `seen` counts the entries looked at.
template <class Check>
std::string firstWrongEntry(Durmel::VlanPhyIntfStatusDir const& published, std::size_t& seen, Check&& check) {
  // Stops at the first complaint, so `seen` is the full count of published entries only when the
  // returned text is empty.
  for (auto s = published.statusIteratorConst(); s; ++s) {
    std::uint16_t const vlan = s->vlanId().value();
    for (auto i = s->intfIteratorConst(); i; ++i) {
      ++seen;
      std::string why = check(vlan, i.key(), i.value());
      if (!why.empty()) return why;
    }
  }
  return {};
}
}  // namespace

// Two steps prove equality: every published entry must match an expected one, then the counts must
// agree. The count catches what the walk cannot see: with 10 expected and 9 published, all 9 can
// match while one is absent.
std::string difference(ResultMap const& expected, Durmel::VlanPhyIntfStatusDir const& published) {
  std::size_t seen = 0;
  std::string const why = firstWrongEntry(
      published, seen, [&](std::uint16_t vlan, Kavro::IntfId const& intf, Durmel::VlanPhyIntf const& v) -> std::string {
        auto it = expected.find(PairKey{intf.value(), vlan});
        Record const got{v.bridgingIntf().value(), static_cast<std::uint32_t>(v.tagOnEgress()),
                         static_cast<std::uint32_t>(v.allowedTrafficDirection())};
        if (it == expected.end())
          return "VLAN " + std::to_string(vlan) + " " + intf.name() + " is published but not in the baseline";
        // The record comparison covers tagging and direction too, so the message can name the same
        // interface on both sides.
        if (!(it->second == got))
          return "VLAN " + std::to_string(vlan) + " " + intf.name() + " differs: published via " +
                 v.bridgingIntf().name() + ", baseline via " + Kavro::IntfId::fromValue(it->second.bridging).name();
        return {};
      });
  if (!why.empty()) return why;
  if (seen != expected.size())
    return std::to_string(expected.size()) + " baseline entries, " + std::to_string(seen) + " published";
  return {};
}

namespace {
void requireNoDifference(char const* where, char const* baseline, std::string const& why) {
  if (why.empty()) return;
  std::fprintf(stderr, "durmel-bench: %s: the %s baseline and the published directory differ: %s\n", where, baseline,
               why.c_str());
  std::exit(3);
}
}  // namespace

void requireSame(char const* where, ResultMap const& expected, Durmel::VlanPhyIntfStatusDir const& published) {
  requireNoDifference(where, "map", difference(expected, published));
}

void requireSame(char const* where, DenseTable const& expected, Durmel::VlanPhyIntfStatusDir const& published) {
  requireNoDifference(where, "dense", difference(expected, published));
}

void requireSameAsInputs(char const* where, Bridging::VlanStatusDir const& vlans,
                         Interface::EthLagIntfStatusDir const& lags, Durmel::VlanPhyIntfStatusDir const& published) {
  // The map goes first, so when both baselines disagree with the directory the map's difference is
  // the one printed.
  requireSame(where, computeFromInputs(vlans, lags), published);
  requireSame(where, denseFromInputs(vlans, lags), published);
}

// ---- the dense baseline

DenseTable::DenseTable(std::uint16_t vlans, std::uint32_t ports)
    : vlans_(vlans), stride_(ports + 1), cells_((std::size_t{vlans} + 1) * stride_, DenseRecord{}) {}

// Scans the whole table, which makes it a tool for checks and not for timed code.
std::size_t DenseTable::entries() const noexcept {
  std::size_t n = 0;
  for (DenseRecord const& r : cells_) n += r.bridging != 0;
  return n;
}

DenseTable denseFromInputs(Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags) {
  std::uint32_t ports = 0;
  std::uint16_t highest = 0;
  // Ids that are not plain Ethernet do not widen the table. LAG ids are meant to be passed over;
  // any other kind of port is refused later, when `denseColumn` is asked for its place.
  auto see = [&](std::uint64_t v) {
    if (isPlainEthernet(v)) ports = std::max(ports, numberOf(v));
  };
  // Members count even if no VLAN names them, since a LAG's status writes into their columns.
  for (auto l = lags.intfStatusIteratorConst(); l; ++l)
    for (auto m = l->memberIteratorConst(); m; ++m) see(m->intfId().value());
  for (auto v = vlans.vlanStatusIteratorConst(); v; ++v) {
    highest = std::max(highest, v->vlanId().value());
    for (auto ps = v->vlanPortStatusIteratorConst(); ps; ++ps) see(parentOf(ps.key().value()));
  }
  return denseFromInputs(vlans, lags, highest, ports);
}

DenseTable denseFromInputs(Bridging::VlanStatusDir const& vlans, Interface::EthLagIntfStatusDir const& lags,
                           std::uint16_t highestVlan, std::uint32_t ports) {
  DenseTable out(highestVlan, ports);
  for (auto v = vlans.vlanStatusIteratorConst(); v; ++v) {
    // Must come before `row`, which computes a pointer without a range check.
    if (v->vlanId().value() > highestVlan) denseCannotVlan(v->vlanId().value());
    DenseRecord* const row = out.row(v->vlanId().value());
    for (auto ps = v->vlanPortStatusIteratorConst(); ps; ++ps) {
      Bridging::VlanPortStatus const status = ps.value();
      if (status.isDefault()) continue;
      Kavro::IntfId const key = ps.key();
      std::uint64_t const bridging = parentOf(key.value());
      DenseRecord const rec = denseRecordOf(bridging, ports, status);
      if (!isLag(bridging)) {
        // For a plain port the record's bridging number is also its column, already checked
        // against `ports` by `denseRecordOf`.
        row[rec.bridging] = rec;
        continue;
      }
      Interface::EthLagIntfStatus const* lag =
          lags.intfStatus(bridging == key.value() ? key : Kavro::SubIntfId::parentIntfId(key));
      if (!lag) continue;
      for (auto m = lag->memberIteratorConst(); m; ++m) row[denseColumn(m->intfId().value(), ports)] = rec;
    }
  }
  return out;
}

// Growing creates the lower numbers as well: asking for 7 in an empty list makes entries 0 to 7.
// It may also move the entries, so a reference from an earlier call must not be used after another
// call.
DenseBaseline::Lag& DenseBaseline::lag(std::uint64_t id) {
  std::uint32_t const n = numberOf(id);
  if (n >= lagBit) denseCannot("the LAG", id);
  if (n >= lags_.size()) lags_.resize(n + 1);
  return lags_[n];
}

DenseBaseline::DenseBaseline(DenseTable result, Bridging::VlanStatusDir const& vlans,
                             Interface::EthLagIntfStatusDir const& lags)
    : result_(std::move(result)) {
  for (auto l = lags.intfStatusIteratorConst(); l; ++l) {
    Lag& entry = lag(l->intfId().value());
    for (auto m = l->memberIteratorConst(); m; ++m)
      entry.members.push_back(static_cast<std::uint16_t>(denseColumn(m->intfId().value(), result_.ports())));
  }
  for (auto v = vlans.vlanStatusIteratorConst(); v; ++v)
    for (auto ps = v->vlanPortStatusIteratorConst(); ps; ++ps) {
      std::uint64_t const bridging = parentOf(ps.key().value());
      if (!isLag(bridging) || ps.value().isDefault()) continue;
      Lag& entry = lag(bridging);
      std::uint16_t const vlan = v->vlanId().value();
      // A LAG and its subinterface can both have a status in one VLAN. Listing the VLAN only the
      // first time keeps `vlans` free of duplicates, which the removal in `apply` relies on; the
      // record itself is overwritten below.
      if (entry.byVlan[vlan].bridging == 0) {
        entry.at[vlan] = static_cast<std::uint16_t>(entry.vlans.size());
        entry.vlans.push_back(vlan);
      }
      entry.byVlan[vlan] = denseRecordOf(bridging, result_.ports(), ps.value());
    }
}

// Keeps `byVlan`, `vlans` and `at` in step: a VLAN is in `vlans`, at position `at[vlan]`, exactly
// when its `byVlan` record is non-zero.
void DenseBaseline::apply(Change const& c) {
  std::uint32_t const ports = result_.ports();
  if (c.kind == Change::portStatus) {
    if (c.vlan > result_.vlans()) denseCannotVlan(c.vlan);
    std::uint64_t const bridging = parentOf(c.intf.value());
    bool const present = !c.status.isDefault();
    // A removal becomes the all-zero record, so the writes below store and clear with the same
    // code.
    DenseRecord const rec = present ? denseRecordOf(bridging, ports, c.status) : DenseRecord{};
    DenseRecord* const row = result_.row(c.vlan);
    if (!isLag(bridging)) {
      row[denseColumn(bridging, ports)] = rec;
      return;
    }
    Lag& l = lag(bridging);
    // Has to be read before `byVlan` is overwritten below. When the VLAN was there and stays, the
    // list is left alone and only the record changes.
    bool const was = l.byVlan[c.vlan].bridging != 0;
    if (present && !was) {
      l.at[c.vlan] = static_cast<std::uint16_t>(l.vlans.size());
      l.vlans.push_back(c.vlan);
    } else if (!present && was) {
      // Removes in constant time by moving the last VLAN into the gap. From {10, 20, 30}, removing
      // 10 puts 30 at position 0 and leaves {30, 20}. If the VLAN is itself the last, it is
      // written onto itself and then popped.
      std::uint16_t const moved = l.vlans.back();
      l.vlans[l.at[c.vlan]] = moved;
      l.at[moved] = l.at[c.vlan];
      l.vlans.pop_back();
    }
    l.byVlan[c.vlan] = rec;
    for (std::uint16_t m : l.members) row[m] = rec;
    return;
  }
  Lag& l = lag(c.lag.value());
  std::uint16_t const member = static_cast<std::uint16_t>(denseColumn(c.intf.value(), ports));
  if (c.join) {
    l.members.push_back(member);
  } else {
    for (auto it = l.members.begin(); it != l.members.end(); ++it)
      if (*it == member) {
        l.members.erase(it);
        break;
      }
  }
  // Visits only the LAG's own VLANs, not every row. A leave clears the member's cell in each of
  // them.
  for (std::uint16_t vlan : l.vlans) result_.row(vlan)[member] = c.join ? l.byVlan[vlan] : DenseRecord{};
}

std::string difference(DenseTable const& expected, Durmel::VlanPhyIntfStatusDir const& published) {
  std::size_t seen = 0;
  std::string const why = firstWrongEntry(
      published, seen, [&](std::uint16_t vlan, Kavro::IntfId const& intf, Durmel::VlanPhyIntf const& v) -> std::string {
        std::uint64_t const port = intf.value();
        std::string const what = "VLAN " + std::to_string(vlan) + " " + intf.name();
        // Guards the table access below: a port or VLAN outside the table would read another cell
        // or past the end.
        if (!isPlainEthernet(port) || numberOf(port) > expected.ports() || vlan > expected.vlans())
          return what + " is published but the dense baseline has no column for it";
        DenseRecord const want = expected.row(vlan)[numberOf(port)];
        if (want.bridging == 0) return what + " is published but not in the dense baseline";
        std::uint64_t const b = v.bridgingIntf().value();
        // Undoes the 16-bit encoding: 0x8005 matches only Port-Channel5, and 5 only Ethernet5.
        bool const sameBridging = want.bridging & lagBit ? isLag(b) && numberOf(b) == (want.bridging & ~lagBit)
                                                         : isPlainEthernet(b) && numberOf(b) == want.bridging;
        if (!sameBridging || want.tag != static_cast<std::uint32_t>(v.tagOnEgress()) ||
            want.direction != static_cast<std::uint32_t>(v.allowedTrafficDirection()))
          return what + " differs: published via " + v.bridgingIntf().name() + ", tagging " +
                 std::to_string(static_cast<std::uint32_t>(v.tagOnEgress())) + ", direction " +
                 std::to_string(static_cast<std::uint32_t>(v.allowedTrafficDirection())) + "; the dense baseline via " +
                 (want.bridging & lagBit ? "Port-Channel" : "Ethernet") + std::to_string(want.bridging & ~lagBit) +
                 ", tagging " + std::to_string(want.tag) + ", direction " + std::to_string(want.direction);
        return {};
      });
  if (!why.empty()) return why;
  // Counted only after all published entries matched, since it scans the whole table.
  std::size_t const want = expected.entries();
  if (seen != want) return std::to_string(want) + " dense baseline entries, " + std::to_string(seen) + " published";
  return {};
}

}  // namespace Bench
