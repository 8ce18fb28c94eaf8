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
  using MemberIteratorConst = Mox::MemberIteratorConst<Kavro::IntfId, Member>;
  using MemberIterator = Mox::OwnerIterator<MemberIteratorConst, EthLagIntfStatus>;

  static constexpr Mox::AttributeId attrIdMember = 514;

  static Mox::MoxType const* _fwkType();

  // Range error for an id that is not a port channel's.
  explicit EthLagIntfStatus(Kavro::IntfId intfId);

  Kavro::IntfId intfId() const noexcept { return moxKey(); }

  Member const* member(Kavro::IntfId intf) const noexcept { return member_.get(intf); }
  Member* member(Kavro::IntfId intf) noexcept { return member_.get(intf); }
  std::uint32_t members() const noexcept { return member_.size(); }
  // Adds a member port (announced) unless it is one already; returns the
  // member. Members are plain Ethernet ports: range error, and nothing
  // changes, for the empty id, a port channel or a subinterface.
  Mox::Ptr<Member> memberIs(Kavro::IntfId intf) { return member_.is(*this, intf); }
  // Removes a member and returns it; null when there was none.
  Mox::Ptr<Member> memberDel(Kavro::IntfId intf) { return member_.del(*this, intf); }
  Mox::Ptr<Member> memberDel(MemberIterator& it) { return member_.del(*this, it); }
  void memberDelAll() { member_.delAll(*this); }

  MemberIteratorConst memberIteratorConst() const { return member_.iteratorConst(); }
  MemberIteratorConst memberIteratorConst(Kavro::IntfId from) const { return member_.iteratorConst(from); }
  MemberIterator memberIterator() { return member_.iterator(*this); }
  // Stands on `from`, or on the next member in collection order.
  MemberIterator memberIterator(Kavro::IntfId from) { return member_.iterator(*this, from); }

  // Building blocks of the mutators: no notification. The id must be a
  // valid member id (range error) and absent (name-in-use error).
  Mox::Ptr<Member> newMember(Kavro::IntfId intf);
  void memberNotify(Kavro::IntfId intf) const;

 private:
  Mox::MemberAttributeOf<Mox::MemberCollection, attrIdMember, &EthLagIntfStatus::newMember,
                         &EthLagIntfStatus::memberNotify>
      member_;
};

class EthLagIntfStatus::NotifieeConst : public Mox::KeyedEntityNotifieeOf<EthLagIntfStatus, Kavro::IntfId> {
 public:
  virtual void onMember(Kavro::IntfId) {}
  // For notifiees that handle all members at once; the status never calls
  // these two.
  virtual void onMembermoxImmediate() {}
  virtual void onMember() {}
};

// The port channels, keyed by their interface id; only port channel ids
// (not their subinterfaces) are keys.
class EthLagIntfStatusDir : public Mox::DescribedEntity<EthLagIntfStatusDir> {
 public:
  class NotifieeConst;
  using Notifiee = Mox::MutableNotifiee<NotifieeConst>;
  using IntfStatusIteratorConst = Mox::MemberIteratorConst<Kavro::IntfId, EthLagIntfStatus>;
  using IntfStatusIterator = Mox::OwnerIterator<IntfStatusIteratorConst, EthLagIntfStatusDir>;

  static constexpr Mox::AttributeId attrIdIntfStatus = 386;

  static Mox::Ptr<EthLagIntfStatusDir> EthLagIntfStatusDirIs(Mox::Name const& name);
  static Mox::MoxType const* _fwkType();
  explicit EthLagIntfStatusDir(Mox::Name const& name) : DescribedEntity(name) {}
  // Every status loses its parent, and the notifiees still registered hear
  // of each one.
  ~EthLagIntfStatusDir() override { intfStatusDelAll(); }

  EthLagIntfStatus const* intfStatus(Kavro::IntfId intf) const noexcept { return intfStatus_.get(intf); }
  EthLagIntfStatus* intfStatus(Kavro::IntfId intf) noexcept { return intfStatus_.get(intf); }
  std::uint32_t intfStatuses() const noexcept { return intfStatus_.size(); }
  // The status of port channel `intf`, created (and announced) if there is
  // none. Range error, and nothing changes, for any other kind of id.
  Mox::Ptr<EthLagIntfStatus> intfStatusIs(Kavro::IntfId intf) { return intfStatus_.is(*this, intf); }
  // Removes a status and returns it (null if there was none); it loses its
  // parent, its members and notifiees stay as they were.
  Mox::Ptr<EthLagIntfStatus> intfStatusDel(Kavro::IntfId intf) { return intfStatus_.del(*this, intf); }
  Mox::Ptr<EthLagIntfStatus> intfStatusDel(IntfStatusIterator& it) { return intfStatus_.del(*this, it); }
  // The directory is not held: this also runs from the destructor.
  void intfStatusDelAll() { intfStatus_.delAllUnheld(*this); }

  IntfStatusIteratorConst intfStatusIteratorConst() const { return intfStatus_.iteratorConst(); }
  IntfStatusIteratorConst intfStatusIteratorConst(Kavro::IntfId from) const { return intfStatus_.iteratorConst(from); }
  IntfStatusIterator intfStatusIterator() { return intfStatus_.iterator(*this); }
  // Stands on `from`, or on the next port channel in collection order.
  IntfStatusIterator intfStatusIterator(Kavro::IntfId from) { return intfStatus_.iterator(*this, from); }

  // Building blocks of the mutators: no notification. The id must be a port
  // channel's (range error) and absent (name-in-use error).
  Mox::Ptr<EthLagIntfStatus> newIntfStatus(Kavro::IntfId intf);
  void intfStatusNotify(Kavro::IntfId intf) const;

 private:
  Mox::MemberAttributeOf<Mox::ChildCollection, attrIdIntfStatus, &EthLagIntfStatusDir::newIntfStatus,
                         &EthLagIntfStatusDir::intfStatusNotify>
      intfStatus_;
};

class EthLagIntfStatusDir::NotifieeConst : public Mox::KeyedEntityNotifieeOf<EthLagIntfStatusDir, Kavro::IntfId> {
 public:
  virtual void onIntfStatus(Kavro::IntfId) {}
  // For notifiees that handle all port channels at once; the directory never
  // calls these two.
  virtual void onIntfStatusmoxImmediate() {}
  virtual void onIntfStatus() {}
};

Mox::Ptr<EthLagIntfStatusDir> ethLagIntfStatusDirFactory(Mox::Name const& name);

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
