// What VlanPort and LagVidIntf both are: a VLAN id and an interface, compared,
// read and written the same way. Each type names the interface its own way
// (its `moxPairForm()`) and adds its own accessors and hash.
#pragma once

#include <string_view>
#include <tuple>

#include "bridging/VlanId.h"
#include "kavro/IntfId.h"
#include "mox/Nbo.h"
#include "mox/Text.h"
#include "mox/ValueType.h"

namespace Durmel {

// The names of a pair's text form.
struct VlanIntfPairForm {
  Mox::ValueTextForm text;
  std::string_view type;
  std::string_view intfName;
};

void readVlanIntfPair(Mox::TextIt& it, Mox::TextIt const& end, VlanIntfPairForm const& form, Bridging::VlanId& vlanId,
                      Kavro::IntfId& intf);
Mox::String8 vlanIntfPairStrep(VlanIntfPairForm const& form, Bridging::VlanId vlanId, Kavro::IntfId intf);

template <class Self>
class VlanIntfPair : public Mox::OrderedValue<Self> {
 public:
  // Reads the text form at the cursor and leaves the cursor after it.
  VlanIntfPair(Mox::String8::IteratorConst& it, Mox::String8::IteratorConst const& end) {
    readVlanIntfPair(it, end, Self::moxPairForm(), vlanId_, intf_);
  }
  // Decodes the wire form; a VLAN id outside 1..4094 is a range error,
  // found before the interface is read (hence not in the member order).
  VlanIntfPair(Mox::NboAttrLog::In* in, Mox::StreamBogon) {
    vlanId_ = Bridging::VlanId(in, Mox::StreamBogon());
    intf_ = Kavro::IntfId(in, Mox::StreamBogon());
  }

  Bridging::VlanId vlanId() const noexcept { return vlanId_; }
  // Compared by VLAN id, then by interface (Mox::OrderedValue).
  auto moxFields() const noexcept { return std::tie(vlanId_, intf_); }

 protected:
  VlanIntfPair() = default;
  VlanIntfPair(Bridging::VlanId vlanId, Kavro::IntfId intf) noexcept : intf_(intf), vlanId_(vlanId) {}

  // The interface first: the VLAN id then ends the pair, and the padding
  // after it is free for what a table entry holds next to the key.
  Kavro::IntfId intf_;
  Bridging::VlanId vlanId_;
};

}  // namespace Durmel
