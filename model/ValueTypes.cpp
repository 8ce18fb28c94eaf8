// Text and wire forms of the library's value types.
#include "model/LagVidIntf.h"
#include "model/VlanPhyIntf.h"
#include "model/VlanPort.h"

namespace Durmel {

namespace {
// A compile-time constant, so the names are ready even if another file's static initializer reads
// or writes a pair.
constexpr VlanIntfPairForm vlanPortForm{
    {" 'Durmel::VlanPort'", "premature end of value type VlanPort", "VlanPort has no such attribute: "},
    "Durmel::VlanPort",
    "intf"};
// The reader matches this interface name exactly, so the text "intf", right for a VlanPort, is not
// recognised here.
constexpr VlanIntfPairForm lagVidIntfForm{
    {" 'Durmel::LagVidIntf'", "premature end of value type LagVidIntf", "LagVidIntf has no such attribute: "},
    "Durmel::LagVidIntf",
    "intfId"};
constexpr Mox::ValueTextForm vlanPhyIntfForm{" 'Durmel::VlanPhyIntf'", "premature end of value type VlanPhyIntf",
                                             "VlanPhyIntf has no such attribute: "};
}  // namespace

// ---- VlanPort and LagVidIntf

void readVlanIntfPair(Mox::TextIt& it, Mox::TextIt const& end, VlanIntfPairForm const& form, Bridging::VlanId& vlanId,
                      Kavro::IntfId& intf) {
  // The callback writes only the field it is handed; nothing here resets a field that the text
  // leaves out.
  Mox::readValueText(it, end, form.text, [&](std::string_view name, Mox::TextIt& i, Mox::TextIt const& e) {
    // Matched by name, not by position. Values go straight into the caller's variables, so a name
    // handed over twice would leave the later value.
    if (name == "vlanId") Mox::deserializeAttr(i, e, name, vlanId);
    else if (name == form.intfName) Mox::deserializeAttr(i, e, name, intf);
    else return false;
    return true;
  });
}

// Writes the same two names that readVlanIntfPair matches; change them together or the text can no
// longer be read back.
Mox::String8 vlanIntfPairStrep(VlanIntfPairForm const& form, Bridging::VlanId vlanId, Kavro::IntfId intf) {
  return Mox::ValueStrepBuilder(form.type).field("vlanId", vlanId).field(form.intfName, intf).str();
}

// Static because the base constructor calls it through Self, before the derived object exists.
VlanIntfPairForm const& VlanPort::moxPairForm() noexcept { return vlanPortForm; }

Mox::String8 valueToStrep(VlanPort const& v) { return vlanIntfPairStrep(vlanPortForm, v.vlanId(), v.intf()); }

Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, VlanPort const& v) {
  // VLAN id first, although the interface is the first member: the wire constructor in
  // VlanIntfPair decodes in this order.
  return out << v.vlanId() << v.intf();
}

VlanIntfPairForm const& LagVidIntf::moxPairForm() noexcept { return lagVidIntfForm; }

Mox::String8 valueToStrep(LagVidIntf const& v) { return vlanIntfPairStrep(lagVidIntfForm, v.vlanId(), v.intfId()); }

Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, LagVidIntf const& v) {
  return out << v.vlanId() << v.intfId();
}

// ---- VlanPhyIntf

VlanPhyIntf::VlanPhyIntf(Mox::String8::IteratorConst& it, Mox::String8::IteratorConst const& end) {
  // The members are single bytes, so the enumerations are read into typed locals. These start from
  // the unset defaults, which remain if the text does not name the field.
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
  // Decoded in its own statement: as arguments of one constructor call, the two reads could run in
  // either order and swap the fields.
  Bridging::AllowedTrafficDirection const direction = Bridging::decodeAllowedTrafficDirection(in);
  *this = VlanPhyIntf(bridgingIntf_, tag, direction);
}

// The accessors turn the stored bytes back into enumerations, so field() receives typed values,
// not small integers.
Mox::String8 valueToStrep(VlanPhyIntf const& v) {
  return Mox::ValueStrepBuilder("Durmel::VlanPhyIntf")
      .field("bridgingIntf", v.bridgingIntf())
      .field("tagOnEgress", v.tagOnEgress())
      .field("allowedTrafficDirection", v.allowedTrafficDirection())
      .str();
}

Mox::Ptr<Mox::NboAttrLog::Out> const& operator<<(Mox::Ptr<Mox::NboAttrLog::Out> const& out, VlanPhyIntf const& v) {
  // Must keep the order of the stream constructor above: identifier, tag, direction.
  return out << v.bridgingIntf() << v.tagOnEgress() << v.allowedTrafficDirection();
}

}  // namespace Durmel
