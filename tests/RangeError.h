// The message of the range error a call raises, for the value tests.
#pragma once

#include <string>

#include "mox/Base.h"

namespace TestSupport {

// The message of the range error `f` raises, or "" when it raises none.
template <class F>
std::string rangeError(F&& f) {
  try {
    f();
  } catch (Mox::RangeException const& e) {
    return e.message();
  }
  return "";
}

}  // namespace TestSupport
