// What the library publishes for one physical interface in one VLAN: the
// bridging interface the membership comes from (the port itself, its LAG, or
// the parent of a subinterface) and that interface's port settings.
#pragma once

#include <cstdint>
#include <tuple>

#include "bridging/VlanPortStatus.h"
#include "kavro/IntfId.h"
#include "mox/Description.h"
#include "mox/Nbo.h"
#include "mox/Text.h"
#include "mox/ValueType.h"

namespace Durmel {

class VlanPhyIntf : public Mox::ValueEquality<VlanPhyIntf> {
 public:
  class _Type;
  class GenericIf_;
  static Mox::MoxType const* _fwkType();

  VlanPhyIntf() = default;
  VlanPhyIntf(Kavro::IntfId bridgingIntf, Bridging::TagOnEgress tagOnEgress,
              Bridging::AllowedTrafficDirection allowedTrafficDirection) noexcept
      : bridgingIntf_(bridgingIntf),
        tagOnEgress_(static_cast<std::uint8_t>(tagOnEgress)),
        allowedTrafficDirection_(static_cast<std::uint8_t>(allowedTrafficDirection)) {}
  VlanPhyIntf(Mox::String8::IteratorConst& it, Mox::String8::IteratorConst const& end);
  VlanPhyIntf(Mox::NboAttrLog::In* in, Mox::StreamBogon);

  Kavro::IntfId bridgingIntf() const noexcept { return bridgingIntf_; }
  Bridging::TagOnEgress tagOnEgress() const noexcept { return static_cast<Bridging::TagOnEgress>(tagOnEgress_); }
  Bridging::AllowedTrafficDirection allowedTrafficDirection() const noexcept {
    return static_cast<Bridging::AllowedTrafficDirection>(allowedTrafficDirection_);
  }

  // Compared field by field in this order (Mox::ValueEquality).
  auto moxFields() const noexcept { return std::tie(bridgingIntf_, tagOnEgress_, allowedTrafficDirection_); }

 private:
  // The enumerations are held in a byte each (every enumerator fits), so a
  // record is ten bytes of payload and packs into a 24-byte entry.
  Kavro::IntfId bridgingIntf_;
  std::uint8_t tagOnEgress_ = Bridging::tagOnEgressUnset;
  std::uint8_t allowedTrafficDirection_ = Bridging::allowedTrafficDirectionUnset;
};

Mox::String8 valueToStrep(VlanPhyIntf const& v);
Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, VlanPhyIntf const& v);

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<VlanPhyIntf>) {
  using namespace Mox::Describe;
  return type("Durmel::VlanPhyIntf", TypeKind::value, nullptr,
              args(text("bridgingIntf", "Kavro::IntfId"), text("tagOnEgress", "Bridging::TagOnEgress"),
                   text("allowedTrafficDirection", "Bridging::AllowedTrafficDirection")),
              attr<Kavro::IntfId>(2, "bridgingIntf", declared, intro::data, AttrFlag::constructorField)
                  .readWrite([](auto& v) { return v.bridgingIntf(); },
                             [](auto& v, Kavro::IntfId i) {
                               v = VlanPhyIntf(i, v.tagOnEgress(), v.allowedTrafficDirection());
                             }),
              attr<Bridging::TagOnEgress>(3, "tagOnEgress", declared, intro::data, AttrFlag::constructorField)
                  .readWrite([](auto& v) { return v.tagOnEgress(); },
                             [](auto& v, Bridging::TagOnEgress t) {
                               v = VlanPhyIntf(v.bridgingIntf(), t, v.allowedTrafficDirection());
                             }),
              attr<Bridging::AllowedTrafficDirection>(4, "allowedTrafficDirection", declared, intro::data,
                                                      AttrFlag::constructorField)
                  .readWrite([](auto& v) { return v.allowedTrafficDirection(); },
                             [](auto& v, Bridging::AllowedTrafficDirection d) {
                               v = VlanPhyIntf(v.bridgingIntf(), v.tagOnEgress(), d);
                             }));
}

}  // namespace Durmel
