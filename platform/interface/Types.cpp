// Type objects of the LAG status model, registered under "Interface".
#include "interface/EthLagIntfStatus.h"
#include "mox/Registry.h"

namespace Interface {

namespace {
using Mox::MoxType;
using Flags = Mox::MoxAttr::AttrFlags;
constexpr std::uint32_t data = Mox::MoxAttrIntrospectionFlags::isIndependentDomainAttr_;
constexpr Mox::MoxTypeFlags entityKind{Mox::MoxTypeFlags::isEntity_};
// The status's key; the model numbers its own attributes from 513.
constexpr Mox::AttributeId attrIdIntfId = 513;
}  // namespace

Mox::MoxType const* EthLagIntfStatus::_fwkType() {
  static MoxType const* const type = [] {
    MoxType* t = Mox::newPlatformType("Interface", "EthLagIntfStatus", Mox::Entity::_fwkType(),
                                      sizeof(EthLagIntfStatus), entityKind);
    t->constructorArgNameQEnq("intfId");
    t->constructorArgTypeQEnq("Kavro::IntfId");
    Mox::platformAttrIs(t, "intfId", Kavro::IntfId::_fwkType(), nullptr, Flags{0x00220109, 0x40000400}, data,
                        attrIdIntfId);
    // Members form a set keyed by the member's id.
    Mox::platformAttrIs(t, "member", Mox::Builtin<bool>::_fwkType(), Kavro::IntfId::_fwkType(),
                        Flags{0x01A20143, 0x01000400}, data, attrIdMember);
    return t;
  }();
  return type;
}

Mox::MoxType const* EthLagIntfStatus::fwkType() const { return _fwkType(); }

Mox::MoxType const* EthLagIntfStatusDir::_fwkType() {
  static MoxType const* const type = [] {
    MoxType* t = Mox::newPlatformType("Interface", "EthLagIntfStatusDir", Mox::Entity::_fwkType(),
                                      sizeof(EthLagIntfStatusDir), entityKind);
    t->constructorArgNameQEnq("name");
    t->constructorArgTypeQEnq("Mox::Name");
    Mox::MoxAttr* a =
        Mox::platformAttrIs(t, "intfStatus", EthLagIntfStatus::_fwkType(), Kavro::IntfId::_fwkType(),
                            Flags{0x09A20143, 0x11000400},
                            data | Mox::MoxAttrIntrospectionFlags::hasInternalIndex_, attrIdIntfStatus);
    a->argQEnq("intfId", "Kavro::IntfId");
    a->indexAttrNameIs("intfId");
    a->keyPositionIs(0);
    return t;
  }();
  return type;
}

Mox::MoxType const* EthLagIntfStatusDir::fwkType() const { return _fwkType(); }

namespace {
Mox::ModuleTypes const interfaceTypes("Interface", {&EthLagIntfStatus::_fwkType, &EthLagIntfStatusDir::_fwkType});
}  // namespace

}  // namespace Interface
