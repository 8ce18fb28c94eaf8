// A small host: builds a topology with a LAG and a subinterface in the input
// models, starts the library on it, follows a few changes, and prints what
// the published directory's readers see after each step and the result.
#include <iostream>

#include "DemoTopology.h"
#include "PublishedPrinter.h"

#include "bridging/VlanStatus.h"
#include "derivation/Root.h"
#include "interface/EthLagIntfStatus.h"
#include "model/VlanPhyIntfStatusDir.h"
#include "mox/Activity.h"

using namespace Durmel;
using PublishedPrinter::Reader;
using PublishedPrinter::printTable;
using Bridging::VlanId;
using Kavro::IntfId;


int main() {
  try {
    DemoTopology::Inputs const in = DemoTopology::build();
    auto const& vlans = in.vlans;
    auto const& lags = in.lags;
    auto const& published = in.published;
    Mox::ActivityManager* loop = Mox::activityManager();
    Bridging::VlanPortStatus const& tagged = DemoTopology::tagged;
    Mox::Ptr<Interface::EthLagIntfStatus> po1(lags->intfStatus(IntfId("Port-Channel1")));

    // Registered before the library starts, so that the entries published during start-up reach
    // the reader as well as the later changes.
    Mox::Ptr<Reader> reader(new Reader);
    reader->notifierIs(published);
    reader->isRegisteredNotifieeIs(true);

    auto root = rootFactory("durmel");
    // Runs the loop dry before the heading goes out, so work left from the previous change cannot
    // print under the next title. It changes nothing itself: the caller edits the inputs after it
    // and must run the loop again.
    auto step = [&](char const* what) {
      loop->runUntilIdle();
      std::cout << "\n" << what << "\n";
    };
    std::cout << "Start-up over Port-Channel1 (Ethernet1, Ethernet2) in VLANs 10 and 20, Ethernet3 in VLAN 10 and "
                 "Ethernet3.30 in VLAN 30:\n";
    root->libSmIs(Mox::ActivityConfig::emptyConfig(), "libSm", vlans, lags, published);
    loop->runUntilIdle();

    step("Ethernet4 joins Port-Channel1:");
    po1->memberIs(IntfId("Ethernet4"));
    loop->runUntilIdle();

    step("Ethernet1 leaves Port-Channel1:");
    // The LAG's members have gone from Ethernet1 and 2 to 1, 2 and 4, and are now 2 and 4.
    po1->memberDel(IntfId("Ethernet1"));
    loop->runUntilIdle();

    step("VLAN 20 is removed:");
    vlans->vlanStatusDel(VlanId(20));
    loop->runUntilIdle();

    step("Ethernet3.30 leaves VLAN 30 and Ethernet3 becomes tagged in VLAN 10:");
    // No loop run separates these two edits, so their effects come out under one heading. VLANs 10
    // and 30 are still there to look up; the step before removed just VLAN 20.
    vlans->vlanStatus(VlanId(30))->vlanPortStatusDel(IntfId("Ethernet3.30"));
    vlans->vlanStatus(VlanId(10))->vlanPortStatusIs(IntfId("Ethernet3"), tagged);
    loop->runUntilIdle();

    // Read after the last run to idle, so the table and the counters take in the final step.
    VlanPhyIntfCodef* copier = root->libSm()->vlanPhyIntfCodef();
    printTable(*published);
    std::cout << "\nCopier: " << copier->updatesSeen() << " changes seen, " << copier->updatesProcessed()
              << " copied in " << copier->dispatchCount() << " batches; idle "
              << (copier->codefState()->idle() ? "yes" : "no") << "\n";
    return 0;
  } catch (std::exception const& e) {
    std::cerr << "durmel-demo: " << e.what() << "\n";
    return 1;
  }
}
