#include "interface/EthLagIntfStatus.h"

namespace Interface {

namespace {

// Keys of the directory are exactly port channel ids; a subinterface of a
// port channel is not a LAG of its own.
void checkLagId(Kavro::IntfId intf, char const* what) {
  if (Kavro::PortChannelIntfId::isPortChannelIntfId(intf)) return;
  Mox::throwRangeException(Mox::format("%s: '%s' is not a port channel id", what, intf.name()));
}

Mox::Name lagName(Kavro::IntfId intf) {
  checkLagId(intf, "EthLagIntfStatus");
  return Mox::Name(intf.name());
}

// A LAG bundles physical ports: no port channels (nested LAGs) and no
// subinterfaces, whose traffic rides on their parent.
void checkMemberId(Kavro::IntfId lag, Kavro::IntfId intf) {
  if (Kavro::EthernetIntfId::isEthernetIntfId(intf)) return;
  char const* why = intf.isEmpty()                                        ? "the empty id names no interface"
                    : Kavro::SubIntfId::isSubIntfId(intf)                 ? "a subinterface is not a physical port"
                    : Kavro::PortChannelIntfId::isPortChannelIntfId(intf) ? "a port channel is not a physical port"
                                                                          : "not an Ethernet port";
  Mox::throwRangeException(Mox::format("member '%s' of '%s': %s", intf.name(), lag.name(), why));
}

}  // namespace

// ---- EthLagIntfStatus

EthLagIntfStatus::EthLagIntfStatus(Kavro::IntfId intfId) : DescribedEntity(lagName(intfId)), HashMapLink(intfId) {}

Mox::Ptr<EthLagIntfStatus::Member> EthLagIntfStatus::newMember(Kavro::IntfId intf) {
  checkMemberId(intfId(), intf);
  return member_.make(*this, intf);
}

void EthLagIntfStatus::memberNotify(Kavro::IntfId intf) const {
  moxDeliverKeyed<NotifieeConst, Kavro::IntfId, &NotifieeConst::onMember>(attrIdMember, intf);
}

// ---- EthLagIntfStatusDir

Mox::Ptr<EthLagIntfStatus> EthLagIntfStatusDir::newIntfStatus(Kavro::IntfId intf) {
  checkLagId(intf, "intfStatus");
  return intfStatus_.make(*this, intf);
}

void EthLagIntfStatusDir::intfStatusNotify(Kavro::IntfId intf) const {
  moxDeliverKeyed<NotifieeConst, Kavro::IntfId, &NotifieeConst::onIntfStatus>(attrIdIntfStatus, intf);
}

}  // namespace Interface
