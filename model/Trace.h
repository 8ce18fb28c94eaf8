// The library's trace facility "Durmel".
#pragma once

#include "mox/Trace.h"

namespace Durmel {

// Created once, on first use.
Mox::TraceHandle const& traceHandle();

}  // namespace Durmel

// DURMEL_TRACE(8, "handleVlanStatus", "void Durmel::LibSm::handleVlanStatus()" << " VLAN " << v);
// Records name the model file "Durmel".
#define DURMEL_TRACE(level, function, message) \
  MOX_TRACE_IN(::Durmel::traceHandle(), "Durmel", level, function, message)
