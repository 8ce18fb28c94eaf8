// A small host: builds a published status directory by hand, watches it with
// one notifiee that handles changes at once and one that defers them into an
// activity run by the event loop, and prints what each sees and the result.
#include <iomanip>
#include <iostream>
#include <vector>

#include "model/VlanPhyIntfStatusDir.h"
#include "mox/Activity.h"

using namespace Durmel;
using Bridging::VlanId;
using Kavro::IntfId;

namespace {

// Prints every change as it happens, inside the mutator that made it.
class Printer : public VlanPhyIntfStatus::NotifieeConst {
 public:
  using NotifieeConst::onIntf;
  void onIntf(IntfId intf) override {
    VlanPhyIntf now = notifier()->intf(intf);
    std::cout << "  vlan " << notifier()->vlanId() << " " << intf << ": "
              << (!now ? std::string("removed") : valueToStrep(now)) << "\n";
  }
};

class DirPrinter : public VlanPhyIntfStatusDir::NotifieeConst {
 public:
  using NotifieeConst::onStatus;
  void onStatus(VlanId vlan) override {
    VlanPhyIntfStatus* status = const_cast<VlanPhyIntfStatusDir*>(notifier())->status(vlan);
    std::cout << "  vlan " << vlan << (status ? " created" : " removed") << "\n";
    if (!status) return;
    Mox::Ptr<Printer> printer(new Printer);
    printer->notifierIs(status);
    printer->isRegisteredNotifieeIs(true);
    printers_.push_back(printer);
  }

 private:
  std::vector<Mox::Ptr<Printer>> printers_;
};

// Defers: a burst of changes reaches it once, from the event loop.
class Summary : public VlanPhyIntfStatusDir::NotifieeConst {
 public:
  explicit Summary(Mox::Ptr<Mox::ActivityConfig> activity) : activity_(std::move(activity)) {}
  using NotifieeConst::onStatus;
  void onStatus(VlanId vlan) override {
    moxKey_ = vlan;
    moxOnAttribute(VlanPhyIntfStatusDir::attrIdStatus, moxPending_);
  }
  void handleNotification(Mox::ActivityConfig*) override {
    std::cout << "  [deferred] " << unsigned(moxPending_) << " change(s) of the VLAN set; now "
              << notifier()->statuses() << " VLAN(s)\n";
    moxPending_ = 0;
    moxPendingAttributeIdIs(Mox::attributeIdNone);
  }
  Mox::ActivityConfig* moxFwkActivity() override { return activity_.ptr(); }

 private:
  Mox::Ptr<Mox::ActivityConfig> activity_;
};

VlanPhyIntf entry(char const* bridging, Bridging::TagOnEgress tag) {
  return VlanPhyIntf(IntfId(bridging), tag, Bridging::allowedTrafficDirectionBoth);
}

void printTable(VlanPhyIntfStatusDir const& dir) {
  std::cout << "\nVLAN  Interface      Tagging   Bridging interface\n";
  for (auto s = dir.statusIteratorConst(); s; ++s)
    for (auto i = s->intfIteratorConst(); i; ++i)
      std::cout << std::left << std::setw(6) << s->vlanId().value() << std::setw(15) << i.key().name()
                << std::setw(10) << (i.value().tagOnEgress() == Bridging::tagOnEgressTagged ? "tagged" : "untagged")
                << (i.value().bridgingIntf() == i.key() ? "" : i.value().bridgingIntf().name()) << "\n";
}

void step(char const* what) { std::cout << "\n" << what << "\n"; }

}  // namespace

int main() {
  try {
    auto dir = vlanPhyIntfStatusDirFactory("vlanPhyIntfStatusDirOut");
    Mox::Ptr<DirPrinter> printer(new DirPrinter);
    printer->notifierIs(dir);
    printer->isRegisteredNotifieeIs(true);
    Mox::Ptr<Summary> summary(new Summary(Mox::ActivityConfig::ActivityConfigIs("summary")));
    summary->notifierIs(dir);
    summary->isRegisteredNotifieeIs(true);

    step("Ethernet1 joins VLAN 10 untagged; Ethernet2 and Ethernet3 carry VLAN 20 through Port-Channel1:");
    dir->statusIs(VlanId(10))->intfIs(IntfId("Ethernet1"), entry("Ethernet1", Bridging::tagOnEgressUntagged));
    auto v20 = dir->statusIs(VlanId(20));
    v20->intfIs(IntfId("Ethernet2"), entry("Port-Channel1", Bridging::tagOnEgressTagged));
    v20->intfIs(IntfId("Ethernet3"), entry("Port-Channel1", Bridging::tagOnEgressTagged));
    Mox::activityManager()->runUntilIdle();

    step("Storing an equal record changes nothing and prints nothing:");
    v20->intfIs(IntfId("Ethernet2"), entry("Port-Channel1", Bridging::tagOnEgressTagged));

    step("Ethernet3 leaves the LAG, VLAN 10 goes away:");
    v20->intfDel(IntfId("Ethernet3"));
    dir->status(VlanId(10))->intfDelAll();
    dir->statusDel(VlanId(10));
    Mox::activityManager()->runUntilIdle();

    printTable(*dir);
    return 0;
  } catch (std::exception const& e) {
    std::cerr << "durmel-demo: " << e.what() << "\n";
    return 1;
  }
}
