// A small host: builds a topology with a LAG and a subinterface in the input
// models, starts the library on it, follows a few changes, and prints what
// the published directory's readers see after each step and the result.
#include "DemoTopology.h"
#include <iomanip>
#include <iostream>
#include <map>
#include <vector>

#include "bridging/VlanStatus.h"
#include "derivation/Root.h"
#include "interface/EthLagIntfStatus.h"
#include "model/VlanPhyIntfStatusDir.h"
#include "mox/Activity.h"

using namespace Durmel;
using Bridging::VlanId;
using Kavro::IntfId;

namespace {

std::string describe(VlanPhyIntf const& v) {
  std::string text = v.tagOnEgress() == Bridging::tagOnEgressTagged ? "tagged" : "untagged";
  switch (v.allowedTrafficDirection()) {
    case Bridging::allowedTrafficDirectionIngress: text += ", ingress only"; break;
    case Bridging::allowedTrafficDirectionEgress: text += ", egress only"; break;
    default: break;
  }
  return text + " via " + v.bridgingIntf().name();
}

// A reader of the published directory: prints every change it is told of.
class Reader : public VlanPhyIntfStatusDir::NotifieeConst {
 public:
  using NotifieeConst::onStatus;
  void onStatus(VlanId vlan) override {
    auto* dir = const_cast<VlanPhyIntfStatusDir*>(notifier());
    VlanPhyIntfStatus* status = dir->status(vlan);
    std::cout << "    VLAN " << vlan << (status ? " appears" : " goes away") << "\n";
    if (!status) return;
    Mox::Ptr<Entries> entries(new Entries);
    entries->notifierIs(status);
    entries->isRegisteredNotifieeIs(true);
    entries_.push_back(entries);
  }

 private:
  struct Entries : VlanPhyIntfStatus::NotifieeConst {
    using NotifieeConst::onIntf;
    void onIntf(IntfId intf) override {
      VlanPhyIntf now = notifier()->intf(intf);
      std::cout << "    VLAN " << notifier()->vlanId() << " " << intf << ": "
                << (!now ? std::string("removed") : describe(now)) << "\n";
    }
  };
  std::vector<Mox::Ptr<Entries>> entries_;
};

void printTable(VlanPhyIntfStatusDir const& dir) {
  std::map<std::uint16_t, std::map<std::string, VlanPhyIntf>> sorted;
  for (auto s = dir.statusIteratorConst(); s; ++s)
    for (auto i = s->intfIteratorConst(); i; ++i) sorted[s->vlanId().value()][i.key().name()] = i.value();
  std::cout << "\nVLAN  Interface    Tagging   Direction  Via\n";
  for (auto const& [vlan, intfs] : sorted)
    for (auto const& [intf, v] : intfs) {
      auto dir = v.allowedTrafficDirection();
      std::cout << std::left << std::setw(6) << vlan << std::setw(13) << intf << std::setw(10)
                << (v.tagOnEgress() == Bridging::tagOnEgressTagged ? "tagged" : "untagged") << std::setw(11)
                << (dir == Bridging::allowedTrafficDirectionIngress  ? "ingress"
                    : dir == Bridging::allowedTrafficDirectionEgress ? "egress"
                                                                     : "both")
                << (v.bridgingIntf().name() == intf ? "" : v.bridgingIntf().name()) << "\n";
    }
}

}  // namespace

int main() {
  try {
    DemoTopology::Inputs const in = DemoTopology::build();
    auto const& vlans = in.vlans;
    auto const& lags = in.lags;
    auto const& published = in.published;
    Mox::ActivityManager* loop = Mox::activityManager();
    Bridging::VlanPortStatus const& tagged = DemoTopology::tagged;
    Mox::Ptr<Interface::EthLagIntfStatus> po1(lags->intfStatus(IntfId("Port-Channel1")));

    Mox::Ptr<Reader> reader(new Reader);
    reader->notifierIs(published);
    reader->isRegisteredNotifieeIs(true);

    auto root = rootFactory("durmel");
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
    po1->memberDel(IntfId("Ethernet1"));
    loop->runUntilIdle();

    step("VLAN 20 is removed:");
    vlans->vlanStatusDel(VlanId(20));
    loop->runUntilIdle();

    step("Ethernet3.30 leaves VLAN 30 and Ethernet3 becomes tagged in VLAN 10:");
    vlans->vlanStatus(VlanId(30))->vlanPortStatusDel(IntfId("Ethernet3.30"));
    vlans->vlanStatus(VlanId(10))->vlanPortStatusIs(IntfId("Ethernet3"), tagged);
    loop->runUntilIdle();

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
