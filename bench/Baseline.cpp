#include "Baseline.h"

#include <cstdio>
#include <cstdlib>

namespace Bench {

namespace {
// The interface id's documented bit layout, read directly: the least work
// there is to tell a subinterface or a LAG and find a parent.
constexpr std::uint64_t subMask = Kavro::IntfId::subMax;
constexpr std::uint64_t kindOf(std::uint64_t v) noexcept { return v >> Kavro::IntfId::kindShift; }
constexpr std::uint64_t parentOf(std::uint64_t v) noexcept { return v & ~subMask; }
constexpr bool isLag(std::uint64_t v) noexcept {
  return kindOf(v) == Kavro::IntfId::kindPortChannel && (v & subMask) == 0;
}

Record recordOf(std::uint64_t bridging, Bridging::VlanPortStatus const& s) noexcept {
  return Record{bridging, static_cast<std::uint32_t>(s.tagOnEgress), static_cast<std::uint32_t>(s.allowedTrafficDirection)};
}
}  // namespace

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
      if (status.isDefault()) continue;
      Kavro::IntfId const key = ps.key();
      std::uint64_t const bridging = parentOf(key.value());
      Record const rec = recordOf(bridging, status);
      if (!isLag(bridging)) {
        out[PairKey{bridging, vlan}] = rec;
        continue;
      }
      Interface::EthLagIntfStatus const* lag =
          lags.intfStatus(bridging == key.value() ? key : Kavro::SubIntfId::parentIntfId(key));
      if (!lag) continue;
      for (auto m = lag->memberIteratorConst(); m; ++m) out[PairKey{m->intfId().value(), vlan}] = rec;
    }
  }
  return out;
}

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
      if (isLag(bridging) && !ps.value().isDefault())
        lagVlans_[bridging][v->vlanId().value()] = recordOf(bridging, ps.value());
    }
}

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
        ms.erase(it);
        break;
      }
  }
  auto vlans = lagVlans_.find(lag);
  if (vlans == lagVlans_.end()) return;
  for (auto const& [vlan, rec] : vlans->second) {
    if (c.join) result_[PairKey{member, vlan}] = rec;
    else result_.erase(PairKey{member, vlan});
  }
}

std::string difference(ResultMap const& expected, Durmel::VlanPhyIntfStatusDir const& published) {
  std::size_t seen = 0;
  for (auto s = published.statusIteratorConst(); s; ++s) {
    std::uint16_t const vlan = s->vlanId().value();
    for (auto i = s->intfIteratorConst(); i; ++i) {
      ++seen;
      auto it = expected.find(PairKey{i.key().value(), vlan});
      Durmel::VlanPhyIntf const& v = i.value();
      Record const got{v.bridgingIntf().value(), static_cast<std::uint32_t>(v.tagOnEgress()),
                       static_cast<std::uint32_t>(v.allowedTrafficDirection())};
      if (it == expected.end())
        return "VLAN " + std::to_string(vlan) + " " + i.key().name() + " is published but not in the baseline";
      if (!(it->second == got))
        return "VLAN " + std::to_string(vlan) + " " + i.key().name() + " differs: published via " +
               v.bridgingIntf().name() + ", baseline via " + Kavro::IntfId::fromValue(it->second.bridging).name();
    }
  }
  if (seen != expected.size())
    return std::to_string(expected.size()) + " baseline entries, " + std::to_string(seen) + " published";
  return {};
}

void requireSame(char const* where, ResultMap const& expected, Durmel::VlanPhyIntfStatusDir const& published) {
  std::string const why = difference(expected, published);
  if (why.empty()) return;
  std::fprintf(stderr, "durmel-bench: %s: the baseline and the published directory differ: %s\n", where, why.c_str());
  std::exit(3);
}

}  // namespace Bench
