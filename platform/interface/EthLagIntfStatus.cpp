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
  char const* why = intf.isEmpty()                                       ? "the empty id names no interface"
                    : Kavro::SubIntfId::isSubIntfId(intf)                ? "a subinterface is not a physical port"
                    : Kavro::PortChannelIntfId::isPortChannelIntfId(intf) ? "a port channel is not a physical port"
                                                                          : "not an Ethernet port";
  Mox::throwRangeException(Mox::format("member '%s' of '%s': %s", intf.name(), lag.name(), why));
}

}  // namespace

// ---- EthLagIntfStatus

EthLagIntfStatus::EthLagIntfStatus(Kavro::IntfId intfId) : NotifyingEntity(lagName(intfId)), HashMapLink(intfId) {}

EthLagIntfStatus::~EthLagIntfStatus() {
  // Nothing is delivered on the way out.
  moxNotifiees().unlinkAll();
  member_.clear();
}

Mox::String8 EthLagIntfStatus::attributeString(Mox::AttributeId id) const {
  return Mox::describedAttributeString<EthLagIntfStatus>(
      id, [this](Mox::AttributeId a) { return Entity::attributeString(a); });
}

Mox::Ptr<EthLagIntfStatus::Member> EthLagIntfStatus::memberIs(Kavro::IntfId intf) {
  if (Member* existing = member_.get(intf)) return existing;
  Mox::Ptr<Member> added = newMember(intf);
  memberNotify(intf);
  return added;
}

Mox::Ptr<EthLagIntfStatus::Member> EthLagIntfStatus::newMember(Kavro::IntfId intf) {
  checkMemberId(intfId(), intf);
  if (member_.get(intf))
    Mox::throwNameInUseException(Mox::format("member '%s' of '%s' exists already", intf.name(), intfId().name()));
  Mox::Ptr<Member> m(new Member(intf));
  member_.insert(m.ptr());
  return m;
}

Mox::Ptr<EthLagIntfStatus::Member> EthLagIntfStatus::unlinkMember(Member* m) {
  Mox::Ptr<Member> removed = member_.removeMember(m);
  if (!removed) return nullptr;
  memberNotify(removed->intfId());
  return removed;
}

Mox::Ptr<EthLagIntfStatus::Member> EthLagIntfStatus::memberDel(Kavro::IntfId intf) {
  Member* m = member_.get(intf);
  return m ? unlinkMember(m) : nullptr;
}

Mox::Ptr<EthLagIntfStatus::Member> EthLagIntfStatus::memberDel(MemberIterator& it) {
  if (!it || it.owner() != this) return nullptr;
  return unlinkMember(it.ptr());
}

void EthLagIntfStatus::memberDelAll() {
  for (MemberIterator it = memberIterator(); it; ++it) memberDel(it);
}

void EthLagIntfStatus::memberNotify(Kavro::IntfId intf) const {
  moxDeliver<NotifieeConst>(attrIdMember, [intf](NotifieeConst& n) { n.onMember(intf); });
}

// ---- EthLagIntfStatusDir

Mox::Ptr<EthLagIntfStatusDir> EthLagIntfStatusDir::EthLagIntfStatusDirIs(Mox::Name const& name) {
  Mox::Ptr<EthLagIntfStatusDir> dir(new EthLagIntfStatusDir(name));
  if (!dir) Mox::throwRangeException("null ValidPtr");
  return dir;
}

Mox::Ptr<EthLagIntfStatusDir> ethLagIntfStatusDirFactory(Mox::Name const& name) {
  return EthLagIntfStatusDir::EthLagIntfStatusDirIs(name);
}

EthLagIntfStatusDir::~EthLagIntfStatusDir() {
  // Every status loses its parent, and the notifiees still registered hear
  // of each one; then they are let go without a word.
  intfStatusDelAll();
  moxNotifiees().unlinkAll();
  intfStatus_.clear();
}

Mox::String8 EthLagIntfStatusDir::attributeString(Mox::AttributeId id) const {
  return Mox::describedAttributeString<EthLagIntfStatusDir>(
      id, [this](Mox::AttributeId a) { return Entity::attributeString(a); });
}

Mox::Ptr<EthLagIntfStatus> EthLagIntfStatusDir::intfStatusIs(Kavro::IntfId intf) {
  if (EthLagIntfStatus* existing = intfStatus_.get(intf)) return existing;
  Mox::Ptr<EthLagIntfStatus> created = newIntfStatus(intf);
  if (!created) Mox::throwRangeException("null ValidPtr");
  intfStatusNotify(intf);
  return created;
}

Mox::Ptr<EthLagIntfStatus> EthLagIntfStatusDir::newIntfStatus(Kavro::IntfId intf) {
  checkLagId(intf, "intfStatus");
  if (intfStatus_.get(intf))
    Mox::throwNameInUseException(Mox::format("intfStatus '%s' exists already", intf.name()));
  Mox::Ptr<EthLagIntfStatus> status(new EthLagIntfStatus(intf));
  intfStatus_.adopt(this, attrIdIntfStatus, status.ptr());
  return status;
}

Mox::Ptr<EthLagIntfStatus> EthLagIntfStatusDir::unlinkIntfStatus(EthLagIntfStatus* status) {
  Mox::Ptr<EthLagIntfStatus> removed = intfStatus_.disown(status);
  if (!removed) return nullptr;
  intfStatusNotify(removed->intfId());
  return removed;
}

Mox::Ptr<EthLagIntfStatus> EthLagIntfStatusDir::intfStatusDel(Kavro::IntfId intf) {
  EthLagIntfStatus* status = intfStatus_.get(intf);
  return status ? unlinkIntfStatus(status) : nullptr;
}

Mox::Ptr<EthLagIntfStatus> EthLagIntfStatusDir::intfStatusDel(IntfStatusIterator& it) {
  if (!it || it.owner() != this) return nullptr;
  return unlinkIntfStatus(it.ptr());
}

void EthLagIntfStatusDir::intfStatusDelAll() {
  // The iterator keeps no reference to the directory: this also runs from
  // the destructor.
  for (IntfStatusIteratorConst it = intfStatusIteratorConst(); it; ++it) unlinkIntfStatus(it.ptr());
}

void EthLagIntfStatusDir::intfStatusNotify(Kavro::IntfId intf) const {
  moxDeliver<NotifieeConst>(attrIdIntfStatus, [intf](NotifieeConst& n) { n.onIntfStatus(intf); });
}

}  // namespace Interface
