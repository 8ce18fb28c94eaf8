// For one port channel, the (VLAN, interface) pairs for which the port
// channel itself or one of its subinterfaces has a port status. Private to
// the derivation: not an entity, never notified.
#pragma once

#include "kavro/IntfId.h"
#include "model/LagVidIntf.h"
#include "mox/Collection.h"
#include "mox/Description.h"

namespace Durmel {

class LagVlanStatus : public Mox::PtrInterface {
 public:
  class _Type;
  class GenericIf_;
  using MoxLagToVlanMap = Mox::ValueCollection<LagVidIntf, bool>::Entry;
  using LagToVlanMapIteratorConst = Mox::ValueIteratorConst<LagVidIntf, bool>;
  using LagToVlanMapIterator = Mox::OwnerIterator<LagToVlanMapIteratorConst, LagVlanStatus>;

  static Mox::MoxType const* _fwkType();

  explicit LagVlanStatus(Kavro::IntfId intfId) : intfId_(intfId) {}
  Mox::MoxType const* fwkType() const override;
  ~LagVlanStatus() override = default;

  Kavro::IntfId intfId() const noexcept { return intfId_; }

  bool lagToVlanMap(LagVidIntf const& pair) const { return lagToVlanMap_.get(pair); }
  std::uint32_t lagToVlanMaps() const noexcept { return lagToVlanMap_.size(); }
  // Overwrites the bool of a present pair, else inserts the pair.
  void lagToVlanMapIs(LagVidIntf const& pair, bool value) { lagToVlanMap_.put(pair, value); }
  bool lagToVlanMapDel(LagVidIntf const& pair) { return lagToVlanMap_.del(*this, pair); }
  // The same for one who does not read the removed value: whether the pair
  // was there. The set has no notifiees to tell.
  bool lagToVlanMapErase(LagVidIntf const& pair) {
    return lagToVlanMap_.eraseIf(
        pair, Mox::ValueCollection<LagVidIntf, bool>::Map::orderOf(pair), [](bool) { return true; }, [] {});
  }
  bool lagToVlanMapDel(LagToVlanMapIterator& it) { return lagToVlanMap_.del(*this, it); }
  void lagToVlanMapDelAll() { lagToVlanMap_.delAll(*this); }
  // The set has no notifiees.
  void lagToVlanMapNotify(LagVidIntf const&) const {}

  LagToVlanMapIteratorConst lagToVlanMapIteratorConst() const { return lagToVlanMap_.iteratorConst(); }
  // Stands on `from`, or on the next pair in collection order.
  LagToVlanMapIteratorConst lagToVlanMapIteratorConst(LagVidIntf const& from) const {
    return lagToVlanMap_.iteratorConst(from);
  }
  LagToVlanMapIterator lagToVlanMapIterator() { return lagToVlanMap_.iterator(*this); }

  // Name-in-use error (nothing changes) when the pair is present.
  MoxLagToVlanMap const* newLagToVlanMap(LagVidIntf const& pair, bool value) {
    return lagToVlanMap_.make(*this, pair, value);
  }

 private:
  Kavro::IntfId intfId_;
  Mox::ValueAttribute<LagVidIntf, bool, LagVlanStatus> lagToVlanMap_;
};

Mox::Ptr<LagVlanStatus> lagVlanStatusFactory(Kavro::IntfId intfId);

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<LagVlanStatus>) {
  using namespace Mox::Describe;
  return type("Durmel::LagVlanStatus", TypeKind::object, &Mox::PtrInterface::_fwkType,
              args(text("intfId", "Kavro::IntfId")),
              attr<Kavro::IntfId>(130, "intfId", declared, intro::data, AttrFlag::keyData).read([](auto& s) {
                return s.intfId();
              }),
              attr<Builtin<bool>, LagVidIntf>(131, "lagToVlanMap", declared, intro::data, AttrFlag::set)
                  .accessed(keyed([](auto& s, LagVidIntf const& k) { return s.lagToVlanMap(k); },
                                  [](auto& s) { return s.lagToVlanMapIteratorConst(); }, "lagVidIntf")
                                .withSet([](auto& s, LagVidIntf const& k, bool b) { s.lagToVlanMapIs(k, b); })
                                .withDel([](auto& s, LagVidIntf const& k) { return s.lagToVlanMapDel(k); })));
}

}  // namespace Durmel
