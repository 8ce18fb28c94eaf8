// The library's entry object: a host creates one with rootFactory and asks
// it for a LibSm bound to its inputs, its output and its activity.
#pragma once

#include "mox/Description.h"
#include "mox/Entity.h"

// Named only by pointer here; derivation/LibSm.h has them all.
namespace Bridging {
class VlanStatusDir;
}
namespace Interface {
class EthLagIntfStatusDir;
}

namespace Durmel {

class LibSm;
class VlanPhyIntfStatusDir;

class Root : public Mox::Entity {
 public:
  class _Type;
  class GenericIf_;

  static constexpr Mox::AttributeId attrIdLibSm = 258;
  static Mox::MoxType const* _fwkType();

  static Mox::Ptr<Root> RootIs(Mox::Name const& name);
  void isNondestructingIs(bool b) override { Entity::isNondestructingIs(b); }
  Mox::MoxType const* fwkType() const override;
  ~Root() override;
  Mox::String8 attributeString(Mox::AttributeId id) const override;

  LibSm* libSm() const noexcept { return libSm_.ptr(); }
  // The LibSm for these arguments: the current one when only the activity
  // differs (it takes the new one), else a new one that replaces it.
  Mox::Ptr<LibSm> libSmIs(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Mox::String8 const& name,
                          Mox::Ptr<Bridging::VlanStatusDir const> const& vlanStatusDir,
                          Mox::Ptr<Interface::EthLagIntfStatusDir const> const& lagIntfStatusDir,
                          Mox::Ptr<VlanPhyIntfStatusDir> const& vlanPhyIntfStatusDirOut);
  // Builds a LibSm with notifications on, without storing it.
  Mox::Ptr<LibSm> newLibSm(Mox::Ptr<Mox::ActivityConfig> const& moxFwkActivity, Mox::String8 const& name,
                           Mox::Ptr<Bridging::VlanStatusDir const> const& vlanStatusDir,
                           Mox::Ptr<Interface::EthLagIntfStatusDir const> const& lagIntfStatusDir,
                           Mox::Ptr<VlanPhyIntfStatusDir> const& vlanPhyIntfStatusDirOut);
  // Lets go of the LibSm, with its notifications switched off; returns it.
  Mox::Ptr<LibSm> libSmDel();

 private:
  explicit Root(Mox::Name const& name);
  Mox::Ptr<LibSm> libSm_;
};

Mox::Ptr<Root> rootFactory(Mox::Name const& name);

// ---- description

constexpr auto moxDescription(Mox::DescriptionOf<Root>) {
  using namespace Mox::Describe;
  using Mox::Ptr;
  auto unheard = attr<Builtin<bool>>(6, "isNondestructing", declared, intro::none, AttrFlag::isNondestructingUnheard);
  unheard.framework = true;
  return type(
      "Durmel::Root", TypeKind::entity, &Mox::Entity::_fwkType, args(text("name", "Mox::Name")), unheard,
      attr<LibSm>(Root::attrIdLibSm, "libSm", built, intro::data, AttrFlag::ownedObject)
          .args(arg<Ptr<Mox::ActivityConfig>>("moxFwkActivity", "Mox::ActivityConfig"),
                arg<Mox::String8>("name", "Mox::String"),
                arg<Ptr<Bridging::VlanStatusDir const>>("vlanStatusDir", "Bridging::VlanStatusDir"),
                arg<Ptr<Interface::EthLagIntfStatusDir const>>("lagIntfStatusDir", "Interface::EthLagIntfStatusDir"),
                arg<Ptr<VlanPhyIntfStatusDir>>("vlanPhyIntfStatusDirOut", "Durmel::VlanPhyIntfStatusDir"))
          .single([](auto& r) { return Ptr<LibSm>(r.libSm()); },
                  [](auto& r, auto const& activity, auto const& name, auto const& vlans, auto const& lags,
                     auto const& out) { return r.libSmIs(activity, name, vlans, lags, out); },
                  [](auto& r) { return r.libSmDel(); }));
}

}  // namespace Durmel
