// Type object of the interface-id library, registered under "Kavro".
#include "kavro/IntfId.h"
#include "mox/Registry.h"

namespace Kavro {

Mox::MoxType const* IntfId::_fwkType() {
  static Mox::MoxType const* const type =
      Mox::newPlatformType("Kavro", "IntfId", nullptr, sizeof(IntfId), Mox::MoxTypeFlags(Mox::MoxTypeFlags::isValue_));
  return type;
}

namespace {
Mox::ModuleTypes const kavroTypes("Kavro", {&IntfId::_fwkType});
}  // namespace

}  // namespace Kavro
