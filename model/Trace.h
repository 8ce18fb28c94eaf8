// The library's trace facility "Durmel".
#pragma once

#include "mox/Trace.h"

namespace Durmel {

namespace detail {
// Null until the first trace point of the library has run.
extern Mox::TraceHandle const* traceHandle_;
Mox::TraceHandle const& traceHandleMake();
}  // namespace detail

// Created once, on first use. Inline, so that a trace point whose level is
// off costs a test and a few loads, not a call.
inline Mox::TraceHandle const& traceHandle() {
  Mox::TraceHandle const* handle = detail::traceHandle_;
  return handle ? *handle : detail::traceHandleMake();
}

}  // namespace Durmel

// DURMEL_TRACE(8, "handleVlanStatus", "void Durmel::LibSm::handleVlanStatus()" << " VLAN " << v);
// Records name the model file "Durmel".
#define DURMEL_TRACE(level, function, message) MOX_TRACE_IN(::Durmel::traceHandle(), "Durmel", level, function, message)
