#include "mox/Ptr.h"

namespace Mox {

void PtrInterface::handleZeroRef() const noexcept {
  auto* self = const_cast<PtrInterface*>(this);
  // A reference taken and dropped by the destructor's own notifications
  // must not destroy the object a second time.
  if (flag(dyingBit)) return;
  // Hold the object up while it is told, so a handler's temporary reference
  // does not bring the count through zero again.
  // Plain count changes unless pointers are thread-safe, as everywhere
  // else: a locked read-modify-write costs more than the rest of a free.
  newRef();
  try {
    self->zeroReferencesIs(true);
  } catch (...) {
    // The object goes away whatever its notifiees thought of it.
  }
  if ((countDown() & countMask) != 1) return;  // taken up again
  if (isNondestructing()) return;
  flagIs(dyingBit, true);
  delete self;
}

}  // namespace Mox
