/*
 * Builds the trace handle on first use and caches its address for the inline traceHandle().
 */
#include "model/Trace.h"

namespace Durmel {

namespace detail {

Mox::TraceHandle const* traceHandle_ = nullptr;

Mox::TraceHandle const& traceHandleMake() {
  static Mox::TraceHandle const* const handle = new Mox::TraceHandle("Durmel");
  traceHandle_ = handle;
  return *handle;
}

}  // namespace detail

}  // namespace Durmel
