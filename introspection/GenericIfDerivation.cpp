// Type object of Root; the derivation's adapters answer from their
// types' descriptions.
#include "introspection/AdapterSupport.h"

namespace Durmel {

Ptr<GenericIf> Root::_Type::made(GenericIf const* arguments) {
  return Mox::genericIfFromArgs(arguments, "Root",
                                withArgs([](Mox::Name const& name) { return rootFactory(name); }, "name"));
}

}  // namespace Durmel
