// The top-level state machine of the derivation. It watches the VLAN status
// and LAG status directories, keeps one VlanStatusSm per VLAN and one
// EthLagIntfStatusSm per LAG, the record of which LAGs are in which VLANs,
// the internal directory the derivation writes, and the copier that
// publishes it.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "bridging/VlanStatus.h"
#include "codef/VlanPhyIntfCodef.h"
#include "derivation/EthLagIntfStatusSm.h"
#include "derivation/VlanStatusSm.h"
#include "interface/EthLagIntfStatus.h"
#include "model/LagVlanStatus.h"
#include "model/VlanPhyIntfStatusDir.h"
#include "mox/Collection.h"
#include "mox/Description.h"
#include "mox/Reactor.h"
#include "mox/StateMachine.h"
#include "mox/StateMachineDescription.h"

namespace Durmel {

class Root;

// A collection of LibSm's sub-state-machines. A machine that leaves it
// leaves LibSm: it is switched off, its reactor marked for deletion and its
// back pointer cleared, so that whoever still holds it (through a pointer,
// an iterator or the generic interface) reaches nothing of LibSm, which may
// be gone by then.
template <class Key, class Sm>
class SubSmCollection : public Mox::MemberCollection<Key, Sm> {
  using Base = Mox::MemberCollection<Key, Sm>;

 public:
  Mox::Ptr<Sm> remove(Key const& key) { return detached(Base::remove(key)); }
  Mox::Ptr<Sm> removeMember(Sm* sm) { return detached(Base::removeMember(sm)); }
  Mox::Ptr<Sm> unlink(Sm* sm) { return removeMember(sm); }
  void clear() {
    for (Mox::MemberIteratorConst<Key, Sm> it(this->map()); it; ++it) removeMember(it.ptr());
  }

 private:
  static Mox::Ptr<Sm> detached(Mox::Ptr<Sm> sm) {
    if (!sm) return sm;
    sm->hasNotificationActiveIs(false);
    sm->moxDoZombieReactors(true);
    sm->libSmIs(nullptr);
    return sm;
  }
};

class LibSm : public Mox::StateMachine<LibSm> {
 public:
  struct MoxVlanStatusDir;
  struct MoxLagIntfStatusDir;
  class _Type;
  class GenericIf_;
  using MoxLagVlanStatus = Mox::ValueCollection<Kavro::IntfId, Mox::Ptr<LagVlanStatus>>::Entry;
  using VlanStatusSmIteratorConst = Mox::MemberIteratorConst<Bridging::VlanId, VlanStatusSm>;
  using VlanStatusSmIterator = Mox::OwnerIterator<VlanStatusSmIteratorConst, LibSm>;
  using LagIntfStatusSmIteratorConst = Mox::MemberIteratorConst<Kavro::IntfId, EthLagIntfStatusSm>;
  using LagIntfStatusSmIterator = Mox::OwnerIterator<LagIntfStatusSmIteratorConst, LibSm>;
  using LagVlanStatusIteratorConst = Mox::ValueIteratorConst<Kavro::IntfId, Mox::Ptr<LagVlanStatus>>;
  using LagVlanStatusIterator = Mox::OwnerIterator<LagVlanStatusIteratorConst, LibSm>;

  static Mox::MoxType const* _fwkType();

  Mox::MoxType const* fwkType() const override;
  ~LibSm() override;
  virtual void vlanPhyIntfStatusDirInIs(Mox::Ptr<VlanPhyIntfStatusDir> const& dir);
  virtual Mox::Ptr<LagVlanStatus> lagVlanStatusDel(Kavro::IntfId intfId);
  virtual Mox::Ptr<LagVlanStatus> lagVlanStatusDel(LagVlanStatusIterator& it);
  virtual void lagVlanStatusNotify(Kavro::IntfId) const {}
  virtual void lagVlanStatusIs(Kavro::IntfId intfId, Mox::Ptr<LagVlanStatus> const& status);
  virtual Mox::Ptr<EthLagIntfStatusSm> lagIntfStatusSmDel(Kavro::IntfId lagId);
  virtual Mox::Ptr<EthLagIntfStatusSm> lagIntfStatusSmDel(LagIntfStatusSmIterator& it);
  virtual void lagIntfStatusSmNotify(Kavro::IntfId) const {}
  virtual Mox::Ptr<EthLagIntfStatusSm> lagIntfStatusSmIs(Mox::Ptr<Mox::ActivityConfig> const& activity,
                                                         Kavro::IntfId lagId,
                                                         Mox::Ptr<Interface::EthLagIntfStatus const> const& intfStatus);
  virtual Mox::Ptr<VlanPhyIntfCodef> vlanPhyIntfCodefDel();
  virtual Mox::Ptr<VlanPhyIntfCodef> vlanPhyIntfCodefIs(Mox::Ptr<Mox::ActivityConfig> const& activity,
                                                        Mox::Ptr<VlanPhyIntfStatusDir const> const& dirIn,
                                                        Mox::Ptr<VlanPhyIntfStatusDir> const& dirOut,
                                                        Mox::Ptr<Mox::Clock const> const& clock);
  virtual Mox::Ptr<VlanStatusSm> vlanStatusSmDel(Bridging::VlanId vlanId);
  virtual Mox::Ptr<VlanStatusSm> vlanStatusSmDel(VlanStatusSmIterator& it);
  virtual void vlanStatusSmNotify(Bridging::VlanId) const {}
  virtual Mox::Ptr<VlanStatusSm> vlanStatusSmIs(Mox::Ptr<Mox::ActivityConfig> const& activity,
                                                Mox::Ptr<Bridging::VlanStatus const> const& status);
  virtual void initializedIs(bool initialized) { initialized_ = initialized; }
  virtual void vlanStatusDirDel();
  virtual void vlanStatusDirIs(Mox::Ptr<Bridging::VlanStatusDir const> const& dir);
  virtual void lagIntfStatusDirDel();
  virtual void lagIntfStatusDirIs(Mox::Ptr<Interface::EthLagIntfStatusDir const> const& dir);

  // Its two input reactors; the copier and the state machines keep their
  // own activity and marked-for-deletion state, and take only its
  // notification switch.
  auto moxInputs() { return std::tie(vlanStatusDir_, lagIntfStatusDir_); }
  void moxNotificationActiveChanged(bool active);

  Mox::String8 const& name() const noexcept { return name_; }
  // The watched inputs, or null.
  Bridging::VlanStatusDir const* vlanStatusDir() const noexcept;
  Interface::EthLagIntfStatusDir const* lagIntfStatusDir() const noexcept;
  MoxVlanStatusDir* moxVlanStatusDir() const noexcept { return vlanStatusDir_.reactor(); }
  MoxLagIntfStatusDir* moxLagIntfStatusDir() const noexcept { return lagIntfStatusDir_.reactor(); }
  VlanPhyIntfStatusDir* vlanPhyIntfStatusDirOut() const noexcept { return vlanPhyIntfStatusDirOut_.ptr(); }
  VlanPhyIntfStatusDir* vlanPhyIntfStatusDirIn() const noexcept { return vlanPhyIntfStatusDirIn_.ptr(); }
  VlanPhyIntfCodef* vlanPhyIntfCodef() const noexcept { return vlanPhyIntfCodef_.ptr(); }
  bool initialized() const noexcept { return initialized_; }

  VlanStatusSm* vlanStatusSm(Bridging::VlanId vlanId) const noexcept { return vlanStatusSm_.get(vlanId); }
  // The machine last found is kept with the collection's change count: a
  // LAG's changes mostly come in a row, and a machine kept is still the
  // LAG's while no machine has come or gone.
  EthLagIntfStatusSm* lagIntfStatusSm(Kavro::IntfId lagId) const noexcept {
    std::uint64_t const stamp = lagIntfStatusSm_.map().modifications();
    if (lastLagSm_ && lastLagSmId_ == lagId && lastLagSmStamp_ == stamp) return lastLagSm_;
    lastLagSmId_ = lagId;
    lastLagSm_ = lagIntfStatusSm_.get(lagId);
    lastLagSmStamp_ = stamp;
    return lastLagSm_;
  }
  LagVlanStatus* lagVlanStatus(Kavro::IntfId intfId) const noexcept {
    if (lastLagVlanStatus_ && lastLagId_ == intfId) return lastLagVlanStatus_;
    return lagVlanStatusFind(intfId);
  }
  std::uint32_t vlanStatusSms() const noexcept { return vlanStatusSm_.size(); }
  std::uint32_t lagIntfStatusSms() const noexcept { return lagIntfStatusSm_.size(); }
  std::uint32_t lagVlanStatuses() const noexcept { return lagVlanStatus_.size(); }
  void vlanStatusSmDelAll();
  void lagIntfStatusSmDelAll();
  void lagVlanStatusDelAll();

  VlanStatusSmIteratorConst vlanStatusSmIteratorConst() const { return vlanStatusSm_.iteratorConst(); }
  VlanStatusSmIterator vlanStatusSmIterator() { return vlanStatusSm_.iterator(*this); }
  LagIntfStatusSmIteratorConst lagIntfStatusSmIteratorConst() const { return lagIntfStatusSm_.iteratorConst(); }
  LagIntfStatusSmIterator lagIntfStatusSmIterator() { return lagIntfStatusSm_.iterator(*this); }
  LagVlanStatusIteratorConst lagVlanStatusIteratorConst() const { return lagVlanStatus_.iteratorConst(); }
  LagVlanStatusIterator lagVlanStatusIterator() { return lagVlanStatus_.iterator(*this); }

  // Start-up and the input handlers.
  void handleInitialized();
  void handleVlanStatus();
  void handleVlanStatus(Bridging::VlanId vlanId);
  void handleEthLagIntfStatus();
  void handleEthLagIntfStatus(Kavro::IntfId lagId);
  // The derivation's core.
  void doOnLagMember(Kavro::IntfId lag, Kavro::IntfId member, bool add);
  // Requests together the lines that handling `count` records for
  // `member` will read, before the first of them is handled.
  static constexpr unsigned lagMemberRun = 16;
  void doPrefetchLagMembers(LagVidIntf const* records, unsigned count, Kavro::IntfId member) const;
  void doOnVlanPortStatus(Bridging::VlanId vlanId, Kavro::IntfId intf, Bridging::VlanPortStatus const& status,
                          bool add);
  // Requests the lines a change of physical interface `intf` in `vlanId`
  // will read, in stages: `stage` 3 reads nothing, 2 and 1 read only what
  // the stage before requested.
  void doPrefetchPortStatus(Bridging::VlanId vlanId, Kavro::IntfId intf, unsigned stage) const;
  // The same with the VLAN's order (VlanPhyIntfStatusDir::statusOrder) at hand.
  void doPrefetchPortStatus(Bridging::VlanId vlanId, std::uint32_t vlanOrder, Kavro::IntfId intf, unsigned stage) const;
  void doUpdateVlanPhyIntfStatus(Bridging::VlanId vlanId, Kavro::IntfId intf, Kavro::IntfId bridgingIntf,
                                 Bridging::VlanPortStatus const& status, bool add);
  // The port status `vlanId` has for `intf` as LibSm sees it, through the
  // VLAN's state machine (default when the VLAN or the entry is missing).
  Bridging::VlanPortStatus vlanPortStatus(Bridging::VlanId vlanId, Kavro::IntfId intf) const;

 private:
  friend class Root;
  LibSm(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Mox::String8 const& name,
        Mox::Ptr<Bridging::VlanStatusDir const> const& vlanStatusDir,
        Mox::Ptr<Interface::EthLagIntfStatusDir const> const& lagIntfStatusDir,
        Mox::Ptr<VlanPhyIntfStatusDir> const& vlanPhyIntfStatusDirOut);
  // The passes over an input directory, whole and of one key, and the two
  // directories as they see them (LibSmInput.cpp).
  template <class In>
  void doHandleInput(In const& in);
  template <class In, class Key, class Apply>
  void doHandleInput(In const& in, Key key, Apply apply);
  // A machine of the input leaves: after its kind's own step (retireVlan,
  // retireLag), it is out of LibSm.
  template <class In, class Sm>
  void doRetire(In const& in, Sm* sm);
  template <class In, class Key>
  void doRetire(In const& in, Key key);
  auto vlanInput();
  auto lagInput();
  void retireVlan(VlanStatusSm& sm);
  bool doDelLagRun(Bridging::VlanId vlanId, Kavro::IntfId lagId, Kavro::IntfId* ids, std::uint32_t const* orders,
                   unsigned count, Mox::Ptr<VlanPhyIntfStatus>& held, VlanPhyIntfStatusDir const*& heldIn);
  // A change of a LAG under way: of its port status in one VLAN, or of
  // one member's membership in all its VLANs; or of one entry, replaced
  // (no LAG). The entries' notifiees may
  // change the LAG again before the walk ends. A later change of the same
  // port status, or of the same member, overtakes it, and the walk stops
  // (the later one has written what the entries get); a member that leaves
  // during a port status's removal loses its entry there at once (the walk
  // may not reach it, and the VLAN's record is gone).
  struct LagChange {
    Kavro::IntfId lagId;
    Bridging::VlanId vlanId;  // a port status's
    Kavro::IntfId member;     // a member's or an entry's; none for a port status
    bool add;
    LagChange* outer;
    bool overtaken = false;
    bool sameAs(LagChange const& c) const noexcept {
      return c.lagId == lagId && c.vlanId == vlanId && c.member == member;
    }
  };
  // Marks the changes under way that `change` repeats as overtaken.
  void doOvertake(LagChange const& change) noexcept;
  // Registers a change under way for the length of a scope, overtaking the
  // earlier ones it repeats.
  class LagChangeUnderway {
   public:
    LagChangeUnderway(LibSm& sm, LagChange const& change) noexcept;
    ~LagChangeUnderway() { list_ = change_.outer; }
    LagChangeUnderway(LagChangeUnderway const&) = delete;
    LagChangeUnderway& operator=(LagChangeUnderway const&) = delete;
    bool overtaken() const noexcept { return change_.overtaken; }

   private:
    LagChange*& list_;
    LagChange change_;
  };
  // The removal of LAG `lagId`'s port status from `vlanId`: its members'
  // entries, one after another.
  void doDelLagEntries(Bridging::VlanId vlanId, Kavro::IntfId lagId, Interface::EthLagIntfStatus const& lag,
                       LagChangeUnderway const& underway);
  // The lookup behind lagVlanStatus, which keeps what it found.
  LagVlanStatus* lagVlanStatusFind(Kavro::IntfId intfId) const noexcept;
  // The internal status of `vlanId`, or null.
  VlanPhyIntfStatus* internalStatus(VlanPhyIntfStatusDir* dir, Bridging::VlanId vlanId);
  // The LAG status whose members an addition (or removal) of a port status
  // of `lagId` reaches, or null.
  Interface::EthLagIntfStatus const* lagMembers(Kavro::IntfId lagId, bool add) const;
  // True while the input's status for `lagId` is gone or differs from the
  // one LibSm's state machine watches (its notification is deferred).
  bool lagStatusPending(Kavro::IntfId lagId) const;
  void retireLag(EthLagIntfStatusSm& sm);
  // Sizes the copier's backlog for the start-up scans and notes the entries
  // each VLAN will get.
  void doSizeStartUp(Bridging::VlanStatusDir const& vlans);
  // The entries the start-up scan makes in `vlanId` (0 outside the scans).
  std::uint32_t startUpEntries(Bridging::VlanId vlanId) const noexcept;

  Mox::String8 name_;
  Mox::ReactorSlot<MoxVlanStatusDir> vlanStatusDir_;
  Mox::ReactorSlot<MoxLagIntfStatusDir> lagIntfStatusDir_;
  Mox::Ptr<VlanPhyIntfStatusDir> vlanPhyIntfStatusDirOut_;
  Mox::Ptr<VlanPhyIntfStatusDir> vlanPhyIntfStatusDirIn_;
  // The internal status last written: a VLAN's entries mostly come in a row
  // (a VLAN's scan, a LAG's members), and it spares the directory lookup.
  Mox::Ptr<VlanPhyIntfStatus> lastStatusIn_;
  Mox::ValueAttribute<Kavro::IntfId, Mox::Ptr<LagVlanStatus>, LibSm> lagVlanStatus_;
  // The record last looked up: a LAG's changes mostly come in a row. Held by
  // lagVlanStatus_, and forgotten by every change of it.
  mutable Kavro::IntfId lastLagId_;
  mutable LagVlanStatus* lastLagVlanStatus_ = nullptr;
  Mox::Ptr<VlanPhyIntfCodef> vlanPhyIntfCodef_;
  Mox::MemberAttribute<SubSmCollection<Bridging::VlanId, VlanStatusSm>, LibSm> vlanStatusSm_;
  Mox::MemberAttribute<SubSmCollection<Kavro::IntfId, EthLagIntfStatusSm>, LibSm> lagIntfStatusSm_;
  mutable Kavro::IntfId lastLagSmId_;
  mutable EthLagIntfStatusSm* lastLagSm_ = nullptr;
  mutable std::uint64_t lastLagSmStamp_ = 0;
  bool initialized_ = false;
  bool startUpScan_ = false;  // from the VLAN scan to the end of the LAG scan
  // The LAG scan of start-up: its writes mostly find their value there.
  bool startUpLagScan_ = false;
  // While a LAG member's records are handled: their lines were requested
  // ahead of the updates.
  bool lagMembersPrefetched_ = false;
  // The pair whose lines a port status's handler requested in stages
  // (doPrefetchPortStatus), so that its update does not request them again.
  mutable Bridging::VlanId portStatusPrefetchedVlan_;
  mutable Kavro::IntfId portStatusPrefetchedIntf_;
  mutable std::uint32_t portStatusPrefetchedOrder_ = 0;
  // The changes of LAG port statuses under way, innermost first.
  LagChange* lagChanges_ = nullptr;
  struct LagMembersPrefetched {
    bool& flag;
    bool const was;
    explicit LagMembersPrefetched(bool& f) noexcept : flag(f), was(f) { flag = true; }
    ~LagMembersPrefetched() { flag = was; }
  };
  // By VLAN id, during the start-up scans: the entries each VLAN will get.
  std::vector<std::uint32_t> startUpEntries_;
};

struct LibSm::MoxVlanStatusDir
    : Mox::Reactor<MoxVlanStatusDir, Bridging::VlanStatusDir, LibSm, Bridging::VlanStatusDir::attrIdVlanStatus> {
  MOX_REACTOR_ON(VlanStatus, handleVlanStatus);
};

struct LibSm::MoxLagIntfStatusDir : Mox::Reactor<MoxLagIntfStatusDir, Interface::EthLagIntfStatusDir, LibSm,
                                                 Interface::EthLagIntfStatusDir::attrIdIntfStatus> {
  MOX_REACTOR_ON(IntfStatus, handleEthLagIntfStatus);
};

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<LibSm>) {
  using namespace Mox::Describe;
  using Bridging::VlanId;
  using Kavro::IntfId;
  using Mox::Ptr;
  auto const activityArg = arg<Ptr<Mox::ActivityConfig>>("moxFwkActivity", "Mox::ActivityConfig");
  return type(
      "Durmel::LibSm", TypeKind::object, nullptr,
      args(text("moxFwkActivity", "Mox::ActivityConfig"), text("name", "Mox::String"),
           text("vlanStatusDir", "Bridging::VlanStatusDir"), text("lagIntfStatusDir", "Interface::EthLagIntfStatusDir"),
           text("vlanPhyIntfStatusDirOut", "Durmel::VlanPhyIntfStatusDir")),
      moxFwkActivity,
      attr<Builtin<Mox::String8>>(130, "name", declared, intro::data, AttrFlag::keyData).read([](auto& l) {
        return l.name();
      }),
      attr<Bridging::VlanStatusDir>(131, "vlanStatusDir", declared, intro::data, AttrFlag::inputReference)
          .read([](auto& l) { return l.vlanStatusDir(); }),
      attr<Interface::EthLagIntfStatusDir>(132, "lagIntfStatusDir", declared, intro::data, AttrFlag::inputReference)
          .read([](auto& l) { return l.lagIntfStatusDir(); }),
      attr<VlanPhyIntfStatusDir>(133, "vlanPhyIntfStatusDirOut", declared, intro::data, AttrFlag::keyReference)
          .read([](auto& l) { return l.vlanPhyIntfStatusDirOut(); }),
      attr<VlanPhyIntfStatusDir>(134, "vlanPhyIntfStatusDirIn", declared, intro::data, AttrFlag::internalReference)
          .readWrite([](auto& l) { return l.vlanPhyIntfStatusDirIn(); },
                     [](auto& l, VlanPhyIntfStatusDir* dir) { l.vlanPhyIntfStatusDirInIs(dir); }),
      attr<LagVlanStatus, IntfId>(135, "lagVlanStatus", declared, intro::data, AttrFlag::internalReferences)
          .accessed(keyed([](auto& l, IntfId i) { return Ptr<LagVlanStatus>(l.lagVlanStatus(i)); },
                          [](auto& l) { return l.lagVlanStatusIteratorConst(); }, "intfId")
                        .withSet([](auto& l, IntfId i, Ptr<LagVlanStatus> const& s) { l.lagVlanStatusIs(i, s); })
                        .withDel([](auto& l, IntfId i) { return l.lagVlanStatusDel(i); })),
      attr<VlanPhyIntfCodef>(136, "vlanPhyIntfCodef", built, intro::data, AttrFlag::internalOwnedObject)
          .args(activityArg,
                arg<Ptr<VlanPhyIntfStatusDir const>>("vlanPhyIntfStatusDirIn", "Durmel::VlanPhyIntfStatusDir"),
                arg<Ptr<VlanPhyIntfStatusDir>>("vlanPhyIntfStatusDirOut", "Durmel::VlanPhyIntfStatusDir"),
                arg<Ptr<Mox::Clock const>>("clock", "Mox::Clock"))
          .single([](auto& l) { return Ptr<VlanPhyIntfCodef>(l.vlanPhyIntfCodef()); },
                  [](auto& l, auto const& activity, auto const& in, auto const& out, auto const& clock) {
                    return l.vlanPhyIntfCodefIs(activity, in, out, clock);
                  },
                  [](auto& l) { return l.vlanPhyIntfCodefDel(); }),
      attr<VlanStatusSm, VlanId>(137, "vlanStatusSm", built, intro::indexed, AttrFlag::internalOwnedObjects)
          .args(activityArg, arg<Ptr<Bridging::VlanStatus const>>("status", "Bridging::VlanStatus"))
          .indexedBy("vlanId")
          .accessed(keyed([](auto& l, VlanId v) { return Ptr<VlanStatusSm>(l.vlanStatusSm(v)); },
                          [](auto& l) { return l.vlanStatusSmIteratorConst(); }, "vlanId")
                        .withCreate(
                            [](auto& l, auto const& activity, auto const& s) { return l.vlanStatusSmIs(activity, s); })
                        .withDel([](auto& l, VlanId v) { return l.vlanStatusSmDel(v); })),
      attr<Builtin<void*>>(138, "handleVlanStatus", built, intro::function, AttrFlag::operation)
          .args(arg<VlanId>("vlanId", "Bridging::VlanId"))
          .call([](auto& l, VlanId v) { l.handleVlanStatus(v); }),
      attr<EthLagIntfStatusSm, IntfId>(140, "lagIntfStatusSm", built, intro::indexed, AttrFlag::internalOwnedObjects)
          .args(activityArg, arg<IntfId>("lagId", "Kavro::IntfId"),
                arg<Ptr<Interface::EthLagIntfStatus const>>("intfStatus", "Interface::EthLagIntfStatus"))
          .indexedBy("lagId", 1)
          .accessed(keyed([](auto& l, IntfId i) { return Ptr<EthLagIntfStatusSm>(l.lagIntfStatusSm(i)); },
                          [](auto& l) { return l.lagIntfStatusSmIteratorConst(); }, "lagId")
                        .withCreate([](auto& l, auto const& activity, IntfId lagId, auto const& s) {
                          return l.lagIntfStatusSmIs(activity, lagId, s);
                        })
                        .withDel([](auto& l, IntfId i) { return l.lagIntfStatusSmDel(i); })),
      attr<Builtin<void*>>(141, "handleEthLagIntfStatus", built, intro::function, AttrFlag::operation)
          .args(arg<IntfId>("lagId", "Kavro::IntfId"))
          .call([](auto& l, IntfId lagId) { l.handleEthLagIntfStatus(lagId); }),
      attr<Builtin<void*>>(143, "doOnLagMember", built, intro::function, AttrFlag::operation)
          .args(arg<IntfId>("lag", "Kavro::IntfId"), arg<IntfId>("member", "Kavro::IntfId"), arg<bool>("add", "bool"))
          .call([](auto& l, IntfId lag, IntfId member, bool add) { l.doOnLagMember(lag, member, add); }),
      attr<Builtin<void*>>(144, "doOnVlanPortStatus", built, intro::function, AttrFlag::operation)
          .args(arg<VlanId>("vlanId", "Bridging::VlanId"), arg<IntfId>("intf", "Kavro::IntfId"),
                arg<Bridging::VlanPortStatus>("status", "Bridging::VlanPortStatus"), arg<bool>("add", "bool"))
          .call([](auto& l, VlanId v, IntfId i, Bridging::VlanPortStatus const& s, bool add) {
            l.doOnVlanPortStatus(v, i, s, add);
          }),
      attr<Builtin<void*>>(145, "doUpdateVlanPhyIntfStatus", built, intro::function, AttrFlag::operation)
          .args(arg<VlanId>("vlanId", "Bridging::VlanId"), arg<IntfId>("intf", "Kavro::IntfId"),
                arg<IntfId>("bridgingIntf", "Kavro::IntfId"),
                arg<Bridging::VlanPortStatus>("status", "Bridging::VlanPortStatus"), arg<bool>("add", "bool"))
          .call([](auto& l, VlanId v, IntfId i, IntfId bridging, Bridging::VlanPortStatus const& s, bool add) {
            l.doUpdateVlanPhyIntfStatus(v, i, bridging, s, add);
          }),
      initialized(146, AttrFlag::startupData), handleInitialized(147), hasNotificationActiveIs, moxDoZombieReactors);
}

}  // namespace Durmel
