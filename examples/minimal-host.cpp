// The smallest host of the library: it owns the two input directories and the
// published one, starts the library on them, runs the event loop and prints,
// for every VLAN, each physical interface with the bridging interface it
// carries the VLAN through and that interface's tagging and direction.
#include <durmel/Durmel.h>

#include <iostream>

int main() {
  using Bridging::VlanId;
  using Kavro::IntfId;
  // The inputs: VLAN port statuses per VLAN, and the LAGs' members.
  auto vlans = Bridging::vlanStatusDirFactory("vlanStatus");
  auto lags = Interface::ethLagIntfStatusDirFactory("ethLagIntfStatus");
  auto published = Durmel::vlanPhyIntfStatusDirFactory("vlanPhyIntfStatus");

  auto po1 = lags->intfStatusIs(IntfId("Port-Channel1"));
  po1->memberIs(IntfId("Ethernet1"));
  po1->memberIs(IntfId("Ethernet2"));
  Bridging::VlanPortStatus const tagged(Bridging::tagOnEgressTagged, Bridging::allowedTrafficDirectionBoth);
  Bridging::VlanPortStatus const untagged(Bridging::tagOnEgressUntagged, Bridging::allowedTrafficDirectionBoth);
  vlans->vlanStatusIs(VlanId(10))->vlanPortStatusIs(IntfId("Port-Channel1"), tagged);
  vlans->vlanStatusIs(VlanId(10))->vlanPortStatusIs(IntfId("Ethernet3"), untagged);
  vlans->vlanStatusIs(VlanId(20))->vlanPortStatusIs(IntfId("Port-Channel1"), untagged);

  auto root = Durmel::rootFactory("durmel");
  root->libSmIs(Mox::ActivityConfig::emptyConfig(), "libSm", vlans, lags, published);
  // The copier publishes from the event loop, so nothing is there before it
  // runs; once its state entity is idle, everything is.
  Mox::activityManager()->runUntilIdle();
  if (!root->libSm()->vlanPhyIntfCodef()->codefState()->idle()) return 1;

  // The result: one status per VLAN with members, one entry per interface.
  for (auto status = published->statusIteratorConst(); status; ++status)
    for (auto intf = status->intfIteratorConst(); intf; ++intf) {
      Durmel::VlanPhyIntf const& entry = intf.value();
      std::cout << "VLAN " << status->vlanId() << " " << intf.key() << " via " << entry.bridgingIntf() << " "
                << entry.tagOnEgress() << " " << entry.allowedTrafficDirection() << "\n";
    }
  // Looked up: an absent VLAN is a null pointer, an absent entry the default.
  Durmel::VlanPhyIntfStatus const* vlan20 = published->status(VlanId(20));
  return vlan20 && vlan20->intf(IntfId("Ethernet1")).bridgingIntf() == IntfId("Port-Channel1") &&
                 !vlan20->intf(IntfId("Ethernet3"))
             ? 0
             : 1;
}
