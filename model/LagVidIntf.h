// A (VLAN, interface) pair recorded for a port channel: the key of a
// LagVlanStatus set. The interface is the port channel or a subinterface of
// it.
#pragma once

#include <cstdint>

#include "model/VlanIntfPair.h"
#include "mox/Description.h"

namespace Durmel {

class LagVidIntf : public VlanIntfPair<LagVidIntf> {
 public:
  class _Type;
  class GenericIf_;
  static Mox::MoxType const* _fwkType();

  LagVidIntf() = default;
  LagVidIntf(Bridging::VlanId vlanId, Kavro::IntfId intfId) noexcept : VlanIntfPair(vlanId, intfId) {}
  // The text and wire forms.
  using VlanIntfPair::VlanIntfPair;
  static VlanIntfPairForm const& moxPairForm() noexcept;

  Kavro::IntfId intfId() const noexcept { return intf_; }

  // One-at-a-time hash over the VLAN id (low byte first) and the eight stored
  // bytes of the interface id, independent of the id's own hash. Inline:
  // every change of a LAG's port status looks its record up.
  std::uint32_t hash() const noexcept;
};

inline std::uint32_t LagVidIntf::hash() const noexcept {
  // The stored bytes of the id are those of value(), least significant
  // first: taken from it here, without the call.
  std::uint64_t const id = intf_.value();
  std::uint32_t const vlan = vlanId_.value();
  std::uint32_t h = 0;
  auto const mix = [&h](std::uint32_t b) {
    h += b & 0xffu;
    h += h << 10;
    h ^= h >> 6;
  };
  mix(vlan);
  mix(vlan >> 8);
  for (int i = 0; i < 8; ++i) mix(static_cast<std::uint32_t>(id >> (8 * i)));
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

Mox::String8 valueToStrep(LagVidIntf const& v);
Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, LagVidIntf const& v);

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<LagVidIntf>) {
  using namespace Mox::Describe;
  return type("Durmel::LagVidIntf", TypeKind::value, nullptr,
              args(text("vlanId", "Bridging::VlanId"), text("intfId", "Kavro::IntfId")),
              attr<Bridging::VlanId>(2, "vlanId", declared, intro::data, AttrFlag::keyData).read([](auto& v) {
                return v.vlanId();
              }),
              attr<Kavro::IntfId>(3, "intfId", declared, intro::data, AttrFlag::keyData).read([](auto& v) {
                return v.intfId();
              }),
              attr<Builtin<unsigned int>>(4, "hash", declared, intro::function, AttrFlag::operation).call([](auto& v) {
                return v.hash();
              }));
}

}  // namespace Durmel
