// A (VLAN, interface) pair: the key of the copier's pending set.
#pragma once

#include <cstdint>

#include "model/VlanIntfPair.h"
#include "mox/Description.h"

namespace Durmel {

class VlanPort : public VlanIntfPair<VlanPort> {
 public:
  class _Type;
  class GenericIf_;
  static Mox::MoxType const* _fwkType();

  // The text and wire forms.
  using VlanIntfPair::VlanIntfPair;
  static VlanIntfPairForm const& moxPairForm() noexcept;

  void vlanIdIs(Bridging::VlanId v) noexcept { vlanId_ = v; }
  Kavro::IntfId intf() const noexcept { return intf_; }
  void intfIs(Kavro::IntfId i) noexcept { intf_ = i; }

  std::uint32_t hash() const noexcept { return hashOf(vlanId_, intf_.hash()); }
  // The hash of (vlanId, an interface whose own hash is intfHash), for one
  // who has hashed the interface already.
  static std::uint32_t hashOf(Bridging::VlanId vlanId, std::uint32_t intfHash) noexcept {
    return intfHash + vlanId.value();
  }
};

Mox::String8 valueToStrep(VlanPort const& v);
Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, VlanPort const& v);

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<VlanPort>) {
  using namespace Mox::Describe;
  return type("Durmel::VlanPort", TypeKind::value, nullptr, args(),
              attr<Bridging::VlanId>(2, "vlanId", declared, intro::data, AttrFlag::field)
                  .readWrite([](auto& v) { return v.vlanId(); }, [](auto& v, auto id) { v.vlanIdIs(id); }),
              attr<Kavro::IntfId>(3, "intf", declared, intro::data, AttrFlag::field)
                  .readWrite([](auto& v) { return v.intf(); }, [](auto& v, auto i) { v.intfIs(i); }),
              attr<Builtin<unsigned int>>(4, "hash", declared, intro::function, AttrFlag::operation).call([](auto& v) {
                return v.hash();
              }));
}

}  // namespace Durmel
