// Type objects of the LAG status model, registered under "Interface".
#include "interface/EthLagIntfStatus.h"
#include "mox/Registry.h"

namespace Interface {

Mox::MoxType const* EthLagIntfStatus::_fwkType() {
  static Mox::MoxType const* const type = Mox::newDescribedPlatformType<EthLagIntfStatus>();
  return type;
}

Mox::MoxType const* EthLagIntfStatusDir::_fwkType() {
  static Mox::MoxType const* const type = Mox::newDescribedPlatformType<EthLagIntfStatusDir>();
  return type;
}

namespace {
Mox::ModuleTypes const interfaceTypes("Interface", {&EthLagIntfStatus::_fwkType, &EthLagIntfStatusDir::_fwkType});
}  // namespace

}  // namespace Interface
