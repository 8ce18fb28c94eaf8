// Interface ids as generic values.
#include "kavro/IntfId.h"
#include "mox/GenericConvert.h"
#include "mox/GenericIfValue.h"

namespace Kavro {

namespace {
class IntfIdGenericIf : public Mox::GenericIfValue<IntfIdGenericIf, IntfId> {
 public:
  using GenericIfValue::GenericIfValue;
};
}  // namespace

Mox::Ptr<Mox::GenericIf> genericValue(IntfId const& id, bool isConst) { return new IntfIdGenericIf(id, isConst); }

}  // namespace Kavro
