#include "mox/Ptr.h"

namespace Mox {

void PtrInterface::handleZeroRef() const noexcept {
  auto* self = const_cast<PtrInterface*>(this);
  // A reference taken and dropped by the destructor's own notifications
  // must not destroy the object a second time.
  if (flag(dyingBit)) return;
  // Hold the object up while it is told, so a handler's temporary reference
  // does not bring the count through zero again.
  word_.fetch_add(1, std::memory_order_relaxed);
  try {
    self->zeroReferencesIs(true);
  } catch (...) {
    // The object goes away whatever its notifiees thought of it.
  }
  if ((word_.fetch_sub(1, std::memory_order_acq_rel) & countMask) != 1) return;  // taken up again
  if (isNondestructing()) return;
  flagIs(dyingBit, true);
  delete self;
}

}  // namespace Mox
