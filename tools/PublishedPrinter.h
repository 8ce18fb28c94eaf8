// What the host programs print of a published directory: every change as
// its readers are told of it, and a "show vlan" style table.
#pragma once

#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "model/VlanPhyIntfStatusDir.h"

namespace PublishedPrinter {

using Bridging::VlanId;
using Durmel::VlanPhyIntf;
using Durmel::VlanPhyIntfStatus;
using Durmel::VlanPhyIntfStatusDir;
using Kavro::IntfId;

// Any tagging value other than tagged reads as "untagged", and a direction other than ingress or
// egress adds no text. A tagged, ingress-only record bridged by Port-Channel1 gives "tagged,
// ingress only via Port-Channel1".
inline std::string describe(VlanPhyIntf const& v) {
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
    // The cast gives access to the status without const; nothing is written through it here.
    auto* dir = const_cast<VlanPhyIntfStatusDir*>(notifier());
    VlanPhyIntfStatus* status = dir->status(vlan);
    std::cout << "    VLAN " << vlan << (status ? " appears" : " goes away") << "\n";
    if (!status) return;
    Mox::Ptr<Entries> entries(new Entries);
    entries->notifierIs(status);
    entries->isRegisteredNotifieeIs(true);
    // The local pointer ends with this call, so the vector keeps a reference to the per-VLAN
    // reader.
    entries_.push_back(entries);
  }

 private:
  struct Entries : VlanPhyIntfStatus::NotifieeConst {
    using NotifieeConst::onIntf;
    void onIntf(IntfId intf) override {
      // The record is looked up afresh, and one that tests false means the interface is gone, so
      // this one callback covers additions, changes and removals.
      VlanPhyIntf now = notifier()->intf(intf);
      std::cout << "    VLAN " << notifier()->vlanId() << " " << intf << ": "
                << (!now ? std::string("removed") : describe(now)) << "\n";
    }
  };
  std::vector<Mox::Ptr<Entries>> entries_;
};

inline void printTable(VlanPhyIntfStatusDir const& dir) {
  // Copying into ordered maps makes the output independent of the directory's iteration order.
  // VLANs sort as numbers but interfaces as text, so Ethernet10 comes before Ethernet2.
  std::map<std::uint16_t, std::map<std::string, VlanPhyIntf>> sorted;
  for (auto s = dir.statusIteratorConst(); s; ++s)
    for (auto i = s->intfIteratorConst(); i; ++i) sorted[s->vlanId().value()][i.key().name()] = i.value();
  std::cout << "\nVLAN  Interface    Tagging   Direction  Via\n";
  for (auto const& [vlan, intfs] : sorted)
    for (auto const& [intf, v] : intfs) {
      // This hides the directory parameter of the same name for the rest of the loop body.
      auto dir = v.allowedTrafficDirection();
      // The widths 6, 13, 10 and 11 match the header's columns, and setw is repeated because it
      // applies to one output only. Via stays blank where an interface is its own bridging
      // interface.
      std::cout << std::left << std::setw(6) << vlan << std::setw(13) << intf << std::setw(10)
                << (v.tagOnEgress() == Bridging::tagOnEgressTagged ? "tagged" : "untagged") << std::setw(11)
                << (dir == Bridging::allowedTrafficDirectionIngress  ? "ingress"
                    : dir == Bridging::allowedTrafficDirectionEgress ? "egress"
                                                                     : "both")
                << (v.bridgingIntf().name() == intf ? "" : v.bridgingIntf().name()) << "\n";
    }
}


}  // namespace PublishedPrinter
