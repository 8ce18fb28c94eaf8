// A (VLAN, interface) pair: the key of the copier's pending set.
#pragma once

#include <cstdint>
#include <tuple>

#include "bridging/VlanId.h"
#include "kavro/IntfId.h"
#include "mox/Description.h"
#include "mox/Nbo.h"
#include "mox/Text.h"
#include "mox/ValueType.h"

namespace Durmel {

class VlanPort : public Mox::OrderedValue<VlanPort> {
 public:
  class _Type;
  class GenericIf_;
  static Mox::MoxType const* _fwkType();

  VlanPort() = default;
  // Reads the text form at the cursor and leaves the cursor after it.
  VlanPort(Mox::String8::IteratorConst& it, Mox::String8::IteratorConst const& end);
  // Decodes the wire form; a VLAN id outside 1..4094 is a range error.
  VlanPort(Mox::NboAttrLog::In* in, Mox::StreamBogon);

  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  void vlanIdIs(Bridging::VlanId v) noexcept { vlanId_ = v; }
  Kavro::IntfId intf() const noexcept { return intf_; }
  void intfIs(Kavro::IntfId i) noexcept { intf_ = i; }

  std::uint32_t hash() const noexcept { return hashOf(vlanId_, intf_.hash()); }
  // The hash of (vlanId, an interface whose own hash is intfHash), for one
  // who has hashed the interface already.
  static std::uint32_t hashOf(Bridging::VlanId vlanId, std::uint32_t intfHash) noexcept {
    return intfHash + vlanId.value();
  }

  // Compared field by field in this order (Mox::OrderedValue).
  auto moxFields() const noexcept { return std::tie(vlanId_, intf_); }

 private:
  Bridging::VlanId vlanId_;
  Kavro::IntfId intf_;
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
