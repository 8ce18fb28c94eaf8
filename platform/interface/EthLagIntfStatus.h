// The port channels (LAGs) the interface agent set up and, per port channel,
// its member ports. Input of the library: the interface agent keeps it, the
// library only reads it.
#pragma once

#include <cstdint>

#include "kavro/IntfId.h"
#include "mox/DescribedEntity.h"

namespace Interface {

// One port channel. Its name is the port channel's interface name, so paths
// and traces read ".../intfStatus/Port-Channel1".
class EthLagIntfStatus : public Mox::DescribedEntity<EthLagIntfStatus>, public Mox::HashMapLink<Kavro::IntfId> {
 public:
  class NotifieeConst;
  using Notifiee = Mox::MutableNotifiee<NotifieeConst>;
  // A member port. Counted, so an iterator standing on a member keeps it
  // while the member leaves.
  class Member : public Mox::PtrInterface, public Mox::HashMapLink<Kavro::IntfId> {
   public:
    explicit Member(Kavro::IntfId intfId) : HashMapLink(intfId) {}
    Kavro::IntfId intfId() const noexcept { return moxKey(); }
  };
  MOX_MEMBER_ITERATORS(EthLagIntfStatus, Member, Member, Kavro::IntfId);

  static constexpr Mox::AttributeId attrIdMember = 514;

  static Mox::MoxType const* _fwkType();

  // Range error for an id that is not a port channel's.
  explicit EthLagIntfStatus(Kavro::IntfId intfId);

  Kavro::IntfId intfId() const noexcept { return moxKey(); }

  // member, members, memberIs, memberDel, memberDelAll and the member
  // iterators. memberIs adds a member port (announced) unless it is one
  // already. Members are plain Ethernet ports: range error, and nothing
  // changes, for the empty id, a port channel or a subinterface.
  MOX_MEMBER_ACCESSORS(Member, member, Member, members, Kavro::IntfId, member_);

  // Building blocks of the mutators: no notification. The id must be a
  // valid member id (range error) and absent (name-in-use error).
  Mox::Ptr<Member> newMember(Kavro::IntfId intf);

 private:
  MOX_MEMBER_ATTRIBUTE(MemberCollection, EthLagIntfStatus, attrIdMember, member, Member);
};

MOX_KEYED_NOTIFIEE(EthLagIntfStatus, Member, Kavro::IntfId);

// The port channels, keyed by their interface id; only port channel ids
// (not their subinterfaces) are keys.
class EthLagIntfStatusDir : public Mox::DescribedEntity<EthLagIntfStatusDir> {
 public:
  class NotifieeConst;
  using Notifiee = Mox::MutableNotifiee<NotifieeConst>;
  MOX_MEMBER_ITERATORS(EthLagIntfStatusDir, EthLagIntfStatus, IntfStatus, Kavro::IntfId);

  static constexpr Mox::AttributeId attrIdIntfStatus = 386;

  static Mox::Ptr<EthLagIntfStatusDir> EthLagIntfStatusDirIs(Mox::Name const& name) {
    return Mox::validPtr<EthLagIntfStatusDir>(name);
  }
  static Mox::MoxType const* _fwkType();
  explicit EthLagIntfStatusDir(Mox::Name const& name) : DescribedEntity(name) {}
  // Every status loses its parent, and the notifiees still registered hear
  // of each one.
  ~EthLagIntfStatusDir() override { intfStatusDelAll(); }

  // intfStatus, intfStatuses, intfStatusIs, intfStatusDel,
  // intfStatusDelAll and the intfStatus iterators. intfStatusIs creates a
  // port channel's status; range error, and nothing changes, for any other
  // kind of id. A removed status loses its parent, its members and
  // notifiees stay as they were.
  MOX_MEMBER_ACCESSORS(EthLagIntfStatus, intfStatus, IntfStatus, intfStatuses, Kavro::IntfId, intfStatus_);

  // Building blocks of the mutators: no notification. The id must be a port
  // channel's (range error) and absent (name-in-use error).
  Mox::Ptr<EthLagIntfStatus> newIntfStatus(Kavro::IntfId intf);

 private:
  MOX_MEMBER_ATTRIBUTE(ChildCollection, EthLagIntfStatusDir, attrIdIntfStatus, intfStatus, IntfStatus);
};

MOX_KEYED_NOTIFIEE(EthLagIntfStatusDir, IntfStatus, Kavro::IntfId);

inline Mox::Ptr<EthLagIntfStatusDir> ethLagIntfStatusDirFactory(Mox::Name const& name) {
  return EthLagIntfStatusDir::EthLagIntfStatusDirIs(name);
}

// ---- descriptions

constexpr auto moxDescription(Mox::DescriptionOf<EthLagIntfStatus>) {
  using namespace Mox::Describe;
  // The status's key; the model numbers its own attributes from 513.
  return type("Interface::EthLagIntfStatus", TypeKind::entity, &Mox::Entity::_fwkType,
              args(text("intfId", "Kavro::IntfId")),
              attr<Kavro::IntfId>(513, "intfId", declared, intro::data, AttrFlag::keyData).unnamedByEntity(),
              // Members form a set keyed by the member's id.
              attr<Builtin<bool>, Kavro::IntfId>(EthLagIntfStatus::attrIdMember, "member", declared, intro::data,
                                                 AttrFlag::notifyingValues));
}

constexpr auto moxDescription(Mox::DescriptionOf<EthLagIntfStatusDir>) {
  using namespace Mox::Describe;
  return type("Interface::EthLagIntfStatusDir", TypeKind::entity, &Mox::Entity::_fwkType,
              args(text("name", "Mox::Name")),
              attr<EthLagIntfStatus, Kavro::IntfId>(EthLagIntfStatusDir::attrIdIntfStatus, "intfStatus", declared,
                                                    intro::indexed, AttrFlag::notifyingEntities)
                  .args(arg<Kavro::IntfId>("intfId", "Kavro::IntfId"))
                  .indexedBy("intfId", 0));
}

}  // namespace Interface
