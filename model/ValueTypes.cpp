// Text and wire forms of the library's value types.
#include "model/LagVidIntf.h"
#include "model/VlanPhyIntf.h"
#include "model/VlanPort.h"

namespace Durmel {

namespace {
constexpr Mox::ValueTextForm vlanPortForm{" 'Durmel::VlanPort'", "premature end of value type VlanPort",
                                          "VlanPort has no such attribute: "};
constexpr Mox::ValueTextForm lagVidIntfForm{" 'Durmel::LagVidIntf'", "premature end of value type LagVidIntf",
                                            "LagVidIntf has no such attribute: "};
constexpr Mox::ValueTextForm vlanPhyIntfForm{" 'Durmel::VlanPhyIntf'", "premature end of value type VlanPhyIntf",
                                             "VlanPhyIntf has no such attribute: "};

// The VLAN id of a pair on the wire: checked before the interface is read.
Bridging::VlanId decodeVlanId(Mox::NboAttrLog::In* in) { return Bridging::VlanId(in, Mox::StreamBogon()); }
}  // namespace

// ---- VlanPort

VlanPort::VlanPort(Mox::String8::IteratorConst& it, Mox::String8::IteratorConst const& end) {
  Mox::readValueText(it, end, vlanPortForm, [&](std::string_view name, Mox::TextIt& i, Mox::TextIt const& e) {
    if (name == "vlanId") Mox::deserializeAttr(i, e, name, vlanId_);
    else if (name == "intf") Mox::deserializeAttr(i, e, name, intf_);
    else return false;
    return true;
  });
}

VlanPort::VlanPort(Mox::NboAttrLog::In* in, Mox::StreamBogon)
    : vlanId_(decodeVlanId(in)), intf_(in, Mox::StreamBogon()) {}

Mox::String8 valueToStrep(VlanPort const& v) {
  return Mox::ValueStrepBuilder("Durmel::VlanPort").field("vlanId", v.vlanId()).field("intf", v.intf()).str();
}

std::ostream& operator<<(std::ostream& os, VlanPort const& v) { return os << valueToStrep(v); }

Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, VlanPort const& v) {
  return out << v.vlanId() << v.intf();
}

// ---- LagVidIntf

LagVidIntf::LagVidIntf(Mox::String8::IteratorConst& it, Mox::String8::IteratorConst const& end) {
  Mox::readValueText(it, end, lagVidIntfForm, [&](std::string_view name, Mox::TextIt& i, Mox::TextIt const& e) {
    if (name == "vlanId") Mox::deserializeAttr(i, e, name, vlanId_);
    else if (name == "intfId") Mox::deserializeAttr(i, e, name, intfId_);
    else return false;
    return true;
  });
}

LagVidIntf::LagVidIntf(Mox::NboAttrLog::In* in, Mox::StreamBogon)
    : vlanId_(decodeVlanId(in)), intfId_(in, Mox::StreamBogon()) {}

Mox::String8 valueToStrep(LagVidIntf const& v) {
  return Mox::ValueStrepBuilder("Durmel::LagVidIntf").field("vlanId", v.vlanId()).field("intfId", v.intfId()).str();
}

std::ostream& operator<<(std::ostream& os, LagVidIntf const& v) { return os << valueToStrep(v); }

Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, LagVidIntf const& v) {
  return out << v.vlanId() << v.intfId();
}

// ---- VlanPhyIntf

VlanPhyIntf::VlanPhyIntf(Mox::String8::IteratorConst& it, Mox::String8::IteratorConst const& end) {
  Bridging::TagOnEgress tag = tagOnEgress();
  Bridging::AllowedTrafficDirection direction = allowedTrafficDirection();
  Mox::readValueText(it, end, vlanPhyIntfForm, [&](std::string_view name, Mox::TextIt& i, Mox::TextIt const& e) {
    if (name == "bridgingIntf") Mox::deserializeAttr(i, e, name, bridgingIntf_);
    else if (name == "tagOnEgress") Mox::deserializeAttr(i, e, name, tag);
    else if (name == "allowedTrafficDirection") Mox::deserializeAttr(i, e, name, direction);
    else return false;
    return true;
  });
  *this = VlanPhyIntf(bridgingIntf_, tag, direction);
}

VlanPhyIntf::VlanPhyIntf(Mox::NboAttrLog::In* in, Mox::StreamBogon) : bridgingIntf_(in, Mox::StreamBogon()) {
  // Fields are decoded in order: identifier, tag, direction.
  Bridging::TagOnEgress const tag = Bridging::decodeTagOnEgress(in);
  Bridging::AllowedTrafficDirection const direction = Bridging::decodeAllowedTrafficDirection(in);
  *this = VlanPhyIntf(bridgingIntf_, tag, direction);
}

Mox::String8 valueToStrep(VlanPhyIntf const& v) {
  return Mox::ValueStrepBuilder("Durmel::VlanPhyIntf")
      .field("bridgingIntf", v.bridgingIntf())
      .field("tagOnEgress", v.tagOnEgress())
      .field("allowedTrafficDirection", v.allowedTrafficDirection())
      .str();
}

std::ostream& operator<<(std::ostream& os, VlanPhyIntf const& v) { return os << valueToStrep(v); }

Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, VlanPhyIntf const& v) {
  return out << v.bridgingIntf() << v.tagOnEgress() << v.allowedTrafficDirection();
}

}  // namespace Durmel
