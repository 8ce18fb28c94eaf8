// The smallest host of the library: it owns the two input directories and the
// published one, starts the library on them, runs the event loop and prints
// which bridging interface every physical interface carries each VLAN through.
#include <iostream>

#include "bridging/VlanStatus.h"
#include "derivation/Root.h"
#include "interface/EthLagIntfStatus.h"
#include "model/VlanPhyIntfStatusDir.h"
#include "mox/Activity.h"

int main() {
  using Bridging::VlanId;
  using Kavro::IntfId;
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
  // The copier publishes from the event loop, so nothing is there before it runs.
  Mox::activityManager()->runUntilIdle();

  for (auto status = published->statusIteratorConst(); status; ++status)
    for (auto intf = status->intfIteratorConst(); intf; ++intf)
      std::cout << "VLAN " << status->vlanId() << " " << intf.key() << " via " << intf.value().bridgingIntf()
                << "\n";
  return 0;
}
