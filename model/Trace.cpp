#include "model/Trace.h"

namespace Durmel {

Mox::TraceHandle const& traceHandle() {
  static Mox::TraceHandle const* handle = new Mox::TraceHandle("Durmel");
  return *handle;
}

}  // namespace Durmel
