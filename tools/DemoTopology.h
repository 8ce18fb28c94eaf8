// The small topology the host programs start the library on: Port-Channel1
// bundles Ethernet1 and Ethernet2 and carries VLANs 10 (tagged) and 20
// (untagged); Ethernet3 is an access port in VLAN 10, and its subinterface
// Ethernet3.30 brings VLAN 30 to it (tagged, ingress only).
#pragma once

#include "bridging/VlanStatus.h"
#include "interface/EthLagIntfStatus.h"
#include "model/VlanPhyIntfStatusDir.h"

namespace DemoTopology {

struct Inputs {
  Mox::Ptr<Bridging::VlanStatusDir> vlans = Bridging::vlanStatusDirFactory("vlanStatus");
  Mox::Ptr<Interface::EthLagIntfStatusDir> lags = Interface::ethLagIntfStatusDirFactory("ethLagIntfStatus");
  Mox::Ptr<Durmel::VlanPhyIntfStatusDir> published = Durmel::vlanPhyIntfStatusDirFactory("vlanPhyIntfStatus");
};

inline Bridging::VlanPortStatus const tagged(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth);
inline Bridging::VlanPortStatus const untagged(Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionBoth);

inline Inputs build() {
  using Bridging::VlanId;
  using Kavro::IntfId;
  Inputs in;
  auto po1 = in.lags->intfStatusIs(IntfId("Port-Channel1"));
  po1->memberIs(IntfId("Ethernet1"));
  po1->memberIs(IntfId("Ethernet2"));
  in.vlans->vlanStatusIs(VlanId(10))->vlanPortStatusIs(IntfId("Port-Channel1"), tagged);
  in.vlans->vlanStatusIs(VlanId(20))->vlanPortStatusIs(IntfId("Port-Channel1"), untagged);
  in.vlans->vlanStatusIs(VlanId(10))->vlanPortStatusIs(IntfId("Ethernet3"), untagged);
  in.vlans->vlanStatusIs(VlanId(30))
      ->vlanPortStatusIs(IntfId("Ethernet3.30"), Bridging::VlanPortStatus(Bridging::tagOnEgressTagged,
                                                                          Bridging::allowedTrafficDirectionIngress));
  return in;
}

}  // namespace DemoTopology
