// How a port belongs to a VLAN. Both enumerations travel as 32-bit numbers;
// 0 is the unset value of each.
#pragma once

#include <cstdint>
#include <ostream>

#include "mox/Base.h"
#include "mox/Description.h"
#include "mox/Nbo.h"
#include "mox/Ptr.h"
#include "mox/Registry.h"
#include "mox/Text.h"

namespace Bridging {

enum TagOnEgress : std::uint32_t {
  tagOnEgressUnset = 0,
  tagOnEgressUntagged = 1,
  tagOnEgressTagged = 2,
};

enum AllowedTrafficDirection : std::uint32_t {
  allowedTrafficDirectionUnset = 0,
  allowedTrafficDirectionBoth = 1,
  allowedTrafficDirectionIngress = 2,
  allowedTrafficDirectionEgress = 3,
};

// From a wire number; range error for numbers no enumerator has.
TagOnEgress TagOnEgressInstance(std::uint32_t v);
AllowedTrafficDirection AllowedTrafficDirectionInstance(std::uint32_t v);

// Text form: the bare enumerator name. Declared here, taking the enum itself,
// so that they win over the integer overloads the enums convert to.
Mox::String8 valueToStrep(TagOnEgress v);
Mox::String8 valueToStrep(AllowedTrafficDirection v);
void sequenceToValue(Mox::TextIt& it, Mox::TextIt const& end, TagOnEgress& out);
void sequenceToValue(Mox::TextIt& it, Mox::TextIt const& end, AllowedTrafficDirection& out);
std::ostream& operator<<(std::ostream& os, TagOnEgress v);
std::ostream& operator<<(std::ostream& os, AllowedTrafficDirection v);

// Inline: the encoders run once per replicated entry.
inline Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, TagOnEgress v) {
  out->u32(static_cast<std::uint32_t>(v));
  return out;
}
inline Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out,
                                                        AllowedTrafficDirection v) {
  out->u32(static_cast<std::uint32_t>(v));
  return out;
}
// Inline: every replicated entry decodes both. A number no enumerator has
// takes the checked path, which refuses it.
inline TagOnEgress tagOnEgressOfWire(std::uint32_t v) {
  return v <= tagOnEgressTagged ? static_cast<TagOnEgress>(v) : TagOnEgressInstance(v);
}
inline AllowedTrafficDirection allowedTrafficDirectionOfWire(std::uint32_t v) {
  return v <= allowedTrafficDirectionEgress ? static_cast<AllowedTrafficDirection>(v)
                                            : AllowedTrafficDirectionInstance(v);
}
inline TagOnEgress decodeTagOnEgress(Mox::NboAttrLog::In* in) { return tagOnEgressOfWire(in->u32()); }
inline AllowedTrafficDirection decodeAllowedTrafficDirection(Mox::NboAttrLog::In* in) {
  return allowedTrafficDirectionOfWire(in->u32());
}

// The default (both unset) means the port is not in the VLAN.
struct VlanPortStatus {
  TagOnEgress tagOnEgress = tagOnEgressUnset;
  AllowedTrafficDirection allowedTrafficDirection = allowedTrafficDirectionUnset;

  VlanPortStatus() noexcept = default;
  VlanPortStatus(TagOnEgress tag, AllowedTrafficDirection direction) noexcept
      : tagOnEgress(tag), allowedTrafficDirection(direction) {}
  VlanPortStatus(Mox::NboAttrLog::In* in, Mox::StreamBogon);
  static Mox::MoxType const* _fwkType();

  bool isDefault() const noexcept {
    return tagOnEgress == tagOnEgressUnset && allowedTrafficDirection == allowedTrafficDirectionUnset;
  }
  bool operator!() const noexcept { return isDefault(); }

  friend bool operator==(VlanPortStatus const& a, VlanPortStatus const& b) noexcept {
    return a.tagOnEgress == b.tagOnEgress && a.allowedTrafficDirection == b.allowedTrafficDirection;
  }
  friend bool operator!=(VlanPortStatus const& a, VlanPortStatus const& b) noexcept { return !(a == b); }
};

// Text form: Value('Bridging::VlanPortStatus', ** {'tagOnEgress': ..., 'allowedTrafficDirection': ...}).
Mox::String8 valueToStrep(VlanPortStatus const& v);
void sequenceToValue(Mox::TextIt& it, Mox::TextIt const& end, VlanPortStatus& out);
std::ostream& operator<<(std::ostream& os, VlanPortStatus const& v);

Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, VlanPortStatus const& v);

// Generic values holding a copy (what Mox::toGeneric makes of these). A
// port status answers its two fields (2, 3) for get and set.
Mox::Ptr<Mox::GenericIf> genericValue(TagOnEgress const& v, bool isConst);
Mox::Ptr<Mox::GenericIf> genericValue(AllowedTrafficDirection const& v, bool isConst);
Mox::Ptr<Mox::GenericIf> genericValue(VlanPortStatus const& v, bool isConst);

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<VlanPortStatus>) {
  using namespace Mox::Describe;
  return type(
      "Bridging::VlanPortStatus", TypeKind::value, nullptr,
      args(text("tagOnEgress", "Bridging::TagOnEgress"),
           text("allowedTrafficDirection", "Bridging::AllowedTrafficDirection")),
      attr<TagOnEgress>(2, "tagOnEgress", declared, intro::data, AttrFlag::constructorField)
          .readWrite([](auto& v) { return v.tagOnEgress; }, [](auto& v, TagOnEgress t) { v.tagOnEgress = t; }),
      attr<AllowedTrafficDirection>(3, "allowedTrafficDirection", declared, intro::data, AttrFlag::constructorField)
          .readWrite([](auto& v) { return v.allowedTrafficDirection; },
                     [](auto& v, AllowedTrafficDirection d) { v.allowedTrafficDirection = d; }));
}

}  // namespace Bridging

// Enumerations cannot carry a static member: their type objects come through
// FwkTypeOf.
template <>
struct Mox::FwkTypeOf<Bridging::TagOnEgress> {
  static Mox::MoxType const* _fwkType();
};
template <>
struct Mox::FwkTypeOf<Bridging::AllowedTrafficDirection> {
  static Mox::MoxType const* _fwkType();
};
